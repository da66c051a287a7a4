#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, ASan + UBSan) in build-fuzz and runs
# each for the given number of seconds (default 600), one after the other.
#   scripts/fuzz.sh [seconds] [target ...]     targets: terminal cpu settings fdc debug run
# New inputs collect in build-fuzz/corpus/<target>, the seeds in
# fuzz/corpus/<target> stay as they are; a failing input is saved in
# build-fuzz/artifacts/ and ends the script with an error (the run's log is
# shown then, else only its figures). KESTREL_FUZZ_BUILD
# names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(terminal cpu settings fdc debug run)
jobs=${KESTREL_FUZZ_JOBS:-$(nproc)}
build=${KESTREL_FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKESTREL_FUZZ=ON -DKESTREL_BUILD_UI=OFF -DKESTREL_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target kestrel_fuzzers

mkdir -p "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "== fuzz_$t for ${seconds}s"
  log="$build/fuzz_$t.log"
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    grep -E '^(stat::|Done )' "$log"
  else
    tail -n 60 "$log"
    echo "fuzz_$t failed; the input is in $build/artifacts/"
    exit 1
  fi
done
