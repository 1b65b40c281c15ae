#!/usr/bin/env bash
# The main job: installs the dependencies, builds the speech engine and its
# scripted client, starts the engine in the background on a free loopback
# port (WS_PORT names one instead), runs the scripted
# UI-link client against it (session.start, one second of capture,
# session.stop, engine.shutdown, every frame printed) and waits for the
# engine to exit with status 0. The exit status is the client's, or the
# engine's when the client succeeded but the engine did not end cleanly.
#
#   ./scripts/run.sh            the scripted run described above
#   ./scripts/run.sh --serve    starts the engine in the foreground on its UI-link
#                               port (8765; WS_PORT overrides it) until Ctrl+C,
#                               which stops it with status 0; further arguments
#                               go to the engine (e.g. --verbose)
#
# The recognition URL defaults to a loopback address so that the engine
# starts without a backend.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target corvane corvane_demo_client
export VESTREL_STT_WS_URL="${VESTREL_STT_WS_URL:-ws://127.0.0.1:9/}"

if [[ "${1:-}" == "--serve" ]]; then
  shift
  exec ./build/release/corvane/corvane "$@"
fi

# Port 0 lets the engine take a free loopback port; its ready line names it.
# The engine captures from a real microphone. A machine without a sound card
# (a server, CI) gets a private PulseAudio daemon whose default source is a
# null sink's monitor, reached through ALSA's PulseAudio plugin; a machine
# that already has a PulseAudio server keeps its own.
pulse_pid=""
noise_pid=""
if [[ -z "${PULSE_SERVER:-}" ]] && ! pactl info >/dev/null 2>&1; then
  pulse_dir="$(mktemp -d -t corvane-pulse.XXXXXX)"
  printf '%s\n' "load-module module-null-sink sink_name=corvane_null" \
    "load-module module-native-protocol-unix auth-anonymous=1" \
    "set-default-source corvane_null.monitor" >"${pulse_dir}/default.pa"
  HOME="${pulse_dir}" XDG_RUNTIME_DIR="${pulse_dir}" PULSE_RUNTIME_PATH="${pulse_dir}/pulse" \
    PULSE_STATE_PATH="${pulse_dir}/state" pulseaudio -n -F "${pulse_dir}/default.pa" --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr \
    >"${pulse_dir}/pulseaudio.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 1 100); do
    [[ -S "${pulse_dir}/pulse/native" ]] && break
    kill -0 "${pulse_pid}" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -S "${pulse_dir}/pulse/native" ]]; then
    echo "PulseAudio did not start; its log:"
    cat "${pulse_dir}/pulseaudio.log"
    exit 1
  fi
  export PULSE_SERVER="unix:${pulse_dir}/pulse/native"
  # A monitor of nothing delivers exact zeros, which the engine's stream
  # check rightly takes for a dead microphone: play faint room noise.
  python3 -c 'import random, struct, sys
out = sys.stdout.buffer
while True:
    out.write(struct.pack("<1600h", *[random.randint(-64, 64) for _ in range(1600)]))' 2>/dev/null |
    pacat --raw --format=s16le --rate=16000 --channels=1 --latency-msec=10 &
  noise_pid=$!
fi

log="$(mktemp -t corvane-engine.XXXXXX.log)"
WS_PORT="${WS_PORT:-0}" ./build/release/corvane/corvane >"${log}" 2>&1 &
engine_pid=$!
cleanup() {
  if kill -0 "${engine_pid}" 2>/dev/null; then kill -TERM "${engine_pid}" 2>/dev/null || true; fi
  if [[ -n "${noise_pid}" ]] && kill -0 "${noise_pid}" 2>/dev/null; then kill -TERM "${noise_pid}" 2>/dev/null || true; fi
  if [[ -n "${pulse_pid}" ]] && kill -0 "${pulse_pid}" 2>/dev/null; then kill -TERM "${pulse_pid}" 2>/dev/null || true; fi
}
trap cleanup EXIT
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's|.*Corvane ready .* listening on ws://[^:]*:\([0-9]*\) .*|\1|p' "${log}" | head -n 1)"
  [[ -n "${port}" ]] && break
  kill -0 "${engine_pid}" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "${port}" ]]; then
  echo "The engine did not become ready; its log:"
  cat "${log}"
  exit 1
fi
echo "Engine ready on port ${port} (its log: ${log})"

client_status=0
./build/release/corvane/corvane_demo_client --port "${port}" --capture-seconds 1 --timeout-seconds 15 \
  || client_status=$?

# The engine shuts itself down after engine.shutdown; give it a bounded time.
engine_status=0
for _ in $(seq 1 100); do
  kill -0 "${engine_pid}" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "${engine_pid}" 2>/dev/null; then
  echo "The engine did not exit within 10 s after engine.shutdown"
  engine_status=1
else
  wait "${engine_pid}" || engine_status=$?
fi
cleanup
trap - EXIT
echo "Engine exited with status ${engine_status}; last lines of its log:"
tail -n 12 "${log}"

if [[ ${client_status} -ne 0 ]]; then exit "${client_status}"; fi
if [[ ${engine_status} -eq 0 ]]; then rm -f "${log}"; fi
exit "${engine_status}"
