#!/usr/bin/env bash
# Installs every build, test and benchmark dependency of Kestrel on Debian 12.
# Idempotent: packages already present are left alone.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl1-mesa-dev
  libpugixml-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils-z80 sdcc libz80ex-dev
  xvfb fonts-liberation fonts-dejavu-core cpmtools time
  openbox x11-utils qt6-translations-l10n
  clang-14 libclang-rt-14-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
