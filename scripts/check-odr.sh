#!/usr/bin/env bash
# Fails when one program holds two different definitions of one class (or
# of one function's or variable's type): the desktop program, its module
# libapp.so and the engine are linked with link-time optimisation in
# build/odr, where g++ compares every definition of every type across the
# program's translation units (-Wodr) and the link fails on a mismatch.
# Without the check the linker keeps one of the two definitions for both:
# a call through a virtual table of the other lands in a slot that does not
# exist. No debug information and no optimisation: only the check is
# wanted from this build.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ODR_BUILD_DIR:-build/odr}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCORVANE_ODR_CHECK=ON \
  -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$dir" -j "${ODR_JOBS:-$(nproc)}" --target ovelin_dareduziv app corvane
echo "No type is defined twice in the desktop program, its module or the engine."
