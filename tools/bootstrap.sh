#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing) needs.
# Only what is missing is installed, so a second run costs a dpkg query and nothing else.
set -euo pipefail

want_test=0
for arg in "$@"; do
  case "$arg" in
    --test) want_test=1 ;;
    *) echo "bootstrap: unknown option $arg" >&2; exit 2 ;;
  esac
done

# Everything the program itself needs to build and run.
build_pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n qt6-svg-dev
  libicu-dev
  unixodbc-dev tdsodbc
  qtkeychain-qt6-dev
  libgl-dev
  libxlsxwriter-dev
)

# Tests, sanitizers, fuzzers, benchmarks, the independent readers the tests compare against,
# and the checkers and tools of the Debian package (dpkg-shlibdeps needs dpkg-dev and file).
test_pkgs=(
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  odbc-postgresql postgresql
  python3 python3-xlrd python3-xlwt python3-olefile python3-openpyxl python3-pandas
  desktop-file-utils appstream
  dpkg-dev file
  libreoffice-calc-nogui
  xauth xvfb
  poppler-utils
)

pkgs=("${build_pkgs[@]}")
if [ "$want_test" = 1 ]; then pkgs+=("${test_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  case "$status" in
    ii*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
# A stale package list on a fresh machine makes installs fail with 404s; refresh once.
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
