#!/bin/bash
# Host instructions per emulated instruction of the benchmark workload, under
# callgrind: plain Step, busy peripherals, a debugger with one breakpoint
# never reached, the history on, and the z80ex peer. The load of the machine
# does not move these figures.
#   bench/count/host_instructions.sh [BUILD_DIR] [STEPS]
set -euo pipefail
build=${1:-build}
steps=${2:-3500000}
program=$build/bench/count/kestrel_step_count
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The start-up alone, to take away from every run.
valgrind --tool=callgrind --callgrind-out-file="$out/base" "$program" plain 0 >/dev/null 2>&1
base=$(callgrind_annotate "$out/base" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
for mode in plain busy breakpoint history z80ex; do
  valgrind --tool=callgrind --callgrind-out-file="$out/$mode" "$program" $mode "$steps" >"$out/$mode.txt" 2>/dev/null
  total=$(callgrind_annotate "$out/$mode" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  executed=$(awk '{print $1}' "$out/$mode.txt")
  awk -v m="$mode" -v t="$total" -v b="$base" -v n="$executed" \
    'BEGIN { printf "%-10s %6.1f host instructions per emulated instruction\n", m, (t - b) / n }'
done
