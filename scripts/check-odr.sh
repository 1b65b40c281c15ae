#!/usr/bin/env bash
# Fails when one program holds two different definitions of one class (or
# of one function's or variable's type): the desktop program, its module
# libapp.so and the engine are linked with link-time optimisation in
# build/quick (CORVANE_ODR_CHECK=ON, as scripts/test.sh configures it),
# where g++ compares every definition of every type across the program's
# translation units (-Wodr) and the link fails on a mismatch. Without the
# check the linker keeps one of the two definitions for both: a call
# through a virtual table of the other lands in a slot that does not exist.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ODR_BUILD_DIR:-build/quick}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_DEBUG_INFO_LINES=ON \
  -DCORVANE_SANITIZE=OFF -DCORVANE_ODR_CHECK=ON >/dev/null
cmake --build "$dir" -j "${ODR_JOBS:-$(nproc)}" --target ovelin_dareduziv app corvane
echo "No type is defined twice in the desktop program, its module or the engine."
