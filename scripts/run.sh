#!/usr/bin/env bash
# Installs what is missing, builds Kestrelview (Release) and starts it.
# Without a display it serves without a window and prints the address.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
if [ -x build/bin/dddsynth ]; then
  mkdir -p build/demo
  build/bin/dddsynth demo-card > build/demo/demo-card.ddd 2>/dev/null && echo "demo file: build/demo/demo-card.ddd"
  build/bin/dddsynth demo-vu > build/demo/demo-vu.ddd 2>/dev/null && echo "demo file: build/demo/demo-vu.ddd"
fi
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then args+=(-no-window); fi
exec build/bin/kestrelview "${args[@]+"${args[@]}"}"
