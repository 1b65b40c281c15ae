#!/usr/bin/env bash
# The main job: installs the dependencies, builds the speech engine, the
# development recognition proxy and the scripted client (Release), and
# dictates one passage end to end on this machine (scripts/run-passage.sh):
# a clinical passage synthesised with espeak-ng plays in real time into the
# default source of a private PulseAudio daemon, the engine captures it
# from that real microphone device and streams it to the development proxy,
# which replays the passage's transcript script in step with the audio it
# receives (it recognises nothing), and the client, connected as the app is,
# prints the device opened, every inject.commit with its text, the level and
# pause events as a compact timeline, and the text as the app would have
# typed it, then has that text post-edited once (document.post_edit, answered
# by the proxy's model stand-in) and prints the reply. The exit status is 0
# only when that text equals the expected
# formatted passage (scripts/passage/main.expected.txt) and the engine ended
# cleanly.
#
#   ./scripts/run.sh            the run described above
#   STT_MODE=ASSEMBLY_SYNC ./scripts/run.sh
#                               the same run in sync-slice mode: the engine
#                               posts each closed slice of audio to the
#                               proxy's sync route instead of streaming it
#   ./scripts/run.sh --record   the same run with the session recorded: the
#                               proxy's loopback HTTPS receiver (a CA made for
#                               the run) takes the recording's signed-URL
#                               uploads and any crash report; prints the
#                               recording events, the receipts, any
#                               pipeline.pressure and the session.stats
#                               summaries, and fails on a crash event
#   ./scripts/run.sh --serve    starts the engine in the foreground on its UI-link
#                               port (8765; WS_PORT overrides it) until Ctrl+C,
#                               which stops it with status 0; further arguments
#                               go to the engine (e.g. --verbose)
#   ./scripts/run.sh --desktop  builds the desktop program ovelin_dareduziv
#                               with its module and its engine and starts it on
#                               this desktop (it needs a display); it finds the
#                               engine of its build; further arguments go to
#                               the program (e.g. --background); closing its
#                               window or Ctrl+C ends it through its quit
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

if [[ "${1:-}" == "--desktop" ]]; then
  shift
  cmake --build build/release -j "$(nproc)" --target ovelin_dareduziv
  exec ./build/release/runner/ovelin_dareduziv "$@"
fi

cmake --build build/release -j "$(nproc)" --target corvane corvane_replay_proxy corvane_demo_client

if [[ "${1:-}" == "--serve" ]]; then
  shift
  # A loopback recognition URL lets the engine start without a backend.
  export VESTREL_STT_WS_URL="${VESTREL_STT_WS_URL:-ws://127.0.0.1:9/}"
  exec ./build/release/corvane/corvane "$@"
fi

passage_args=(--bin build/release/corvane --passage main --work build/passage --post-edit)
if [[ "${1:-}" == "--record" ]]; then passage_args+=(--record); fi
exec ./scripts/run-passage.sh "${passage_args[@]}"
