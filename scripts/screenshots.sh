#!/usr/bin/env bash
# Takes the README's pictures of the tools from the real program: Kestrel on
# a private X server (Xvfb) under openbox, in a copy of the CP/M demo folder
# (build/demo-cpm), driven with xdotool and photographed with ImageMagick's
# import, frames included. Writes docs/hardware-info.png,
# docs/cpm-image-dialog.png and docs/cpm-files.png.
#
#   scripts/screenshots.sh [BUILD_DIR]     (default: build; needs the targets
#                                           kestrel and kestrel_demo_cpm)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
for tool in Xvfb openbox xdotool import xprop xwininfo; do
  command -v "$tool" > /dev/null || { echo "$tool missing (scripts/install-deps.sh)"; exit 1; }
done
[ -x "$build/kestrel" ] && [ -f "$build/demo-cpm/Kestrel.xml" ] ||
  { echo "build kestrel and kestrel_demo_cpm first (kbuild kestrel kestrel_demo_cpm)"; exit 1; }

dir=$(mktemp -d)
xvfb=
wm=
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2> /dev/null
  [ -n "$wm" ] && kill "$wm" 2> /dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$dir/display")"
HOME="$dir" openbox --sm-disable > "$dir/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
  sleep 0.1
done

# The demo's settings and disks, so the drives hold the system disk and a
# blank one; the program keeps its settings in its working folder.
mkdir "$dir/demo"
cp "$build/demo-cpm/"* "$dir/demo/"
cd "$dir/demo"
HOME="$dir" XDG_RUNTIME_DIR="$dir" QT_QPA_PLATFORM=xcb "$build/kestrel" > "$dir/kestrel.log" 2>&1 &
app=$!

# Waits for a top-level window titled exactly $1 and prints its id.
window() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window \"$1\"" >&2
  cat "$dir/kestrel.log" >&2
  exit 1
}
# The window with the frame openbox put around it.
shoot() {
  sleep 0.5
  import -silent -frame -window "$1" "$root/docs/$2"
  echo "docs/$2"
}
# Opens an entry of the "Werkzeuge" menu (the menu bar takes no keyboard
# navigation, so its title is clicked; the open menu takes arrow keys).
tools_entry() {
  local main=$1 downs=$2
  xdotool windowactivate --sync "$main"
  # The title's place in the bar: after "Datei Ansicht System Steuerung".
  local x y
  x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $NF}')
  xdotool mousemove "$((x + TOOLS_X))" "$((y + 10))" click 1
  sleep 0.4
  for _ in $(seq "$downs"); do xdotool key Down; done
  xdotool key Return
}
TOOLS_X=${TOOLS_X:-250}

mkdir -p "$root/docs"
main=$(window Kestrel)
sleep 1

# "CP/M Diskimages erzeugen" with a name typed in.
tools_entry "$main" 1
images=$(window "CP/M Diskimages erzeugen")
xdotool windowactivate --sync "$images"
xdotool key Tab Tab
xdotool type --delay 60 "/home/kestrel/cpm/arbeit.img"
shoot "$images" cpm-image-dialog.png
xdotool key Escape
sleep 0.5

# "CP/M Dateien kopieren" on the image of drive 0.
tools_entry "$main" 2
files=$(window "CP/M Dateien kopieren – cpm.img")
shoot "$files" cpm-files.png
xdotool windowclose "$files" 2> /dev/null || true

# "Emulierte Hardware" (Ctrl+Alt+I) after the boot ROM has started CP/M.
xdotool windowactivate --sync "$main" key F9
sleep 3
xdotool key --window "$main" ctrl+alt+i
info=$(window "Emulierte Hardware")
xdotool windowsize --sync "$info" 760 580
shoot "$info" hardware-info.png
xdotool windowclose "$info" 2> /dev/null || xdotool key --window "$info" alt+F4
xdotool windowactivate --sync "$main" key F5
sleep 0.5
