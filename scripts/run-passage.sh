#!/usr/bin/env bash
# One dictation end to end on this machine, from the built programs: a
# synthesised passage goes into a real microphone device and the engine's
# inject.commit and inject.turn_reconcile events come out, applied as the
# app applies them and checked against the expected formatted passage. scripts/run.sh runs it after building; the end-to-end test runs
# it on the test build with the short passage.
#
#   ./scripts/run-passage.sh --bin DIR [--passage NAME] [--work DIR] [--frames FILE] [--post-edit]
#                            [--presses N] [--turn-ends] [--proxy-arg ARG]... [--expect FILE]...
#                            [--record] [--hogs N]
#
# DIR holds corvane, corvane_replay_proxy and corvane_demo_client. The
# passage (scripts/passage/NAME.txt, "main" by default) is synthesised into
# the work folder (build/passage by default) unless its WAV is newer than its
# text. Then: a private PulseAudio daemon whose default source is a null
# sink's monitor, faint room noise playing into that sink, the development
# proxy replaying the passage's transcript script and serving the spellcheck,
# the engine on a free loopback port with its recognition and API URLs
# pointed at the proxy, and the
# scripted client, which starts a session, plays the passage into the sink in
# real time, stops and shuts the engine down. Everything started here is
# stopped again; the logs stay in the work folder's logs/. The exit status
# is the client's (0 only when the typed text equals
# scripts/passage/NAME.expected.txt), or the engine's when the client
# succeeded but the engine did not end cleanly. With --frames the client
# writes every frame it received to FILE, one JSON text a line. With
# --post-edit the client, after the stop, sends one document.post_edit over
# the typed text (answered by the proxy's model stand-in) and prints the
# reply. With --presses N the client dictates the passage N times over the
# one link, each press checked on its own; with --turn-ends it checks that
# each recogniser turn's reconcile or seal came after the turn's commits and
# before the next turn's. Each --proxy-arg is passed on to the development
# proxy (--shed-assembly 30, --warm-segments on). --expect FILE checks the
# typed text against FILE instead (a provider without turn finals types the
# passage as spoken); given once per press, the n-th FILE is press n's and
# the last one serves every later press.
#
# --record records the session and reports on it: the proxy also opens its
# loopback HTTPS receiver (a CA made for this run, which the engine trusts
# through SSL_CERT_FILE), the engine records the session (RECORD_SESSIONS)
# and sends its crash reports there (SENTRY_DSN), the client passes signed
# upload URLs on it and prints the recording events, any pipeline.pressure
# and the session.stats summaries, and the run prints the receiver's
# receipts (the uploaded files stay in the logs' uploads/). A crash event
# fails the run: a clean run sends none.
#
# --hogs N runs N busy loops beside everything the run starts, from before
# the sound server starts until the end, each in a session of its own as
# another program's would be: the text must come out the same on a machine
# that busy (the test runs twice as many as there are cores).
#
# STT_MODE picks the engine's recognition mode (ASSEMBLY by default;
# ASSEMBLY_SYNC posts closed audio slices to the proxy's sync route, which
# replays the same script); the run prints the mode it used.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=""
passage="main"
work="build/passage"
frames=""
post_edit=""
presses="1"
turn_ends=""
proxy_args=()
expect_files=()
record=""
hogs="0"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --passage) passage="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --post-edit) post_edit="yes"; shift ;;
    --presses) presses="$2"; shift 2 ;;
    --turn-ends) turn_ends="yes"; shift ;;
    --proxy-arg) proxy_args+=("$2"); shift 2 ;;
    --expect) expect_files+=("$2"); shift 2 ;;
    --record) record="yes"; shift ;;
    --hogs) hogs="$2"; shift 2 ;;
    *) echo "usage: $0 --bin DIR [--passage NAME] [--work DIR] [--frames FILE] [--post-edit]" \
      "[--presses N] [--turn-ends] [--proxy-arg ARG]... [--expect FILE]... [--record] [--hogs N]" >&2; exit 2 ;;
  esac
done
if [[ ! "${hogs}" =~ ^[0-9]+$ ]]; then
  echo "--hogs takes a count" >&2
  exit 2
fi
if [[ -z "${bin}" ]]; then
  echo "usage: $0 --bin DIR [--passage NAME] [--work DIR] [--frames FILE]" >&2
  exit 2
fi
for program in corvane corvane_replay_proxy corvane_demo_client; do
  if [[ ! -x "${bin}/${program}" ]]; then
    echo "${bin}/${program} is missing: build it first" >&2
    exit 2
  fi
done
for tool in espeak-ng pulseaudio pacat paplay parec python3; do
  if ! command -v "${tool}" >/dev/null; then
    echo "${tool} is missing: run scripts/install-deps.sh" >&2
    exit 2
  fi
done

stt_mode="${STT_MODE:-ASSEMBLY}"
text="scripts/passage/${passage}.txt"
if [[ ${#expect_files[@]} -eq 0 ]]; then expect_files=("scripts/passage/${passage}.expected.txt"); fi
wav="${work}/${passage}.wav"
script="${work}/${passage}.script"
if [[ ! -s "${wav}" || ! -s "${script}" || "${text}" -nt "${wav}" || scripts/make-passage.sh -nt "${wav}" ]]; then
  ./scripts/make-passage.sh "${passage}" "${work}"
fi

# Every wait below for a program's line, socket or exit ends on it, or on the
# program's death: the bound only guards against a hang, and is generous, since
# the sanitizer build starts and stops slowly on a busy machine.
wait_tenths=1200

# The logs of this run stay in the work folder; the daemon's socket goes in
# a short private folder of its own.
logs="${work}/logs"
rm -rf "${logs}"
mkdir -p "${logs}"
run_dir="$(mktemp -d -t corvane-run.XXXXXX)"
pulse_pid=""
noise_pid=""
proxy_pid=""
engine_pid=""
hog_pids=()
stop_pid() {
  if [[ -n "$1" ]] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$1" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
  fi
}
cleanup() {
  for pid in ${hog_pids[@]+"${hog_pids[@]}"}; do kill -KILL "${pid}" 2>/dev/null || true; done
  hog_pids=()
  stop_pid "${engine_pid}"
  stop_pid "${proxy_pid}"
  stop_pid "${noise_pid}"
  stop_pid "${pulse_pid}"
  wait 2>/dev/null || true
}
trap cleanup EXIT
# A run ended by a signal still stops what it started.
trap 'exit 130' INT
trap 'exit 143' TERM

# Each busy loop runs in a session of its own, as another program's would
# (the scheduler shares the machine between sessions first), and ends by
# itself once this script is gone, however it ended.
for _ in $(seq 1 "${hogs}"); do
  setsid bash -c 'i=0
while :; do
  if (( ++i % 200000 == 0 )); then kill -0 "$1" 2>/dev/null || exit 0; fi
done' busy-loop "$$" &
  hog_pids+=($!)
done
if [[ "${hogs}" -gt 0 ]]; then echo "Running beside ${hogs} busy loops"; fi

# A private daemon, whatever server the machine has: the passage must reach
# the engine's default source and nothing else may.
pulse_dir="${run_dir}/pulse"
mkdir -p "${pulse_dir}"
printf '%s\n' "load-module module-null-sink sink_name=corvane_null" \
  "load-module module-native-protocol-unix auth-anonymous=1" \
  "set-default-source corvane_null.monitor" >"${pulse_dir}/default.pa"
HOME="${pulse_dir}" XDG_RUNTIME_DIR="${pulse_dir}" PULSE_RUNTIME_PATH="${pulse_dir}/run" \
  PULSE_STATE_PATH="${pulse_dir}/state" pulseaudio -n -F "${pulse_dir}/default.pa" --daemonize=no \
  --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr \
  >"${logs}/pulseaudio.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 1 "${wait_tenths}"); do
  [[ -S "${pulse_dir}/run/native" ]] && break
  kill -0 "${pulse_pid}" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -S "${pulse_dir}/run/native" ]]; then
  echo "PulseAudio did not start; its log:"
  cat "${logs}/pulseaudio.log"
  exit 1
fi
export PULSE_SERVER="unix:${pulse_dir}/run/native"
# A monitor of nothing delivers exact zeros, which the engine's stream check
# rightly takes for a dead microphone: play faint room noise under the
# passage. The player keeps the server's default buffer: a player asking for
# a few milliseconds makes the null sink, and with it the monitor the engine
# records, run a cycle every few milliseconds, and the engine's capture would
# wake that often, which its own stream never asks for. The noise is made
# once and repeated, so that a busy machine cannot starve it into silence.
python3 -c 'import random, struct, sys
block = struct.pack("<32000h", *[random.randint(-64, 64) for _ in range(32000)])
out = sys.stdout.buffer
while True:
    out.write(block)' 2>/dev/null |
  pacat --raw --format=s16le --rate=16000 --channels=1 --device=corvane_null \
    >"${logs}/noise.log" 2>&1 &
noise_pid=$!
# The engine judges the microphone by its first blocks: it opens only once
# the noise is really on the monitor, which on a busy machine can take a
# while after the player started.
noise_heard=""
for _ in $(seq 1 "${wait_tenths}"); do
  if python3 -c 'import sys
data = sys.stdin.buffer.read(3200)
sys.exit(0 if any(data) else 1)' 2>/dev/null \
    < <(timeout 5 parec --raw --format=s16le --rate=16000 --channels=1 --device=corvane_null.monitor 2>/dev/null); then
    noise_heard="yes"
    break
  fi
  kill -0 "${noise_pid}" 2>/dev/null || break
done
if [[ -z "${noise_heard}" ]]; then
  echo "The room noise did not reach the monitor; its log:"
  cat "${logs}/noise.log"
  exit 1
fi

# Waits until FILE has a line matching the sed expression; prints the match.
wait_for_line() {
  local file="$1" expression="$2" pid="$3" found=""
  for _ in $(seq 1 "${wait_tenths}"); do
    found="$(sed -n "${expression}" "${file}" | head -n 1)"
    [[ -n "${found}" ]] && break
    kill -0 "${pid}" 2>/dev/null || break
    sleep 0.1
  done
  printf '%s' "${found}"
}
# The same, but a line that does not come ends the run: prints the failure
# given and the log (on standard error) and fails.
require_line() {
  local found
  found="$(wait_for_line "$1" "$2" "$3")"
  if [[ -z "${found}" ]]; then
    { echo "$4; its log:"; cat "$1"; } >&2
    return 1
  fi
  printf '%s' "${found}"
}

diagnostics_ca="${run_dir}/diagnostics-ca.pem"
if [[ -n "${record}" ]]; then
  mkdir -p "${logs}/uploads"
  proxy_args+=(--diagnostics-ca "${diagnostics_ca}" --upload-dir "${logs}/uploads")
fi
"${bin}/corvane_replay_proxy" --script "${script}" --misspellings devproxy/misspellings.txt \
  ${proxy_args[@]+"${proxy_args[@]}"} >"${logs}/proxy.log" 2>&1 &
proxy_pid=$!
proxy_url="$(require_line "${logs}/proxy.log" 's|.*listening on \(ws://[^ ]*\) .*|\1|p' "${proxy_pid}" \
  "The development proxy did not start")" || exit 1
api_url="$(wait_for_line "${logs}/proxy.log" 's|.*HTTP endpoints on \(http://[^ ]*\) .*|\1|p' "${proxy_pid}")"
echo "Development proxy on ${proxy_url}, replaying ${script}; spellcheck on ${api_url}"
echo "Recognition mode: ${stt_mode}"
# With --record: the engine records into the work folder, uploads to the
# receiver and reports crashes to it, trusting the run's CA.
engine_env=()
diagnostics_url=""
if [[ -n "${record}" ]]; then
  diagnostics_url="$(require_line "${logs}/proxy.log" 's|.*diagnostics HTTPS on \(https://[^ ]*\) .*|\1|p' \
    "${proxy_pid}" "The diagnostics receiver did not start")" || exit 1
  recordings="$(realpath -m "${work}/recordings")"
  crashes="$(realpath -m "${work}/crashes")"
  rm -rf "${recordings}" "${crashes}"
  engine_env+=(RECORD_SESSIONS=1 RECORDINGS_DIR="${recordings}" CRASH_DIR="${crashes}"
    SSL_CERT_FILE="${diagnostics_ca}" SENTRY_DSN="https://development@${diagnostics_url#https://}/1")
  echo "Recording the session; uploads and crash reports to ${diagnostics_url}"
fi

# The proxy takes any bearer token; the app would pass the signed-in user's.
# The same proxy serves the spellcheck, so every commit is checked over HTTP.
# Turn replacement is on, as the app runs it: each turn's end comes with its
# reconcile, which the client applies over what the turn typed.
env ${engine_env[@]+"${engine_env[@]}"} STT_MODE="${stt_mode}" VESTREL_STT_WS_URL="${proxy_url}" \
  VESTREL_API_URL="${api_url}" VESTREL_AUTH_TOKEN="development" WS_PORT=0 U3PRO_TURN_REPLACE_ENABLED=1 \
  "${bin}/corvane" >"${logs}/engine.log" 2>&1 &
engine_pid=$!
port="$(require_line "${logs}/engine.log" 's|.*Corvane ready .* listening on ws://[^:]*:\([0-9]*\) .*|\1|p' \
  "${engine_pid}" "The engine did not become ready")" || exit 1
echo "Engine ready on port ${port}"

# The client's waits end on the answers and the hard pause they wait for.
client_args=(--port "${port}" --timeout-seconds 60 --settle-seconds 30
  --play "paplay --device=corvane_null '${wav}'")
for expected in "${expect_files[@]}"; do client_args+=(--expect "${expected}"); done
if [[ -n "${frames}" ]]; then client_args+=(--frames "${frames}"); fi
if [[ -n "${post_edit}" ]]; then client_args+=(--post-edit); fi
if [[ "${presses}" != "1" ]]; then client_args+=(--presses "${presses}"); fi
if [[ -n "${turn_ends}" ]]; then client_args+=(--turn-ends); fi
if [[ -n "${record}" ]]; then client_args+=(--upload-url "${diagnostics_url}"); fi
client_status=0
"${bin}/corvane_demo_client" "${client_args[@]}" || client_status=$?

engine_status=0
for _ in $(seq 1 "${wait_tenths}"); do
  kill -0 "${engine_pid}" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "${engine_pid}" 2>/dev/null; then
  echo "The engine did not exit within $((wait_tenths / 10)) s after engine.shutdown"
  engine_status=1
else
  wait "${engine_pid}" || engine_status=$?
fi
engine_pid=""
echo "Engine exited with status ${engine_status}"
if [[ ${client_status} -ne 0 || ${engine_status} -ne 0 ]]; then
  echo "--- the engine's log (last 60 lines):"
  tail -n 60 "${logs}/engine.log"
  echo "--- the development proxy's log:"
  cat "${logs}/proxy.log"
else
  echo "--- the development proxy's log:"
  cat "${logs}/proxy.log"
fi
if [[ -n "${record}" ]]; then
  echo "--- the diagnostics receiver's receipts:"
  grep -E ' (upload PUT|crash envelope) ' "${logs}/proxy.log" || echo "(none)"
  if grep -q ' crash envelope ' "${logs}/proxy.log"; then
    echo "FAILED: the engine sent a crash event"
    if [[ ${client_status} -eq 0 ]]; then client_status=1; fi
  else
    echo "ok: no crash event was sent"
  fi
fi
echo "(the run's logs: ${logs})"
cleanup
trap - EXIT
rm -rf "${run_dir}"
if [[ ${client_status} -ne 0 ]]; then exit "${client_status}"; fi
exit "${engine_status}"
