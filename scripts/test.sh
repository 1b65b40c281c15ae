#!/usr/bin/env bash
# Installs the dependencies and makes two builds, both with warnings as
# errors and line-table debug info (-g1):
# - build/ci: every target but the benchmarks, with AddressSanitizer and
#   UBSan; every test runs once there, its desktop programs drawing with
#   Qt Quick's software renderer;
# - build/quick: without the sanitizers, the desktop program, its module,
#   its engine, the desktop test programs and the benchmarks. The program,
#   the module and the engine link there with link-time optimisation, which
#   fails on two definitions of one class in one program (the ODR check,
#   CORVANE_ODR_CHECK); the desktop program's tests run there once more,
#   beside the sanitizer build's tests, drawing with Qt Quick's default
#   renderer as a user's program does.
# Every desktop test runs on a desktop of its own (scripts/desktop-session.sh),
# so that as many run at once as there are cores for.
# SKIP_SANITIZE=1 makes only build/quick, every target in it, and runs
# every test there: quicker to build and run, for developers.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase's wall time, printed as it ends and summed up at the end.
phase_start=$(date +%s)
phase_log=""
phase() {
  local now
  now=$(date +%s)
  phase_log+=$(printf '%-34s %5d s' "$1" $((now - phase_start)))$'\n'
  echo "== phase: $1: $((now - phase_start)) s"
  phase_start=$now
}
trap 'printf "== phase times\n%s" "$phase_log"' EXIT

# Each failed test's report once more, from where it says what failed: in a
# run of thousands, the first report is far above the end a reader sees.
failed_reports() {
  local dir=$1 failed="$1/Testing/Temporary/LastTestsFailed.log" name output from
  [ -s "$failed" ] || return 0
  while IFS=: read -r _ name; do
    output=$(awk -v name="$name" '
      /^[0-9]+\/[0-9]+ Test: / { t = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", t); on = (t == name); next }
      on && $0 == "<end of output>" { exit }
      on { print }' "$dir/Testing/Temporary/LastTest.log")
    from=$(grep -n -m1 -E 'FAILED:|: Failure$|Timeout|ERROR: |Sanitizer' <<<"$output" | cut -d: -f1 || true)
    echo "== $name ($dir), its report from where it failed:"
    # One command, not a pipe: a reader that stops early would end the
    # writer with SIGPIPE, and under pipefail the script with it.
    sed -n "$(( ${from:-1} > 3 ? ${from:-1} - 3 : 1 )),+59p" <<<"$output"
  done <"$failed"
}

./scripts/install-deps.sh
phase dependencies

jobs=$(nproc)
# The compiler cache can keep objects built with precompiled headers only
# when it may ignore the headers' time stamps and the compiler's own
# definitions of time; both builds' objects fit.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-16G}"
common=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_DEBUG_INFO_LINES=ON)

cmake -S . -B build/quick "${common[@]}" -DCORVANE_SANITIZE=OFF -DCORVANE_ODR_CHECK=ON >/dev/null
if [ "${SKIP_SANITIZE:-0}" = "1" ]; then
  cmake --build build/quick -j "$jobs"
  phase "build (build/quick)"
  (cd build/quick && ctest --output-on-failure -j "$jobs")
  phase "tests (build/quick)"
  exit 0
fi

cmake -S . -B build/ci "${common[@]}" -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF >/dev/null
cmake --build build/ci -j "$jobs"
phase "build (build/ci)"
# The ODR check's programs are among these targets.
cmake --build build/quick -j "$jobs" --target ovelin_dareduziv app corvane runner_host_tests app_desktop_tests \
  corvane_replay_proxy benchmarks
phase "build and ODR check (build/quick)"

# PortAudio's JACK backend keeps a lock database in shared memory; a process
# killed while it held the lock leaves it held, and every audio start after
# that waits forever. When no process maps it, nothing needs it.
jack_db="/dev/shm/jack_db-$(id -u)"
if [ -d "$jack_db" ] && ! grep -qs "$jack_db" /proc/[0-9]*/maps; then
  rm -rf "$jack_db"
fi

# The default renderer's run of the desktop tests goes beside the sanitizer
# build's whole run, with a few job slots of its own; its output follows.
quick_tests='^(runner_user_start|runner_sign_in|runner_keys_and_pointer|runner_macro_library|runner_welcome_tour|runner_dictionary|runner_ehr_bridges|runner_system_check|runner_system_check_faults|runner_assistant|runner_account|runner_host_integration|app_desktop_integration|app_desktop_dictation)$'
quick_jobs=$(( jobs / 3 > 2 ? jobs / 3 : 2 ))
(cd build/quick && ctest --output-on-failure -j "$quick_jobs" -R "$quick_tests") >build/quick/ctest.log 2>&1 &
quick_pid=$!
ci_status=0
(cd build/ci && ctest --output-on-failure -j "$jobs") || ci_status=$?
phase "tests (build/ci)"
quick_status=0
wait "$quick_pid" || quick_status=$?
echo "== the default renderer's desktop tests (build/quick):"
cat build/quick/ctest.log
phase "tests (build/quick), after the above"
failed_reports build/ci
failed_reports build/quick
[ "$ci_status" -eq 0 ] && [ "$quick_status" -eq 0 ]
