#!/usr/bin/env bash
# The main job: installs the dependencies, builds the desktop program
# ovelin_dareduziv with its module and its engine, and the desktop run
# (Release), and dictates one passage into another program's text field
# on a desktop of the run's own (scripts/run-desktop.sh): Xvfb on a free
# display, a private D-Bus session bus, the accessibility bus, openbox, a
# private PulseAudio daemon, gnome-keyring-daemon unlocked for the run, the
# development proxy on a free port (OVELIN_BACKEND_BASE_URL points the
# program at it) and the target: gtk_field's text view (tools/), or with
# --target chromium Debian's Chromium on a local page with a textarea. The
# program signs in as the test account through its sign-in page on the first
# run (keys typed through XTest) and starts signed in on later runs; the run
# gives the target the focus, holds the dictation hotkey down (Ctrl+Space)
# while the passage plays into the daemon's null sink, lets it go at the
# passage's end, reads the field back over the accessibility bus (Chromium's
# also through the page) and prints the timeline. The exit status is 0 only
# when the field holds exactly scripts/passage/main.expected.txt, the program
# and its engine ended cleanly on SIGTERM and nothing the run started is
# left. The work folder is build/desktop-run: desktop-run.png is the screen
# at the end, program.log the program's output.
#
#   ./scripts/run.sh            the run described above
#   ./scripts/run.sh --target chromium
#                               the same into Chromium's textarea
#   ./scripts/run.sh --steal-focus-at SECONDS
#                               the focus moves to a second window that many
#                               seconds after the hotkey went down; the run
#                               says what each window then holds
#   ./scripts/run.sh --kill-proxy-at SECONDS
#                               the development proxy dies that many seconds
#                               after the hotkey went down; the run says what
#                               the program showed and what the field kept
#   ./scripts/run.sh --engine-only
#                               the engine alone (scripts/run-passage.sh): a
#                               clinical passage synthesised with espeak-ng
#                               plays in real time into the default source of
#                               a private PulseAudio daemon, the engine
#                               captures it and streams it to the development
#                               proxy, which replays the passage's transcript
#                               script in step with the audio it receives (it
#                               recognises nothing), and a scripted client,
#                               connected as the app is, prints the device
#                               opened, every inject.commit with its text, the
#                               level and pause events as a compact timeline,
#                               and the text as the app would have typed it,
#                               then has it post-edited once
#                               (document.post_edit) and prints the reply; 0
#                               only when that text equals the expected
#                               passage and the engine ended cleanly
#   STT_MODE=ASSEMBLY_SYNC ./scripts/run.sh --engine-only
#                               the same in sync-slice mode: the engine posts
#                               each closed slice of audio to the proxy's sync
#                               route instead of streaming it
#   ./scripts/run.sh --engine-only --record
#                               the same with the session recorded: the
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
# The run's backend is the development proxy: its anonymous tokens are
# signed with the proxy's test key, as the tests' builds sign them.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVELIN_DEVELOPMENT_PROXY_KEY=ON >/dev/null

if [[ "${1:-}" == "--desktop" ]]; then
  shift
  cmake --build build/release -j "$(nproc)" --target ovelin_dareduziv
  exec ./build/release/runner/ovelin_dareduziv "$@"
fi

if [[ "${1:-}" != "--engine-only" && "${1:-}" != "--serve" ]]; then
  cmake --build build/release -j "$(nproc)" --target runner_desktop_run
  exec ./scripts/run-desktop.sh --build build/release --work build/desktop-run --passage main "$@"
fi
[[ "${1:-}" == "--engine-only" ]] && shift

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
