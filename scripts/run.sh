#!/usr/bin/env bash
# The main job: installs the dependencies, builds the project and runs it.
# Until the engine program lands this runs the benchmarks of the shared text
# helpers.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
./build/release/bench/corvane_bench "$@"
