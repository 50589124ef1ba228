#!/usr/bin/env bash
# Makes a fresh, headless Wine prefix set to Windows 10 for the Windows test binaries.
# Usage: scripts/wine-prefix.sh DIR
set -euo pipefail

if [[ $# -ne 1 || -z "$1" ]]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi

prefix=$(realpath -m -- "$1")
case "$prefix" in
  / | "$HOME" | "$HOME"/) echo "$0: refusing to replace $prefix" >&2; exit 2 ;;
esac
if [[ -e "$prefix" && ! -f "$prefix/system.reg" ]] && [[ -n "$(ls -A -- "$prefix")" ]]; then
  echo "$0: $prefix exists and is not a Wine prefix; not removing it" >&2
  exit 2
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

log=$(mktemp)
trap 'rm -f "$log"' EXIT

step() {
  if ! "$@" >>"$log" 2>&1; then
    echo "$0: '$*' failed:" >&2
    cat "$log" >&2
    exit 1
  fi
}

# A server still running on an old prefix would keep it alive under our feet.
if [[ -d "$prefix" ]]; then
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf -- "$prefix"
fi

step wineboot -i
step wine winecfg -v win10
step wineserver -w

version=$(wine reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' \
  /v CurrentMajorVersionNumber 2>>"$log" | tr -d '\r' | awk '/CurrentMajorVersionNumber/ {print $3}')
wineserver -w
if [[ "$version" != "0xa" ]]; then
  echo "$0: the prefix does not report Windows 10 (major '$version')" >&2
  cat "$log" >&2
  exit 1
fi

echo "Wine prefix ready (Windows 10): $prefix"
