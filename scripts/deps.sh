#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those missing. Usage: deps.sh linux|windows|qt-windows|all
set -euo pipefail
linux=(cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
       nlohmann-json3-dev libfmt-dev libspdlog-dev qt6-base-dev libsdl2-dev libcurl4-openssl-dev
       libcpp-httplib-dev libcrypt-dev
       fonts-material-design-icons-iconfont fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji)
windows=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest
         g++ nlohmann-json3-dev libfmt-dev libspdlog-dev libcpp-httplib-dev wine wine64 xvfb xdotool)
# Cross-building Qt for Windows from Debian's source package (scripts/qt-windows.sh).
qt_windows=(cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools perl
            xz-utils patch dpkg-dev)
case "${1:-all}" in
  linux) wanted=("${linux[@]}") ;;
  windows) wanted=("${windows[@]}") ;;
  qt-windows) wanted=("${qt_windows[@]}") ;;
  *) wanted=("${linux[@]}" "${windows[@]}" "${qt_windows[@]}") ;;
esac
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
