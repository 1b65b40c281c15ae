#!/usr/bin/env bash
# The desktop run's latency measurement: the built desktop program dictates
# the short passage into gtk_field's text view N times in a row on a desktop
# of the run's own (scripts/run-desktop.sh --measure), the field emptied
# between dictations, and the run prints
#   - hotkey down -> microphone live: from the XTest press of the dictation
#     hotkey (the run's clock) to the engine's "Audio pipeline started" line
#     in the program's log; the first press opens the device, the later
#     ones find it warm (p50, p99, max of those);
#   - inject.commit -> its text in the GTK field: from the program's
#     "COMMIT <id>" line (the engine link took the event) to the first change
#     of the field, in gtk_field's change log, by which the field holds the
#     commit's text (p50, p99, max);
# with the machine's load before and after.
#
#   ./scripts/measure-desktop-latency.sh [--build DIR] [--dictations N]
#                                        [--work WORK] [--installed ROOT]
#                                        [--settled-sound-server]
#
# Without --build it builds the desktop run in Release (build/release) first;
# with it, DIR must hold a built runner_desktop_run. N is 10 by default. The
# work folder is WORK, by default DIR/desktop-measure (program.log,
# field-changes.log). With --installed the program is the one installed in
# ROOT (scripts/install.sh), started by its launcher, so that two builds can
# be measured in turn with one desktop run. The first press opens the
# device: on a sound server started moments before (the run's own, by
# default) its first capture waits for the end of the server's first cycle;
# --settled-sound-server lets the server run past that cycle first, as a
# sound server on a user's desktop has. The run prints the first press's
# steps from the program's log, with how long after the sound server's
# start the microphone went live (a fresh server's first cycle ends about
# 2 s after it, however soon the press comes), and the warm presses' steps:
# the press to the program's session.start, the engine's start to the first
# block of audio in its ring (one block is 32 ms of sound) and the answer.
set -euo pipefail
cd "$(dirname "$0")/.."

build=""
dictations=10
work=""
extra=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --dictations) dictations="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --installed) extra+=("$1" "$2"); shift 2 ;;
    --settled-sound-server) extra+=("$1"); shift ;;
    *) echo "usage: $0 [--build DIR] [--dictations N] [--work WORK] [--installed ROOT] [--settled-sound-server]" >&2
       exit 2 ;;
  esac
done
if [[ -z "${build}" ]]; then
  build=build/release
  cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVELIN_DEVELOPMENT_PROXY_KEY=ON >/dev/null
  cmake --build "${build}" -j "$(nproc)" --target runner_desktop_run
fi

echo "Machine: $(nproc) cores; before the run: $(uptime)"
status=0
./scripts/run-desktop.sh --build "${build}" --work "${work:-${build}/desktop-measure}" --passage short --target gtk \
  --measure "${dictations}" "${extra[@]}" || status=$?
echo "After the run: $(uptime)"
exit "${status}"
