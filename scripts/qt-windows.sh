#!/usr/bin/env bash
# Builds Qt for Windows (qtbase: Core, Gui, Widgets, Test, Concurrent, the windows and offscreen
# platform plugins and the Vista style) with MinGW-w64 from Debian's own qt6-base source package,
# shared, with the Debian host Qt as the host tools. The result goes into a cache folder outside
# the clone, named by this recipe's version, and is reused while it is there. Concurrent runs wait
# on a lock instead of building twice.
#
# Usage: scripts/qt-windows.sh           build if missing, then print the prefix
#        scripts/qt-windows.sh --prefix  only print the prefix
# Env:   TORVANE_CACHE  cache root (default /var/cache/torvane, else ~/.cache/torvane)
#        JOBS           parallel build jobs (default: all cores)
set -euo pipefail

qt_version=6.4.2
deb_version=6.4.2+dfsg-10
recipe=r1
# Debian's upstream security fixes; its other patches are for the native packaging.
deb_patches=(cve-2023-32762.diff cve-2023-32763.diff cve-2023-33285.diff cve-2023-24607.patch)

root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z "${TORVANE_CACHE:-}" ]]; then
  TORVANE_CACHE=/var/cache/torvane
  mkdir -p "$TORVANE_CACHE" 2>/dev/null && [[ -w "$TORVANE_CACHE" ]] ||
    TORVANE_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/torvane"
fi
cache=$(realpath -m -- "$TORVANE_CACHE")
id="qt-${deb_version}-mingw64-${recipe}"
prefix="$cache/$id"
stamp="$prefix/.torvane-recipe"

ready() { [[ -f "$stamp" && "$(cat "$stamp")" == "$id" && -f "$prefix/plugins/platforms/qwindows.dll" ]]; }

if [[ "${1:-}" == "--prefix" ]]; then
  echo "$prefix"
  exit 0
fi
ready && { echo "$prefix"; exit 0; }

mkdir -p "$cache"
exec 9>"$cache/qt-windows.lock"
if ! flock -n 9; then
  echo "qt-windows: another run is building Qt, waiting for it" >&2
  flock 9
fi
ready && { echo "$prefix"; exit 0; }

log() { printf '[qt-windows %(%H:%M:%S)T] %s\n' -1 "$*" >&2; }
started=$(date +%s)
"$root/scripts/deps.sh" qt-windows >&2
case "$(dpkg-query -W -f='${Version}' qt6-base-dev)" in
  "$qt_version"*) ;;
  *) echo "qt-windows: the host Qt must be $qt_version for the host tools" >&2; exit 1 ;;
esac

work="$cache/work-$id"
rm -rf -- "$work" "$prefix" "$prefix.partial"
mkdir -p "$work" "$cache/src"
trap 'rm -rf -- "$work" "$prefix.partial"' EXIT

# A private deb-src list made from the machine's own Debian mirror, so the system's apt
# configuration stays as it is.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror_uri() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    awk -v s="$codename" 'BEGIN { RS = ""; FS = "\n" }
      $0 ~ "(^|\n)Types:[^\n]*deb" && $0 ~ "(^|\n)Suites:[^\n]*[ \t]" s "([ \t]|$|\n)" {
        for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); print u[2]; exit } }' "$f"
  done
  { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
    awk -v s="$codename" '{ sub(/\[[^]]*\][ \t]*/, "") } $1 == "deb" && $3 == s { print $2 }'
}
uri=$(mirror_uri | head -n1 || true)
[[ -n "$uri" ]] || { echo "qt-windows: no Debian mirror for $codename in the apt sources" >&2; exit 1; }
apt_dir="$work/apt"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial"
printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
  "$uri" "$codename" >"$apt_dir/parts/src.sources"
apt_src() {
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/parts" \
    -o Dir::State::Lists="$apt_dir/lists" "$@"
}

orig="$cache/src/qt6-base_${qt_version}+dfsg.orig.tar.xz"
debian_tar="$cache/src/qt6-base_${deb_version}.debian.tar.xz"
if [[ ! -f "$orig" || ! -f "$debian_tar" ]]; then
  log "downloading the Debian source package qt6-base $deb_version"
  apt_src update >&2
  (cd "$cache/src" && apt_src source --download-only "qt6-base=$deb_version" >&2)
fi
# The dfsg tarball drops Qt's wintab headers, which the windows platform plugin includes; Wine's
# LGPL headers from libwine-dev (unpacked only, never installed) stand in.
wine_headers="$cache/src/wine-wintab"
if [[ ! -f "$wine_headers/wintab.h" || ! -f "$wine_headers/pktdef.h" ]]; then
  log "fetching libwine-dev for wintab.h and pktdef.h"
  mkdir -p "$work/deb"
  (cd "$work/deb" && { apt-get -q download libwine-dev >&2 ||
    { apt-get -q update >&2 && apt-get -q download libwine-dev >&2; }; })
  dpkg-deb -x "$work"/deb/libwine-dev_*.deb "$work/deb/root"
  mkdir -p "$wine_headers"
  cp "$work/deb/root/usr/include/wine/wine/windows/"{wintab.h,pktdef.h} "$wine_headers/"
fi

log "unpacking and patching"
src="$work/qtbase-everywhere-src-$qt_version"
tar -xf "$orig" -C "$work"
tar -xf "$debian_tar" -C "$work"
for p in "${deb_patches[@]}"; do
  patch -d "$src" -p1 --forward -s <"$work/debian/patches/$p"
done
wintab="$src/src/3rdparty/wintab"
mkdir -p "$wintab"
cp "$wine_headers/wintab.h" "$wintab/wine_wintab.h"
cp "$wine_headers/pktdef.h" "$wintab/pktdef.h"
cat >"$wintab/wintab.h" <<'EOF'
/* Wine's wintab.h expects Wine's own A/W macros. */
#ifndef TORVANE_WINTAB_SHIM_H
#define TORVANE_WINTAB_SHIM_H
#include <windows.h>
#ifndef WINELIB_NAME_AW
#ifdef UNICODE
#define WINELIB_NAME_AW(func) func##W
#define DECL_WINELIB_TYPE_AW(type) typedef type##W type;
#else
#define WINELIB_NAME_AW(func) func##A
#define DECL_WINELIB_TYPE_AW(type) typedef type##A type;
#endif
#endif
#ifndef API
#define API WINAPI
#endif
#include "wine_wintab.h"
#endif
EOF

# The toolchain file is kept inside the prefix, and Qt's own toolchain file points at it
# relatively, so the prefix can move.
toolchain="$work/torvane-mingw-w64-x86_64.cmake"
cat >"$toolchain" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
mkdir -p "$work/build"
cd "$work/build"
log "configuring"
t_configure=$(date +%s)
cmake -G Ninja "$src" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_zstd=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF \
  >configure.log 2>&1 || { tail -50 configure.log >&2; exit 1; }
t_build=$(date +%s)
log "building with ${JOBS:-$(nproc)} jobs"
cmake --build . --parallel "${JOBS:-$(nproc)}" >build.log 2>&1 ||
  { grep -E 'FAILED|error' build.log | head -30 >&2; exit 1; }
t_install=$(date +%s)
cmake --install . --strip --prefix "$prefix.partial" >install.log 2>&1 || { tail -30 install.log >&2; exit 1; }

cp "$toolchain" "$prefix.partial/lib/cmake/"
qt_toolchain="$prefix.partial/lib/cmake/Qt6/qt.toolchain.cmake"
sed -i "s|set(__qt_initially_configured_toolchain_file \"[^\"]*\")|set(__qt_initially_configured_toolchain_file \"\${CMAKE_CURRENT_LIST_DIR}/../torvane-mingw-w64-x86_64.cmake\")|" \
  "$qt_toolchain"
grep -q 'CMAKE_CURRENT_LIST_DIR}/../torvane-mingw-w64-x86_64.cmake' "$qt_toolchain" ||
  { echo "qt-windows: could not point qt.toolchain.cmake at the prefix's toolchain" >&2; exit 1; }
# The MinGW runtime DLLs that Qt's DLLs load, for deploying beside an .exe.
mkdir -p "$prefix.partial/mingw-runtime"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  file=$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")
  [[ -f "$file" ]] || { echo "qt-windows: $dll not found" >&2; exit 1; }
  cp "$file" "$prefix.partial/mingw-runtime/"
done
echo "$id" >"$prefix.partial/.torvane-recipe"
mv -- "$prefix.partial" "$prefix"
log "built $id in $(($(date +%s) - started)) s (configure $((t_build - t_configure)) s, build $((t_install - t_build)) s)"
echo "$prefix"
