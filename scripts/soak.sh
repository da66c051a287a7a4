#!/usr/bin/env bash
# Soak run: the demo monitor's live tick counter (PRT0 interrupts at 100 Hz,
# serial output all the time) in kestrel-run for CLOCKS emulated clock cycles
# (default 10^9, 54 s of the machine's time), with the boot disk attached.
# Checks that the tick count matches the emulated time and prints the peak
# resident memory, which must not grow with the length of the run.
# Usage: scripts/soak.sh [CLOCKS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
clocks=${1:-1000000000}
build=${2:-build}
run=$build/src/tools/kestrel-run/kestrel-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/demo/bootdisk.img" "$work/disk.img"
before=$(md5sum < "$work/disk.img")
set +e
/usr/bin/time -q -f "%M" -o "$work/rss" "$run" --rom "$build/demo/monitor.bin" --ram-size 1024KB \
  --fdd0 "$work/disk.img" --type 'T\r' --deterministic --max-cycles "$clocks" --stats \
  > "$work/out" 2> "$work/err"
code=$?
set -e
[ "$code" -eq 3 ] || { echo "soak: kestrel-run ended with $code, not 3 (--max-cycles)"; cat "$work/err"; exit 1; }
last=$(grep -a -o 'Ticks [0-9A-F]*' "$work/out" | tail -1 | cut -d' ' -f2)
ticks=$((16#$last))
expected=$((clocks * 100 / 18432000))
[ $((ticks - expected)) -le 2 ] && [ $((expected - ticks)) -le 6 ] ||
  { echo "soak: $ticks ticks shown, about $expected expected"; exit 1; }
[ "$before" = "$(md5sum < "$work/disk.img")" ] || { echo "soak: the disk image changed"; exit 1; }
grep -E 'instructions|rate' "$work/err"
echo "soak: $clocks clocks, $ticks ticks (expected about $expected), output $(wc -c < "$work/out") bytes, peak resident $(cat "$work/rss") KB"
