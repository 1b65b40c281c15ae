#!/usr/bin/env bash
# The engine's CPU while it captures speech: one run of the main passage end
# to end (scripts/run-passage.sh: a real microphone device of a private
# PulseAudio daemon, voice activity on; noise suppression and gain control
# only when KRISP_NC_ENABLED and AGC_ENABLED turn them on, as in the engine),
# with the engine's CPU time (user + system, from /proc) read at its
# "Audio pipeline started" and its "Stopping audio pipeline" log lines.
# Prints the share of one core between the two, the device and rate the
# engine opened, and the same interval per thread of the engine with each
# thread's context switches a second (scripts/thread-cpu.py). The capture
# runs at 48 kHz unless AUDIO_CAPTURE_RATE says otherwise (16000 is the
# engine's own default).
#
#   ./scripts/measure-capture-cpu.sh [--bin DIR] [--counts]
#
# With --counts, perf stat also counts the engine's user and kernel
# instructions and its task clock over the same interval: instructions hold
# on a loaded machine, where a share of a core drifts with the others' load.
#
# DIR (build/release/corvane by default) holds corvane, corvane_replay_proxy
# and corvane_demo_client.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="build/release/corvane"
counts=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --counts) counts="yes"; shift ;;
    *) echo "usage: $0 [--bin DIR] [--counts]" >&2; exit 2 ;;
  esac
done
if [[ -n "${counts}" ]] && ! command -v perf >/dev/null; then
  echo "--counts needs perf" >&2
  exit 2
fi
export AUDIO_CAPTURE_RATE="${AUDIO_CAPTURE_RATE:-48000}"
work="build/passage-cpu"
mkdir -p "${work}"
log="${work}/logs/engine.log"
rm -f "${log}"

./scripts/run-passage.sh --bin "${bin}" --passage main --work "${work}" >"${work}/run.out" 2>&1 &
runner=$!

# CPU seconds (user + system) of process $1, or nothing once it is gone.
cpu_seconds() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  # Fields after the command name, which is in parentheses.
  set -- ${stat##*) }
  awk -v u="${12}" -v s="${13}" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", (u + s) / hz }'
}
now() { date +%s.%N; }

engine=""
sampler=""
counter=""
start_cpu="" start_time="" stop_cpu="" stop_time=""
while kill -0 "${runner}" 2>/dev/null; do
  if [[ -z "${engine}" ]]; then
    for stat in /proc/[0-9]*/stat; do
      { read -r pid comm _ ppid _ <"${stat}"; } 2>/dev/null || continue
      if [[ "${ppid}" == "${runner}" && "${comm}" == "(corvane)" ]]; then engine="${pid}"; fi
    done
  elif [[ -z "${start_cpu}" ]] && grep -q "Audio pipeline started" "${log}" 2>/dev/null; then
    start_cpu="$(cpu_seconds "${engine}")"
    start_time="$(now)"
    python3 scripts/thread-cpu.py "${engine}" >"${work}/threads.out" &
    sampler=$!
    if [[ -n "${counts}" ]]; then
      perf stat -x, -e instructions:u,instructions:k,task-clock -p "${engine}" -o "${work}/counts.out" &
      counter=$!
    fi
  elif [[ -n "${start_cpu}" && -z "${stop_cpu}" ]] && grep -q "Stopping audio pipeline" "${log}" 2>/dev/null; then
    stop_cpu="$(cpu_seconds "${engine}")"
    stop_time="$(now)"
    kill -TERM "${sampler}" 2>/dev/null || true
    if [[ -n "${counter}" ]]; then kill -INT "${counter}" 2>/dev/null || true; fi
  fi
  sleep 0.05
done
status=0
wait "${runner}" || status=$?
if [[ -n "${sampler}" ]]; then wait "${sampler}" 2>/dev/null || true; fi
if [[ -n "${counter}" ]]; then wait "${counter}" 2>/dev/null || true; fi
if [[ -z "${stop_cpu}" ]]; then
  echo "The passage run failed (status ${status}); its output:"
  cat "${work}/run.out"
  exit 1
fi
grep -o "Opened device .* Hz" "${log}" | head -n 1
awk -v t0="${start_time}" -v t1="${stop_time}" -v c0="${start_cpu}" -v c1="${stop_cpu}" \
  'BEGIN { printf "capture: %.2f s, engine CPU %.3f s, %.2f %% of one core\n", t1 - t0, c1 - c0, 100 * (c1 - c0) / (t1 - t0) }'
cat "${work}/threads.out"
if [[ -n "${counter}" ]]; then
  # perf's CSV: value, unit, event, ...; a virtual machine without the
  # processor's counters says "<not supported>" for the instructions.
  awk -F, '/^[0-9]/ { if ($3 == "task-clock") printf "  task-clock %.1f ms\n", $1; else printf "  %s %.1f M\n", $3, $1 / 1e6 }
           /^</ { printf "  %s not counted here (%s)\n", $3, $1 }' "${work}/counts.out"
fi
# A run whose text came out wrong still captured the whole passage: its
# figures stand, and the status says the text was wrong.
if [[ ${status} -ne 0 ]]; then
  echo "The passage run ended with status ${status} (its output: ${work}/run.out)"
  exit "${status}"
fi
