#!/usr/bin/env bash
# Runs one Windows test binary under Wine, headless, in the prefix named by WINEPREFIX
# (the test command makes a fresh one per run).
#
# Wine's own background processes (services, the desktop window) start with the first program
# and inherit its standard streams; the output goes through a file so that they never hold the
# test runner's pipe open after the test has ended.
set -u
: "${WINEPREFIX:?WINEPREFIX must name the prefix made for this run}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
log=$(mktemp)
trap 'rm -f "$log"' EXIT
wine "$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"
exit "$status"
