#!/usr/bin/env bash
# Installs the dependencies, builds the desktop program and the sample
# software its two demo folders hold (not the tests, benchmarks or the
# headless runner: scripts/test.sh builds everything) and starts Kestrel.
#
# The program keeps its settings ("Kestrel.xml") in its working directory.
# Started from a folder that holds a "Kestrel.xml", it runs there; otherwise
# it runs in the demo folder build/demo, whose settings load the boot monitor
# ROM and the demo boot disk.
set -euo pipefail
caller="$PWD"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target kestrel kestrel_demo kestrel_demo_cpm
if [[ -f "$caller/Kestrel.xml" ]]; then
  cd "$caller"
else
  cd build/demo
fi
exec "$root/build/kestrel" "$@"
