#!/usr/bin/env bash
# Builds both builds and runs every test: the Linux build natively, the Windows build under Wine
# in a fresh prefix made for this run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/deps.sh" all

echo "== Linux build"
cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/linux" -j "$jobs"
echo "== Linux tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build/linux" -j "$jobs" --output-on-failure

echo "== Windows build"
cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$root/build/windows" -j "$jobs"
echo "== Windows tests (Wine)"
export WINEPREFIX="$root/build/wine-prefix"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX"
ctest --test-dir "$root/build/windows" --output-on-failure
wineserver -k 2>/dev/null || true
