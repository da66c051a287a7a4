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
ctest --test-dir build-test --output-on-failure -j "$jobs" | tee build-test/ctest.log

if [ "${KESTREL_SKIP_SANITIZE:-0}" != "1" ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BUILD_UI=ON
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" | tee build-sanitize/ctest.log
fi

if [ "${KESTREL_SKIP_FUZZ:-0}" != "1" ]; then
  rm -rf build-fuzz-test
  KESTREL_FUZZ_BUILD=build-fuzz-test bash scripts/fuzz.sh "${KESTREL_FUZZ_SECONDS:-20}"
fi

# One closing line over both test runs (the fuzz runs above stop at the
# first failure, so reaching here means they found nothing).
passed=0
failed=0
for log in build-test/ctest.log build-sanitize/ctest.log; do
  [ -f "$log" ] || continue
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<< "$line")
  t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<< "$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
done
echo "ctest: $passed passed, $failed failed"
