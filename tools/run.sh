#!/usr/bin/env bash
# Builds the browser and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh
# The program alone: no tests or benchmarks, so their packages are not needed.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANT_TESTS=OFF -DORVANT_BENCH=OFF >/dev/null
cmake --build build --target orvant
exec build/program/orvant "$@"
