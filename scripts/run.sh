#!/usr/bin/env bash
# Installs what is missing, builds Kestrelview (Release) and starts it.
# Without a display it serves without a window and prints the address.
# One line per step; the tools' output is in build/logs/, shown when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
logs=$PWD/build/logs
KV_INSTALL_LOG=$logs/install.log bash scripts/install-deps.sh
rm -f "$logs/build.log"
build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF && cmake --build build -j"$(nproc)"
}
kv_step "$logs/build.log" "building (build/bin)…" build
if [ -x build/bin/dddsynth ]; then
  mkdir -p build/demo
  build/bin/dddsynth demo-card > build/demo/demo-card.ddd 2>/dev/null &&
    build/bin/dddsynth demo-vu > build/demo/demo-vu.ddd 2>/dev/null &&
    echo "demo files to try: build/demo/demo-card.ddd, build/demo/demo-vu.ddd"
fi
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then args+=(-no-window); fi
exec build/bin/kestrelview "${args[@]+"${args[@]}"}"
