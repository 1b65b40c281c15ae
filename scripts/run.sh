#!/usr/bin/env bash
# The main job: installs the dependencies, builds the project and starts the
# speech engine on its default UI-link port (8765; WS_PORT overrides it).
# Ctrl+C stops it with status 0. The recognition URL defaults to a loopback
# address so that the engine starts without a backend.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
export VESTREL_STT_WS_URL="${VESTREL_STT_WS_URL:-ws://127.0.0.1:9/}"
exec ./build/release/corvane/corvane "$@"
