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
#
# Without --build it builds the desktop run in Release (build/release) first;
# with it, DIR must hold a built runner_desktop_run. N is 10 by default. The
# work folder is DIR/desktop-measure (program.log, field-changes.log).
set -euo pipefail
cd "$(dirname "$0")/.."

build=""
dictations=10
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --dictations) dictations="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--dictations N]" >&2; exit 2 ;;
  esac
done
if [[ -z "${build}" ]]; then
  build=build/release
  cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVELIN_DEVELOPMENT_PROXY_KEY=ON >/dev/null
  cmake --build "${build}" -j "$(nproc)" --target runner_desktop_run
fi

echo "Machine: $(nproc) cores; before the run: $(uptime)"
status=0
./scripts/run-desktop.sh --build "${build}" --work "${build}/desktop-measure" --passage short --target gtk \
  --measure "${dictations}" || status=$?
echo "After the run: $(uptime)"
exit "${status}"
