#!/usr/bin/env bash
# Cross-builds the Windows release from the same source with MinGW-w64:
# kestrelview.exe and dddparser.exe, statically linked (the build checks that
# they import system DLLs only; OpenSSL 3 is built for it from Debian's
# source, scripts/build-openssl-windows.sh), and the installer
# build-win/Kestrelview-Setup-<version>.exe made with NSIS.
# Debian packages: g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev,
# libboost1.81-dev (headers only), nsis.
#   scripts/build-windows.sh [extra targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
for p in g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libboost1.81-dev nsis; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
    $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$p"; }
done
# Boost is header-only here; give the cross compiler only its headers.
inc=build-win/boost-include
mkdir -p "$inc" && ln -sfn /usr/include/boost "$inc/boost"
# OpenSSL 3 for the updater, built once per Debian source version, cross
# compiler and build script, and kept outside the clone (KV_CACHE_DIR, else
# ~/.cache/kestrelview-build), so a clean clone does not build it again.
cache=${KV_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrelview-build}
key="$(dpkg-query -W -f='${source:Version}' libssl-dev 2>/dev/null || echo unknown)"
key+="-$(x86_64-w64-mingw32-g++-posix -dumpversion)-$(sha256sum scripts/build-openssl-windows.sh | cut -c1-12)"
deps=$cache/openssl-mingw-$key
if ! [ -f "$deps/complete" ]; then
  rm -rf "$deps"
  bash scripts/build-openssl-windows.sh "$deps"
  touch "$deps/complete"
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF \
  -DBoost_INCLUDE_DIR="$PWD/$inc" -DKV_WIN_DEPS="$deps" -DOPENSSL_ROOT_DIR="$deps" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DCMAKE_CXX_FLAGS="-D_WIN32_WINNT=0x0A00" "${launcher[@]}" >/dev/null
cmake --build build-win -j"$(nproc)" --target kestrelview dddparser "$@"

version=$(sed -n 's/.*kVersion = "\(.*\)".*/\1/p' host/version.h)
# The keys folder's text as Notepad reads it everywhere: UTF-8 with a BOM, CRLF.
mkdir -p build-win/installer
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' installer/keys-README.txt; } > build-win/installer/README.txt
makensis -V2 -DVERSION="$version" -DBINDIR="$PWD/build-win/bin" -DKEYSTEXT="$PWD/build-win/installer/README.txt" \
  -DICON="$PWD/host/resources/kestrelview.ico" -DOUTFILE="$PWD/build-win/Kestrelview-Setup-$version.exe" \
  installer/kestrelview.nsi
ls -l build-win/bin/kestrelview.exe build-win/bin/dddparser.exe "build-win/Kestrelview-Setup-$version.exe"
