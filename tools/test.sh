#!/usr/bin/env bash
# Builds and runs every test: the regular build, its Debian package checked as installed,
# then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, where the
# fuzzers run for a bounded time. Warnings are errors in both builds.
# FUZZ_SECONDS sets how long each fuzzer runs (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh --test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
# bootstrap.sh --test has installed every test package: a test that finds its server or
# driver missing fails here instead of skipping.
export ORVANT_FULL_TEST_RUN=1

echo "== regular build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANT_WERROR=ON -DORVANT_TESTS=ON -DORVANT_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Debian package"
tools/check_package.sh build

echo "== sanitizer build (ASan + UBSan, fuzzers)"
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANT_WERROR=ON -DORVANT_SANITIZE=ON -DORVANT_FUZZ=ON -DORVANT_TESTS=ON -DORVANT_BENCH=OFF >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j "$jobs"
echo "== all tests passed"
