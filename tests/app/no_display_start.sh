#!/usr/bin/env bash
# Starts a copy of the program where no display can be reached: it must end with status 1
# after logging the failure in its data folder and reporting it on the console.
set -u
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/" && cp -r "$(dirname "$program")/assets" "$dir/"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$dir/$(basename "$program")" \
  </dev/null >"$dir/console.txt" 2>&1
status=$?
fail() { echo "FAIL: $1"; cat "$dir/console.txt"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q "ERROR - CRITICAL ERROR: " "$dir/logs/torvane.log" || fail "no critical error in the log"
grep -q "ERROR CRITICO" "$dir/console.txt" || fail "no report on the console"
echo "1 passed, 0 failed"
