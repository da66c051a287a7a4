#!/usr/bin/env bash
# Runs the Qt layer's window-manager tests on a private X server (Xvfb on a
# free display) under openbox, so that windows get real frames. Exit 77
# (skipped) when either program is missing.
set -u
tests=$1
command -v Xvfb > /dev/null && command -v openbox > /dev/null && command -v xprop > /dev/null ||
  { echo "Xvfb, openbox or xprop missing: skipped"; exit 77; }
dir=$(mktemp -d)
xvfb=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2> /dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  wait
  rm -rf "$dir"
}
trap cleanup EXIT
# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$dir/display")"
HOME="$dir" openbox --sm-disable > "$dir/openbox.log" 2>&1 &
wm=$!
# The window manager has taken over once it announces itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' ||
  { echo "openbox did not start"; cat "$dir/openbox.log"; exit 1; }
# Under AddressSanitizer the X client libraries' own allocations would count
# as leaks; the offscreen run of the same tests checks ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
QT_QPA_PLATFORM=xcb KESTREL_WINDOW_MANAGER=openbox XDG_RUNTIME_DIR="$dir" "$tests" --gtest_filter='WindowManagerTest.*'
