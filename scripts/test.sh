#!/usr/bin/env bash
# Installs the dependencies, builds everything from scratch and runs all tests:
# once as a normal release build, once with AddressSanitizer and UBSan, then
# runs each fuzz target for a short while (clang 14, ASan and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

rm -rf build-test build-sanitize
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

if [ "${KESTREL_SKIP_SANITIZE:-0}" != "1" ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BUILD_UI=ON
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi

if [ "${KESTREL_SKIP_FUZZ:-0}" != "1" ]; then
  rm -rf build-fuzz-test
  KESTREL_FUZZ_BUILD=build-fuzz-test bash scripts/fuzz.sh "${KESTREL_FUZZ_SECONDS:-20}"
fi
