#!/usr/bin/env bash
# Cross-builds kestrelview.exe and dddparser.exe for Windows with MinGW-w64
# from the same source (Debian packages: g++-mingw-w64-x86-64-posix,
# libz-mingw-w64-dev, libboost1.81-dev for the headers).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
for p in g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libboost1.81-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
    $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$p"; }
done
# Boost is header-only here; give the cross compiler only its headers.
inc=build-win/boost-include
mkdir -p "$inc" && ln -sfn /usr/include/boost "$inc/boost"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF \
  -DBoost_INCLUDE_DIR="$PWD/$inc" -DCMAKE_CXX_FLAGS="-D_WIN32_WINNT=0x0A00" >/dev/null
cmake --build build-win -j"$(nproc)" --target kestrelview dddparser
ls -l build-win/bin/*.exe
