#!/usr/bin/env bash
# The main job: installs the dependencies, builds the desktop program
# ovelin_dareduziv with its module and its engine, its updater, setup and
# launcher, and the desktop run (Release); installs that build as a user
# installs it (scripts/install.sh) into ~/.local/opt/OvelinDareduziv
# (PREFIX) with the development installation's settings
# (devproxy/development-install/secrets.json: the Support dialog's help
# centre, the development proxy's page at http://127.0.0.1:18080/help-center,
# its e-mail address and phone number, and the proxy's pages for the macro
# help, the contextual editing documentation, the Orbisk web app and the
# MEDITECH extension's store, and its IP
# echo), turns the update service on
# (PREFIX/app/V/ovelin_dareduziv_updater --register-service: where no
# per-user systemd manager runs, the run says so and goes on, as the dictation does not need
# the service) and dictates one passage into another program's text field
# with the program started as PREFIX/ovelin_dareduziv, the launcher, on a
# desktop of the run's own (scripts/run-desktop.sh): Xvfb on a free
# display, a private D-Bus session bus, the accessibility bus, openbox, a
# private PulseAudio daemon, gnome-keyring-daemon unlocked for the run, the
# development proxy on port 18080 when it is free, else on a free one
# (OVELIN_BACKEND_BASE_URL points the program at it), and the target:
# gtk_field's text view (tools/), or with --target chromium Debian's
# Chromium on a local page with a textarea. The program signs in as the
# test account through its sign-in page on the first run (keys typed
# through XTest) and starts signed in on later runs; the run
# gives the target the focus, holds the dictation hotkey down (Ctrl+Space)
# while the passage plays into the daemon's null sink, lets it go at the
# passage's end, reads the field back over the accessibility bus (Chromium's
# also through the page) and prints the timeline. The exit status is 0 only
# when the field holds exactly scripts/passage/main.expected.txt, the program
# and its engine (both from PREFIX/app/V) ended cleanly on SIGTERM and
# nothing the run started is left. The work folder is build/desktop-run:
# desktop-run.png is the screen at the end, program.log the program's
# output. A later run installs the build again only when PREFIX/app/V holds
# another build of the same version; the install (its files, the menu
# entry, the service's unit) stays: it is the user's.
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
# signed with the proxy's test key, as the tests' builds sign them. Its
# package is signed with the development key, which the build then trusts.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVELIN_DEVELOPMENT_PROXY_KEY=ON \
  -DUPDATER_TRUST_DEVELOPMENT_KEY=ON >/dev/null

if [[ "${1:-}" == "--desktop" ]]; then
  shift
  cmake --build build/release -j "$(nproc)" --target ovelin_dareduziv
  exec ./build/release/runner/ovelin_dareduziv "$@"
fi

if [[ "${1:-}" != "--engine-only" && "${1:-}" != "--serve" ]]; then
  # The desktop run and everything the package holds.
  cmake --build build/release -j "$(nproc)" --target runner_desktop_run ovelin_dareduziv app corvane \
    ovelin_dareduziv_updater ovelin_dareduziv_setup ovelin_dareduziv_launcher
  prefix="${HOME}/.local/opt/OvelinDareduziv"
  version=$(sed -n 's/^APP_VERSION:[A-Z]*=//p' build/release/CMakeCache.txt | head -n 1)
  package_dir=build/desktop-run/package
  rm -rf "${package_dir}"
  # The installation's settings (its Support dialog's help centre, e-mail
  # and phone, and its other addresses) are the development ones, beside the
  # program as secrets.json; each address is the development proxy's, on the
  # port the run gives its proxy.
  settings=devproxy/development-install/secrets.json
  backend_port=$(sed -n 's|.*"HELP_CENTER_URL": *"http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "${settings}")
  ./scripts/make-package.sh "${version}" "${package_dir}" --build build/release --add "${settings}" >/dev/null
  package="${package_dir}/OvelinDareduziv-${version}.tar.gz"
  # Setup fills the version's folder again when it holds another build.
  folder="${prefix}/app/${version}"
  ./scripts/install.sh "${prefix}" "${package}" --build build/release
  # The update service is the install's, not the run's: it stays enabled.
  updater="${folder}/ovelin_dareduziv_updater"
  service_status=0
  service_output=$("${updater}" --register-service 2>&1) || service_status=$?
  if ((service_status == 0)); then
    echo "Update service turned on: ${updater} --register-service (systemctl --user; it stays enabled)"
  else
    why="exited ${service_status}"
    if ! command -v systemctl >/dev/null ||
      [[ "$(systemctl --user is-system-running 2>/dev/null || true)" == offline ]]; then
      why+=": this machine has no per-user systemd manager"
    fi
    echo "The update service could not be turned on: ${updater} --register-service ${why}" \
      "(${service_output//$'\n'/; }). The dictation does not need it; the service's unit is written in" \
      "${XDG_CONFIG_HOME:-${HOME}/.config}/systemd/user/ and the same command turns it on where a user manager runs."
  fi
  exec ./scripts/run-desktop.sh --build build/release --work build/desktop-run --passage main --installed "${prefix}" \
    --backend-port "${backend_port}" "$@"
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
