#!/usr/bin/env bash
# Installs the dependencies, builds everything once with warnings as errors,
# AddressSanitizer + UBSan and line-table debug info (-g1), and runs every
# test once in that build (build/ci).
# SKIP_SANITIZE=1 makes the same build without the sanitizers (build/quick):
# quicker to build and run, for developers.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
dir=build/ci
sanitize=ON
if [ "${SKIP_SANITIZE:-0}" = "1" ]; then
  dir=build/quick
  sanitize=OFF
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_SANITIZE="$sanitize" \
  -DCORVANE_DEBUG_INFO_LINES=ON >/dev/null
cmake --build "$dir" -j "$jobs"
(cd "$dir" && ctest --output-on-failure -j "$jobs")
