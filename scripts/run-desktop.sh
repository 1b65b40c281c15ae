#!/usr/bin/env bash
# The desktop run: the built desktop program dictates a passage into another
# program's text field on a desktop of the run's own. Xvfb on a free display
# and a private D-Bus session bus are started here
# (scripts/desktop-session.sh); runner_desktop_run
# (runner/tests/support/desktop_run.cpp) starts the rest on them: the
# accessibility bus and openbox, gnome-keyring-daemon unlocked, the
# development proxy, a private PulseAudio daemon, the target field and the
# program with its engine, and prints the timeline.
#
#   ./scripts/run-desktop.sh --build DIR --work DIR [--passage main|short]
#                            [--target gtk|chromium] [--steal-focus-at SECONDS
#                            | --kill-proxy-at SECONDS | --measure N | --phone
#                            | --placeholders | --watch-overlay | --two-monitors
#                            | --history-search | --telemetry | --scratchpad
#                            | --scratchpad-voice | --tour-card
#                            | --passive-learning | --test-mode-server
#                            | --post-edit before|after|typed|macro
#                            | --sign-out-switch | --placeholder-focus | --own-field
#                            | --backend-down | --kept-dictations
#                            | --re-press | --after-dictation SECONDS [--program-in-front]
#                            | --visit-pages ROUNDS
#                            | --update-root ROOT --release VERSION:PACKAGE
#                              [--release-fault flip-byte|cut] [--refused-start]]
#                            [--installed ROOT] [--backend-port PORT] [--busy-target MS]
#                            [--settled-sound-server]
#
# --visit-pages: after the dictation, the program's pages (history,
# voice commands, macros, assistant, microphone settings) visited ROUNDS
# times over by clicks, each left as a user leaves it, with the program's
# resident and anonymous memory before the first round and after each;
# --after-dictation: the program left alone that long after the
# dictation, then the wake-ups per second of each of its threads and its
# engine's (voluntary context switches) and the lines it wrote meanwhile;
# with --program-in-front the program's own window is in front meanwhile
# instead of the target's; --settled-sound-server: the private PulseAudio
# daemon has run past its first cycle before the program starts, as a
# user's has (otherwise the first capture waits for that cycle's end);
# --steal-focus-at: a second window takes the focus that many seconds after
# the hotkey went down; --kill-proxy-at: the development proxy dies then;
# --measure: N dictations in a row, with the hotkey-to-microphone and
# commit-to-field times (scripts/measure-desktop-latency.sh); --phone: the
# test phone on the development proxy's relay dictates instead of the
# hotkey and the sound server; --placeholders: a macro's placeholders
# selected, filled by voice and tabbed through (the "placeholders" passage);
# --watch-overlay: the overlay's pill looked at every 100 ms during the
# dictation (its meter moving, the focus kept on the target) and after it
# (no meter); --two-monitors (as root): a two-monitor Xorg server of the
# run's own, the pill's stored placement, a drag and restarts across its
# monitors; --history-search: the dictation's history save refused (503)
# and kept, posted again by the restarted program, then "View All",
# Ctrl+F, a word of the passage and Enter, and the session's page must show
# the word marked (history-search.png, history-session.png); the card's
# thumb rates it, and a second dictation is rated on the pill's forced
# nudge; --telemetry: the program installed in the work folder with a
# test cloud-logging credential, on a system bus with NetworkManager's
# stand-in (python3-dbusmock): its events, cloud entries and log hold no
# word of the passage outside the two fields that carry it, a critical
# outage shows its banner and the pill's badge, then the restored notice,
# and a disconnect the offline strip (outage-*.png, network-*.png);
# --scratchpad: dictated with no field focused, the passage goes into the
# scratchpad, whose "Transfer text" (clicked on the screen) puts it after
# the view's "Chest clear", the clipboard given back (before it, the pad's
# size toggle makes its window larger and smaller, pad-larger.png and
# pad-smaller.png); then the idle pill's
# start button, the pad's "Delete text" and its close button clicked on
# the screen (pad-N.png, pill-start.png); --scratchpad-voice:
# over that view, spoken "open scratchpad" copies it into the pad, the next
# words go into the pad and "transfer text" puts the pad over the view (the
# "scratchpad-voice" passage); --installed: the program started as an
# install starts it, by the launcher ROOT/ovelin_dareduziv (see
# scripts/install.sh), which starts the version's program with its engine
# in a session of their own; the run fails unless both run from a version
# folder of ROOT; --backend-port: the development proxy on that port when
# it is free (an installation's settings name its pages there), else on the
# last run's or a free one; --tour-card: a tour card sent through the
# main side's sender (the test-mode server) must come up beside the pill
# where the placement rule puts it, at the height it reported
# (tour-card.png), and a click on its primary button must reach the main
# side as tourCardPrimary; --passive-learning (the "learning" passage, the
# account's edit-observation flag and background clean-up on, the
# spellcheck down): the clean-up's correction of "occured" must be seen by
# passive learning as its own and never classified or learned; after the
# dictation the misspelt "hypertention" is double-clicked (its place from
# the field's character extents over the accessibility bus) and
# "hypertension" typed over it by XTest; the proxy must come to hold the
# classify request and the dictionary entry learned from it, the learn
# notice reach the overlay and the engine get the entry, and an
# edit-observation batch must carry the edit (a replacement over dictated
# text); the notice's Undo, clicked, must delete the entry at the proxy and
# from the engine, so that the next dictation types "hypertention" again,
# and the same correction over it must not be proposed again;
# --test-mode-server: the test-mode server, its
# token in an owner-only file, must listen on 127.0.0.1 alone, refuse
# requests without the token (403), keep it out of the command line, and
# with it type an injected commit and correct a word by /testcmd/bpe.;
# --post-edit (the "postedit" passage): the
# account's background clean-up on, the spellcheck answering 503 so that
# "occured" is typed as heard, the clean-up's request answered 2 s late,
# and meanwhile the caret put before or after the word by keys, or a word
# typed before the sentence: the field must end corrected with the caret
# where it was left (one further on after the word), and with the typed
# word corrected or as it stood, never shifted; --post-edit macro (the
# "postedit-macro" passage): the sentence's clean-up reply held while the
# "Knee exam" macro is said below it, the word then corrected above the
# macro with its first placeholder still selected, and a Tab must accept
# that placeholder and select the next one (read over the accessibility
# bus); --sign-out-switch (the
# user's folders made afresh): the test account dictates, finds its words
# on the home card and the history page (the screens read by text
# recognition, the buttons found in the program's own accessible tree)
# and asks the assistant, then logs out; the engine must be sent an
# empty dictionary, and the support account, signed in next, must find
# nothing of the test account on the home card, the history page, the chat
# history or the account page, also once the test account's held chat
# creation was answered; then the test account signs in again and clicks
# "Log out" during a toggled dictation: it must stop by the sign-in page
# and the pill show idle for the next account, and once the
# support account signed in and pressed the hotkey nothing of the
# dictation may be under it (history, tracking events, requests, uploads,
# its field); last the support account's words waiting in the pad at its
# sign-out must be gone for the test account; --update-root (an install made by
# scripts/install.sh, and the next version's package, made by
# scripts/make-package.sh): the program installed there is offered that
# release, which it takes in the app (its updater removed) or, with
# --refused-start, as a required update its updater fails at, which
# refuses a start from the main window's button (its banner closed first,
# which the refusal brings back) and one from the hotkey, each shown where
# it was asked for (refused-main.png, refused-pill.png);
# --placeholder-focus: a click from gtk_field's
# entry into its view, which holds two bracket placeholders, must turn the
# program's Tab interception on, and the next Tab select the first one
# (placeholder-focus.png); --own-field: the passage dictated into the
# dictionary page's search field, with edit observation and passive
# learning on, must leave the proxy without an edit-observation batch or a
# classify request after the quit (own-field-search.png); --backend-down
# (the "dictionary" passage): the
# program restarted signed in while the backend refuses the dictionary and
# the user info must say the dictionary could not be loaded; with the
# backend back the dictation must carry the account's correction and the
# home and dictionary screens the name and the entries
# (backend-down-*.png); --kept-dictations (the user's folders made afresh):
# with the history answering 503 a dictation is kept, "Log out" must ask
# in its dialog (kept-signout-dialog.png) and "Stay signed in" keep the
# account signed in; with the history back the program must post it within
# a minute; then the account's token is refused during a dictation: the
# sign-in page must say a dictation is kept (kept-expiry-sign-in.png), and
# after signing in again it must be posted (the proxy's stored history read
# before and after each); --re-press (the "re-press" passage): rounds of two
# presses of the push-to-talk hotkey in quick succession (gaps of 50 to
# 800 ms), gtk_field stopped for a while at the first one's release and the
# proxy's spellcheck and pre-inject replies late in some rounds, and every
# round's field must hold both presses' words exactly once, in order;
# --busy-target MS: gtk_field answers every call up to MS ms late for 2 s
# after each Return typed into it, as a loaded machine runs it, and the
# field and the history must still hold the passage. The
# options are
# runner_desktop_run's (runner/tests/support/desktop_run.cpp).
#
# DIR (--build) holds the built runner_desktop_run and the program. The work
# folder keeps the user's folders (the stored sign-in, so that a later run
# starts signed in), the passage, desktop-run.png (the screen at the end)
# and program.log. Everything the run starts runs in a session of its own;
# on the way out, also on failure or Ctrl+C, the trap stops it by the
# session leader's id, and a process of that session (or of the session the
# launcher started the program in) still there afterwards fails the run. Exit status 0 only when the field holds the expected text
# exactly (and, for one plain dictation, the proxy's history holds that
# text too, its line breaks included), the program and its engine ended
# cleanly and nothing was left.
set -euo pipefail
cd "$(dirname "$0")/.."

build=""
work=""
run_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; run_args+=("$1" "$2"); shift 2 ;;
    --passage | --target | --steal-focus-at | --kill-proxy-at | --measure | --hid-fixture | --installed | --after-dictation | --visit-pages) run_args+=("$1" "$2"); shift 2 ;;
    --backend-port | --busy-target) run_args+=("$1" "$2"); shift 2 ;;
    --post-edit) run_args+=("$1" "$2"); shift 2 ;;
    --update-root | --release | --release-fault) run_args+=("$1" "$2"); shift 2 ;;
    --refused-start) run_args+=("$1"); shift ;;
    --phone | --placeholders | --watch-overlay | --two-monitors | --history-search | --telemetry | --scratchpad | --scratchpad-voice | --tour-card) run_args+=("$1"); shift ;;
    --passive-learning | --test-mode-server | --sign-out-switch | --backend-down | --kept-dictations | --re-press) run_args+=("$1"); shift ;;
    --placeholder-focus | --own-field | --program-in-front | --settled-sound-server) run_args+=("$1"); shift ;;
    *) echo "usage: $0 --build DIR --work DIR [--passage NAME] [--target gtk|chromium]" \
            "[--steal-focus-at SECONDS | --kill-proxy-at SECONDS | --measure N | --hid-fixture FILE | --phone" \
            "| --placeholders | --watch-overlay | --two-monitors | --history-search | --telemetry | --scratchpad | --scratchpad-voice" \
            "| --tour-card | --passive-learning | --test-mode-server | --post-edit before|after|typed|macro" \
            "| --sign-out-switch | --placeholder-focus | --own-field | --backend-down | --kept-dictations | --re-press" \
            "| --after-dictation SECONDS [--program-in-front] | --visit-pages ROUNDS" \
            "| --update-root ROOT --release VERSION:PACKAGE [--release-fault FAULT]" \
            "[--refused-start]] [--installed ROOT] [--backend-port PORT] [--settled-sound-server]" \
            "[--busy-target MS]" >&2
       exit 2 ;;
  esac
done
driver="${build}/runner/runner_desktop_run"
if [[ ! -x "${driver}" ]]; then
  echo "No ${driver}: build the runner_desktop_run target first" >&2
  exit 2
fi

# The session the launcher started the program in, as the run names it.
launched_session_file="${work:+${work}/launched-session}"
[[ -n "${launched_session_file}" ]] && rm -f "${launched_session_file}"

# The leader of the run's session: a desktop of the run's own
# (scripts/desktop-session.sh: a display the server picks, a session bus,
# HOME and XDG folders), on which the run starts.
setsid ./scripts/desktop-session.sh --screen 1600x1000x24 -- "${driver}" "${run_args[@]}" &
leader=$!

# The processes of the run's sessions still there, one id a line.
left_over() {
  local launched=""
  [[ -n "${launched_session_file}" && -f "${launched_session_file}" ]] && launched="$(cat "${launched_session_file}")"
  ps -eo pid=,sid= | awk -v sid="${leader}" -v launched="${launched:--1}" '$2 == sid || $2 == launched { print $1 }'
}

stop_run() {
  if kill -0 "${leader}" 2>/dev/null; then
    kill -TERM -- "-${leader}" 2>/dev/null || true
    wait "${leader}" 2>/dev/null || true
  fi
  # A program the launcher started outlives a run that was stopped.
  local pid
  for pid in $(left_over); do kill -TERM "${pid}" 2>/dev/null || true; done
}
trap 'stop_run; exit 130' INT TERM
trap stop_run EXIT

status=0
wait "${leader}" || status=$?

# What the run started ends with it; give a process that is on its way out
# a bounded while to go.
deadline=$((SECONDS + 10))
while [[ -n "$(left_over)" && ${SECONDS} -lt ${deadline} ]]; do
  sleep 0.2
done
remaining="$(left_over)"
if [[ -n "${remaining}" ]]; then
  echo "Desktop run FAILED: processes the run started were left:" >&2
  for pid in ${remaining}; do
    echo "  ${pid} $(tr '\0' ' ' <"/proc/${pid}/cmdline" 2>/dev/null || true)" >&2
    kill -KILL "${pid}" 2>/dev/null || true
  done
  exit 1
fi
echo "Nothing the run started is left running"
exit "${status}"
