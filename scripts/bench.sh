#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark
# (extra arguments go to Google Benchmark, e.g. --benchmark_filter=Remap).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target corvane_bench
exec ./build/release/bench/corvane_bench "$@"
