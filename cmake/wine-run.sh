#!/usr/bin/env bash
# Runs one Windows test binary under Wine, headless, in the prefix named by WINEPREFIX
# (the test command makes a fresh one per run).
set -eu
: "${WINEPREFIX:?WINEPREFIX must name the prefix made for this run}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
exec wine "$@"
