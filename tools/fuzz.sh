#!/usr/bin/env bash
# Long fuzzing campaigns, one command: runs each fuzz target for SECONDS (default 600) on its
# kept corpus, adds to that corpus the inputs that reach code it did not reach before, and
# keeps every input that fails as a regression input beside it.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]    e.g. tools/fuzz.sh 1800
#                                               tools/fuzz.sh 300 memdata_stream_fuzz
#
# Without TARGETs every target of the build runs, one after the other. The fuzzers are built
# (clang, ASan + UBSan, libFuzzer) in build-san, the sanitizer build of tools/test.sh. Each
# target's kept corpus is the first input folder its CMake declaration names
# (tests/fuzz/<target>/); failing inputs go into the next folder it names, or into
# <corpus>_regressions/ when it names none. Exits non-zero when any target found a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
wanted=("$@")

tools/bootstrap.sh --test

build=build-san
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANT_SANITIZE=ON -DORVANT_FUZZ=ON -DORVANT_TESTS=ON -DORVANT_BENCH=OFF >/dev/null
manifest=$build/fuzz-targets.txt

declare -A binary inputs
names=()
while IFS=$'\t' read -r name bin dirs; do
  [[ -n $name ]] || continue
  names+=("$name")
  binary[$name]=$bin
  inputs[$name]=$dirs
done <"$manifest"

if [[ ${#wanted[@]} -eq 0 ]]; then
  wanted=("${names[@]}")
fi
for t in "${wanted[@]}"; do
  if [[ -z ${binary[$t]:-} ]]; then
    echo "unknown fuzz target '$t'; the build has: ${names[*]}" >&2
    exit 2
  fi
done

cmake --build "$build" -j "$(nproc)" --target "${wanted[@]}"

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

count_files() { if [[ -d $1 ]]; then find "$1" -type f | wc -l; else echo 0; fi; }

summary=()
failed=0
for t in "${wanted[@]}"; do
  IFS=$'\t' read -r -a dirs <<<"${inputs[$t]}"
  corpus=${dirs[0]}
  regressions=${dirs[1]:-${corpus}_regressions}
  mkdir -p "$corpus"
  work=$(mktemp -d)
  mkdir -p "$work/new" "$work/artifacts"
  log=$build/fuzz-$t.log
  before=$(count_files "$corpus")
  echo "== $t: $seconds s on $corpus ($before inputs kept)"
  set +e
  "${binary[$t]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/new" "${dirs[@]}" 2>"$log"
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # Only the inputs that add coverage to the kept corpus join it.
  "${binary[$t]}" -merge=1 "$corpus" "$work/new" >>"$log" 2>&1 || true
  added=$(($(count_files "$corpus") - before))
  found=0
  for a in "$work"/artifacts/*; do
    [[ -f $a ]] || continue
    mkdir -p "$regressions"
    cp "$a" "$regressions/"
    echo "   kept $(basename "$a") in $regressions"
    found=$((found + 1))
  done
  if [[ $rc -ne 0 || $found -gt 0 ]]; then
    failed=1
    echo "   FAILED (exit $rc); the report is in $log"
    grep -m 5 -E 'ERROR|runtime error|SUMMARY' "$log" | sed 's/^/   /' || true
  fi
  rm -rf "$work"
  summary+=("$(printf '%-24s %8s s %12s runs %6s added to the corpus %3s failures' "$t" "$seconds" "${runs:-?}" "$added" "$found")")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
if [[ $failed -ne 0 ]]; then
  echo "== fix the failures; their inputs now replay in every build"
  exit 1
fi
