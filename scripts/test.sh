#!/usr/bin/env bash
# Builds both builds and runs every test: the Linux build natively, the Windows build (with Qt for
# Windows from the cache, built there on the first run) under Wine in a fresh prefix made for
# this run, including the deployed Torvane.exe started on a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
started=$SECONDS
"$root/scripts/deps.sh" all
echo "== Qt for Windows"
qt_dir=$("$root/scripts/qt-windows.sh")
echo "$qt_dir"

echo "== Linux build"
cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/linux" -j "$jobs"
echo "== Linux tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build/linux" -j "$jobs" --output-on-failure

echo "== Windows build"
cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DTORVANE_QT_DIR="$qt_dir" >/dev/null
cmake --build "$root/build/windows" -j "$jobs"
echo "== Windows tests (Wine)"
export WINEPREFIX="$root/build/wine-prefix"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX"
ctest --test-dir "$root/build/windows" --output-on-failure
wineserver -k 2>/dev/null || true
echo "== All tests passed in $((SECONDS - started)) s"
