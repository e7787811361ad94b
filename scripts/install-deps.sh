#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs (and, with --test, what the
# tests need too). Only missing packages are installed, so a second run is fast.
set -euo pipefail

# The program's own window: GTK 3 and WebKitGTK 4.1 (librsvg2-common draws its icon).
build_pkgs=(g++ cmake make pkg-config libboost1.81-dev zlib1g-dev libdeflate-dev libssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-common)
# xvfb: a display for the window's tests; x11-utils, imagemagick, xdotool: what X shows, screenshots, a click.
test_pkgs=(ccache libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev chromium fonts-noto-color-emoji nodejs npm ca-certificates poppler-utils xvfb xauth x11-utils imagemagick xdotool)
# The Windows release, built and tested under wine.
test_pkgs+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nsis wine wine64)

want=("${build_pkgs[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# A Node.js from another source may already provide node and npm.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then SUDO=sudo; else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
fi
# apt and dpkg talk a lot: their output goes to a log (KV_INSTALL_LOG, else
# build/logs/install.log), shown only when they fail.
source "$(dirname "$0")/steps.sh"
log=${KV_INSTALL_LOG:-$(cd "$(dirname "$0")/.." && pwd)/build/logs/install.log}
export DEBIAN_FRONTEND=noninteractive
apt_install() {
  $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends -o Dpkg::Use-Pty=0 "$@"
}
kv_step "$log" "installing ${#missing[@]} packages (${missing[*]})…" apt_install "${missing[@]}"
