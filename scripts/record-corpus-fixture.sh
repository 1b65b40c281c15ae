#!/usr/bin/env bash
# Records the text path's outputs over the seeded dictations as the fixture
# the seeded-corpus tests compare against (corvane/tests/intake/data/
# seeded_corpus_*.jsonl.gz): the chunk formatter, the pending buffer token by
# token with its commits, and the matching blocks. Run it on the code whose
# outputs are to be kept, then commit the files it rewrote; the tests then
# hold every later build to them byte for byte. JOBS sets the build's
# parallel jobs (all cores unless told).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/quick -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_SANITIZE=OFF \
  -DCORVANE_DEBUG_INFO_LINES=ON >/dev/null
cmake --build build/quick -j "${JOBS:-$(nproc)}" --target corvane_tests
CORVANE_RECORD_CORPUS_FIXTURE=1 ./build/quick/corvane/corvane_tests --gtest_filter='*SeededCorpus*'
