#!/usr/bin/env bash
# Installs the dependencies, builds everything once with warnings as errors,
# AddressSanitizer + UBSan and line-table debug info (-g1), checks that no
# program holds two definitions of one class (scripts/check-odr.sh, in
# build/odr), and runs every test once in that build (build/ci). Then the
# desktop program's tests run once more in a build without the sanitizers
# (build/quick), where they draw with Qt Quick's default renderer as a
# user's program does; the sanitizer build draws with the software one.
# SKIP_SANITIZE=1 makes the same build without the sanitizers (build/quick):
# quicker to build and run, for developers.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase's wall time, printed as it ends and summed up at the end.
phase_start=$(date +%s)
phase_log=""
phase() {
  local now
  now=$(date +%s)
  phase_log+=$(printf '%-28s %5d s' "$1" $((now - phase_start)))$'\n'
  echo "== phase: $1: $((now - phase_start)) s"
  phase_start=$now
}
trap 'printf "== phase times\n%s" "$phase_log"' EXIT

./scripts/install-deps.sh
phase dependencies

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
phase "build ($dir)"
# One class, one definition in each program (a link-time check of its own).
./scripts/check-odr.sh
phase "odr check"
# PortAudio's JACK backend keeps a lock database in shared memory; a process
# killed while it held the lock leaves it held, and every audio start after
# that waits forever. When no process maps it, nothing needs it.
jack_db="/dev/shm/jack_db-$(id -u)"
if [ -d "$jack_db" ] && ! grep -qs "$jack_db" /proc/[0-9]*/maps; then
  rm -rf "$jack_db"
fi
(cd "$dir" && ctest --output-on-failure -j "$jobs")
phase "tests ($dir)"

if [ "$sanitize" = "ON" ]; then
  cmake -S . -B build/quick -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_SANITIZE=OFF \
    -DCORVANE_DEBUG_INFO_LINES=ON >/dev/null
  cmake --build build/quick -j "$jobs" --target runner_host_tests app_desktop_tests corvane_replay_proxy
  phase "build (build/quick)"
  (cd build/quick && ctest --output-on-failure -j "$jobs" \
    -R '^(runner_user_start|runner_sign_in|runner_keys_and_pointer|runner_macro_library|runner_welcome_tour|runner_dictionary|runner_ehr_bridges|runner_system_check|runner_system_check_faults|runner_assistant|runner_account|runner_host_integration|app_desktop_integration|app_desktop_dictation)$')
  phase "tests (build/quick)"
fi
