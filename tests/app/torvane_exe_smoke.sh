#!/usr/bin/env bash
# Starts the deployed Torvane.exe under Wine on a virtual display, from a scratch copy of the
# folder (so that copy is its data folder) in a fresh Wine prefix, and waits for its window and
# its first-run disclaimer. Touches nothing but the scratch folder.
# Usage: torvane_exe_smoke.sh DEPLOY_DIR [SCREENSHOT.png]
set -euo pipefail
deploy=$(realpath -- "${1:?usage: $0 DEPLOY_DIR [SCREENSHOT.png]}")
shot=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
limit_s=90

[[ -f "$deploy/Torvane.exe" ]] || { echo "no Torvane.exe in $deploy" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torvane-smoke.XXXXXX")
xvfb_pid="" app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf -- "$scratch"
}
trap cleanup EXIT

cp -r -- "$deploy" "$scratch/Torvane"
"$root/scripts/wine-prefix.sh" "$scratch/prefix" >/dev/null

# A display of our own; Xvfb writes the number it took.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 3>"$scratch/display" &
xvfb_pid=$!
for _ in $(seq 100); do
  display_number=$(cat "$scratch/display")
  [[ -n "$display_number" ]] && break
  sleep 0.1
done
[[ -n "$display_number" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="
# The program must not reach the web: no proxy, and the maker's host is a reserved name.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY

started=$(date +%s%N)
wine "$scratch/Torvane/Torvane.exe" >"$scratch/wine.log" 2>&1 </dev/null &
app_pid=$!
log="$scratch/Torvane/logs/torvane.log"
window=""
deadline=$((SECONDS + limit_s))
until [[ -n "$window" ]] && grep -q "Showing disclaimer dialog" "$log" 2>/dev/null; do
  if ((SECONDS >= deadline)); then
    echo "no Torvane window with its disclaimer after $limit_s s" >&2
    cat "$scratch/wine.log" "$log" >&2 2>/dev/null
    exit 1
  fi
  kill -0 "$app_pid" 2>/dev/null || { echo "Torvane.exe ended early" >&2; cat "$scratch/wine.log" >&2; exit 1; }
  window=$(xdotool search --onlyvisible --name '^Torvane$' 2>/dev/null | head -n1 || true)
  sleep 0.1
done
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
echo "Torvane.exe showed its window and the disclaimer after ${elapsed_ms} ms"
if [[ -n "$shot" ]]; then
  sleep 1
  xwd -root -silent | convert xwd:- "$shot"
  echo "screenshot: $shot"
fi
