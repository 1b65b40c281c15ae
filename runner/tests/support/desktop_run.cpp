// The desktop run: the program dictates into another program's text field
// as a user's desktop would see it. Run on a display and a session bus of
// its own (scripts/run-desktop.sh starts both), it starts the rest itself:
// the accessibility bus and openbox (the test desktop), an unlocked keyring,
// the development proxy replaying the passage's transcript, a private
// PulseAudio daemon, the target field (gtk_field's text view, or Chromium's
// textarea) and the built program with its engine child. The first run signs
// in through the sign-in page with keys typed through XTest; the user's
// folders stay in the work folder, so later runs start signed in. The target
// gets the focus, the dictation hotkey is held down through XTest while the
// passage plays into the daemon's null sink and let go at its end, and the
// field is read back over the accessibility bus (Chromium's also through
// the page) and compared with the expected text.
//
//   runner_desktop_run --passage NAME --work DIR [--target gtk|chromium]
//                      [--steal-focus-at SECONDS | --kill-proxy-at SECONDS
//                       | --measure N | --hid-fixture FILE | --phone
//                       | --placeholders | --watch-overlay | --two-monitors
//                       | --history-search | --telemetry | --scratchpad
//                       | --scratchpad-voice | --tour-card | --passive-learning
//                       | --test-mode-server | --post-edit before|after|typed|macro
//                       | --sign-out-switch | --backend-down | --kept-dictations
//                       | --re-press | --after-dictation SECONDS [--program-in-front]
//                       | --visit-pages ROUNDS
//                       | --update-root ROOT --release VERSION:PACKAGE [--refused-start]
//                         [--release-fault flip-byte]] [--installed ROOT]
//                       [--backend-port PORT] [--settled-sound-server] [--busy-target MS]
//
// Prints a timeline and leaves the screen's picture in DIR/desktop-run.png
// and the program's output in DIR/program.log. Exit status 0 only when the
// field holds exactly the expected text and the program and its engine
// ended cleanly on SIGTERM; 1 otherwise, with what failed; 2 for usage.
// The field's text is final once the program said the dictation stopped and
// two reads of it agree: a wrong text fails then, with where it differs.
// A passage with a steps file (scripts/passage/NAME.steps: its voice
// commands' effects, desktop_run_report.h gives the form) also passes only
// when the field came to each of those states, text and selection, in
// order while the passage played; a failure names the step it never came to
// and the states the field went through.
//
// With --installed the program is started as an install starts it: by the
// launcher ROOT/ovelin_dareduziv, which starts the version's program in a
// session of its own and ends. The run adopts that program (see
// LaunchedProgram), writes its session's id to DIR/launched-session (the
// run's script looks for what is left there too) and fails unless it runs
// from a version folder of ROOT and its engine from the same folder.
//
// With --steal-focus-at a second window opens and takes the focus that many
// seconds after the hotkey went down. What came before stays in the target;
// the rest goes into the second window's field or, once the program took
// the target as lost, into its pad; the run reports what each holds and
// passes when the target did not change once the focus had left it and the
// three together hold every word once.
//
// With --kill-proxy-at the development proxy dies that many seconds after
// the hotkey went down (its connections drop, its port refuses); the run
// reports what the program showed and passes when it showed the outage
// (recognition reconnecting, or failed) and the text typed before it is
// still in the field as it was.
//
// With --busy-target MS (gtk only) gtk_field answers as a program on a
// loaded machine does: for 2 s after each Return typed into it, every call
// to it waits up to MS ms (gtk_field --busy-ms), so the writes' checks of
// what they typed overrun their quick bound while the text has landed; the
// field and the history must hold the passage all the same.
//
// With --measure N (gtk only) the passage is dictated N times, the field
// emptied between dictations, and the run prints the time from the hotkey
// going down to the microphone being live (the first press opens the
// device; the later ones find it warm) and from each inject.commit reaching
// the program to its text being in the GTK field (gtk_field's change log),
// with percentiles, from the program's log and the field's change log, and
// the steps of the first press and of the warm ones.
//
// With --after-dictation SECONDS (gtk only) the program is left running that
// long after the dictation's text landed, nobody touching anything, and the
// run prints how often each of the program's threads (and its engine's)
// woke meanwhile: voluntary context switches per second, by thread name,
// from /proc (a count, so a loaded machine gives the same figure), with
// the lines the program wrote meanwhile and their commonest shapes; then the
// same over a minute from 200 s after the dictation on, when nothing of it
// is left to do. With --program-in-front the program's own window is
// brought to the front before that watch, in place of the target's, and
// four Tabs put its keyboard focus on one of its controls; the program
// finds the accessibility bus through its session bus, as on a user's
// desktop, and so serves its own accessible tree there.
//
// With --visit-pages ROUNDS (gtk only) the program's window is brought to
// the front after the dictation and its pages are visited ROUNDS times over
// by clicks on the screen, as a user looks around: the history, the voice
// commands, the macros, the assistant and the microphone settings, each
// left by its "Back" (the assistant's panel by "Collapse"); the run prints
// the program's resident and anonymous memory (VmRSS, and the Anonymous of
// smaps_rollup) before the first round and after each, with the growth
// over the rounds: pages seen again should leave it flat once their first
// visits have warmed what they warm.
//
// With --settled-sound-server the private PulseAudio daemon has run past its
// first cycle before the program starts, as a sound server on a user's
// desktop has; without it the first capture waits for the end of that
// cycle (up to the daemon's 2 s default latency).
//
// With --hid-fixture the program is the one with its dictation microphones
// replayed from that recorded fixture (runner/tests/input/hid/fixtures),
// and a PowerMic 4's Record held past 1 s takes the hotkey's place: its
// press starts the dictation and its release stops it; the run passes when
// the program's log shows both decisions and the session's stop.
//
// With --phone (gtk only) the account has the phone microphone on, and the
// test phone (runner_test_phone) on the development proxy's relay takes the
// hotkey's and the sound server's place: once the program registered with
// the relay, the phone announces its audio, holds pressHold while it
// streams the passage in real time and lets go at its end; the run passes
// when the field holds the expected text, the engine's session took the
// phone's audio (source=websocket) and the phone heard the dictation go on
// and off. A second dictation follows in which the phone goes away
// mid-stream; it passes when the program stopped it with "Phone microphone
// disconnected".
//
// With --placeholders (gtk only, the "placeholders" passage) the dictation
// is started and stopped by the toggle hotkey, and the passage's stretches
// are played one at a time inside it, with keys between them: the first
// speaks the trigger of the account's "Knee exam" macro, which must land in
// the text view with its first placeholder selected (read back over the
// accessibility bus); the second must replace it; an XTest Tab must select
// the next placeholder; in the window's entry a Tab must move the focus on,
// back to the view, with the placeholder still selected there; the third
// stretch must fill it, and the next Tab must reach the view as one real Tab
// with the program's Tab interception off. Each of the three Tabs must be
// the program's to decide (the hand-back leaves the next one with it), and
// the field must then hold the expected text exactly.
//
// With --watch-overlay (gtk only) the screen is looked at every 100 ms
// from the hotkey's press to its release: the overlay's pill must show its
// level meter with a bar of at least 7.2 px (twice its resting height) in
// three or more looks, in at least two profiles, and the target's window
// must stay the active one with the input focus in every look; after the
// stop no look may show the meter. The first look with a tall bar is kept
// in DIR/overlay-speech.png, the last one after the stop in
// DIR/overlay-after-stop.png.
//
// With --two-monitors (gtk only, as root) the run has an Xorg server of its
// own with two monitors (DUMMY0 1920x1080 at 0,0, DUMMY1 1280x1024 at
// 1920,0; exit 77 where it cannot start one). The pill's placement is
// stored on DUMMY1 before the program starts; the passage is dictated three
// times, the pill's meter found on the screen each time: first it must show
// on DUMMY1; the idle pill is then dragged by XTest (up and left, on
// DUMMY1) and the placement the program stores must name DUMMY1; after a
// restart (stored sign-in) it must show where it was dropped; with DUMMY1
// turned off and another restart it must show on DUMMY0. The field must
// hold the expected text after each dictation.
//
// With --telemetry (gtk only) the program runs from a copy installed in
// DIR/program with a test service-account key in its assets/ and a cloud
// project in its secrets.json, the proxy serving the cloud-logging token
// and entries routes for that key and asking for the turns' lifecycle
// rows, a system bus of the run's own with NetworkManager's stand-in, a
// home folder of the run's own and a target window titled as an EHR's
// chart of a patient ("Chart of Ruth Pemberton").
// After the dictation the proxy must hold SESSION_DIAGNOSTICS (schema 3,
// the commits the log names), SESSION_SUMMARY (its counters only),
// With --scratchpad (gtk only) the program runs with its test-mode server
// and the dictation starts with no field focused: gtk_field's window is
// the active one, its view holding "Chest clear", but neither field holds
// the keyboard, and gtk_field owns the clipboard with a text of the run's
// own. The passage must arm and open the scratchpad and land in it, the
// view unchanged. The pad's size toggle, clicked on the screen, must make
// the window 840 x 640 and then 520 x 384 (DIR/pad-larger.png and
// DIR/pad-smaller.png), the card's text area as much taller in the larger
// window and back in the smaller. The run then focuses the view, the caret at its end, and
// clicks the pad's "Transfer text" on the screen (XTest; the buttons found
// in the picture by the filled button's colour and the card's edge): the
// view, read over the accessibility bus, must hold "Chest clear " and the
// dictated text, the pad must be idle and empty (the test-mode server
// reads it), and the clipboard must hold the pasted text. With no
// field focused again, a click on the idle pill's start button must start
// a dictation whose passage goes into the pad (stopped by the toggle
// hotkey); a click on "Delete text" must empty the pad and leave it open,
// one on its close button must put it away, and the next dictation into
// the focused, emptied view must land there whole, not in the pad. The
// pictures of the clicks are DIR/pad-N.png and DIR/pill-start.png.
//
// With --scratchpad-voice (gtk only, the "scratchpad-voice" passage) the
// program runs with its test-mode server too, the view focused and holding
// "Chest clear", the clipboard gtk_field's; the dictation is started and
// stopped by the toggle hotkey, its stretches played one at a time: spoken
// "open scratchpad" must open the pad with the view's text copied in and
// the clipboard given back, the next stretch must go into the pad and not
// the view, and spoken "transfer text" must replace the view's whole text
// with the pad's, the view then holding the expected text (read over the
// accessibility bus) and the pad idle and empty.
//
// With --tour-card (gtk only) the program runs with its test-mode server,
// the view focused (the pill up beside it), and no dictation is made: a
// tour card is sent through the main side's sender (POST
// /testcmd/tour_card). Its window, the program's new one on the screen,
// must come up beside the pill's window as the placement rule puts it (its
// left at the pill's centre plus the card's offset, or mirrored to the
// centre's left where the work area ends; its bottom edge the offset below
// the pill's, both held inside the work area), no longer at its planned
// height but at the one the card reported: the drawn card's box 12 px
// inside the window at its top and bottom (DIR/tour-card.png). An XTest
// click on the card's primary button must then reach the main side as
// tourCardPrimary (the program's log).
//
// With --update-root ROOT (gtk only) the program is the one installed in
// ROOT (R/app/<version>, started through the launcher R/ovelin_dareduziv,
// its output in DIR/program.log) with no updater it can start, and the
// proxy offers the release of --release VERSION:PACKAGE (its signature in
// PACKAGE.sig) as an update the user may take. The program must download
// and verify it by itself and offer it on the home screen's banner. Its
// "Restart & Update", pressed through XTest during a dictation the toggle
// hotkey started, must be deferred; a click takes the focus back to the
// target, and the passage must land whole. Pressed after the stop, it must
// install R/app/VERSION, and the program must exit 0 and the launcher start
// VERSION's program, signed in, with its engine, logging the install it
// comes from and reporting VERSION (the offer no longer newer), the
// downloaded package gone from the cache. With --release-fault
// flip-byte the package is served one byte off: the program must refuse
// it, and nothing of VERSION be installed or started while the program
// from the installed version runs on. With --refused-start the release is
// offered as required and the installed program's updater takes it (its
// failure, with the fault, logged): its banner closed, a start from the
// main window's microphone button (pressed through XTest, found in the
// program's own accessible tree) must be refused with its reason in the
// main window and bring the banner back,
// and one from the hotkey with its reason on the pill, shown for it; both
// read by text recognition (DIR/refused-main.png, DIR/refused-pill.png). The run adopts what the launcher
// starts (a child subreaper), so that it sees the old program's exit
// status.
//
// With --test-mode-server (gtk only) the program runs with its test-mode
// server on a port no one holds, the token in a file only the user may
// read (--test-mode-token-file=), the account's background clean-up on, and
// no dictation is made: /proc/net/tcp must show the server's listener, one
// of the program's sockets, on 127.0.0.1 alone; a request without the
// token's header or with another token must be answered 403, and the token
// must not be in the program's /proc/PID/cmdline. With it, health must
// answer; the update state must be the program's (its pid, its close hook)
// and its idle time scriptable; an injected commit must reach the view (read over the
// accessibility bus); and POST /testcmd/bpe, its canned edit turning
// "occured" into "occurred", must make the program's background clean-up
// correct the view's word. Last, with one close dropped
// (/testcmd/update/drop-next-close), a quit (/testcmd/update/quit) must
// leave the program running with its window shown and the dropped close
// counted in the update state; a second quit must end it with status 0,
// its engine with it.
//
// With --backend-down (gtk only, the "dictionary" passage) the program is
// restarted signed in while the backend refuses the account's loads, then
// the backend comes back (desktop_run_backend_down.h says what must show).
//
// With --kept-dictations (gtk only) the run starts signed out (its user
// folders made afresh) and the program serves its own accessible tree; the
// history refuses a dictation's save, then the account's token is refused
// during a dictation (desktop_run_kept_dictations.h says what must show
// and what the proxy's history must hold).
// With --re-press (gtk only, the "re-press" passage) each round is two
// presses of the hotkey in quick succession, the second soon after the
// first let go, with gtk_field stopped for a while at the release and the
// proxy's replies late in some rounds; every round must leave the field
// holding the expected text exactly (desktop_run_re_press.h gives the
// rounds).
//
// With --sign-out-switch (gtk only) one clinician signs out and the next
// signs in within the same run of the program, and the next finds nothing
// of the first. The run starts signed out (its user folders made afresh)
// and the program serves its own accessible tree, where the run finds the
// buttons it presses; what a screen shows is read from the window's
// picture by text recognition (Tesseract; the tree holds no texts). The
// test account signs in, dictates the passage into the view and its words
// must read on the home card and the history page ("View All"); it asks
// the assistant a question, whose chat's creation the proxy takes but
// holds the answer to, and its e-mail must read on the account page. It
// logs out there: the program must then send the engine an empty
// dictionary, and the sign-in page show nothing of it. The support
// account signs in through the page; the proxy lets the held creation go,
// and once the program took it, neither the home card, the history page,
// the assistant's chat history nor the account page may show a word of
// the passage, of the question or of the test account's dictionary, or
// its e-mail, and every dictionary the engine was sent since the sign-out
// must be empty (the support account has none). Then it signs out again
// and the test account signs in, toggles a dictation on (Ctrl+Shift+D) and
// clicks "Log out" while the passage still plays: the dictation must have
// stopped by the sign-in page; the support account signs in and, with the
// field in front, the pill must show idle; it presses the hotkey (a
// dictation it starts with nothing running is its own, hearing one short
// word at the most);
// the test account's history must then keep the dictation, its recording
// uploaded to the addresses given to it, and no request the proxy took
// with the support account's token, no tracking event naming it, no
// record of its history and no upload to its addresses hold a word of the
// passage, nor may the field it emptied at its sign-in. Last the support
// account dictates with no field focused, its words waiting in the pad,
// and logs out: once the test account signed in, the pad must be gone
// from the screen and the field untouched. The pictures read are kept as
// DIR/signout-*.png (runner/tests/support/desktop_run_sign_out.h).
//
// FIRST_INJECT and TURN_LIFECYCLE, and cloud entries with the "platform"
// "linux" label, one of them with the dictation's "dareduziv_session_uuid";
// no event, entry, line of the program's output or line of its log files
// (the module's, the host's, the boot's, the engine's and the cloud
// client's, which the tests' builds write) may hold a word of the passage
// (five letters or more) but END's dictated_text and FIRST_INJECT's
// pipeline_text, nor the target window's title (the account's e-mail
// address is no secret: the sign-in lines name it); and every file and
// folder the program left below the user's folders and home must be the
// user's alone (no access for group or others). Then a critical outage with an https link
// is set: after a focus change (a click away and back, the program's pill
// showing and hiding for it) the main window's banner and, with the focus
// away, the pill's badge must show (outage-banner.png, outage-screen.png);
// once it is over, the restored notice for about 5 s (outage-restored.png).
// Last the stand-in turns disconnected: the offline strip must show
// (network-offline.png); connected again, the back-online strip, until it
// goes (network-back-online.png). The times are in the timeline.
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/hotkeys/hotkey_bindings.h"
#include "app/overlay/overlay_placement.h"
#include "app/overlay/tour/tour_card_window_client.h"
#include "app/store/records/rating_records.h"
#include "runner/tests/support/desktop_run_backend_down.h"
#include "runner/tests/support/desktop_run_kept_dictations.h"
#include "runner/tests/support/desktop_run_re_press.h"
#include "runner/tests/support/desktop_run_report.h"
#include "runner/tests/support/desktop_run_sign_out.h"
#include "runner/tests/support/network_manager_mock.h"
#include "runner/tests/support/post_edit_macro_run.h"
#include "runner/tests/support/thread_wakeups.h"
#include "corvane/tests/support/test_certificates.h"
#include "devproxy/cloud_logging_endpoints.h"
#include "runner/log/native_log.h"
#include "app/tests/engine_link/fakes/pulse_audio_room.h"
#include "base/json.h"
#include "base/text_forms.h"
#include "devproxy/history_endpoints.h"
#include "devproxy/release_storage.h"
#include "devproxy/scripted_faults.h"
#include "corvane/postedit/vestrel_llm_client.h"
#include "devproxy/assistant_endpoints.h"
#include "devproxy/dictionary_endpoints.h"
#include "runner/tests/integration/accessibility_bus_name.h"
#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/dummy_xorg.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/support/qml_warnings.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/support/desktop_run_own_fields.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"
#include "runner/text_automation/scratchpad/text_recognizer.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "runner/text_automation/x11/xtest_pointer.h"
#include "uiruntime/keys/key_catalogue.h"
#include "updater/policy/installation_settings.h"

#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using runner::testing::ChromiumPage;
using runner::testing::GtkField;
using runner::testing::GtkPart;
using runner::testing::HostProgram;
using runner::testing::LaunchedProgram;
using runner::testing::RunningProgram;
using runner::testing::ProcessIdentity;
using runner::testing::SignInBackend;
using runner::testing::Shown;
using runner::testing::SignInPage;
using runner::testing::TestDesktop;
using runner::testing::UnlockedKeyring;
using runner::testing::UserFolders;
using runner::testing::waitUntil;
using runner::testing::actionCommitIds;
using runner::testing::commitToFieldMicros;
using runner::testing::FieldStep;
using runner::testing::fieldReached;
using runner::testing::fieldSteps;
using runner::testing::shownState;
using runner::testing::OverlayLook;
using runner::testing::overlayWatchVerdict;
using runner::testing::percentile;
using runner::testing::MarkedBox;
using runner::testing::markedWord;
using runner::testing::pillMeterBars;
using runner::testing::programLogLines;
using runner::testing::ProgramLogLine;
using runner::testing::dictatedWord;
using runner::testing::heldWord;
using runner::testing::leakWords;
using runner::testing::jsonTexts;
using runner::testing::pixelsNear;
using runner::testing::showsDisc;
using runner::testing::discBox;
using runner::testing::padButtons;
using runner::testing::padCardDepth;
using runner::testing::PadButtons;
using runner::testing::ReceivedCommit;
using runner::testing::receivedCommits;
using runner::testing::textDifference;
using runner::testing::viewChanges;
using runner::testing::wordsOf;

// Hang guards, never a pace: each wait ends as soon as what it waits for
// came.
constexpr std::chrono::milliseconds kStartDeadline = 180s;
// --program-in-front: the Tabs that put the keyboard on one of the
// program's controls.
constexpr int kProgramInFrontTabs = 4;
constexpr std::chrono::milliseconds kTextDeadline = 120s;
// The exit status of a run that cannot be made on this machine (CTest's
// SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

const std::string kTargetTitle = "Dictation target";
// The --telemetry run's target: a title an EHR window might have, with the
// patient's name in it, which no log may hold.
const std::string kChartTitle = "Chart of Ruth Pemberton";
// The word the passive-learning passage's recogniser misspells, and the
// user's correction.
constexpr const char* kLearnMisspelled = "hypertention";
constexpr const char* kLearnCorrected = "hypertension";
const std::string kOtherTitle = "Another window";
// The textarea's accessible name and the page's title.
const std::string kChromiumField = "Note";
const std::string kChromiumPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Dictation target</title></head>"
    "<body><textarea id=\"note\" aria-label=\"Note\" rows=\"20\" cols=\"80\" autofocus></textarea></body></html>";

struct Options {
  std::string passage = "main";
  std::filesystem::path work;
  bool chromium = false;
  std::optional<double> steal_focus_at;
  std::optional<double> kill_proxy_at;
  // Dictations measured one after another; 0: one dictation.
  int measure = 0;
  // gtk_field's --busy-ms; 0: answering at once.
  int busy_target_ms = 0;
  // Seconds the program is watched at rest after the dictation.
  std::optional<double> after_dictation;
  // Meanwhile the program's own window is in front instead of the target.
  bool program_in_front = false;
  // Rounds of visits to the program's pages after the dictation; 0: none.
  int visit_pages = 0;
  // The sound server has run past its first cycle before the program
  // starts, as a user's has; otherwise it starts moments before the first
  // press, and a first capture waits for the end of its first cycle.
  bool settled_sound_server = false;
  std::optional<std::string> hid_fixture;
  // The install root whose launcher starts the program.
  std::optional<std::filesystem::path> installed;
  // The development proxy's port when it is free (the one an
  // installation's settings name), in place of the last run's.
  std::optional<std::uint16_t> backend_port;
  bool phone = false;
  bool placeholders = false;
  // A click into a field with placeholders and the Tab after it.
  bool placeholder_focus = false;
  // Dictation into the program's own dictionary search field.
  bool own_field = false;
  bool watch_overlay = false;
  bool two_monitors = false;
  // After the dictation, found again on the history page by a word of it.
  bool history_search = false;
  // The program's reports of the dictation (tracking events, cloud log
  // entries, its log), the outage banner and the network's strip.
  bool telemetry = false;
  // Dictated with no field focused into the scratchpad, then transferred.
  bool scratchpad = false;
  // The scratchpad opened, filled and transferred by voice over the view.
  bool scratchpad_voice = false;
  // A tour card sent by the main side, beside the pill, and its button.
  bool tour_card = false;
  // The user's correction of a dictated word, learned into the dictionary
  // and watched by edit observation.
  bool passive_learning = false;
  // The test-mode server's loopback listener, token and routes.
  bool test_mode_server = false;
  // One account signs out after a dictation, the history and the
  // assistant, and the next finds nothing of it.
  bool sign_out_switch = false;
  // Started signed in with the backend down for the account's loads, then
  // the backend back.
  bool backend_down = false;
  // Dictations the history refuses, at a sign-out and at a session expiry.
  bool kept_dictations = false;
  // Rounds of two presses in quick succession.
  bool re_press = false;
  // The background clean-up of the dictated text while the user works in
  // the field: "before" and "after" put the caret before or after the
  // misspelt word while the clean-up's request is out, "typed" types a word
  // before the sentence then; empty: no such run.
  std::string post_edit;
  // The installed program updated in the app: its install root, the release
  // offered ("VERSION:PACKAGE") and the fault its package is served with.
  std::filesystem::path update_root;
  std::string release;
  std::string release_fault;
  // With the update root: the release offered as required, and two starts
  // (the main window's button, the hotkey) that it refuses.
  bool refused_start = false;
};

std::optional<double> seconds(const char* text) {
  try {
    const double value = std::stod(text);
    return value >= 0.0 ? std::optional(value) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--passage" && has_value) {
      options.passage = argv[++i];
    } else if (arg == "--work" && has_value) {
      options.work = argv[++i];
    } else if (arg == "--target" && has_value) {
      const std::string target = argv[++i];
      if (target != "gtk" && target != "chromium") return std::nullopt;
      options.chromium = target == "chromium";
    } else if (arg == "--phone") {
      options.phone = true;
    } else if (arg == "--placeholders") {
      options.placeholders = true;
    } else if (arg == "--placeholder-focus") {
      options.placeholder_focus = true;
    } else if (arg == "--own-field") {
      options.own_field = true;
    } else if (arg == "--watch-overlay") {
      options.watch_overlay = true;
    } else if (arg == "--two-monitors") {
      options.two_monitors = true;
    } else if (arg == "--history-search") {
      options.history_search = true;
    } else if (arg == "--telemetry") {
      options.telemetry = true;
    } else if (arg == "--scratchpad") {
      options.scratchpad = true;
    } else if (arg == "--scratchpad-voice") {
      options.scratchpad_voice = true;
    } else if (arg == "--installed" && has_value) {
      options.installed = argv[++i];
    } else if (arg == "--tour-card") {
      options.tour_card = true;
    } else if (arg == "--passive-learning") {
      options.passive_learning = true;
    } else if (arg == "--test-mode-server") {
      options.test_mode_server = true;
    } else if (arg == "--sign-out-switch") {
      options.sign_out_switch = true;
    } else if (arg == "--backend-down") {
      options.backend_down = true;
    } else if (arg == "--kept-dictations") {
      options.kept_dictations = true;
    } else if (arg == "--re-press") {
      options.re_press = true;
    } else if (arg == "--post-edit" && has_value) {
      options.post_edit = argv[++i];
      if (options.post_edit != "before" && options.post_edit != "after" && options.post_edit != "typed" &&
          options.post_edit != "macro") {
        return std::nullopt;
      }
    } else if (arg == "--update-root" && has_value) {
      options.update_root = argv[++i];
    } else if (arg == "--release" && has_value) {
      options.release = argv[++i];
      if (!corvane::tools::parse_release_argument(options.release)) return std::nullopt;
    } else if (arg == "--refused-start") {
      options.refused_start = true;
    } else if (arg == "--release-fault" && has_value) {
      options.release_fault = argv[++i];
      if (!corvane::tools::parse_release_fault(options.release_fault)) return std::nullopt;
    } else if (arg == "--hid-fixture" && has_value) {
      options.hid_fixture = argv[++i];
    } else if (arg == "--steal-focus-at" && has_value) {
      options.steal_focus_at = seconds(argv[++i]);
      if (!options.steal_focus_at) return std::nullopt;
    } else if (arg == "--kill-proxy-at" && has_value) {
      options.kill_proxy_at = seconds(argv[++i]);
      if (!options.kill_proxy_at) return std::nullopt;
    } else if (arg == "--after-dictation" && has_value) {
      options.after_dictation = seconds(argv[++i]);
      if (!options.after_dictation || *options.after_dictation < 1.0) return std::nullopt;
    } else if (arg == "--program-in-front") {
      options.program_in_front = true;
    } else if (arg == "--visit-pages" && has_value) {
      const std::optional<double> rounds = seconds(argv[++i]);
      if (!rounds || *rounds < 1.0 || *rounds != std::floor(*rounds)) return std::nullopt;
      options.visit_pages = static_cast<int>(*rounds);
    } else if (arg == "--settled-sound-server") {
      options.settled_sound_server = true;
    } else if (arg == "--measure" && has_value) {
      const std::optional<double> count = seconds(argv[++i]);
      if (!count || *count < 1.0) return std::nullopt;
      options.measure = static_cast<int>(*count);
    } else if (arg == "--busy-target" && has_value) {
      const std::optional<double> ms = seconds(argv[++i]);
      if (!ms || *ms < 1.0 || *ms > 1000.0) return std::nullopt;
      options.busy_target_ms = static_cast<int>(*ms);
    } else if (arg == "--backend-port" && has_value) {
      const std::optional<double> port = seconds(argv[++i]);
      if (!port || *port < 1.0 || *port > 65535.0 || *port != std::floor(*port)) return std::nullopt;
      options.backend_port = static_cast<std::uint16_t>(*port);
    } else {
      return std::nullopt;
    }
  }
  if (options.work.empty()) return std::nullopt;
  const bool update = !options.update_root.empty();
  if (update != !options.release.empty() || (!options.release_fault.empty() && !update) ||
      (options.refused_start && !update)) {
    return std::nullopt;
  }
  // One fault, or a measurement, a run; the field's change log is gtk_field's.
  const int modes = (options.steal_focus_at ? 1 : 0) + (options.kill_proxy_at ? 1 : 0) + (options.measure > 0 ? 1 : 0) +
                    (options.phone ? 1 : 0) + (options.placeholders ? 1 : 0) + (options.watch_overlay ? 1 : 0) +
                    (options.two_monitors ? 1 : 0) + (options.history_search ? 1 : 0) + (options.telemetry ? 1 : 0) +
                    (options.scratchpad ? 1 : 0) + (options.scratchpad_voice ? 1 : 0) + (options.tour_card ? 1 : 0) + (update ? 1 : 0) +
                    (options.passive_learning ? 1 : 0) + (options.test_mode_server ? 1 : 0) +
                    (options.sign_out_switch ? 1 : 0) + (options.backend_down ? 1 : 0) +
                    (options.kept_dictations ? 1 : 0) + (options.re_press ? 1 : 0) +
                    (options.post_edit.empty() ? 0 : 1) + (options.placeholder_focus ? 1 : 0) +
                    (options.own_field ? 1 : 0) + (options.after_dictation ? 1 : 0) +
                    (options.visit_pages > 0 ? 1 : 0);
  if (modes > 1 || ((options.measure > 0 || options.after_dictation || options.visit_pages > 0 || options.phone || options.placeholders || options.watch_overlay ||
                     options.two_monitors || options.history_search || options.telemetry || options.scratchpad ||
                     options.scratchpad_voice || options.tour_card || update || options.passive_learning ||
                     options.test_mode_server || options.sign_out_switch || options.backend_down ||
                     options.kept_dictations || options.re_press ||
                     !options.post_edit.empty() || options.placeholder_focus || options.own_field) &&
                    options.chromium)) {
    return std::nullopt;
  }
  if (options.program_in_front && !options.after_dictation) return std::nullopt;
  if (options.busy_target_ms > 0 && options.chromium) return std::nullopt;
  // These start a program of their own.
  if (options.installed && (options.hid_fixture || options.telemetry || options.scratchpad || options.scratchpad_voice ||
                            options.test_mode_server || options.sign_out_switch || options.kept_dictations)) {
    return std::nullopt;
  }
  return options;
}

// Now, in microseconds since the epoch: the clock of the program's log
// stamps and of the field's change log.
long long wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The moments of the run, in milliseconds since it began.
class Timeline {
 public:
  Timeline() { clock_.start(); }
  qint64 now() const { return clock_.elapsed(); }
  void mark(const std::string& what) {
    const qint64 at = now();
    rows_.emplace_back(what, at);
    std::printf("[%7.3f s] %s\n", static_cast<double>(at) / 1000.0, what.c_str());
    std::fflush(stdout);
  }
  // The first moment a line holding `text` came in the program's output,
  // marked once.
  void markOnce(const std::string& what, bool seen) {
    for (const auto& row : rows_) {
      if (row.first == what) return;
    }
    if (seen) mark(what);
  }
  // A moment noted as it happened and shown now.
  void markAt(const std::string& what, qint64 at) { rows_.emplace_back(what, at); }
  void print() {
    std::stable_sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::printf("Timeline:\n");
    for (const auto& [what, at] : rows_) std::printf("  %8.3f s  %s\n", static_cast<double>(at) / 1000.0, what.c_str());
    std::fflush(stdout);
  }

 private:
  QElapsedTimer clock_;
  std::vector<std::pair<std::string, qint64>> rows_;
};

// Whether the window of that title became the active one (a new window
// takes the focus as it maps).
bool focusedWindow(const std::string& title,
                   std::chrono::milliseconds within = runner::testing::kDesktopDeadline) {
  runner::testing::XDisplay display;
  return waitUntil(
      [&] {
        const std::optional<std::uint32_t> window = display.findWindow(title);
        return window && TestDesktop::activeWindow() == window;
      },
      within);
}

// Where the tour card's placement rule puts a card of `width` x `height`
// (physical pixels) beside the overlay's window: its left at the window's
// centre plus the offset, mirrored to the centre's left when it would pass
// the work area's right edge; its bottom edge the offset below the
// window's; both held inside the work area.
QRect besideOverlay(const QRect& overlay, const QRect& work, int width, int height, int offset_x,
                    int offset_bottom) {
  const int centre = (overlay.left() + overlay.left() + overlay.width()) / 2;
  const int work_right = work.left() + work.width();
  const int work_bottom = work.top() + work.height();
  int left = centre + offset_x;
  if (left + width > work_right) left = centre - offset_x - width;
  left = std::max(work.left(), std::min(work_right - width, left));
  const int bottom = overlay.top() + overlay.height() + offset_bottom;
  const int top = std::max(work.top(), std::min(work_bottom - height, bottom - height));
  return QRect(left, top, width, height);
}

std::string rectText(const QRect& rect) {
  return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" + std::to_string(rect.left()) +
         "+" + std::to_string(rect.top());
}

// The first and last rows of the white box a tour card draws, down column
// `x` of its window's picture: eight white rows in a row from each end;
// none when there is no such run.
std::optional<std::pair<int, int>> whiteRows(const QImage& picture, int x) {
  constexpr int kRun = 8;
  const auto white = [&](int y) {
    const QRgb pixel = picture.pixel(x, y);
    return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245;
  };
  const auto run_from = [&](int y, int step) {
    for (int k = 0; k < kRun; ++k) {
      if (!white(y + k * step)) return false;
    }
    return true;
  };
  if (x < 0 || x >= picture.width() || picture.height() < kRun) return std::nullopt;
  std::optional<int> first;
  for (int y = 0; y + kRun <= picture.height() && !first; ++y) {
    if (run_from(y, 1)) first = y;
  }
  std::optional<int> last;
  for (int y = picture.height() - 1; y + 1 >= kRun && !last; --y) {
    if (run_from(y, -1)) last = y;
  }
  if (!first || !last) return std::nullopt;
  return std::make_pair(*first, *last);
}

// The target field: gtk_field's text view, or Chromium's textarea.
class Target {
 public:
  // `change_log`: where gtk_field notes each change of its field.
  // `busy_ms`: gtk_field's --busy-ms, none when 0.
  Target(bool chromium, const std::filesystem::path& change_log, const std::string& title = kTargetTitle,
         int busy_ms = 0) {
    if (chromium) {
      page_ = std::make_unique<ChromiumPage>(title, kChromiumPage);
    } else {
      QStringList arguments{"--change-log", QString::fromStdString(change_log.string())};
      if (busy_ms > 0) arguments << "--busy-ms" << QString::number(busy_ms);
      gtk_ = std::make_unique<GtkField>(title, "", "", GtkPart::View, arguments);
    }
  }

  std::string waitReady() {
    if (gtk_) return gtk_->waitReady() ? std::string() : "gtk_field did not show its window";
    if (!page_->waitReady()) return "Chromium's page did not load: " + page_->problem();
    return {};
  }
  const std::string& windowTitle() const { return gtk_ ? gtk_->title() : page_->windowTitle(); }
  // The window active and the field holding the keyboard.
  // Empty once the window is active and the field holds the keyboard; else
  // which of the two failed.
  std::string focus() {
    if (!focusedWindow(windowTitle())) return "the window manager did not give " + windowTitle() + " the focus";
    if (gtk_) return gtk_->focus(GtkPart::View) ? std::string() : "gtk_field's text view did not take the focus";
    return page_->evaluate("(document.getElementById('note').focus(), document.activeElement.id)") ==
                   std::optional<std::string>("note")
               ? std::string()
               : "the page's textarea did not take the focus";
  }
  // What the field holds as its own program reads it.
  std::optional<std::string> ownText() {
    if (gtk_) return gtk_->text(GtkPart::View);
    return page_->evaluate("document.getElementById('note').value");
  }
  const char* ownReader() const { return gtk_ ? "GTK" : "the page (DevTools)"; }
  // The selection as the field's own program holds it (the textarea's in
  // UTF-16 units: the steps' texts are ASCII).
  std::optional<std::pair<int, int>> selection() {
    if (gtk_) return gtk_->selection(GtkPart::View);
    const std::optional<std::string> reply =
        page_->evaluate("(e => e.selectionStart + ' ' + e.selectionEnd)(document.getElementById('note'))");
    int start = 0;
    int end = 0;
    if (!reply || std::sscanf(reply->c_str(), "%d %d", &start, &end) != 2) return std::nullopt;
    return std::make_pair(start, end);
  }
  // Empties the field, as between two dictations (gtk_field only).
  bool clear() { return gtk_ && gtk_->setText(GtkPart::View, ""); }
  // The process whose accessible tree holds the field (Chromium's browser
  // process registers the page's).
  qint64 pid() const { return gtk_ ? gtk_->pid() : page_->pid(); }
  std::string accessibleName() const { return gtk_ ? "View field" : kChromiumField; }
  // gtk_field's window; none for Chromium.
  GtkField* gtk() { return gtk_.get(); }

 private:
  std::unique_ptr<GtkField> gtk_;
  std::unique_ptr<ChromiumPage> page_;
};

// The field read over the accessibility bus, as an assistive technology
// reads it, by the reader program in a process of its own.
std::optional<std::string> readOverTheBus(qint64 pid, const std::string& name, std::string* error) {
  QProcess reader;
  reader.start(QStringLiteral(RUNNER_ACCESSIBLE_TEXT_READER),
               {QString::number(pid), QString::fromStdString(name)});
  if (!reader.waitForFinished(static_cast<int>(kStartDeadline.count())) || reader.exitStatus() != QProcess::NormalExit ||
      reader.exitCode() != 0) {
    *error = reader.readAllStandardError().toStdString();
    return std::nullopt;
  }
  return reader.readAllStandardOutput().toStdString();
}

// The field's selection read over the accessibility bus: its caret, the
// selection's start and end in characters, and the text.
struct BusSelection {
  int caret = 0;
  int start = 0;
  int end = 0;
  std::u32string text;
  std::string selected() const {
    const auto from = static_cast<std::size_t>(std::clamp(start, 0, static_cast<int>(text.size())));
    const auto to = static_cast<std::size_t>(std::clamp(end, start, static_cast<int>(text.size())));
    return QString::fromUcs4(text.data() + from, static_cast<qsizetype>(to - from)).toStdString();
  }
};

std::optional<BusSelection> selectionOverTheBus(qint64 pid, const std::string& name, std::string* error) {
  QProcess reader;
  reader.start(QStringLiteral(RUNNER_ACCESSIBLE_TEXT_READER),
               {QString::number(pid), QString::fromStdString(name), QStringLiteral("selection")});
  if (!reader.waitForFinished(static_cast<int>(kStartDeadline.count())) || reader.exitStatus() != QProcess::NormalExit ||
      reader.exitCode() != 0) {
    *error = reader.readAllStandardError().toStdString();
    return std::nullopt;
  }
  const QString out = QString::fromUtf8(reader.readAllStandardOutput());
  const qsizetype line_end = out.indexOf(QLatin1Char('\n'));
  const QStringList numbers = out.left(line_end).split(QLatin1Char(' '));
  if (line_end < 0 || numbers.size() != 3) {
    *error = "the reader's selection line is not \"caret start end\": " + out.left(80).toStdString();
    return std::nullopt;
  }
  BusSelection selection{numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), {}};
  for (const char32_t c : out.mid(line_end + 1).toUcs4()) selection.text.push_back(c);
  return selection;
}

// A key's name for the log (the catalogue names Space with a blank).
std::string keyName(const uiruntime::KnownKey& key) {
  const QString label = key.label.trimmed();
  return label.isEmpty() ? std::string("Space") : label.toStdString();
}

// A hotkey of the app's defaults (press and hold unless told), as the
// module's virtual-key codes: its modifiers, then its key.
std::vector<int> holdHotkeyKeys(std::string* shown, app::HotkeyAction action = app::HotkeyAction::pressAndHold) {
  const app::HotkeyBinding binding = app::defaultBindingFor(action);
  std::vector<int> keys;
  for (const std::int64_t modifier : binding->modifiers) {
    if (const uiruntime::KnownKey* known = uiruntime::knownKey(modifier)) {
      keys.push_back(known->virtual_key);
      *shown += keyName(*known) + "+";
    }
  }
  if (const uiruntime::KnownKey* known = uiruntime::knownKey(binding->key)) {
    keys.push_back(known->virtual_key);
    *shown += keyName(*known);
  }
  return keys;
}

class DesktopRun {
 public:
  explicit DesktopRun(Options options) : options_(std::move(options)) {}
  void setServer(runner::testing::DummyXorg* xorg) { xorg_ = xorg; }

  int run() {
    std::string failure = dictate();
    finish();
    if (failure.empty() && options_.telemetry) failure = logLeak(expectedText());
    if (failure.empty() && options_.own_field) {
      failure = runner::testing::nothingOfTheOwnFieldWatched(backend_->app().edit_observation_batches(),
                                                             backend_->app().classify_requests());
    }
    if (failure.empty() && options_.telemetry) failure = privateFilesHoldNothing(expectedText());
    timeline_.print();
    if (failure.empty() && options_.measure > 0) printMeasurement();
    if (!failure.empty()) {
      std::fprintf(stderr, "Desktop run FAILED: %s\n", failure.c_str());
      if (!ending_.empty()) std::fprintf(stderr, "And at its end: %s\n", ending_.c_str());
      return 1;
    }
    if (!ending_.empty()) {
      std::fprintf(stderr, "Desktop run FAILED: %s\n", ending_.c_str());
      return 1;
    }
    if (updating()) {
      const std::string next = nextVersion();
      if (options_.refused_start) {
        std::printf("Desktop run passed: with the required %s not installed, a start from the main window's "
                    "button was refused there and one from the hotkey on the pill, each showing why "
                    "(refused-main.png, refused-pill.png)\n",
                    next.c_str());
      } else if (!options_.release_fault.empty()) {
        std::printf("Desktop run passed: the tampered package of %s was refused; nothing of it was installed or "
                    "started, and the installed program runs on\n",
                    next.c_str());
      } else {
        std::printf("Desktop run passed: %s was downloaded and verified by the program; \"Restart & Update\" "
                    "during the dictation was deferred and the field holds exactly %s; after the stop it installed "
                    "%s, the old program exited 0 and the new one runs from R/app/%s, signed in, with its engine, "
                    "and logged the install\n",
                    next.c_str(), expectedFile().c_str(), next.c_str(), next.c_str());
      }
    } else if (options_.hid_fixture) {
      std::printf("Desktop run passed: the recorded press started the dictation and its release stopped it\n");
    } else if (options_.scratchpad) {
      std::printf("Desktop run passed: dictated with no field focused, the passage went into the scratchpad, and "
                  "its \"Transfer text\" clicked on the screen put it after the view's text, the pad emptied and "
                  "the pasted text left on the clipboard; the pill's start button started a dictation into the pad, \"Delete "
                  "text\" emptied it, its close button put it away, and the next dictation landed in the view\n");
    } else if (options_.scratchpad_voice) {
      std::printf("Desktop run passed: spoken \"open scratchpad\" copied the view into the pad, the next words went "
                  "into the pad, and \"transfer text\" put the pad over the view, which holds exactly %s\n",
                  expectedFile().c_str());
    } else if (options_.passive_learning) {
      std::printf("Desktop run passed: the clean-up's own correction was not learned; the correction typed over "
                  "the dictated \"%s\" was classified and learned (source passive_learning), its notice reached "
                  "the overlay, the engine got the entry and an edit-observation batch carried the edit as a "
                  "replacement over dictated text; the notice's Undo deleted the entry, the next dictation into "
                  "the emptied field typed \"%s\" again and was cleaned up again, and the same correction was not "
                  "proposed again but was carried by a second batch\n",
                  kLearnMisspelled, kLearnMisspelled);
    } else if (options_.test_mode_server) {
      std::printf("Desktop run passed: the test-mode server listens on 127.0.0.1 alone, refuses requests without "
                  "its token or with another (403), keeps the token out of the command line, and with it typed an "
                  "injected commit into the view and had the background clean-up correct \"occured\" to "
                  "\"occurred\" there; with one close dropped a quit left it running, and the next quit ended "
                  "it with status 0\n");
    } else if (options_.sign_out_switch) {
      std::printf("Desktop run passed: the field holds exactly %s; after the test account's sign-out the engine "
                  "was sent an empty dictionary, and the support account signed in next found none of its "
                  "dictation, its question to the assistant (whose chat's creation was answered after the "
                  "switch) or its e-mail on the home card, the history page, the chat history or the account "
                  "page; a sign-out clicked during a toggled dictation stopped the pill and kept the dictation "
                  "under the test account (history, events, requests, recording), none of it under the support "
                  "account or in its field; the pad holding a dictation at a sign-out was gone for the next "
                  "account, its field untouched\n",
                  expectedFile().c_str());
    } else if (options_.re_press) {
      std::printf("Desktop run passed: in each of %zu rounds of two presses in quick succession (the field stopped "
                  "at the release, the proxy's replies late) the field held exactly %s\n",
                  runner::testing::rePressRounds().size(), expectedFile().c_str());
    } else if (options_.backend_down) {
      std::printf("Desktop run passed: started signed in with the backend down, the home screen said the "
                  "dictionary could not be loaded and named nobody; with the backend back the dictation holds "
                  "exactly %s (the account's dictionary applied), and the home screen named the user and showed "
                  "the dictionary, whose page listed its entries\n",
                  expectedFile().c_str());
    } else if (options_.kept_dictations) {
      std::printf("Desktop run passed: with the history refusing it, the dictation was kept; \"Log out\" posted it "
                  "first and then asked in its dialog (kept-signout-dialog.png), \"Stay signed in\" kept the "
                  "account signed in, and with the history back the program posted it on its own within a minute "
                  "(one record more on the proxy); the token refused during the next dictation ended the session "
                  "once it ended, the sign-in page said a dictation was kept (kept-expiry-sign-in.png) while the "
                  "proxy held nothing of it, and after signing in again the program posted it (one record more)\n");
    } else if (options_.tour_card) {
      std::printf("Desktop run passed: the tour card the main side sent came up beside the pill where the placement "
                  "rule puts it, took the height it reported, and its primary button's click reached the main side "
                  "as tourCardPrimary\n");
    } else if (options_.placeholder_focus) {
      std::printf("Desktop run passed: the click from gtk_field's entry into its view, which holds placeholders, "
                  "turned the program's Tab interception on, and Tab selected the first placeholder without "
                  "reaching the view\n");
    } else if (options_.own_field) {
      std::printf("Desktop run passed: the passage dictated into the program's own dictionary search field "
                  "showed there; with edit observation and passive learning on, the quit sent no "
                  "edit-observation batch and nothing was classified for learning\n");
    } else if (options_.placeholders) {
      std::printf("Desktop run passed: the macro's placeholders were selected, filled and tabbed through, and the "
                  "field holds exactly %s\n",
                  expectedFile().c_str());
    } else if (options_.phone) {
      std::printf("Desktop run passed: the phone's dictation holds exactly %s, and the phone gone mid-stream "
                  "stopped the next\n",
                  expectedFile().c_str());
    } else if (options_.steal_focus_at) {
      std::printf("Desktop run passed: the target kept what it held when the focus left it, and no word was lost "
                  "(the rest went into the second window or the pad)\n");
    } else if (options_.kill_proxy_at) {
      std::printf("Desktop run passed: the program showed the outage and the text typed before it is intact\n");
    } else if (options_.two_monitors) {
      std::printf("Desktop run passed: the pill showed where its stored placement put it on DUMMY1, its drag was "
                  "stored with the monitor and kept over a restart, and with DUMMY1 off it showed on DUMMY0; the "
                  "field held exactly %s each time\n",
                  expectedFile().c_str());
    } else if (options_.history_search) {
      std::printf("Desktop run passed: the field holds exactly %s; the dictation the backend refused to save was "
                  "kept, posted by the restarted program and listed with its local statistics; found through "
                  "\"View All\" and the search by \"%s\" (Ctrl+F, the word, Enter), it showed with the word marked; "
                  "the card's thumb rated it 1.0 and showed it without a reload, and the pill's forced nudge rated "
                  "the next dictation 5.0\n",
                  expectedFile().c_str(), kSoughtWord);
    } else if (options_.telemetry) {
      std::printf("Desktop run passed: the field holds exactly %s; the session's events and cloud log entries "
                  "reached the proxy with no word of the passage outside the two fields that carry it, nor did "
                  "the program's output or its log files, and none of them named the target's title; every file below the user's folders is the user's "
                  "alone; the critical outage showed its banner and the pill's badge, its end the restored "
                  "notice for 5 s; the disconnect showed the offline strip and the reconnect the back-online one "
                  "until it went\n",
                  expectedFile().c_str());
    } else if (!options_.post_edit.empty()) {
      std::printf("Desktop run passed: %s\n", post_edit_outcome_.c_str());
    } else if (options_.watch_overlay) {
      std::printf("Desktop run passed: the field holds exactly %s; the pill's meter moved during the speech and was "
                  "gone after the stop, and the focus stayed on the target\n",
                  expectedFile().c_str());
    } else {
      if (!steps_.empty()) std::printf("The field came to the %zu steps of %s in order\n", steps_.size(), stepsFile().c_str());
      std::printf("Desktop run passed: the field holds exactly %s\n", expectedFile().c_str());
    }
    return 0;
  }

 private:
  std::filesystem::path expectedFile() const {
    return std::filesystem::path(RUNNER_SOURCE_DIR) / "scripts/passage" / (options_.passage + ".expected.txt");
  }
  std::string expectedText() const {
    std::string expected = readFile(expectedFile());
    if (expected.ends_with('\n')) expected.pop_back();
    return expected;
  }
  std::filesystem::path stepsFile() const {
    return std::filesystem::path(RUNNER_SOURCE_DIR) / "scripts/passage" / (options_.passage + ".steps");
  }
  // The passage's steps, when it has a steps file.
  std::string loadSteps() {
    if (!std::filesystem::exists(stepsFile())) return {};
    std::string error;
    const std::optional<std::vector<FieldStep>> steps = fieldSteps(readFile(stepsFile()), &error);
    if (!steps) return stepsFile().string() + " " + error;
    steps_ = *steps;
    return {};
  }
  bool stepsDone() const { return reached_ >= steps_.size(); }
  // The field's state noted, and the next step reached when the field is in
  // it. gtk_field's own record of its changes comes first: on a loaded
  // machine a text the field held only for a moment between two looks is
  // still one of its states. A selection is only seen by looking.
  void followSteps(const std::optional<std::string>& text) {
    if (stepsDone()) return;
    for (const std::string& logged : newChanges()) reachStep(logged, std::nullopt);
    if (stepsDone() || !text) return;
    reachStep(*text, target_->selection());
  }
  void reachStep(const std::string& text, const std::optional<std::pair<int, int>>& selection) {
    if (stepsDone()) return;
    const std::string state = shownState(text, selection);
    // A look that finds the logged text with only the caret in it adds
    // nothing to the report.
    const bool caret = selection && selection->first == selection->second;
    const bool seen = !states_.empty() && (states_.back() == state || (caret && states_.back() == shownState(text, {})));
    if (!seen) states_.push_back(state);
    if (!fieldReached(steps_[reached_], text, selection)) return;
    ++reached_;
    timeline_.mark("step " + std::to_string(reached_) + " of the passage's steps: " + state);
  }
  // The text view's changes gtk_field noted since the last call, in order
  // (none for Chromium, which keeps no such record).
  std::vector<std::string> newChanges() {
    std::vector<std::string> texts;
    if (target_ == nullptr || target_->gtk() == nullptr) return texts;
    std::ifstream log(changeLog(), std::ios::binary);
    if (!log || !log.seekg(static_cast<std::streamoff>(change_log_read_))) return texts;
    std::string line;
    while (std::getline(log, line)) {
      if (log.eof()) break;  // a line still being written is read next time
      change_log_read_ += line.size() + 1;
      const std::size_t which = line.find(' ');
      const std::size_t text = which == std::string::npos ? which : line.find(' ', which + 1);
      if (text == std::string::npos || line.compare(which + 1, text - which - 1, "view") != 0) continue;
      texts.push_back(QByteArray::fromBase64(QByteArray::fromStdString(line.substr(text + 1))).toStdString());
    }
    return texts;
  }
  std::string reportSteps() const {
    if (stepsDone()) return {};
    const FieldStep& missed = steps_[reached_];
    std::string report = "the field never came to step " + std::to_string(reached_ + 1) + " of " +
                         stepsFile().string() + ": " + shownState(missed.text, missed.selection) +
                         "\n  the states it went through, in order:\n";
    for (const std::string& state : states_) report += "    " + state + "\n";
    return report + "  the program's writes, as its log tells them:\n" + writeTrail();
  }

  std::filesystem::path changeLog() const { return options_.work / "field-changes.log"; }

  QByteArray output() const {
    return program_ ? program_->out() + program_->err() : final_output_;
  }
  bool said(const char* text) const { return output().contains(text); }
  // Dictations the program reported stopped so far.
  qsizetype stops() const { return output().count("Dareduziv stopped ("); }
  // The program's log lines whose message holds `text`.
  std::vector<std::string> saidLines(std::string_view text) const {
    std::vector<std::string> found;
    for (const ProgramLogLine& line : programLogLines(output().toStdString(), program_started_us_)) {
      if (line.message.find(text) != std::string::npos) found.push_back(line.message);
    }
    return found;
  }

  // The log's moments seen so far.
  void noteLogMoments() {
    timeline_.markOnce("microphone live (engine: Audio pipeline started)", said("Audio pipeline started"));
    timeline_.markOnce("reconcile applied (the first turn's)", said("Turn reconcile applied"));
    const qsizetype reconciles = output().count("Turn reconcile applied");
    if (reconciles > reconciles_) {
      reconciles_ = reconciles;
      last_reconcile_at_ = timeline_.now();
    }
    timeline_.markOnce("recognition reconnecting (program: STT upstream reconnecting)",
                       said("STT upstream reconnecting ("));
    timeline_.markOnce("recognition failed (program: STT terminal failure)", said("STT terminal failure ("));
    timeline_.markOnce("dictation stopped (program: Dareduziv stopped)", said("Dareduziv stopped ("));
  }

  std::string dictate() {
    std::filesystem::create_directories(options_.work);
    const std::filesystem::path passage_dir = options_.work / "passage";
    if (const std::string made = makePassage(passage_dir); !made.empty()) return made;
    // The file's own last line end is not part of the dictated text.
    std::string expected = readFile(expectedFile());
    if (expected.ends_with('\n')) expected.pop_back();
    if (const std::string malformed = loadSteps(); !malformed.empty()) return malformed;

    desktop_ = std::make_unique<TestDesktop>();
    if (!desktop_->ready()) return "the test desktop did not come up: " + desktop_->problem();
    if (!display_.connected() || !keyboard_.connected() || !pointer_.connected()) return "no X display with XTest";
    // The first sign-in is the test account's, whoever an earlier run left
    // signed in.
    if (options_.sign_out_switch || options_.kept_dictations) std::filesystem::remove_all(options_.work / "user");
    folders_ = std::make_unique<UserFolders>(QString::fromStdString((options_.work / "user").string()));
    if (!folders_->valid()) return "the user's folders could not be made";
    keyring_ = std::make_unique<UnlockedKeyring>(folders_->environment());
    if (!keyring_->ready()) return "the keyring daemon did not come up unlocked";
    std::printf("Keyring unlocked for the run (gnome-keyring-daemon)\n");
    if (options_.telemetry) {
      if (const std::string prepared = prepareReporting(); !prepared.empty()) return prepared;
    }
    if (const std::string up = startBackend(passage_dir); !up.empty()) return up;
    if (const std::string offered = offerRelease(); !offered.empty()) return offered;
    if (const std::string stored = storeSignIn(); !stored.empty()) return stored;
    std::printf("Development proxy on %s, replaying %s\n", backend_->baseUrl().toStdString().c_str(),
                (passage_dir / (options_.passage + ".script")).c_str());
    room_ = std::make_unique<app::test::PulseAudioRoom>(options_.work / "room");
    if (!room_->error().empty()) return "no private PulseAudio daemon: " + room_->error();
    sound_server_started_us_ = wallMicros();
    std::printf("PulseAudio on %s\n", room_->server().c_str());
    if (options_.settled_sound_server) {
      // A recording of the monitor ends only once the server's first cycle
      // has; the room's noise keeps it rendering in small blocks after it.
      if (!room_->daemon().settle(kStartDeadline)) return "the PulseAudio daemon did not settle";
      std::printf("PulseAudio settled (past its first cycle) before the program starts\n");
    }

    QProcessEnvironment environment = keyring_->environment();
    environment.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
    environment.insert("PULSE_SERVER", QString::fromStdString(room_->server()));
    environment.remove("BROWSER");
    // The engine uploads the session's recording to the proxy's HTTPS
    // listener, which it trusts through the run's certificate authority.
    environment.insert("SSL_CERT_FILE", backend_->caFile());
    // Turn replacement on, as the engine-only passage and the in-app
    // dictation run it: the passage's last turn is revised ("10 mg" to
    // "20 mg") and its reconcile applied in the field.
    environment.insert("U3PRO_TURN_REPLACE_ENABLED", "1");
    // The program's native debug lines, which the run follows it by; a
    // watch at rest counts what a user's program writes, without them.
    if (options_.after_dictation || options_.visit_pages > 0) {
      environment.remove("OVELIN_NATIVE_DEBUG");
    } else {
      environment.insert("OVELIN_NATIVE_DEBUG", "1");
    }
    // The keyring's session bus is one of its own; the accessibility bus the
    // program reads the target over is the desktop's.
    const std::string a11y = TestDesktop::accessibilityBusAddress();
    if (a11y.empty()) return "the desktop's accessibility bus has no address";
    if (options_.sign_out_switch || options_.refused_start || options_.own_field || options_.kept_dictations ||
        options_.program_in_front || options_.visit_pages > 0) {
      // Named on the program's session bus instead, as on a user's desktop,
      // so that the program serves its own tree there too (given by
      // AT_SPI_BUS_ADDRESS, Qt would connect before anything listens and
      // never serve it).
      bus_name_ = std::make_unique<runner::testing::AccessibilityBusName>(environment.value("DBUS_SESSION_BUS_ADDRESS"),
                                                                          a11y);
      if (!bus_name_->problem().empty()) return "the accessibility bus could not be named: " + bus_name_->problem();
    } else {
      environment.insert("AT_SPI_BUS_ADDRESS", QString::fromStdString(a11y));
    }
    if (network_) environment.insert("DBUS_SYSTEM_BUS_ADDRESS", network_->systemBusAddress());
    if (options_.telemetry) {
      // A home of the run's own, so that whatever the program writes into
      // the user's home is looked at with the rest.
      const QString home = folders_->path("home");
      if (!QDir().mkpath(home)) return "no home folder for the run";
      environment.insert("HOME", home);
    }
    const std::filesystem::path hid_gate = options_.work / "hid-start";
    std::filesystem::remove(hid_gate);
    if (options_.hid_fixture) {
      environment.insert("OVELIN_HID_REPLAY_FIXTURE", QString(RUNNER_HID_FIXTURES "/") +
                                                          QString::fromStdString(*options_.hid_fixture));
      environment.insert("OVELIN_HID_REPLAY_START", QString::fromStdString(hid_gate.string()));
    }
    environment_ = environment;
    if (options_.two_monitors) {
      if (const std::string stored = storePillPlacement(); !stored.empty()) return stored;
    }
    if (const std::string started = startProgram(); !started.empty()) return started;

    // The target opens over the program, as a user opens the program they
    // dictate into, and takes the focus as a new window does.
    std::filesystem::remove(changeLog());
    target_ = std::make_unique<Target>(options_.chromium, changeLog(), options_.telemetry ? kChartTitle : kTargetTitle,
                                       options_.busy_target_ms);
    if (const std::string problem = target_->waitReady(); !problem.empty()) return problem;
    std::printf("Target: %s (%s)\n", target_->windowTitle().c_str(), options_.chromium ? "Chromium" : "gtk_field");
    if (const std::string unfocused = target_->focus(); !unfocused.empty()) {
      timeline_.mark("focus on the target failed");
      return unfocused;
    }
    std::printf("Focus on the target field\n");
    if (options_.hid_fixture) return pressRecorded(hid_gate);
    if (updating()) return options_.refused_start ? refuseStarts() : updateInTheApp(expected);
    if (options_.phone) return dictateByPhone(expected);
    if (options_.placeholders) return fillPlaceholders(expected);
    if (options_.placeholder_focus) {
      runner::testing::OwnFieldRunParts parts = ownFieldParts();
      return runner::testing::tabIntoPlaceholdersReachedByAClick(parts, *target_->gtk());
    }
    if (options_.own_field) {
      runner::testing::OwnFieldRunParts parts = ownFieldParts();
      return runner::testing::dictateIntoTheDictionarySearch(parts, expected);
    }
    if (options_.scratchpad) return dictateIntoPad(expected);
    if (options_.scratchpad_voice) return padByVoice(expected);
    if (options_.tour_card) return showTourCard();
    if (options_.passive_learning) return learnFromCorrection(expected);
    if (options_.test_mode_server) return checkTestModeServer();
    if (options_.sign_out_switch) return switchAccounts(expected);
    if (options_.backend_down) return dictateAfterTheBackendWasDown(expected);
    if (options_.kept_dictations) return keepUnsentDictations(expected);
    if (options_.re_press) return pressAgainAtOnce(expected);
    if (options_.two_monitors) return placeOnTwoMonitors(expected);
    if (options_.post_edit == "macro") {
      return runner::testing::cleanUpAboveAMacro(postEditMacroRun(), expected, kTextDeadline, post_edit_outcome_);
    }
    if (!options_.post_edit.empty()) return cleanUpWhileTheUserWorks(expected);
    last_text_ = target_->ownText();
    // The backend refuses the dictation's history save: the words must land
    // all the same, and the dictation be kept until the server takes it.
    if (options_.history_search) backend_->faults().set(std::string(corvane::tools::kHistoryPath), kUnavailable);
    const int dictations = std::max(options_.measure, 1);
    const std::set<std::string> kept_before = recordingsOnDisk();
    for (int round = 0; round < dictations; ++round) {
      if (round > 0) {
        // The next press comes once the program is done with the last
        // dictation, as a user's next one would.
        if (!waitUntil([&] { return stops() >= round; }, kTextDeadline)) {
          return "the program did not report dictation " + std::to_string(round) + " stopped";
        }
        if (!target_->clear()) return "the field could not be emptied for the next dictation";
        last_text_ = target_->ownText();
        std::printf("Dictation %d of %d\n", round + 1, dictations);
      }
      // A start takes the upload addresses fetched ahead of it and never
      // waits for them: one pressed before they came (at once after the
      // sign-in) is recorded on this machine only. The press comes once the
      // program holds this dictation's addresses, so that its recording is
      // uploaded.
      if (!waitUntil([&] { return output().count("[LATENCY] prefetched signed URLs") > round; }, kTextDeadline)) {
        return "the program did not fetch the upload addresses for dictation " + std::to_string(round + 1);
      }
      if (const std::string failed = dictateOnce(expected); !failed.empty()) return failed;
    }
    // The history keeps the note as the field holds it, its line breaks
    // and the dictation's own edits of it included (a stolen focus or a
    // dead proxy leaves the field without the passage).
    if (!options_.history_search && dictations == 1 && !options_.steal_focus_at && !options_.kill_proxy_at) {
      if (const std::string failed = checkHistoryHoldsTheNote(expected); !failed.empty()) return failed;
    }
    if (options_.history_search) return searchHistory();
    if (options_.telemetry) return watchReporting(expected);
    if (options_.after_dictation) {
      if (options_.program_in_front) {
        if (!TestDesktop::activateWindow(runner::testing::kProgramTitle)) return "the program's window took no focus";
        timeline_.mark("the program's window in front");
        // The keyboard on one of its controls, as after a user's look
        // around its page.
        for (int tab = 0; tab < kProgramInFrontTabs; ++tab) {
          if (const std::string pressed = pressKey(0x09, "Tab (in the program's window)"); !pressed.empty()) {
            return pressed;
          }
        }
      }
      watchAtRest(std::chrono::milliseconds(static_cast<long long>(*options_.after_dictation * 1000)));
      // The same a little later, once what followed the dictation is over
      // (the field's observation ends 180 s after its last change).
      if (*options_.after_dictation < 200) {
        waitUntil([] { return false; }, std::chrono::seconds(200) -
                                            std::chrono::milliseconds(static_cast<long long>(*options_.after_dictation * 1000)));
      }
      watchAtRest(std::chrono::seconds(60));
    }
    if (options_.visit_pages > 0) {
      if (const std::string failed = visitPages(options_.visit_pages); !failed.empty()) return failed;
    }
    return checkRecordingUploaded(dictations, kept_before);
  }

  // The proxy comes to hold a history record whose text is the field's
  // (the history keeps the dictation's text trimmed: a field that ends in
  // a space after "delete that" is held without it).
  std::string checkHistoryHoldsTheNote(const std::string& expected) {
    const auto trimmed = [](std::string text) {
      const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
      while (!text.empty() && blank(text.back())) text.pop_back();
      std::size_t from = 0;
      while (from < text.size() && blank(text[from])) ++from;
      return text.substr(from);
    };
    const auto stored = [&] {
      for (const base::Json& record : backend_->app().history().records()) {
        const base::Json text = record.value("dareduziv_text", base::Json());
        if (text.is_string() && trimmed(text.get<std::string>()) == trimmed(expected)) return true;
      }
      return false;
    };
    if (!waitUntil(stored, kTextDeadline)) {
      std::string texts;
      for (const base::Json& record : backend_->app().history().records()) {
        texts += " " + record.value("dareduziv_text", base::Json()).dump();
      }
      return "the history holds no record of the field's text " + base::Json(expected).dump() + " (it holds" +
             (texts.empty() ? std::string(" none") : texts) + ")";
    }
    timeline_.mark("the history holds the note as the field does");
    return {};
  }

  // Each dictation's recording (its WAV and sidecar) must reach the upload
  // addresses the program got for it and then leave the machine: the
  // recordings folder, owner-only, ends empty.
  std::filesystem::path recordingsFolder() const {
    return std::filesystem::path(folders_->supportFolder().toStdString()) / "recordings";
  }
  std::set<std::string> recordingsOnDisk() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(recordingsFolder(), ec)) {
      names.insert(entry.path().filename());
    }
    return names;
  }

  // A recording an earlier run of this work folder kept (one started
  // before its upload addresses came) is not this run's to upload.
  std::string checkRecordingUploaded(int dictations, const std::set<std::string>& kept_before) {
    const std::filesystem::path folder = recordingsFolder();
    const auto count = [&](std::string_view file) {
      int n = 0;
      for (const corvane::tools::DiagnosticsReceipt& upload : backend_->uploads()) {
        if (upload.method == "PUT" && upload.path.ends_with(file) && upload.bytes > 0) ++n;
      }
      return n;
    };
    const auto left = [&] {
      std::vector<std::string> names;
      for (const std::string& name : recordingsOnDisk()) {
        if (!kept_before.contains(name)) names.push_back(name);
      }
      return names;
    };
    const bool uploaded =
        waitUntil([&] { return count("/session.wav") >= dictations && count("/session.json") >= dictations; },
                  kTextDeadline);
    if (!uploaded) {
      return "the recording did not reach the upload storage (" + std::to_string(count("/session.wav")) +
             " WAV and " + std::to_string(count("/session.json")) + " sidecar uploads for " +
             std::to_string(dictations) + " dictations)";
    }
    if (!waitUntil([&] { return left().empty(); }, kTextDeadline)) {
      std::string names;
      for (const std::string& name : left()) names += " " + name;
      return "the uploaded recording stayed in " + folder.string() + ":" + names;
    }
    const auto mode = std::filesystem::status(folder).permissions();
    if ((mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all)) !=
        std::filesystem::perms::none) {
      return "the recordings folder is open to other users";
    }
    timeline_.mark("recording uploaded and removed from the machine");
    return {};
  }

  // --telemetry: the system bus with NetworkManager's stand-in, and the
  // program installed in the work folder with a test service-account key
  // beside it (and the cloud project named in its secrets.json), whose
  // token and entries the proxy's cloud-logging routes take.
  std::string prepareReporting() {
    network_ = std::make_unique<runner::testing::NetworkManagerMock>();
    if (!network_->problem().empty()) return network_->problem();
    std::printf("System bus %s with NetworkManager's stand-in (connected)\n",
                network_->systemBusAddress().toStdString().c_str());
    const std::filesystem::path folder = options_.work / "program";
    std::filesystem::remove_all(folder);
    install_ = std::make_unique<runner::testing::ProgramInstall>(QString::fromStdString(folder.string()));
    if (!install_->valid() || !install_->linkEngine()) return "the program could not be installed in " + folder.string();
    base::Json key = base::Json::object();
    key["type"] = "service_account";
    key["client_email"] = kLoggingAccount;
    key["private_key"] = corvane::test::test_rsa_key_pem();
    std::filesystem::create_directories(folder / "assets");
    std::ofstream(folder / "assets" / "skein-logger-keys.json") << key.dump();
    if (!runner::testing::writeDevelopmentProxySecrets(QString::fromStdString(folder.string()),
                                                       QJsonObject{{"GCP_PROJECT_ID", "desktop-run-project"}})) {
      return "no secrets.json could be written in " + folder.string();
    }
    cloud_logging_ =
        std::make_shared<corvane::tools::CloudLoggingEndpoints>(corvane::tools::logging_credential_of(key));
    std::printf("Program installed in %s with a test logging credential\n", folder.c_str());
    return {};
  }

  // The tracking events the proxy took, each parsed, by action.
  std::map<std::string, std::vector<base::Json>> trackedEvents() const {
    std::map<std::string, std::vector<base::Json>> events;
    for (const std::string& body : backend_->app().tracked_events()) {
      base::JsonParseError error;
      base::Json event = base::parse_outside_json(body, error);
      if (event.is_object()) events[event.value("action", std::string())].push_back(std::move(event));
    }
    return events;
  }

  // After the dictation: its tracking events and the cloud entries hold no
  // word of it but in the two fields that carry it; then the outage banner
  // and the pill's badge, the restored notice, and the network's strip
  // offline and back online.
  std::string watchReporting(const std::string& expected) {
    const std::vector<std::string> words = leakWords(expected);
    const std::vector<std::string> needed = {"END", "SESSION_DIAGNOSTICS", "SESSION_SUMMARY", "FIRST_INJECT",
                                             "TURN_LIFECYCLE"};
    std::map<std::string, std::vector<base::Json>> events;
    const bool all = waitUntil(
        [&] {
          events = trackedEvents();
          return std::all_of(needed.begin(), needed.end(), [&](const std::string& action) { return events.count(action) > 0; });
        },
        kTextDeadline);
    if (!all) {
      std::string got;
      for (const auto& [action, list] : events) got += " " + action;
      return "the proxy did not take every end-of-session event (it took:" + got + ")";
    }
    timeline_.mark("the session's events on the proxy");
    // A payload that is not an object is told, never read as one.
    for (const auto& [action, list] : events) {
      for (const base::Json& event : list) {
        const auto payload = event.find("payload");
        if (payload == event.end() || !payload->is_object()) {
          return "the " + action + " event has no payload object: " + event.dump().substr(0, 300);
        }
      }
    }
    const base::Json& diagnostics = events["SESSION_DIAGNOSTICS"].front()["payload"];
    // The commits the log names (the engine's line and the program's each
    // name one by its id).
    std::set<std::string> commit_ids;
    const std::string log = output().toStdString();
    for (std::size_t at = log.find("COMMIT k_"); at != std::string::npos; at = log.find("COMMIT k_", at + 1)) {
      std::size_t end = at + 7;
      while (end < log.size() && (std::isalnum(static_cast<unsigned char>(log[end])) != 0 || log[end] == '_')) ++end;
      commit_ids.insert(log.substr(at + 7, end - at - 7));
    }
    const auto commits = static_cast<std::int64_t>(commit_ids.size());
    if (diagnostics.value("schema_version", 0) != 3 || diagnostics.value("commit_count", -1) != commits) {
      return "SESSION_DIAGNOSTICS is not schema 3 with the " + std::to_string(commits) + " commits: " +
             diagnostics.dump().substr(0, 300);
    }
    for (const auto& [key, value] : events["SESSION_SUMMARY"].front()["payload"].items()) {
      if (std::find(std::begin(kSummaryKeys), std::end(kSummaryKeys), key) == std::end(kSummaryKeys)) {
        return "SESSION_SUMMARY carries \"" + key + "\", which is not one of its keys";
      }
    }
    for (auto [action, list] : events) {
      for (base::Json& event : list) {
        // The two fields that carry the dictation out, and only they.
        if (action == "END") event["payload"].erase("dictated_text");
        if (action == "FIRST_INJECT") event["payload"].erase("pipeline_text");
        if (const std::string leak = leakIn(jsonTexts(event), words); !leak.empty()) {
          return "the " + action + " event holds " + leak;
        }
      }
    }
    std::printf("Tracking events: %zu kinds; SESSION_DIAGNOSTICS schema 3 with %lld commits; no word of the passage "
                "outside END's dictated_text and FIRST_INJECT's pipeline_text\n",
                events.size(), static_cast<long long>(commits));
    // The entries flush every few seconds; those of the dictation are there
    // once its end's lines are.
    const bool flushed = waitUntil(
        [&] {
          for (const base::Json& entry : cloud_logging_->entries()) {
            if (entry.dump().find("Dareduziv stopped (") != std::string::npos) return true;
          }
          return false;
        },
        kTextDeadline);
    const std::vector<base::Json> entries = cloud_logging_->entries();
    if (!flushed) return "no cloud log entry of the dictation's end reached the proxy (" + std::to_string(entries.size()) + " entries)";
    // A leak is told after the screens are looked at, so that one run shows
    // all that is wrong.
    std::string leak;
    const std::string session = events["END"].front().value("uuid", std::string());
    bool labelled = false;
    for (const base::Json& entry : entries) {
      const auto labels = entry.find("labels");
      if (labels == entry.end() || !labels->is_object() || labels->value("platform", std::string()) != "linux") {
        return "a cloud log entry has no \"platform\" \"linux\" label: " + entry.dump().substr(0, 300);
      }
      labelled = labelled || (!session.empty() && labels->value("dareduziv_session_uuid", std::string()) == session);
      // The account's labels name it on purpose; nothing else may.
      base::Json told = entry;
      told["labels"].erase("user_email");
      told["labels"].erase("impersonating_user_email");
      const std::string found = leakIn(jsonTexts(told), words);
      if (!found.empty() && leak.empty()) {
        // Its payload, where the text is: the labels before it say nothing.
        leak = "a cloud log entry holds " + found + ": " + entry.value("jsonPayload", base::Json()).dump().substr(0, 400);
      }
    }
    if (!labelled) {
      return "no cloud log entry carries the dictation's \"dareduziv_session_uuid\" label (" + session + ")";
    }
    if (leak.empty()) {
      std::printf("Cloud logging: %zu entries through the proxy's token, the dictation's labelled with its session, "
                  "none with a word of the passage or the window's title\n",
                  entries.size());
    }
    timeline_.mark("cloud log entries checked");
    if (const std::string shown = showOutage(); !shown.empty()) return shown;
    if (const std::string followed = followNetwork(); !followed.empty()) return followed;
    return leak;
  }

  // The program's window: its id and a picture of it.
  std::optional<std::uint32_t> programWindow() { return display_.findWindow(runner::testing::kProgramTitle); }
  // The outage banner's corner of the main window: the right of its top.
  static QRect bannerCorner(const QImage& window) { return QRect(window.width() - 440, 0, 440, 320); }
  // The network's strip: the left half of the window's top.
  static QRect stripArea(const QImage& window) { return QRect(0, 0, window.width() / 2, 160); }

  // The outage notice requests the proxy answered so far.
  std::size_t outageLooks() const {
    std::size_t looks = 0;
    for (const corvane::tools::ProxyHttpRequest& request : backend_->requests()) {
      if (request.path.starts_with("/v1/tarvik/outage/tarvik_outage")) ++looks;
    }
    return looks;
  }
  // The focus moved to the target and back to the main window until the
  // program looks at the outage notice again (it refuses to within 10 s of
  // its last look, so a second move is at most one look's spacing later).
  // Each move waits for the program to have noticed it: its pill shows when
  // the main window loses the focus and hides when it gets it back (a
  // window system's toolkit takes a focus that comes back at once as never
  // gone).
  std::string refocusUntilTheOutageIsAskedFor() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::size_t before = outageLooks();
      if (const std::string away = focusTheTarget(); !away.empty()) return away;
      if (const std::string back = focusTheProgram(); !back.empty()) return back;
      if (waitUntil([&] { return outageLooks() > before; }, 12s)) return {};
    }
    return "no focus change made the program ask for the outage notice again";
  }
  // A click into the target's window, as a user goes back to it (at its
  // far corner, which the program's window leaves uncovered); the program
  // has shown its pill for it.
  std::string focusTheTarget() {
    const std::optional<std::uint32_t> target = display_.findWindow(target_->windowTitle());
    if (!target) return "the target's window is gone";
    const std::optional<std::pair<int, int>> size = display_.size(*target);
    if (!size) return "the target's window is gone";
    // With the target active already, the program has nothing to notice.
    const bool leaves = TestDesktop::activeWindow() == programWindow();
    const qsizetype shows = output().count("[Overlay] showOverlay");
    if (!pointer_.moveTo(*target, size->first - 60, size->second - 60) || !pointer_.click() ||
        !waitUntil([&] { return TestDesktop::activeWindow() == target; }, runner::testing::kDesktopDeadline)) {
      return "a click did not give the target's window the focus";
    }
    if (leaves && !waitUntil([&] { return output().count("[Overlay] showOverlay") > shows; }, kTextDeadline)) {
      return "the program did not show its pill when its window lost the focus";
    }
    return {};
  }
  // A click on the program's top bar's empty middle; the program has hidden
  // its pill for it.
  std::string focusTheProgram() {
    const std::optional<std::uint32_t> window = programWindow();
    if (!window) return "the program's window is gone";
    const qsizetype hides = output().count("[Overlay] hideOverlay");
    if (!pointer_.moveTo(*window, kQuietPoint.x(), kQuietPoint.y()) || !pointer_.click() ||
        !waitUntil([&] { return TestDesktop::activeWindow() == window; }, runner::testing::kDesktopDeadline)) {
      return "a click did not give the program's window the focus";
    }
    if (!waitUntil([&] { return output().count("[Overlay] hideOverlay") > hides; }, kTextDeadline)) {
      return "the program did not hide its pill when its window got the focus back";
    }
    return {};
  }

  // A critical outage with a status link: after a focus change the main
  // window's banner and the pill's badge show; once it is over, the
  // restored notice shows for 5 s.
  std::string showOutage() {
    const std::optional<std::uint32_t> window = programWindow();
    if (!window) return "the program's window is gone";
    const QImage before = display_.grab(*window);
    const int danger_before = pixelsNear(before, bannerCorner(before), kDanger);
    backend_->app().set_outage(
        R"({"is_active":true,"severity":"critical","message":"Dictation is delayed for some clinicians",)"
        R"("action_url":"https://status.example.org/incidents/1","action_label":"See the status page"})");
    if (const std::string asked = refocusUntilTheOutageIsAskedFor(); !asked.empty()) return asked;
    const bool shown = waitUntil(
        [&] {
          const QImage now = display_.grab(*window);
          return pixelsNear(now, bannerCorner(now), kDanger) > danger_before + 300;
        },
        uiruntime::testing::kEventDeadline);
    const QImage banner = display_.grab(*window);
    banner.save(QString::fromStdString((options_.work / "outage-banner.png").string()));
    if (!shown) return "the critical outage showed no banner after a focus change (outage-banner.png)";
    timeline_.mark("outage banner shown (critical)");
    // The pill shows while the main window is away.
    if (const std::string away = focusTheTarget(); !away.empty()) return away;
    const bool badge = waitUntil([&] { return showsDisc(display_.grab(display_.root()), kDanger, 9, 16); },
                                 uiruntime::testing::kEventDeadline);
    display_.grab(display_.root()).save(QString::fromStdString((options_.work / "outage-screen.png").string()));
    if (!badge) return "the pill shows no outage badge (outage-screen.png)";
    timeline_.mark("pill's outage badge shown");
    backend_->app().set_outage(R"({"is_active":false})");
    const auto restored = [&] {
      const QImage now = display_.grab(*window);
      return pixelsNear(now, bannerCorner(now), kOnline) > 150 && pixelsNear(now, bannerCorner(now), kDanger) < 50;
    };
    if (const std::string asked = refocusUntilTheOutageIsAskedFor(); !asked.empty()) return asked;
    const bool back = waitUntil(restored, uiruntime::testing::kEventDeadline);
    const QImage notice = display_.grab(*window);
    notice.save(QString::fromStdString((options_.work / "outage-restored.png").string()));
    if (!back) {
      return "the outage's end showed no restored notice (outage-restored.png: " +
             std::to_string(pixelsNear(notice, bannerCorner(notice), kOnline)) + " green pixels, " +
             std::to_string(pixelsNear(notice, bannerCorner(notice), kDanger)) + " red)";
    }
    const qint64 restored_at = timeline_.now();
    timeline_.mark("restored notice shown");
    if (!waitUntil([&] { return !restored(); }, kTextDeadline)) return "the restored notice never went";
    const qint64 lasted = timeline_.now() - restored_at;
    timeline_.mark("restored notice gone after " + std::to_string(lasted) + " ms");
    // Its 5 s as the looks see it: a busy machine's slow looks may find it
    // late or its end late, so the bounds only tell a notice that went at
    // once or stayed from one that kept its time.
    if (lasted < 2000 || lasted > 10000) {
      return "the restored notice showed for " + std::to_string(lasted) + " ms, not about 5 s";
    }
    return {};
  }

  // NetworkManager's stand-in turned disconnected: the strip says the
  // program is offline; connected again: "back online", gone by itself.
  std::string followNetwork() {
    const std::optional<std::uint32_t> window = programWindow();
    if (!window) return "the program's window is gone";
    TestDesktop::activateWindow(runner::testing::kProgramTitle);
    const QImage before = display_.grab(*window);
    const int red_before = pixelsNear(before, stripArea(before), kDanger);
    const int green_before = pixelsNear(before, stripArea(before), kOnline);
    if (!network_->setState(runner::testing::NetworkManagerMock::kDisconnected)) return "the stand-in took no disconnect";
    const qint64 off_at = timeline_.now();
    const bool offline = waitUntil(
        [&] {
          const QImage now = display_.grab(*window);
          return pixelsNear(now, stripArea(now), kDanger) > red_before + 2000;
        },
        kTextDeadline);
    if (!offline) {
      display_.grab(*window).save(QString::fromStdString((options_.work / "network-offline.png").string()));
      return "the disconnect showed no offline strip (network-offline.png)";
    }
    timeline_.mark("offline strip shown " + std::to_string(timeline_.now() - off_at) + " ms after the disconnect");
    // Its picture once it has slid fully in (42 px of the window's width).
    waitUntil(
        [&] {
          const QImage now = display_.grab(*window);
          return pixelsNear(now, stripArea(now), kDanger) > red_before + 15000;
        },
        uiruntime::testing::kEventDeadline);
    display_.grab(*window).save(QString::fromStdString((options_.work / "network-offline.png").string()));
    if (!network_->setState(runner::testing::NetworkManagerMock::kConnectedGlobal)) return "the stand-in took no connect";
    const qint64 on_at = timeline_.now();
    const bool online = waitUntil(
        [&] {
          const QImage now = display_.grab(*window);
          return pixelsNear(now, stripArea(now), kOnline) > green_before + 2000;
        },
        kTextDeadline);
    display_.grab(*window).save(QString::fromStdString((options_.work / "network-back-online.png").string()));
    if (!online) return "the reconnect showed no back-online strip (network-back-online.png)";
    timeline_.mark("back-online strip shown " + std::to_string(timeline_.now() - on_at) + " ms after the connect");
    const bool gone = waitUntil(
        [&] {
          const QImage now = display_.grab(*window);
          return pixelsNear(now, stripArea(now), kOnline) <= green_before + 200 &&
                 pixelsNear(now, stripArea(now), kDanger) <= red_before + 200;
        },
        kTextDeadline);
    if (!gone) return "the back-online strip did not go";
    timeline_.mark("strip gone " + std::to_string(timeline_.now() - on_at) + " ms after the connect");
    return {};
  }

  // What of the user's a text holds that no log may: a word of the
  // passage where the program's own fixed texts do not put it (the
  // engine's "Session colon command mode resolved" holds the passage's
  // "colon") or the target window's title (the patient's name in it);
  // empty when none.
  std::string leakIn(std::string_view text, const std::vector<std::string>& words) const {
    if (!heldWord(text, words).empty()) {
      if (const std::string word = dictatedWord(text, words, fixedTexts()); !word.empty()) {
        return "\"" + word + "\" of the passage";
      }
    }
    if (!heldWord(text, {"pemberton"}).empty()) return "the target window's title";
    return {};
  }

  // The installed program's files' fixed texts, read the first time a text
  // holds a word of the passage.
  const runner::testing::FixedTexts& fixedTexts() const {
    if (!fixed_texts_) {
      fixed_texts_.emplace();
      const std::filesystem::path folder = install_ ? std::filesystem::path(install_->folder().toStdString()) : std::filesystem::path();
      if (folder.empty() || !fixed_texts_->addFiles(folder)) {
        std::printf("No file of the program could be read for its fixed texts (%s)\n", folder.c_str());
      }
    }
    return *fixed_texts_;
  }

  // The program's own console output holds nothing of the user's: every
  // line it wrote, records' later lines, lines outside a record and its
  // standard error included (read once it is gone, whole).
  std::string logLeak(const std::string& expected) const {
    const std::vector<std::string> words = leakWords(expected);
    const QList<QByteArray> lines = final_output_.split('\n');
    for (const QByteArray& line : lines) {
      const std::string text = line.toStdString();
      if (const std::string leak = leakIn(text, words); !leak.empty()) {
        return "the program's output holds " + leak + ": " + text.substr(0, 200);
      }
    }
    return {};
  }

  // With file logging on (the tests' builds): the log folder holds the
  // module's, the host's, the boot's, the engine's and the cloud client's
  // files, none of them holding anything of the user's; and everything the
  // program left below the user's folders and home is the user's alone, as
  // the machine's other accounts may look there.
  std::string privateFilesHoldNothing(const std::string& expected) const {
    // A build made without file logging (the shipped default) writes none:
    // whatever is there is still read, but none is required.
    const bool file_logging = runner::builtFileLoggingValue() == "true";
    if (!file_logging) {
      std::printf("This build writes no log files (OVELIN_ENABLE_FILE_LOGGING is \"%s\")\n",
                  std::string(runner::builtFileLoggingValue()).c_str());
    }
    const std::vector<std::string> words = leakWords(expected);
    const std::filesystem::path logs =
        std::filesystem::path(folders_->path("state").toStdString()) / "Ovelin" / "Ovelin Dareduziv" / "logs";
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(logs, ec)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      found.push_back(name);
      const std::string text = readFile(entry.path());
      std::size_t line_start = 0;
      while (line_start < text.size()) {
        const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
        const std::string_view line(text.data() + line_start, line_end - line_start);
        if (const std::string leak = leakIn(line, words); !leak.empty()) {
          return "the log file " + name + " holds " + leak + ": " + std::string(line.substr(0, 200));
        }
        line_start = line_end + 1;
      }
    }
    for (const char* prefix : {"app_", "native_", "boot_diag_", "engine_", "gcp_logging_diag.log"}) {
      if (file_logging && std::none_of(found.begin(), found.end(), [&](const std::string& name) { return name.starts_with(prefix); })) {
        return "the log folder holds no " + std::string(prefix) + " file (" + logs.string() + ")";
      }
    }
    // Below the folders the run made for the user (they stand for the
    // user's own XDG folders and home, whatever their modes). The graphics
    // stack's shader caches (Mesa's, Qt's pipeline and shader-builder
    // caches and the folder Qt makes for the latter) keep their libraries'
    // modes: they hold compiled shaders, nothing of the user's.
    const auto shaderCache = [](const std::filesystem::path& relative) {
      const std::string text = relative.generic_string();
      return text.starts_with("cache/mesa_shader_cache") || text.starts_with("cache/qtshadercache-") ||
             text.find("/_qt_QGfxShaderBuilder_") != std::string::npos || text == "cache/ovelin_dareduziv";
    };
    std::vector<std::string> open;
    for (const char* folder : {"runtime", "state", "data", "config", "cache", "tmp", "home"}) {
      const std::filesystem::path base = folders_->path(folder).toStdString();
      for (auto it = std::filesystem::recursive_directory_iterator(base, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::file_status status = it->symlink_status(ec);
        if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status)) continue;
        const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
        if ((status.permissions() & others) == std::filesystem::perms::none) continue;
        const std::filesystem::path relative = std::filesystem::relative(it->path(), options_.work / "user");
        if (shaderCache(relative)) continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.permissions()));
        open.push_back(relative.string() + " " + mode);
      }
    }
    if (!open.empty()) {
      std::string listed;
      for (std::size_t i = 0; i < open.size() && i < 12; ++i) listed += "\n  " + open[i];
      return std::to_string(open.size()) + " of the program's files and folders below the user's are open to "
             "other accounts:" + listed;
    }
    std::printf("Log files: %zu in %s, with nothing of the user's; every file below the user's folders is the "
                "user's alone\n",
                found.size(), logs.c_str());
    return {};
  }

  // The dictation just made, found again as a user finds it: the history
  // button of the program's top bar pressed from the keyboard, Ctrl+F on the
  // history page, a word of the passage typed into the search and Enter;
  // the session's page must then show its transcript with the word marked.
  std::string searchHistory() {
    if (const std::string kept = resendRefusedSave(); !kept.empty()) return kept;
    const std::optional<std::uint32_t> window = display_.findWindow(runner::testing::kProgramTitle);
    if (!window) return "the program's window is gone";
    // The home page drawn in place of the engine's start-up screen (one
    // line of text) and at rest, its history card's "View All" is clicked,
    // as a user goes back to the program (the window manager raises it and
    // passes the click on).
    if (!waitUntil([&] { return runner::testing::distinctColours(display_.grab(*window).copy(kHomeContent)) > 250; },
                   kTextDeadline)) {
      return "the home page was not drawn";
    }
    const QImage home = settledPicture(*window);
    if (home.isNull()) return "the home page never came to rest";
    home.save(QString::fromStdString((options_.work / "history-home.png").string()));
    if (!pointer_.moveTo(*window, kViewAll.x(), kViewAll.y()) || !pointer_.click()) {
      return "the pointer could not click \"View All\"";
    }
    const std::filesystem::path page_picture = options_.work / "history-page.png";
    if (!waitUntil([&] { return !runner::testing::samePicture(display_.grab(*window), home); }, kTextDeadline)) {
      return "\"View All\" opened nothing (history-home.png)";
    }
    timeline_.mark("\"View All\" clicked");
    // The page comes to rest before Ctrl+F: its list loads as it opens.
    const QImage page = settledPicture(*window);
    if (page.isNull()) return "the history page never came to rest";
    page.save(QString::fromStdString(page_picture.string()));
    if (!pressChord('F', false, true)) return "Ctrl+F could not be pressed";
    // The search field takes the focus once the dialog is drawn; a word
    // typed before that would be lost, so the word goes in once the dialog
    // has opened: the page behind it dimmed, and the dimming over (the top
    // bar at rest; the field's caret blinks).
    const QColor bar = page.pixelColor(kQuietPoint);
    if (!waitUntil([&] { return display_.grab(*window).pixelColor(kQuietPoint).lightness() < bar.lightness() - 20; },
                   kTextDeadline) ||
        settledPicture(*window, runner::testing::kTopBar).isNull()) {
      return "Ctrl+F opened no search on the history page (history-page.png)";
    }
    timeline_.mark("history search opened (Ctrl+F)");
    if (!keyboard_.type(kSoughtWord)) return std::string("the word \"") + kSoughtWord + "\" could not be typed";
    // Enter opens the first hit once there are hits: their snippets mark
    // the word.
    const std::filesystem::path hits = options_.work / "history-search.png";
    if (!waitUntil([&] { return markedWord(display_.grab(*window)).has_value(); }, kTextDeadline)) {
      display_.grab(*window).save(QString::fromStdString(hits.string()));
      return std::string("the search showed no hit marking \"") + kSoughtWord + "\" (" + hits.string() + ")";
    }
    display_.grab(*window).save(QString::fromStdString(hits.string()));
    timeline_.mark("search hits shown");
    if (!keyboard_.press(XK_Return)) return "Enter could not be pressed";
    // The session's page shows once the dialog is gone (the page is no
    // longer dimmed), and draws the marks of its own.
    std::optional<MarkedBox> marked;
    const bool shown = waitUntil(
        [&] {
          const QImage now = display_.grab(*window);
          if (now.isNull() || now.pixelColor(kQuietPoint).lightness() < bar.lightness() - 20) return false;
          marked = markedWord(now);
          return marked.has_value();
        },
        kTextDeadline);
    const std::filesystem::path details = options_.work / "history-session.png";
    display_.grab(*window).save(QString::fromStdString(details.string()));
    if (!shown) {
      return std::string("the session's page does not show \"") + kSoughtWord + "\" marked (" + details.string() + ")";
    }
    timeline_.mark("session page shown with the word marked");
    std::printf("The session's page marks \"%s\" at %d,%d (%dx%d): %s\n", kSoughtWord, marked->x, marked->y,
                marked->width, marked->height, details.c_str());
    return rateFromTheCard(*window);
  }

  // The history card's thumb in a picture of the list: its icon, drawn
  // dark in the column between the card's text and its chevron, at the
  // card's middle (which follows the card's height); its button's box, in
  // the window's pixels. None without such an icon.
  static std::optional<QRect> cardThumb(const QImage& list) {
    int top = -1;
    int bottom = -1;
    for (int y = kThumbColumn.top(); y <= kThumbColumn.bottom() && y < list.height(); ++y) {
      for (int x = kThumbColumn.left(); x <= kThumbColumn.right() && x < list.width(); ++x) {
        if (qGray(list.pixel(x, y)) >= 150) continue;
        if (top < 0) top = y;
        bottom = y;
      }
    }
    if (top < 0) return std::nullopt;
    const int middle = (top + bottom) / 2;
    return QRect(kThumbColumn.center().x() - 16, middle - 14, 32, 28);
  }

  // Back on the list, the card's thumb rates the dictation: "Needs work",
  // "Incorrect words", "Send feedback". The rating must reach the
  // backend, and the thumb show it without the list loaded again.
  std::string rateFromTheCard(std::uint32_t window) {
    if (!pointer_.moveTo(window, kDetailsBack.x(), kDetailsBack.y()) || !pointer_.click()) {
      return "the pointer could not click the session page's Back";
    }
    const QImage list = settledPicture(window);
    if (list.isNull() || markedWord(list)) return "Back did not return to the history list";
    const std::optional<QRect> thumbBox = cardThumb(list);
    if (!thumbBox) return "the list shows no card's thumb";
    const QImage thumb = list.copy(*thumbBox);
    list.save(QString::fromStdString((options_.work / "history-list.png").string()));
    timeline_.mark("history list shown again (Back)");
    const std::vector<base::Json> records = backend_->app().history().records();
    if (records.size() != 1 || !records[0]["dareduziv_uuid"].is_string()) return "the backend holds no one dictation";
    const std::string uuid = records[0]["dareduziv_uuid"].get<std::string>();
    // Each click once the dialog has come to rest: it grows when a thumb is
    // chosen.
    const QRect dialog(360, 140, 560, 440);
    for (const QPoint& point : {thumbBox->center(), kNeedsWork, kIncorrectWords, kSendFeedback}) {
      if (!pointer_.moveTo(window, point.x(), point.y()) || !pointer_.click()) return "the pointer could not click";
      if (settledPicture(window, dialog).isNull()) return "the rating dialog never came to rest";
    }
    const std::filesystem::path rated = options_.work / "history-rated.png";
    const std::size_t before = backend_->requests().size();
    base::Json feedback;
    if (!waitUntil(
            [&] {
              feedback = backend_->app().history().feedback(uuid);
              return feedback.is_object();
            },
            kTextDeadline)) {
      display_.grab(window).save(QString::fromStdString(rated.string()));
      return "no rating reached the backend (" + rated.string() + ")";
    }
    const base::Json expected_categories = base::Json::array({"Transcription Issue"});
    if (!feedback["rating"].is_number() || feedback["rating"].get<double>() != 1.0 ||
        feedback["category_list"] != expected_categories) {
      return "the backend's rating is not 1.0 with [\"Transcription Issue\"]: " + feedback.dump();
    }
    timeline_.mark("rating 1.0 [\"Transcription Issue\"] on the backend");
    // The dialog gone (the page no longer dimmed) and the thumb changed.
    const QColor bar = list.pixelColor(kQuietPoint);
    const bool shown = waitUntil(
        [&] {
          const QImage now = display_.grab(window);
          return !now.isNull() && now.pixelColor(kQuietPoint).lightness() >= bar.lightness() - 20 &&
                 !runner::testing::samePicture(now.copy(*thumbBox), thumb);
        },
        kTextDeadline);
    display_.grab(window).save(QString::fromStdString(rated.string()));
    if (!shown) return "the card's thumb did not show the rating (" + rated.string() + ")";
    for (std::size_t i = before; i < backend_->requests().size(); ++i) {
      const corvane::tools::ProxyHttpRequest request = backend_->requests()[i];
      if (request.method == "GET" && request.path.starts_with(corvane::tools::kHistoryPath) &&
          request.path.find("/feedback") == std::string::npos) {
        return "the list was loaded again for the thumb to show the rating";
      }
    }
    timeline_.mark("card's thumb shows the rating, no reload");
    return rateFromThePill(uuid);
  }

  // With the nudge forced, the next dictation ends with the pill asking
  // "How was it?": "Good", "Accuracy" and "Send feedback" rate it
  // 5.0.
  std::string rateFromThePill(const std::string& rated_before) {
    const std::optional<std::uint32_t> target = display_.findWindow(target_->windowTitle());
    if (!target || !pointer_.moveTo(*target, 200, 200) || !pointer_.click()) return "the target could not be clicked";
    if (const std::string unfocused = target_->focus(); !unfocused.empty()) return unfocused;
    if (!target_->clear()) return "the field could not be emptied for the next dictation";
    last_text_ = target_->ownText();
    std::string expected = readFile(expectedFile());
    if (expected.ends_with('\n')) expected.pop_back();
    const qsizetype stops_before = stops();
    if (const std::string failed = dictateOnce(expected); !failed.empty()) return "the second dictation: " + failed;
    if (!waitUntil([&] { return stops() > stops_before && said("Showed rating nudge for session "); }, kTextDeadline)) {
      return "the pill did not ask for a rating after the dictation";
    }
    const QImage asked = settledPicture(display_.root());
    asked.save(QString::fromStdString((options_.work / "nudge-asked.png").string()));
    timeline_.mark("the pill asks for a rating");
    // The newest dictation is the one the pill asks about.
    std::string uuid;
    for (const base::Json& record : backend_->app().history().records()) {
      const std::string id = record["dareduziv_uuid"].get<std::string>();
      if (id != rated_before) uuid = id;
    }
    if (uuid.empty()) return "the backend holds no second dictation";
    // Each click once the overlay has come to rest.
    for (const QPoint& point : {kNudgeGood, kAccuracy}) {
      if (!pointer_.moveTo(display_.root(), point.x(), point.y()) || !pointer_.click()) return "the pointer could not click";
      if (settledPicture(display_.root()).isNull()) return "the overlay never came to rest";
    }
    settledPicture(display_.root()).save(QString::fromStdString((options_.work / "nudge-form.png").string()));
    if (!pointer_.moveTo(display_.root(), kNudgeSend.x(), kNudgeSend.y()) || !pointer_.click()) {
      return "the pointer could not click Send feedback";
    }
    base::Json feedback;
    if (!waitUntil(
            [&] {
              feedback = backend_->app().history().feedback(uuid);
              return feedback.is_object();
            },
            kTextDeadline)) {
      display_.grab(display_.root()).save(QString::fromStdString((options_.work / "nudge-sent.png").string()));
      return "no rating from the pill reached the backend (nudge-form.png, nudge-sent.png)";
    }
    display_.grab(display_.root()).save(QString::fromStdString((options_.work / "nudge-sent.png").string()));
    const base::Json expected_categories = base::Json::array({"CLEAR_AND_ACCURATE"});
    if (!feedback["rating"].is_number() || feedback["rating"].get<double>() != 5.0 ||
        feedback["category_list"] != expected_categories) {
      return "the backend's rating from the pill is not 5.0 with [\"CLEAR_AND_ACCURATE\"]: " + feedback.dump();
    }
    timeline_.mark("rating 5.0 [\"CLEAR_AND_ACCURATE\"] from the pill on the backend");
    return {};
  }

  // The window's picture (or the part of it) once it stopped changing: the
  // same in five grabs in a row over at least a second (a slow machine
  // draws an animation's frames far apart); a null image at the deadline.
  QImage settledPicture(std::uint32_t window, const QRect& part = QRect()) {
    QImage last;
    int same = 0;
    QElapsedTimer unchanged;
    unchanged.start();
    const bool settled = waitUntil(
        [&] {
          QImage now = display_.grab(window);
          if (!part.isNull() && !now.isNull()) now = now.copy(part);
          if (now.isNull() || !runner::testing::samePicture(now, last)) {
            same = 0;
            unchanged.restart();
          } else {
            ++same;
          }
          last = std::move(now);
          return same >= 5 && unchanged.elapsed() >= 1000;
        },
        kTextDeadline);
    return settled ? last : QImage();
  }

  // The dictation whose history save the backend refused is kept by the
  // program; with the backend back, and keeping no statistics from now on,
  // the program restarted posts it at its start, and the page it loads
  // carries the statistics of the local copy.
  std::string resendRefusedSave() {
    if (!waitUntil([&] { return said("locally until the server takes it") || !program_->running(); },
                   kTextDeadline) ||
        !said("locally until the server takes it")) {
      return "the program did not keep the dictation the backend refused (" + program_->ending() + ")";
    }
    timeline_.mark("history save refused (503): dictation kept locally");
    backend_->app().history().set_send_stats(false);
    // The history takes saves again only once the program ended: the
    // running one posts a kept dictation again on its own in 30 s.
    const auto whileStopped = [this] {
      backend_->faults().clear(corvane::tools::kHistoryPath);
      return forceRatingNudge();
    };
    if (const std::string restarted = restartProgram(whileStopped); !restarted.empty()) {
      return "restart: " + restarted;
    }
    timeline_.mark("program restarted, the backend up and keeping no statistics");
    if (!waitUntil([&] { return said("Resent 1 unsent dictations") || !program_->running(); }, kTextDeadline) ||
        !said("Resent 1 unsent dictations")) {
      return "the restarted program did not post the kept dictation (" + program_->ending() + ")";
    }
    const std::vector<base::Json> records = backend_->app().history().records();
    if (records.size() != 1) return "the backend holds " + std::to_string(records.size()) + " dictations, not 1";
    // The post that was taken carried the dictation's statistics.
    bool with_stats = false;
    for (const corvane::tools::ProxyHttpRequest& request : backend_->requests()) {
      if (request.method != "POST" || request.path != corvane::tools::kHistoryPath || request.status != 200) continue;
      const base::Json body = base::parse_json(request.body);
      with_stats = body.is_object() && body.contains("stats") && body["stats"].is_object();
    }
    if (!with_stats) return "the dictation was posted without its statistics";
    timeline_.mark("kept dictation posted");
    constexpr const char* kMerged = "0 DTOs have stats, 1 domain objects have stats";
    if (!waitUntil([&] { return said(kMerged) || !program_->running(); }, kTextDeadline) || !said(kMerged)) {
      return std::string("no history page loaded with the local statistics (\"") + kMerged + "\")";
    }
    timeline_.mark("history loaded with the local copy's statistics");
    return {};
  }

  // The preference that has the pill ask for a rating after every
  // dictation, stored while the program is not running.
  std::string forceRatingNudge() {
    QFile file(folders_->configFolder() + "/preferences.json");
    QJsonObject stored;
    if (file.open(QIODevice::ReadOnly)) stored = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    stored.insert(QString::fromStdString(std::string(app::kRatingNudgeForceAlwaysKey)), true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(stored).toJson()) < 0) {
      return "the rating nudge could not be forced";
    }
    return {};
  }

  // A key pressed and let go with Shift or Ctrl held, by virtual-key codes.
  bool pressChord(int virtual_key, bool shift, bool ctrl = false) {
    const int modifier = shift ? kVirtualShift : kVirtualControl;
    if (!shift && !ctrl) return hotkey_.sendVirtualKey(virtual_key, true) && hotkey_.sendVirtualKey(virtual_key, false);
    if (!hotkey_.sendVirtualKey(modifier, true)) return false;
    const bool sent = hotkey_.sendVirtualKey(virtual_key, true) && hotkey_.sendVirtualKey(virtual_key, false);
    return hotkey_.sendVirtualKey(modifier, false) && sent;
  }

  // --update-root: the installed program, the release the proxy offers it
  // and what the launcher starts.
  bool updating() const { return !options_.update_root.empty(); }
  std::string nextVersion() const { return corvane::tools::parse_release_argument(options_.release)->first; }
  std::filesystem::path installedProgram(const std::string& version) const {
    return options_.update_root / "app" / version / "ovelin_dareduziv";
  }
  std::string currentVersion() const {
    std::string current = readFile(options_.update_root / "current");
    while (!current.empty() && std::isspace(static_cast<unsigned char>(current.back())) != 0) current.pop_back();
    return current;
  }

  // --update-root: a sign-in left in the user's keyring as a sign-in to the
  // run's proxy leaves it.
  std::string storeSignIn() {
    if (!updating()) return {};
    QProcessEnvironment environment = keyring_->environment();
    environment.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
    QProcess store;
    store.setProcessEnvironment(environment);
    store.setProcessChannelMode(QProcess::ForwardedChannels);
    store.start(QStringLiteral(RUNNER_STORE_LOGIN), {environment.value("XDG_DATA_HOME")});
    if (!store.waitForFinished(static_cast<int>(kStartDeadline.count())) || store.exitStatus() != QProcess::NormalExit ||
        store.exitCode() != 0) {
      return "no sign-in could be stored in the keyring";
    }
    std::printf("Sign-in stored in the keyring\n");
    return {};
  }

  // The release registered with the proxy's storage and offered as an
  // update the user may take, its package served with the fault asked for.
  std::string offerRelease() {
    if (!updating()) return {};
    const auto [version, package] = *corvane::tools::parse_release_argument(options_.release);
    const std::string origin = backend_->baseUrl().toStdString();
    try {
      release_ = storage_->register_release(version, readFile(package), readFile(package + ".sig"), origin,
                                            ovelin::updater::BuiltInstallationSettings());
    } catch (const std::exception& error) {
      return std::string("the release could not be offered: ") + error.what();
    }
    backend_->app().set_resolve_decision(options_.refused_start
                                             ? corvane::tools::required_update_decision(*release_, origin)
                                             : corvane::tools::available_update_decision(*release_, origin));
    if (!options_.release_fault.empty()) {
      storage_->set_release_fault(*release_, *corvane::tools::parse_release_fault(options_.release_fault));
    }
    std::printf("Release %s offered as %s: %s%s%s\n", version.c_str(), options_.refused_start ? "required" : "available",
                origin.c_str(),
                release_->installer_path.c_str(),
                options_.release_fault.empty() ? "" : (" (served with " + options_.release_fault + ")").c_str());
    return {};
  }

  // Where the home banner's "Restart & Update" is in the program's window,
  // looked for down the button's column (notices above the banner move it
  // down): the button's outline above and below its label, with the
  // banner's plain surface right outside both, on the row of the banner's
  // information sign and message, drawn in the theme's primary colour.
  std::optional<QPoint> restartAndUpdatePoint() {
    const std::optional<std::uint32_t> window = programWindow();
    if (!window) return std::nullopt;
    const QImage image = display_.grab(*window);
    if (image.isNull() || image.width() <= kBannerActionX) return std::nullopt;
    const auto near = [](const QColor& a, const QColor& b, int by) {
      return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by &&
             std::abs(a.blue() - b.blue()) <= by;
    };
    const auto plain = [&](const QColor& c) { return near(c, kBannerSurface, 6); };
    const auto at = [&](int y) { return image.pixelColor(kBannerActionX, y); };
    const auto toned = [&](int top, int bottom) {
      for (int y = top; y <= bottom; ++y) {
        for (int x = kHomeContent.left(); x < kBannerActionX - kButtonHalfWidth; ++x) {
          if (near(image.pixelColor(x, y), kBannerTone, 40)) return true;
        }
      }
      return false;
    };
    for (int top = std::max(kHomeContent.top(), 2); top + kButtonHeight.second + 2 < image.height(); ++top) {
      if (!near(at(top), kButtonOutline, 6) || !plain(at(top - 2))) continue;
      for (int bottom = top + kButtonHeight.first; bottom <= top + kButtonHeight.second; ++bottom) {
        if (near(at(bottom), kButtonOutline, 6) && plain(at(bottom + 2)) && toned(top, bottom)) {
          return QPoint(kBannerActionX, (top + bottom) / 2);
        }
      }
    }
    return std::nullopt;
  }

  // The home banner's "Restart & Update" clicked through XTest, as a user
  // clicks it beside the target's window (which opens below the banner).
  std::string pressRestartAndUpdate(const std::string& moment) {
    // Away from the button, which a pointer over it draws otherwise.
    const std::optional<std::uint32_t> bar = programWindow();
    if (!bar || !pointer_.moveTo(*bar, kQuietPoint.x(), kQuietPoint.y())) return "the pointer could not be moved";
    std::optional<QPoint> point;
    if (!waitUntil(
            [&] {
              point = restartAndUpdatePoint();
              return point.has_value();
            },
            kTextDeadline)) {
      return "no \"Restart & Update\" on the program's home banner";
    }
    const std::optional<std::uint32_t> window = programWindow();
    if (!window || !pointer_.moveTo(*window, point->x(), point->y()) || !pointer_.click()) {
      return "\"Restart & Update\" could not be clicked";
    }
    timeline_.mark("\"Restart & Update\" pressed " + moment);
    return {};
  }

  // The storage answered a GET of that path.
  bool storageServed(const std::string& path) const {
    const std::vector<std::string> seen = storage_->requests();
    return std::any_of(seen.begin(), seen.end(), [&](const std::string& request) {
      return request == "GET " + path || request.starts_with("GET " + path + " ");
    });
  }

  // The program's update lines, for a failure's report.
  std::string updateTrail() const {
    std::string trail;
    for (const std::string& line : saidLines("pdate")) trail += "\n    " + line;
    return trail;
  }

  // Nothing of the offered version installed or started, and the installed
  // program still running from its folder.
  std::string nothingOf(const std::string& next) {
    if (std::filesystem::exists(options_.update_root / "app" / next)) return "R/app/" + next + " exists";
    if (currentVersion() != installed_version_) return "current names " + currentVersion();
    if (!launched_->programsFrom(QString::fromStdString(next)).empty()) return "a program from " + next + " started";
    if (said("Installing update from:")) return "the program began an install:" + updateTrail();
    if (!program_->running() ||
        runner::testing::executableOf(program_->pid()).toStdString() != installedProgram(installed_version_).string()) {
      return "the program from " + installed_version_ + " no longer runs (" + program_->ending() + ")";
    }
    return {};
  }

  // Back into the field by a click, as a user goes back to work: at its
  // window's far corner, which the raised program's window leaves
  // uncovered; then the field focused.
  std::string clickBackIntoTheField() {
    const std::optional<std::uint32_t> field_window = display_.findWindow(target_->windowTitle());
    const std::optional<std::pair<int, int>> field_size =
        field_window ? display_.size(*field_window) : std::optional<std::pair<int, int>>();
    if (!field_size || !pointer_.moveTo(*field_window, field_size->first - 60, field_size->second - 60) ||
        !pointer_.click()) {
      return "the target's window could not be clicked";
    }
    return target_->focus();
  }

  // --refused-start: the required release the installed program's updater
  // could not install (the package served with the fault asked for) keeps
  // every dictation from starting. With its banner closed by the user, a
  // start from the main window's microphone button must be refused there,
  // its reason in the window and the banner back; one
  // from the hotkey, with the focus in the target, on the pill, which shows
  // for it. Pictures: DIR/refused-main.png, DIR/refused-pill.png.
  std::string refuseStarts() {
    const std::string next = nextVersion();
    const std::string failed = "Staging " + next + " failed:";
    if (!waitUntil([&] { return said(failed.c_str()) || !program_->running(); }, kStartDeadline) ||
        !said(failed.c_str())) {
      return "the updater's attempt at " + next + " did not fail (" + program_->ending() + "):" + updateTrail();
    }
    timeline_.mark("the updater's attempt at " + next + " failed");
    const char* refused = "Blocking dictation start due to update policy";
    // Words of the refusal's text that the pictures must show (the small
    // print on the pill runs its first two together for the recognition).
    const std::string reason = "update must be installed before";
    const qsizetype before = output().count(refused);
    // The main window in front as the user brings it back, its title bar
    // clicked (the target's window took the focus when it opened).
    const std::optional<std::uint32_t> main = programWindow();
    if (!main || !TestDesktop::bringToFront(display_, pointer_, *main)) return "the main window did not come to the front";
    // The user closes the required update's banner first; the refused
    // start must bring it back (refused-main.png).
    const std::string banner = "update is available";
    std::string read;
    QImage window;
    const auto bannerShown = [&](bool shown) {
      return waitUntil(
          [&] {
            std::tie(window, read) = screenText();
            return (spaced(read).find(spaced(banner)) != std::string::npos) == shown;
          },
          kTextDeadline);
    };
    if (!bannerShown(true)) return "no required update's banner before the start:" + read;
    if (const std::string pressed = pressNamed("Dismiss update notification"); !pressed.empty()) return pressed;
    if (!bannerShown(false)) return "the required update's banner did not close:" + read;
    timeline_.mark("the required update's banner closed");
    if (const std::string pressed = pressNamed("Start dictation"); !pressed.empty()) return pressed;
    if (!waitUntil([&] { return output().count(refused) > before; }, kTextDeadline)) {
      return "the start from the main window's button was not refused:" + updateTrail();
    }
    if (!waitUntil(
            [&] {
              std::tie(window, read) = screenText();
              return spaced(read).find(spaced(reason)) != std::string::npos &&
                     spaced(read).find(spaced(banner)) != std::string::npos;
            },
            kTextDeadline)) {
      window.save(QString::fromStdString((options_.work / "refused-main.png").string()));
      return "the main window does not show the refusal and the required update's banner again "
             "(refused-main.png):" + read;
    }
    window.save(QString::fromStdString((options_.work / "refused-main.png").string()));
    timeline_.mark("the button's start refused, its reason in the main window (refused-main.png)");
    if (output().count("Audio pipeline started") > 0) return "a dictation started";

    if (const std::string back = clickBackIntoTheField(); !back.empty()) return back;
    const qsizetype pressed = output().count(refused);
    if (const std::string tapped = tapHotkey(app::HotkeyAction::startDareduziv); !tapped.empty()) return tapped;
    if (!waitUntil([&] { return output().count(refused) > pressed; }, kTextDeadline)) {
      return "the hotkey's start was not refused:" + updateTrail();
    }
    // The screen as it was when the pill was read: the picture kept.
    std::string onPill;
    QImage screen;
    if (!waitUntil(
            [&] {
              onPill.clear();
              screen = display_.grab(display_.root());
              // What the overlay's window lets through of the main window
              // is not the pill's.
              const QRect behind = display_.screenRect(*main).value_or(QRect());
              for (const auto& [area, image] : overlayPictures(screen)) {
                // Its transparent parts (black without a compositor) and
                // the main window behind them made white, as the
                // recognition reads dark text on a light page.
                QImage page = image.convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < page.height(); ++y) {
                  auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
                  for (int x = 0; x < page.width(); ++x) {
                    const bool dark = qRed(row[x]) < 16 && qGreen(row[x]) < 16 && qBlue(row[x]) < 16;
                    if (dark || behind.contains(area.x() + x, area.y() + y)) row[x] = qRgb(255, 255, 255);
                  }
                }
                onPill += textIn(page);
              }
              return spaced(onPill).find(spaced(reason)) != std::string::npos;
            },
            kTextDeadline)) {
      screen.save(QString::fromStdString((options_.work / "refused-pill.png").string()));
      return "the pill does not show the refusal (refused-pill.png):" + onPill;
    }
    screen.save(QString::fromStdString((options_.work / "refused-pill.png").string()));
    timeline_.mark("the hotkey's start refused, its reason on the pill (refused-pill.png)");
    if (output().count("Audio pipeline started") > 0) return "a dictation started";
    return nothingOf(next);
  }

  // --update-root: the offered release downloaded and verified by the
  // program, its install deferred during a dictation and done after it,
  // the program relaunched into it; or a tampered package refused.
  std::string updateInTheApp(const std::string& expected) {
    const std::string next = nextVersion();
    if (!options_.release_fault.empty()) {
      const std::string refused = "Installer hash mismatch! Expected: " + release_->sha256;
      if (!waitUntil([&] { return said(refused.c_str()) || !program_->running(); }, kStartDeadline) ||
          !said(refused.c_str())) {
        return "the program did not refuse the tampered package of " + next + " (" + program_->ending() + "):" +
               updateTrail();
      }
      timeline_.mark("the tampered package refused (its digest is not the offered one)");
      if (!storageServed(release_->installer_path)) return "the package was never asked for";
      return nothingOf(next);
    }
    const std::string downloaded = "Background download completed: " + next + ".";
    if (!waitUntil([&] { return said(downloaded.c_str()) || !program_->running(); }, kStartDeadline) ||
        !said(downloaded.c_str())) {
      return "the program did not download " + next + " (" + program_->ending() + "):" + updateTrail();
    }
    if (!storageServed(release_->installer_path) || !storageServed(release_->installer_path + ".sig")) {
      return "the program did not take the package and its signature from the storage";
    }
    timeline_.mark(next + " downloaded and verified by the program");

    // During a dictation, started by the toggle hotkey (a held one keeps
    // the keyboard grabbed, and with it the focus where it is), the
    // microphone live.
    last_text_ = target_->ownText();
    const qsizetype stops_before = stops();
    const qsizetype lives = output().count("Audio pipeline started");
    if (const std::string tapped = tapHotkey(app::HotkeyAction::startDareduziv); !tapped.empty()) return tapped;
    if (!waitUntil([&] { return output().count("Audio pipeline started") > lives; }, kTextDeadline)) {
      return "the microphone did not go live";
    }
    const char* deferred = "Deferring installPendingUpdate";
    const qsizetype defers = output().count(deferred);
    if (const std::string pressed = pressRestartAndUpdate("during the dictation"); !pressed.empty()) {
      return pressed;
    }
    if (!waitUntil([&] { return output().count(deferred) > defers; }, kTextDeadline)) {
      return "the install was not deferred during the dictation:" + updateTrail();
    }
    timeline_.mark("the install deferred");
    // Back into the (still empty) field.
    if (const std::string back = clickBackIntoTheField(); !back.empty()) return back;
    if (const std::string played = playPassage(); !played.empty()) return played;
    if (const std::string tapped = tapHotkey(app::HotkeyAction::stopDareduziv); !tapped.empty()) return tapped;
    if (const std::string wrong = awaitFinalText(expected, stops_before); !wrong.empty()) return wrong;
    if (const std::string early = nothingOf(next); !early.empty()) return "during the dictation: " + early;

    // After the stop: installed, the old program gone with 0, the new one
    // from R/app/NEXT. The field may hold the whole text before the
    // session has ended.
    if (!waitUntil([&] { return stops() > stops_before; }, kTextDeadline)) {
      return "the program did not report the dictation stopped";
    }
    const qsizetype sign_ins = output().count("Redirecting to login");
    const qsizetype defers_before = output().count(deferred);
    if (const std::string pressed = pressRestartAndUpdate("after the stop"); !pressed.empty()) return pressed;
    if (const std::string relaunched = launched_->followRelaunch(QString::fromStdString(next), kStartDeadline);
        !relaunched.empty()) {
      if (output().count(deferred) > defers_before) return "the install was deferred after the dictation stopped";
      return relaunched + ":" + updateTrail();
    }
    launched_from_ = std::filesystem::path(runner::testing::executableOf(program_->pid()).toStdString()).parent_path();
    timeline_.mark("the program from " + next + " runs (pid " + std::to_string(program_->pid()) + ")");
    if (launched_->previousExitCode() != 0) {
      return "the old program (pid " + std::to_string(launched_->previousPid()) + ") " + launched_->previousEnding();
    }
    timeline_.mark("the old program exited 0");
    if (currentVersion() != next) return "current names " + currentVersion() + ", not " + next;
    if (!std::filesystem::exists(options_.update_root / "app" / next / ".complete")) {
      return "R/app/" + next + " has no completion marker";
    }
    const std::string previous = "The previous update installed " + next + ";";
    if (!waitUntil([&] { return said(previous.c_str()) || !program_->running(); }, kStartDeadline) ||
        !said(previous.c_str())) {
      return "the new program did not log the install it comes from:" + updateTrail();
    }
    std::string engine;
    if (!waitUntil(
            [&] {
              engine = engineFromVersionFolder(program_->descendants());
              return engine.empty();
            },
            kStartDeadline)) {
      return "the new program's engine: " + engine;
    }
    std::optional<std::uint32_t> window;
    if (!waitUntil(
            [&] {
              window = programWindow();
              return window && display_.isViewable(*window);
            },
            kStartDeadline)) {
      return "the new program showed no window";
    }
    SignInPage page(display_, pointer_, keyboard_, *window);
    if (!page.homeShellDrawn() || output().count("Redirecting to login") > sign_ins) {
      return "the new program is not signed in";
    }
    timeline_.mark("the new program signed in, its engine R/app/" + next + "'s, the install logged");
    // It is the next version, as its program says, and the offer is no
    // longer one; the package the old program downloaded went with the
    // install.
    for (const std::string& line : {"UpdateService initialized. Current version: " + next,
                                    "Offered update " + next + " is not newer than the running version " + next}) {
      if (!waitUntil([&] { return said(line.c_str()) || !program_->running(); }, kStartDeadline) ||
          !said(line.c_str())) {
        return "the new program did not log \"" + line + "\":" + updateTrail();
      }
    }
    QString cache = environment_.value("XDG_CACHE_HOME");
    if (cache.isEmpty()) cache = environment_.value("HOME") + "/.cache";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cache.toStdString() + "/Ovelin/updates", error)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".tar.gz") || name.ends_with(".tar.gz.sig")) return "the downloaded " + name + " stayed";
    }
    timeline_.mark("the new program reports " + next + ", the downloaded package gone");
    return {};
  }

  // Starts the program (the handheld-microphone form with a fixture) and
  // signs in through its page unless a stored sign-in does.
  std::string startProgram() {
    if (program_started_us_ == 0) program_started_us_ = wallMicros();
    if (options_.hid_fixture) {
      program_ = runner::testing::startBuiltProgram(environment_, {}, QStringLiteral(RUNNER_HID_PROGRAM));
    } else if (install_) {
      program_ = install_->start(environment_, RUNNER_SOURCE_DIR);
    } else if (options_.installed || updating()) {
      if (const std::string launched = startInstalled(); !launched.empty()) return launched;
    } else if (options_.test_mode_server) {
      if (const std::string started = startWithTokenFile(); !started.empty()) return started;
    } else if (options_.scratchpad || options_.scratchpad_voice || options_.tour_card) {
      // The test-mode server on a port no one holds, its token in the
      // environment.
      test_mode_port_ = runner::testing::unusedListenPort();
      if (test_mode_port_ == 0) return "no free port for the test-mode server";
      QProcessEnvironment environment = environment_;
      environment.insert("OVELIN_TEST_MODE_TOKEN", QString::fromLatin1(kTestModeToken));
      program_ = runner::testing::startBuiltProgram(
          environment, {"--test-mode", QStringLiteral("--test-mode-port=%1").arg(test_mode_port_)});
    } else {
      program_ = runner::testing::startBuiltProgram(environment_);
    }
    timeline_.mark("program started (pid " + std::to_string(program_->pid()) + ")");
    std::optional<std::uint32_t> window;
    if (!waitUntil(
            [&] {
              window = display_.findWindow(runner::testing::kProgramTitle);
              return (window && display_.isViewable(*window)) || !program_->running();
            },
            kStartDeadline) ||
        !window) {
      return "the program showed no window (" + program_->ending() + ")";
    }
    timeline_.mark("first window");
    if (!waitUntil([&] { return said("Main app launched") || !program_->running(); }, kStartDeadline) ||
        !said("Main app launched")) {
      return "the module did not launch (" + program_->ending() + ")";
    }
    SignInPage page(display_, pointer_, keyboard_, *window);
    if (said("Redirecting to login")) {
      std::printf("Signed out: signing in as %s through the sign-in page\n", backend_->app().account().email.c_str());
      if (!TestDesktop::activateWindow(runner::testing::kProgramTitle)) return "the program's window took no focus";
      if (const std::string failed = page.signInWithPassword(*backend_, backend_->app().account()); !failed.empty()) {
        return "sign-in: " + failed;
      }
    } else {
      std::printf("Starting signed in (the stored login of an earlier run)\n");
    }
    if (!page.homeShellDrawn()) return "no home shell";
    timeline_.mark("signed in (home shell drawn)");
    return {};
  }

  // --installed and --update-root: the program as the install's launcher
  // starts it. The one an update run starts may relaunch itself into the
  // update, and must come from the version the root names current.
  std::string startInstalled() {
    const std::filesystem::path& root = updating() ? options_.update_root : *options_.installed;
    auto launched = std::make_unique<LaunchedProgram>(QString::fromStdString(root.string()), QStringList{},
                                                      environment_, QString::fromStdString(options_.work.string()),
                                                      updating());
    if (!launched->problem().empty()) {
      return "the launcher " + root.string() + "/ovelin_dareduziv: " + launched->problem() +
             (launched->launcherOutput().isEmpty() ? "" : "\n" + launched->launcherOutput().toStdString());
    }
    const pid_t session = ::getsid(launched->pid());
    std::ofstream(options_.work / "launched-session") << session << '\n';
    launched_from_ = std::filesystem::path(runner::testing::executableOf(launched->pid()).toStdString()).parent_path();
    std::printf("Started as %s/ovelin_dareduziv: the launcher started %s/ovelin_dareduziv (pid %d, session %d) "
                "and ended\n",
                root.c_str(), launched_from_.c_str(), static_cast<int>(launched->pid()), static_cast<int>(session));
    launched_ = launched.get();
    program_ = std::move(launched);
    if (updating()) {
      installed_version_ = currentVersion();
      if (launched_from_ != installedProgram(installed_version_).parent_path()) {
        return "the launcher started no program from R/app/" + installed_version_;
      }
    }
    return {};
  }

  // --installed: empty when the program's engine runs from the program's
  // version folder; else what runs instead.
  std::string engineFromVersionFolder(const std::vector<ProcessIdentity>& children) const {
    const std::string engine = (launched_from_ / "engine" / "corvane").string();
    std::string others;
    for (const ProcessIdentity& child : children) {
      const std::string program = runner::testing::executableOf(child.pid).toStdString();
      if (program == engine) {
        std::printf("Its engine: %s (pid %d)\n", engine.c_str(), static_cast<int>(child.pid));
        return {};
      }
      others += (others.empty() ? "" : ", ") + program;
    }
    return "no engine from " + engine + " ran (" + (others.empty() ? "no child" : others) + ")";
  }

  // The development proxy on the port the user's sign-in was made against,
  // kept in the work folder; a free one on the first run or when that port
  // is taken.
  std::string startBackend(const std::filesystem::path& passage_dir) {
    const std::filesystem::path port_file = options_.work / "user" / "backend-port";
    const std::string script = readFile(passage_dir / (options_.passage + ".script"));
    const std::string misspellings = (std::filesystem::path(RUNNER_SOURCE_DIR) / "devproxy/misspellings.txt").string();
    const QString folder = QString::fromStdString((options_.work / "backend").string());
    std::uint16_t port = options_.backend_port.value_or(0);
    try {
      if (port == 0) port = static_cast<std::uint16_t>(std::stoul(readFile(port_file)));
    } catch (const std::exception&) {
      port = 0;
    }
    corvane::tools::TestAccount account;
    account.mobile_mic = options_.phone;
    account.edit_observability = options_.passive_learning || options_.own_field;
    account.background_edit = options_.test_mode_server || !options_.post_edit.empty() || options_.passive_learning;
    // The installed program starts with the sign-in stored for it.
    if (updating()) account.token = kStoredToken;
    if (updating()) {
      const ovelin::updater::InstallationSettings& installation = ovelin::updater::BuiltInstallationSettings();
      storage_ = std::make_shared<corvane::tools::ReleaseStorage>(installation.installers_bucket,
                                                                  installation.enterprise_bucket);
    }
    const runner::testing::SignInBackendExtras extras{.cloud_logging = cloud_logging_,
                                                      .turn_lifecycle_telemetry = options_.telemetry,
                                                      .storage = storage_};
    backend_ = std::make_unique<SignInBackend>(folder, script, misspellings, port, account, extras);
    if (!backend_->problem().empty() && port != 0) {
      std::printf("The proxy port %u is taken; a free one is used (the stored sign-in will not hold)\n", port);
      backend_ = std::make_unique<SignInBackend>(folder, script, misspellings, 0, account, extras);
    }
    if (!backend_->problem().empty()) return backend_->problem();
    const QString url = backend_->baseUrl();
    std::ofstream(port_file) << url.mid(url.lastIndexOf(':') + 1).toStdString();
    return {};
  }

  std::string makePassage(const std::filesystem::path& dir) {
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start("/bin/bash", {QStringLiteral(RUNNER_SOURCE_DIR "/scripts/make-passage.sh"),
                             QString::fromStdString(options_.passage), QString::fromStdString(dir.string())});
    if (!make.waitForFinished(static_cast<int>(kStartDeadline.count())) || make.exitStatus() != QProcess::NormalExit ||
        make.exitCode() != 0) {
      return "the passage could not be made";
    }
    return {};
  }

  // One dictation: the hotkey held while the passage plays, let go at its
  // end, and what the field came to hold judged.
  std::string dictateOnce(const std::string& expected) {
    const qsizetype stops_before = stops();
    if (const std::string pressed = pressHotkey(); !pressed.empty()) return pressed;
    watching_overlay_ = options_.watch_overlay;
    if (const std::string played = playPassage(); !played.empty()) return played;
    // With the proxy dead the key stays down until recognition gives up, so
    // that both stages of the outage show: reconnecting, then failed.
    if (killed_) {
      waitUntil(
          [&] {
            watch();
            return said("STT terminal failure (");
          },
          kTextDeadline);
      noteLogMoments();
    }
    releaseHotkey();
    watching_overlay_ = false;
    timeline_.mark(killed_ ? "hotkey up (recognition gave up or the bound passed)" : "hotkey up (the passage played)");
    if (options_.steal_focus_at) return reportStolenFocus(stops_before);
    if (options_.kill_proxy_at) return reportOutage(stops_before);
    if (const std::string wrong = awaitFinalText(expected, stops_before); !wrong.empty()) return wrong;
    if (options_.watch_overlay) {
      if (const std::string wrong = judgeOverlay(); !wrong.empty()) return wrong;
    }
    return reportSteps();
  }

  // A figure in KiB of a process's /proc file: "VmRSS:" of "status" (its
  // resident memory), "Anonymous:" of "smaps_rollup"; 0 when it cannot be
  // read.
  static long long procKib(pid_t pid, const std::string& file, std::string_view key) {
    std::istringstream figures(readFile("/proc/" + std::to_string(pid) + "/" + file));
    std::string line;
    while (std::getline(figures, line)) {
      if (line.starts_with(key)) return std::atoll(line.c_str() + key.size());
    }
    return 0;
  }
  static long long residentKib(pid_t pid) { return procKib(pid, "status", "VmRSS:"); }

  // --after-dictation: the program and its engine left alone for `span`;
  // their threads' wake-ups, its resident memory and the program's lines
  // meanwhile.
  void watchAtRest(std::chrono::milliseconds span) {
    const pid_t program = static_cast<pid_t>(program_->pid());
    std::vector<pid_t> engines;
    for (const runner::testing::ProcessIdentity& child : runner::testing::descendantsOf(program)) {
      if (runner::testing::executableOf(child.pid).endsWith("/corvane")) engines.push_back(child.pid);
    }
    const long long resident_before = residentKib(program);
    const auto program_before = runner::testing::ReadThreads(program);
    std::map<pid_t, std::map<pid_t, runner::testing::ThreadReading>> engines_before;
    for (pid_t engine : engines) engines_before[engine] = runner::testing::ReadThreads(engine);
    const qsizetype output_before = output().size();
    timeline_.mark("watching the program at rest");
    const auto started = std::chrono::steady_clock::now();
    waitUntil([&] { return std::chrono::steady_clock::now() - started >= span; }, span + std::chrono::seconds(5));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const auto print = [&](const char* what, const std::vector<runner::testing::ThreadWakeups>& woke) {
      long long total = 0;
      for (const auto& thread : woke) total += thread.voluntary;
      std::printf("%s: %.1f wake-ups/s over %.0f s (voluntary context switches)\n", what,
                  static_cast<double>(total) * 1000.0 / static_cast<double>(elapsed.count()),
                  static_cast<double>(elapsed.count()) / 1000.0);
      for (const auto& thread : woke) {
        if (thread.voluntary == 0) continue;
        std::printf("  %-20s x%-2d %8lld  %7.2f/s\n", thread.name.c_str(), thread.threads, thread.voluntary,
                    thread.per_second);
      }
    };
    print("Program", runner::testing::WakeupsBetween(program_before, runner::testing::ReadThreads(program), elapsed));
    const long long resident_after = residentKib(program);
    std::printf("Program resident memory: %.1f MiB, then %.1f MiB (%+.1f MiB)\n", resident_before / 1024.0,
                resident_after / 1024.0, (resident_after - resident_before) / 1024.0);
    for (pid_t engine : engines) {
      print("Engine",
            runner::testing::WakeupsBetween(engines_before[engine], runner::testing::ReadThreads(engine), elapsed));
    }
    const std::string written = output().mid(output_before).toStdString();
    const auto lines = std::count(written.begin(), written.end(), '\n');
    std::printf("Program lines meanwhile: %ld (%.1f a minute); the commonest:\n", static_cast<long>(lines),
                static_cast<double>(lines) * 60000.0 / static_cast<double>(elapsed.count()));
    for (const auto& [shape, count] : runner::testing::CommonLineShapes(written, 25)) {
      std::printf("  %6d  %s\n", count, shape.c_str());
    }
    timeline_.mark("watched the program at rest");
  }

  std::string pressHotkey() {
    std::string shown;
    const std::vector<int> keys = holdHotkeyKeys(&shown);
    if (keys.empty()) return "no default dictation hotkey";
    for (const int key : keys) {
      if (!hotkey_.sendVirtualKey(key, true)) return "the hotkey could not be pressed";
    }
    // The X server has the keys once the call returned.
    hotkey_down_us_.push_back(wallMicros());
    held_ = keys;
    timeline_.mark("hotkey down (" + shown + ", held)");
    down_at_ = timeline_.now();
    return {};
  }

  // Starts the passage (or the file of that stem beside it) playing into
  // the sink the engine hears.
  void startPlayer(QProcess& player, const std::string& stem = {}) {
    startPlayerOf(player, options_.work / "passage" / ((stem.empty() ? options_.passage : stem) + ".wav"));
  }
  void startPlayerOf(QProcess& player, const std::filesystem::path& wav) {
    QProcessEnvironment sound;
    sound.insert("PATH", "/usr/bin:/bin");
    sound.insert("PULSE_SERVER", QString::fromStdString(room_->server()));
    player.setProcessEnvironment(sound);
    player.start("paplay", {"--device=corvane_null", QString::fromStdString(wav.string())});
  }

  // One key pressed and let go through XTest, by its virtual-key code.
  std::string pressKey(int virtual_key, const char* name) {
    if (!hotkey_.sendVirtualKey(virtual_key, true) || !hotkey_.sendVirtualKey(virtual_key, false)) {
      return std::string("the key ") + name + " could not be pressed";
    }
    timeline_.mark(std::string(name) + " pressed");
    return {};
  }

  // A hotkey of the defaults pressed and let go (its key, then its
  // modifiers).
  std::string tapHotkey(app::HotkeyAction action) {
    std::string shown;
    const std::vector<int> keys = holdHotkeyKeys(&shown, action);
    if (keys.empty()) return "no default hotkey for the action";
    for (const int key : keys) {
      if (!hotkey_.sendVirtualKey(key, true)) return "the hotkey could not be pressed";
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) hotkey_.sendVirtualKey(*it, false);
    timeline_.mark("hotkey tapped (" + shown + ")");
    return {};
  }

  // What the runs of desktop_run_own_fields.h reach of this one.
  runner::testing::OwnFieldRunParts ownFieldParts() {
    return runner::testing::OwnFieldRunParts{
        .display = display_,
        .pointer = pointer_,
        .work = options_.work,
        .program_pid = [this] { return static_cast<std::int64_t>(program_->pid()); },
        .said = [this](const char* text) { return said(text); },
        .mark = [this](const std::string& what) { timeline_.mark(what); },
        .press_key = [this](int virtual_key, const char* name) { return pressKey(virtual_key, name); },
        .dictate =
            [this] {
              const qsizetype stops_before = stops();
              if (const std::string pressed = pressHotkey(); !pressed.empty()) return pressed;
              if (const std::string played = playPassage(); !played.empty()) return played;
              releaseHotkey();
              timeline_.mark("hotkey up (the passage played)");
              return awaitStop(stops_before) ? std::string() : std::string("the dictation did not stop");
            },
        .screen_text = [this] { return screenText(); },
    };
  }

  // The placeholder markers of a text, in order.
  static std::vector<std::string> markersOf(const std::string& text) {
    return runner::testing::placeholderMarkers(text);
  }

  // Waits until the field, read over the accessibility bus, has its first
  // marker selected; empty then, else what it showed last.
  std::string awaitFirstMarkerSelected(const std::string& moment) {
    std::optional<BusSelection> last;
    std::string error;
    const bool selected = waitUntil(
        [&] {
          watch();
          last = selectionOverTheBus(target_->pid(), target_->accessibleName(), &error);
          if (!last) return false;
          const std::vector<std::string> markers = markersOf(QString::fromUcs4(last->text.data(),
                                                                              static_cast<qsizetype>(last->text.size()))
                                                                 .toStdString());
          return !markers.empty() && last->selected() == markers.front();
        },
        kTextDeadline);
    if (!selected) {
      const std::string field = last ? QString::fromUcs4(last->text.data(), static_cast<qsizetype>(last->text.size()))
                                           .toStdString()
                                     : "<unreadable: " + error + ">";
      return "not " + moment + ": the field over the accessibility bus holds \"" + field + "\" with \"" +
             (last ? last->selected() : std::string()) + "\" selected\n  the program's writes, as its log tells them:\n" +
             writeTrail();
    }
    timeline_.mark(moment + " (read back over the accessibility bus: \"" + last->selected() + "\" at " +
                   std::to_string(last->start) + "-" + std::to_string(last->end) + ")");
    return {};
  }

  // Waits until the field holds still with `left` markers in it and a
  // text other than `before`; that text.
  std::optional<std::string> awaitMarkersLeft(std::size_t left, const std::string& before) {
    std::optional<std::string> settled;
    waitUntil(
        [&] {
          watch();
          if (!last_text_ || *last_text_ == before || markersOf(*last_text_).size() != left) return false;
          settled = settledText();
          return settled && markersOf(*settled).size() == left;
        },
        kTextDeadline);
    return settled;
  }

  // The program is done with the Tab it took last once its desktop side
  // holds still: no call to it started while a read over the accessibility
  // bus went round (the target answers it from its own loop, after the
  // program's reads of it). A focus moved before the program read back the
  // selection it made would fail that check.
  std::string awaitTabChecked(const std::string& moment) {
    const auto calls = [&] { return output().count("[UIAutomation] Method called:"); };
    const bool quiet = waitUntil(
        [&] {
          watch();
          const qsizetype before = calls();
          std::string ignored;
          readOverTheBus(target_->pid(), target_->accessibleName(), &ignored);
          return calls() == before;
        },
        kTextDeadline);
    if (!quiet) return "the program never finished the Tab that selected " + moment;
    return {};
  }

  // The placeholder run: one toggled dictation whose stretches are played
  // one at a time, with the keys between them.
  // The pad's route of the program's test-mode server.
  std::optional<base::Json> padCommand(const std::string& action) {
    return testModePost("/testcmd/scratchpad", base::Json{{"action", action}});
  }
  // A POST to a route of the program's test-mode server: its reply, none
  // without one within the deadline or with another status than 200.
  std::optional<base::Json> testModePost(const std::string& path, const base::Json& body) {
    TestModeAnswer answer = testModeCall("POST", path, test_mode_token_, body);
    if (answer.status != 200) return std::nullopt;
    return std::move(answer.body);
  }

  std::string dictateIntoPad(const std::string& expected) {
    GtkField* window = target_->gtk();
    const std::string field_text = kPadFieldText;
    if (!window->setText(GtkPart::View, field_text)) return "gtk_field's view did not take its text";
    if (!window->ownClipboard(kRunClipboard)) return "gtk_field did not take the clipboard";
    if (!window->unfocus() || !waitUntil([&] { return !window->focusedPart().has_value(); }, kTextDeadline)) {
      return "gtk_field kept a field focused";
    }
    timeline_.mark("no field focused; the clipboard holds the run's text");
    // The server answers once the program started it.
    if (!waitUntil([&] { return padCommand("state").has_value(); }, kStartDeadline)) {
      return "the program's test-mode server did not answer";
    }
    last_text_ = target_->ownText();
    const qsizetype stops_before = stops();
    if (const std::string pressed = pressHotkey(); !pressed.empty()) return pressed;
    if (const std::string played = playPassage(); !played.empty()) return played;
    releaseHotkey();
    timeline_.mark("hotkey up (the passage played)");
    if (!awaitStop(stops_before)) return "the dictation did not stop after the hotkey's release";
    if (!said("Scratchpad armed")) return "the pad did not arm with no field focused";
    if (!waitUntil([&] { return said("Scratchpad opened"); }, kTextDeadline)) {
      return "the pad did not open with the dictation";
    }
    timeline_.mark("the pad opened");
    if (const std::optional<std::string> view = target_->ownText(); view != field_text) {
      return "the dictation reached the view: \"" + view.value_or("<unreadable>") + "\"";
    }
    const std::optional<base::Json> open = padCommand("state");
    if (!open || open->value("phase", "") != "open" || open->value("bufferLength", 0) <= 0) {
      return "the pad is not open with the dictation in it: " + (open ? open->dump() : std::string("no answer"));
    }
    // Its size toggle, clicked on the screen: larger, then smaller.
    if (const std::string larger = togglePadSize(QSize(840, 640), "pad-larger"); !larger.empty()) return larger;
    if (const std::string smaller = togglePadSize(QSize(520, 384), "pad-smaller"); !smaller.empty()) return smaller;

    // The view focused with the caret at its end, then the pad's "Transfer
    // text" clicked on the screen.
    const int end = static_cast<int>(field_text.size());
    if (!window->focus(GtkPart::View) || !window->select(GtkPart::View, end, end) ||
        !focusedWindow(target_->windowTitle())) {
      return "gtk_field's view did not take the focus for the Transfer";
    }
    timeline_.mark("the view focused, its caret at the end");
    if (const std::string clicked = clickPadButton(&PadButtons::transfer, "Transfer text"); !clicked.empty()) {
      return clicked;
    }
    const std::string want = field_text + " " + expected;
    std::optional<std::string> over_bus;
    std::string error;
    waitUntil(
        [&] {
          over_bus = readOverTheBus(target_->pid(), target_->accessibleName(), &error);
          return over_bus == want;
        },
        kTextDeadline);
    if (over_bus != want) {
      return "after the Transfer the view does not hold its text and the pad's\n  " +
             textDifference(want, over_bus.value_or("")) + "\n  expected: " + want +
             "\n  view:     " + over_bus.value_or("<unreadable: " + error + ">");
    }
    std::printf("The view holds: %s\n", want.c_str());
    if (const std::string idle = awaitPadState("idle", false); !idle.empty()) return "after the Transfer " + idle;
    // The plain paste leaves the pasted text on the clipboard.
    std::optional<std::string> clipboard;
    const auto holdsThePaste = [&] {
      return clipboard && !clipboard->empty() && *clipboard != kRunClipboard && want.ends_with(*clipboard);
    };
    waitUntil(
        [&] {
          clipboard = window->clipboard();
          return holdsThePaste();
        },
        kTextDeadline);
    if (!holdsThePaste()) {
      return "after the Transfer the clipboard does not hold the pasted text: it holds \"" +
             clipboard.value_or("<unreadable>") + "\"";
    }
    timeline_.mark("the clipboard holds the pasted text");
    return padButtonsOnScreen(expected);
  }

  // The pill's start button clicked with no field focused: the passage
  // goes into the pad again; its "Delete text" empties it, its close
  // button puts it away, and the next dictation into the focused view goes
  // into the view, not the pad.
  std::string padButtonsOnScreen(const std::string& expected) {
    GtkField* window = target_->gtk();
    const std::string field_text = kPadFieldText;
    if (!window->setText(GtkPart::View, field_text)) return "gtk_field's view did not take its text again";
    if (!window->unfocus() || !waitUntil([&] { return !window->focusedPart().has_value(); }, kTextDeadline)) {
      return "gtk_field kept a field focused";
    }
    last_text_ = target_->ownText();
    const qsizetype stops_before = stops();
    const qsizetype starts_before = output().count("Dareduziv session active");
    if (const std::string clicked = clickPillStart(); !clicked.empty()) return clicked;
    if (!waitUntil([&] { return output().count("Dareduziv session active") > starts_before; }, kTextDeadline)) {
      return std::string("the click on the pill's start started no dictation (") +
             (said("Start requested from overlay") ? "the main side heard it" : "the main side never heard it") + ")";
    }
    down_at_ = timeline_.now();
    if (const std::string played = playPassage(); !played.empty()) return played;
    if (const std::string tapped = tapHotkey(app::HotkeyAction::stopDareduziv); !tapped.empty()) return tapped;
    if (!awaitStop(stops_before)) return "the dictation the pill started did not stop";
    if (const std::string open = awaitPadState("open", true); !open.empty()) {
      return "the dictation the pill started did not go into the pad: " + open;
    }
    if (const std::optional<std::string> view = target_->ownText(); view != field_text) {
      return "the dictation the pill started reached the view: \"" + view.value_or("<unreadable>") + "\"";
    }
    timeline_.mark("the pill's dictation is in the pad");

    if (const std::string clicked = clickPadButton(&PadButtons::remove, "Delete text"); !clicked.empty()) return clicked;
    if (const std::string emptied = awaitPadState("open", false); !emptied.empty()) {
      return "after \"Delete text\" " + emptied;
    }
    // The emptied pad keeps its buttons, its two text ones greyed out.
    if (const std::string clicked = clickPadButton(&PadButtons::close, "the pad's close", true); !clicked.empty()) {
      return clicked;
    }
    if (const std::string closed = awaitPadState("idle", false); !closed.empty()) return "after the close " + closed;

    // The next dictation into the focused, emptied view goes into the view.
    if (!window->focus(GtkPart::View) || !focusedWindow(target_->windowTitle()) || !target_->clear()) {
      return "gtk_field's view did not take the focus for the last dictation";
    }
    last_text_ = target_->ownText();
    if (const std::string failed = dictateOnce(expected); !failed.empty()) {
      return "the dictation after the pad was closed: " + failed;
    }
    if (const std::string idle = awaitPadState("idle", false); !idle.empty()) {
      return "the dictation after the pad was closed went into the pad: " + idle;
    }
    return {};
  }

  // The pad's phase, and whether it holds text, as the test-mode server
  // reads them: empty once they are those, else what it last answered.
  std::string awaitPadState(const std::string& phase, bool holdsText) {
    std::optional<base::Json> state;
    const bool reached = waitUntil(
        [&] {
          state = padCommand("state");
          return state && state->value("phase", "") == phase && (state->value("bufferLength", 0) > 0) == holdsText;
        },
        kTextDeadline);
    if (reached) return {};
    return "the pad is not " + phase + (holdsText ? " with text" : " and empty") + ": " +
           (state ? state->dump() : std::string("no answer"));
  }

  // The overlay's windows cut out of one picture of the screen, each with
  // where it lies.
  // `shown`: the screen's picture to cut them from (none: a grab now).
  std::vector<std::pair<QRect, QImage>> overlayPictures(const QImage& shown = {}) {
    const QImage screen =
        (shown.isNull() ? display_.grab(display_.root()) : shown).convertToFormat(QImage::Format_RGB32);
    std::vector<std::pair<QRect, QImage>> pictures;
    for (const std::uint32_t window : otherProgramWindows()) {
      const std::optional<QRect> area = display_.screenRect(window);
      if (!area) continue;
      const QRect inside = area->intersected(screen.rect());
      if (!inside.isEmpty()) pictures.emplace_back(inside, screen.copy(inside));
    }
    return pictures;
  }

  // A point the run finds on the overlay, clicked once two looks in a row
  // found it at the same place.
  std::string clickOnOverlay(const std::function<std::optional<QPoint>(const QImage&)>& find, const std::string& name,
                             const std::string& picture) {
    std::optional<QPoint> at;
    std::optional<QPoint> seen;
    waitUntil(
        [&] {
          std::optional<QPoint> now;
          for (const auto& [area, image] : overlayPictures()) {
            if (const std::optional<QPoint> found = find(image)) now = *found + area.topLeft();
          }
          const bool settled = now && now == seen;
          seen = now;
          if (settled) at = now;
          return settled;
        },
        kTextDeadline);
    display_.grab(display_.root()).save(QString::fromStdString((options_.work / picture).string()));
    if (!at) return name + " was not found on the overlay (" + picture + ")";
    const std::uint32_t under = display_.topLevelAt(at->x(), at->y());
    const std::vector<std::uint32_t> overlays = otherProgramWindows();
    if (std::none_of(overlays.begin(), overlays.end(),
                     [&](std::uint32_t window) { return under != 0 && display_.within(window, under); })) {
      return "another window lies over " + name;
    }
    if (!pointer_.moveTo(display_.root(), at->x(), at->y()) || !pointer_.click()) {
      return "the pointer could not click " + name;
    }
    timeline_.mark(name + " clicked at " + std::to_string(at->x()) + "," + std::to_string(at->y()) + " (XTest, " +
                   picture + ")");
    return {};
  }

  // A button of the open pad; `emptied`: of the pad without text, whose
  // text buttons are greyed out (drawn at 35 % over the white card).
  std::string clickPadButton(QPoint PadButtons::*button, const std::string& name, bool emptied = false) {
    const QColor filled = emptied ? QColor::fromRgbF(0.35 * kOverlayPrimary.redF() + 0.65, 0.35 * kOverlayPrimary.greenF() + 0.65,
                                                     0.35 * kOverlayPrimary.blueF() + 0.65)
                                  : kOverlayPrimary;
    return clickOnOverlay(
        [&](const QImage& image) -> std::optional<QPoint> {
          const std::optional<PadButtons> buttons = padButtons(image, filled, kPadCardEdge);
          if (!buttons) return std::nullopt;
          return (*buttons).*button;
        },
        "\"" + name + "\"", "pad-" + std::to_string(++pad_clicks_) + ".png");
  }

  // The open pad's size toggle (its close button's left neighbour but one,
  // 32 px apart) clicked on the screen, and the overlay window at the size
  // it asks for: its picture once it is drawn still (DIR/NAME.png). The
  // card's text area follows the window: the card reaches 256 px further
  // below its header in the larger window (640 high, not 384), as much less
  // in the smaller.
  std::string togglePadSize(const QSize& size, const std::string& name) {
    std::optional<int> depth_before;
    const std::string clicked = clickOnOverlay(
        [&](const QImage& image) -> std::optional<QPoint> {
          const std::optional<PadButtons> buttons = padButtons(image, kOverlayPrimary, kPadCardEdge);
          if (!buttons) return std::nullopt;
          depth_before = padCardDepth(image, kOverlayPrimary, kPadCardEdge);
          return buttons->close - QPoint(2 * (28 + 4), 0);
        },
        "the pad's size toggle", name + "-before.png");
    if (!clicked.empty()) return clicked;
    const std::string wanted = std::to_string(size.width()) + "x" + std::to_string(size.height());
    std::optional<QRect> area;
    waitUntil(
        [&] {
          area.reset();
          for (const std::uint32_t window : otherProgramWindows()) {
            const std::optional<QRect> now = display_.screenRect(window);
            if (now && now->size() == size) area = now;
          }
          return area.has_value();
        },
        kTextDeadline);
    if (!area) return "after the size toggle no window of the program is " + wanted;
    // Still, and drawn: a window just resized can stay black for a few
    // grabs before its first frame at the new size (a slow software
    // renderer).
    QImage seen;
    QImage picture;
    std::optional<int> depth;
    waitUntil(
        [&] {
          picture = display_.grab(display_.root());
          const bool still = !seen.isNull() && picture.copy(*area) == seen.copy(*area);
          seen = picture;
          if (!still) return false;
          depth = padCardDepth(picture, kOverlayPrimary, kPadCardEdge);
          return depth.has_value();
        },
        kTextDeadline);
    picture.save(QString::fromStdString((options_.work / (name + ".png")).string()));
    timeline_.mark("the pad's window is " + wanted + " (" + name + ".png)");
    if (!depth_before || !depth) return "the pad's card was not found around the size toggle (" + name + ".png)";
    const int grown = *depth - *depth_before;
    if (size.height() >= 512 ? grown < 200 : grown > -200) {
      return "in the " + wanted + " window the pad's card reaches " + std::to_string(*depth) +
             " px below its header, " + std::to_string(*depth_before) + " before (" + name + ".png)";
    }
    return {};
  }

  std::string clickPillStart() {
    return clickOnOverlay(
        [](const QImage& image) -> std::optional<QPoint> {
          const std::optional<QRect> disc = discBox(image, kOverlayPrimary, 18, 26);
          if (!disc) return std::nullopt;
          return disc->center();
        },
        "the pill's start button", "pill-start.png");
  }

  // --test-mode-server: the program with its server on a port no one
  // holds and the token in a file only the user may read, neither the
  // token's argument nor its variable given.
  std::string startWithTokenFile() {
    test_mode_port_ = runner::testing::unusedListenPort();
    if (test_mode_port_ == 0) return "no free port for the test-mode server";
    test_mode_token_ = "desktop-run-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    const std::filesystem::path file = options_.work / "test-mode-token";
    std::filesystem::remove(file);
    std::ofstream(file) << test_mode_token_ << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    QProcessEnvironment environment = environment_;
    environment.remove("OVELIN_TEST_MODE_TOKEN");
    program_ = runner::testing::startBuiltProgram(
        environment, {"--test-mode", QStringLiteral("--test-mode-port=%1").arg(test_mode_port_),
                      QStringLiteral("--test-mode-token-file=%1").arg(QString::fromStdString(file.string()))});
    return {};
  }

  struct TestModeAnswer {
    // 0: no answer within the deadline.
    int status = 0;
    std::optional<base::Json> body;
    std::string text;
  };
  // One request to the program's test-mode server, with that token's
  // header (none: no header).
  TestModeAnswer testModeCall(const QByteArray& method, const std::string& path, const std::optional<std::string>& token,
                              const std::optional<base::Json>& body = std::nullopt) {
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(test_mode_port_).arg(QString::fromStdString(path))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (token) request.setRawHeader("X-Test-Mode-Token", QByteArray::fromStdString(*token));
    const QByteArray data = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, data));
    TestModeAnswer answer;
    if (!waitUntil([&] { return reply->isFinished(); }, kTextDeadline)) return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.text = reply->readAll().toStdString();
    try {
      if (!answer.text.empty()) answer.body = base::Json::parse(answer.text);
    } catch (const std::exception&) {
    }
    return answer;
  }

  // The listeners on the port in /proc/net/tcp and tcp6, as
  // "tcp <address>:<port> socket:[inode]" rows (the kernel's hex address).
  std::vector<std::pair<std::string, std::string>> listenersOnPort(quint16 port) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      std::istringstream lines(readFile(table));
      std::string line;
      std::getline(lines, line);
      while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const std::size_t colon = local.rfind(':');
        if (state != "0A" || colon == std::string::npos) continue;
        if (std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
        found.emplace_back(std::string(table) + " " + local, "socket:[" + inode + "]");
      }
    }
    return found;
  }

  // The program's open sockets ("socket:[inode]").
  std::set<std::string> programSockets() {
    std::set<std::string> sockets;
    const std::filesystem::path fds = "/proc/" + std::to_string(program_->pid()) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
      const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
      if (!error && target.string().starts_with("socket:[")) sockets.insert(target.string());
    }
    return sockets;
  }

  // --sign-out-switch: the test account's dictation, history and question
  // to the assistant; its logout; the support account's sign-in and what
  // its screens and the engine hold of the first account.
  std::string switchAccounts(const std::string& expected) {
    last_text_ = target_->ownText();
    if (const std::string failed = dictateOnce(expected); !failed.empty()) return failed;
    const corvane::tools::TestAccount first = backend_->app().account();
    const corvane::tools::TestAccount next = backend_->app().accounts().back();
    if (!waitUntil([&] { return said("Saved dictation ") || !program_->running(); }, kTextDeadline) ||
        !said("Saved dictation ")) {
      return "the dictation was not saved to the history (" + program_->ending() + ")";
    }
    timeline_.mark("dictation saved to the test account's history");
    const std::vector<std::string> dictated = leakWords(expected);
    const std::vector<std::string> asked = leakWords(kSwitchQuestion);
    std::vector<std::string> words = dictated;
    words.insert(words.end(), asked.begin(), asked.end());
    // The test account's dictionary, which the home page lists too.
    for (const base::Json& entry : backend_->dictionary().entries(first.account_id)) {
      for (const char* key : {"misspelled_text_case_sensitive", "correct_text_case_sensitive"}) {
        if (!entry.value(key, base::Json()).is_string()) continue;
        const std::vector<std::string> own = leakWords(entry[key].get<std::string>());
        words.insert(words.end(), own.begin(), own.end());
      }
    }

    // The first account's screens show what the next must not see: the
    // reading finds it there.
    if (const std::string failed = showsTheFirst("home", dictated, {}); !failed.empty()) return failed;
    if (const std::string failed = pressNamed("Dareduziv History"); !failed.empty()) return failed;
    if (const std::string failed = showsTheFirst("history", dictated, {}); !failed.empty()) return failed;
    // The question's chat is made on the server, its answer held.
    auto creation = std::make_shared<corvane::tools::ReplyGate>();
    const std::string chats(corvane::tools::kAssistantChatsPath);
    backend_->faults().set(
        chats, corvane::tools::ScriptedFault{.status = std::nullopt, .detail = std::monostate{}, .hold = creation});
    if (const std::string failed = pressNamed("Assistant"); !failed.empty()) return failed;
    std::optional<Shown> composer;
    if (!waitUntil([&] { return (composer = runner::testing::assistantComposer(programTree())).has_value(); },
                   kTextDeadline) ||
        !pointer_.moveTo(display_.root(), composer->box.center().x(), composer->box.center().y()) ||
        !pointer_.click() || !keyboard_.type(kSwitchQuestion) || !keyboard_.press(XK_Return)) {
      return "the question could not be asked in the assistant's composer";
    }
    const auto created = [&] {
      for (const corvane::tools::ProxyHttpRequest& request : backend_->requests()) {
        if (request.method == "POST" && request.path == chats) return true;
      }
      return false;
    };
    if (!waitUntil(created, kTextDeadline)) return "the assistant's chat was never created on the server";
    backend_->faults().clear(chats);
    timeline_.mark("the question's chat created on the server, its answer held");
    if (const std::string failed = showsTheFirst("assistant", asked, {}); !failed.empty()) return failed;
    if (const std::string failed = pressNamed("Collapse"); !failed.empty()) return failed;

    const std::size_t pushes_at_sign_out = saidLines(kPushedLine).size();
    const int entries_before = lastPushedCount();
    if (entries_before <= 0) return "the engine never had the test account's dictionary";
    if (const std::string failed = pressNamed("Account"); !failed.empty()) return failed;
    if (const std::string failed = showsTheFirst("account", {}, first.email); !failed.empty()) return failed;
    if (const std::string failed = pressNamed("Log out"); !failed.empty()) return failed;
    const std::optional<std::uint32_t> window = programWindow();
    if (!window || !waitUntil([&] { return runner::testing::onSignInPage(display_.grab(*window)); }, kTextDeadline)) {
      return "no sign-in page after \"Log out\"";
    }
    timeline_.mark("logged out (the sign-in page)");
    const auto pushedSince = [&] {
      const std::vector<std::string> pushes = saidLines(kPushedLine);
      return std::vector<std::string>(pushes.begin() + static_cast<std::ptrdiff_t>(pushes_at_sign_out), pushes.end());
    };
    if (!waitUntil([&] { return !pushedSince().empty(); }, kTextDeadline)) {
      return "the engine was not told at the sign-out: it keeps the test account's " + std::to_string(entries_before) +
             " dictionary entries";
    }
    if (lastPushedCount() != 0) return "the engine was sent " + pushedSince().back() + " at the sign-out";
    timeline_.mark("the engine sent an empty dictionary (it had " + std::to_string(entries_before) + " entries)");
    if (const std::string failed = showsNothingOfTheFirst("sign-in", "Welcome", words, first.email); !failed.empty()) {
      return failed;
    }

    std::printf("Signing in as %s through the sign-in page\n", next.email.c_str());
    SignInPage page(display_, pointer_, keyboard_, *window);
    if (const std::string failed = page.signInWithPassword(*backend_, next, first.email.size()); !failed.empty()) {
      return "the next sign-in: " + failed;
    }
    if (!page.homeShellDrawn()) return "no home shell for the next account";
    timeline_.mark("the support account signed in (home shell drawn)");
    // The creation the test account's question started is answered now.
    const auto creationAnswered = [&] {
      for (const std::string& line : saidLines(chats)) {
        if (line.starts_with("\u2190 ") && line.ends_with(chats)) return true;
      }
      return false;
    };
    creation->open();
    if (!waitUntil(creationAnswered, kTextDeadline)) return "the program never took the held creation's answer";
    timeline_.mark("the held creation answered after the switch");

    if (const std::string failed = showsNothingOfTheFirst("next-home", "Start dictating", words, first.email);
        !failed.empty()) {
      return failed;
    }
    if (const std::string failed = pressNamed("Dareduziv History"); !failed.empty()) return failed;
    if (const std::string failed = showsNothingOfTheFirst("next-history", "No dictations yet", words, first.email);
        !failed.empty()) {
      return failed;
    }
    if (const std::string failed = pressNamed("Assistant"); !failed.empty()) return failed;
    if (const std::string failed = pressNamed("Chat History"); !failed.empty()) return failed;
    if (const std::string failed =
            showsNothingOfTheFirst("next-chat-history", "No conversations yet", words, first.email);
        !failed.empty()) {
      return failed;
    }
    if (const std::string failed = pressNamed("Collapse"); !failed.empty()) return failed;
    if (const std::string failed = pressNamed("Account"); !failed.empty()) return failed;
    if (const std::string failed = showsNothingOfTheFirst("next-account", next.email, words, first.email);
        !failed.empty()) {
      return failed;
    }
    for (const std::string& push : pushedSince()) {
      if (push.find("Pushing 0 ") == std::string::npos) {
        return "the engine was sent \"" + push + "\" since the sign-out";
      }
    }
    timeline_.mark("every dictionary sent to the engine since the sign-out empty");
    // Then a sign-out with the test account's dictation still running, and
    // one with its words still in the pad.
    runner::testing::SignOutRunParts parts = signOutRunParts();
    if (const std::string failed = runner::testing::signOutWhileDictating(parts, first, next, expected);
        !failed.empty()) {
      return failed;
    }
    return runner::testing::signOutWithThePadOpen(parts, next, first, expected);
  }

  // What the sign-out cases act through.
  runner::testing::SignOutRunParts signOutRunParts() {
    GtkField* window = target_->gtk();
    return runner::testing::SignOutRunParts{
        .display = display_,
        .pointer = pointer_,
        .keyboard = keyboard_,
        .backend = *backend_,
        .work = options_.work,
        .passageScript = readFile(options_.work / "passage" / (options_.passage + ".script")),
        .programWindow = [this] { return programWindow(); },
        .press = [this](const std::string& name) { return pressNamed(name); },
        .tapToggle = [this] { return tapHotkey(app::HotkeyAction::startDareduziv); },
        .startPassage = [this](QProcess& player) { startPlayer(player); },
        .output = [this] { return output(); },
        .fieldText = [this] { return target_->ownText(); },
        .focusField =
            [this] {
              // Brought to the front, as a user clicks the window.
              TestDesktop::activateWindow(target_->windowTitle());
              return target_->focus();
            },
        .unfocusField =
            [window] {
              return window->unfocus() && waitUntil([&] { return !window->focusedPart().has_value(); }, kTextDeadline);
            },
        .clearField = [this] { return target_->clear(); },
        .overlayPictures = [this] { return overlayPictures(); },
        .wholeTree =
            [this] { return runner::testing::wholeTree(program_->pid(), QProcessEnvironment::systemEnvironment()); },
        .overlayTree =
            [this] {
              return runner::testing::wholeTree(program_->pid(), QProcessEnvironment::systemEnvironment(),
                                                "Dareduziv overlay");
            },
        .mark = [this](const std::string& what) { timeline_.mark(what); },
        .overlayPrimary = kOverlayPrimary,
        .padCardEdge = kPadCardEdge,
    };
  }

  // --sign-out-switch: the program's accessible tree, as an assistive
  // technology reads it (its buttons; the texts are not in it).
  std::vector<Shown> programTree() {
    return program_ ? runner::testing::visibleTree(program_->pid()) : std::vector<Shown>();
  }
  // --visit-pages: the program's pages visited `rounds` times over by
  // clicks, each left as a user leaves it, with the program's memory after
  // each round.
  std::string visitPages(int rounds) {
    const pid_t program = static_cast<pid_t>(program_->pid());
    const auto memory = [program] {
      return std::pair<double, double>(static_cast<double>(residentKib(program)) / 1024.0,
                                       static_cast<double>(procKib(program, "smaps_rollup", "Anonymous:")) / 1024.0);
    };
    if (!TestDesktop::activateWindow(runner::testing::kProgramTitle)) return "the program's window took no focus";
    // The home page's buttons that are on the screen without scrolling, and
    // what leaves each page (the assistant is a panel beside the page).
    const std::vector<std::pair<std::string, std::string>> pages = {{"Dareduziv History", "Back"},
                                                                    {"Voice Commands: View All", "Back"},
                                                                    {"Macros: Manage", "Back"},
                                                                    {"Assistant", "Collapse"},
                                                                    {"Handheld Microphone: Settings", "Back"}};
    const std::pair<double, double> before = memory();
    std::printf("The program's memory (MiB, resident / anonymous) before the pages' first visit: %.1f / %.1f\n",
                before.first, before.second);
    std::pair<double, double> first;
    std::pair<double, double> last;
    for (int round = 1; round <= rounds; ++round) {
      for (const auto& [page, leave] : pages) {
        if (const std::string failed = pressNamed(page, false); !failed.empty()) return failed;
        if (const std::string failed = pressNamed(leave, false); !failed.empty()) return page + ": " + failed;
      }
      last = memory();
      if (round == 1) first = last;
      std::printf("  after round %3d of the %zu pages: %7.1f / %7.1f\n", round, pages.size(), last.first, last.second);
      std::fflush(stdout);
    }
    std::printf("  growth over the first round: resident %+.1f MiB, anonymous %+.1f MiB\n", first.first - before.first,
                first.second - before.second);
    if (rounds > 1) {
      std::printf("  growth from round 1 to %d: resident %+.1f MiB, anonymous %+.1f MiB (%+.2f MiB a round)\n", rounds,
                  last.first - first.first, last.second - first.second,
                  (last.second - first.second) / static_cast<double>(rounds - 1));
    }
    return {};
  }

  // Clicks the object named `name` once it is at rest, the program's window
  // in front; on the timeline unless `marked` is false.
  std::string pressNamed(const std::string& name, bool marked = true) {
    if (!TestDesktop::activateWindow(runner::testing::kProgramTitle)) return "the program's window took no focus";
    const std::optional<Shown> target = runner::testing::restingNamed(program_->pid(), name);
    if (!target || !pointer_.moveTo(display_.root(), target->box.center().x(), target->box.center().y()) ||
        !pointer_.click()) {
      runner::testing::printTree(programTree());
      return "\"" + name + "\" could not be pressed";
    }
    if (marked) timeline_.mark("\"" + name + "\" pressed");
    return {};
  }
  // The program's window as a picture and the text recognition reads in
  // it, in lower case, its words one blank apart.
  std::pair<QImage, std::string> screenText() {
    // In front, so that no other window hides a part of it.
    TestDesktop::activateWindow(runner::testing::kProgramTitle);
    const std::optional<std::uint32_t> window = programWindow();
    QImage shown = window ? display_.grab(*window) : QImage();
    if (shown.isNull()) return {};
    return {shown, textIn(shown)};
  }
  // What the text recognition reads in a picture, in lower case, its words
  // one blank apart.
  std::string textIn(const QImage& shown) {
    // Three times the size: the small and the italic texts read far better.
    const QImage scaled = shown.scaled(shown.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    const std::vector<std::uint8_t> pixels(scaled.constBits(), scaled.constBits() + scaled.sizeInBytes());
    std::string text;
    try {
      const auto lines = recognizer_->recognize(pixels, scaled.width(), scaled.height());
      for (const auto& line : lines.value_or(std::vector<runner::text_automation::scratchpad::RecognizedLine>())) {
        for (const auto& word : line) text += " " + word.text;
      }
    } catch (const runner::text_automation::scratchpad::RecognitionError&) {
      return {};
    }
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  }
  // What of the first account `text` holds: one of its `words` (whole, case
  // ignored) or its e-mail; empty when none.
  static std::string firstAccountShown(const std::string& text, const std::vector<std::string>& words,
                                       const std::string& email) {
    if (const std::string word = heldWord(text, words); !word.empty()) return "word \"" + word + "\"";
    if (!email.empty() && spaced(text).find(spaced(email)) != std::string::npos) return "e-mail " + email;
    return {};
  }
  // A text's words in lower case, one blank apart and one at either end:
  // what a run of words is looked for in, whatever the marks between them.
  static std::string spaced(std::string_view text) {
    std::string out = " ";
    for (const std::string& word : wordsOf(text)) out += word + " ";
    return out;
  }
  // The first account's screen shows one of `words`, or its e-mail; its
  // picture in signout-NAME.png.
  std::string showsTheFirst(const std::string& name, const std::vector<std::string>& words, const std::string& email) {
    std::pair<QImage, std::string> read;
    const bool shown = waitUntil([&] { return !firstAccountShown((read = screenText()).second, words, email).empty(); },
                                 kTextDeadline);
    const std::filesystem::path picture = options_.work / ("signout-" + name + ".png");
    read.first.save(QString::fromStdString(picture.string()));
    if (!shown) {
      return "the test account's " + name + " screen reads as showing none of its words or e-mail (" +
             picture.string() + "; read: " + read.second + ")";
    }
    timeline_.mark("the test account's " + name + " screen shows its " + firstAccountShown(read.second, words, email));
    return {};
  }
  // The next account's screen, once it reads `phrase` (its words in a row),
  // shows nothing of the first; its picture in signout-NAME.png.
  std::string showsNothingOfTheFirst(const std::string& name, const std::string& phrase,
                                     const std::vector<std::string>& words, const std::string& email) {
    std::pair<QImage, std::string> read;
    const bool shown = waitUntil(
        [&] { return spaced((read = screenText()).second).find(spaced(phrase)) != std::string::npos; }, kTextDeadline);
    const std::filesystem::path picture = options_.work / ("signout-" + name + ".png");
    read.first.save(QString::fromStdString(picture.string()));
    const std::string seen = firstAccountShown(read.second, words, email);
    if (!shown) {
      return "the " + name + " screen never read \"" + phrase + "\" (" + picture.string() + ")" +
             (seen.empty() ? std::string() : "; it shows the test account's " + seen);
    }
    if (!seen.empty()) return "the " + name + " screen shows the test account's " + seen + " (" + picture.string() + ")";
    timeline_.mark("the " + name + " screen: nothing of the test account");
    return {};
  }

  std::string checkTestModeServer() {
    // The server answers once the program started it.
    TestModeAnswer health;
    if (!waitUntil(
            [&] {
              health = testModeCall("GET", "/testcmd/health", test_mode_token_);
              return health.status == 200 || !program_->running();
            },
            kStartDeadline) ||
        health.status != 200) {
      return "the test-mode server did not answer health with the token (status " + std::to_string(health.status) +
             ": " + health.text + ")";
    }
    if (!health.body || health.body->value("ok", false) != true) return "health answered " + health.text;
    timeline_.mark("health answered with the token: " + health.text);

    const std::vector<std::pair<std::string, std::string>> listeners = listenersOnPort(test_mode_port_);
    std::string rows;
    for (const auto& [where, inode] : listeners) rows += "\n    " + where + " " + inode;
    char loopback[16];
    std::snprintf(loopback, sizeof loopback, "0100007F:%04X", test_mode_port_);
    if (listeners.size() != 1 || listeners[0].first != std::string("/proc/net/tcp ") + loopback) {
      return "the listeners on port " + std::to_string(test_mode_port_) + " are not 127.0.0.1's alone:" + rows;
    }
    if (!programSockets().contains(listeners[0].second)) {
      return "the listener on 127.0.0.1:" + std::to_string(test_mode_port_) + " is not one of the program's sockets";
    }
    timeline_.mark("/proc/net/tcp: one listener on the port, 127.0.0.1 (" + listeners[0].second + ", the program's)");

    const std::vector<std::pair<const char*, std::optional<std::string>>> wrong{
        {"no token header", std::nullopt}, {"another token", test_mode_token_ + "x"}, {"an empty token", ""}};
    for (const auto& [label, token] : wrong) {
      const TestModeAnswer refused = testModeCall("GET", "/testcmd/health", token);
      if (refused.status != 403 || !refused.body || refused.body->value("error", "") != "update_routes_require_token") {
        return std::string("a request with ") + label + " was answered " + std::to_string(refused.status) + ": " +
               refused.text;
      }
      const TestModeAnswer route = testModeCall("POST", "/testcmd/inject_dareduziv_commit", token,
                                                base::Json{{"text", "should never be typed"}});
      if (route.status != 403) {
        return std::string("a commit with ") + label + " was answered " + std::to_string(route.status);
      }
    }
    timeline_.mark("no token header, another token and an empty one: 403 update_routes_require_token");

    const std::string cmdline = readFile("/proc/" + std::to_string(program_->pid()) + "/cmdline");
    if (cmdline.empty()) return "the program's command line could not be read";
    if (cmdline.find(test_mode_token_) != std::string::npos) return "the token is in the program's /proc/PID/cmdline";
    timeline_.mark("the token is not in /proc/" + std::to_string(program_->pid()) + "/cmdline");

    // The update routes reach the program's own update client, close hook
    // and scripted clocks.
    const TestModeAnswer update = testModeCall("GET", "/testcmd/update/state", test_mode_token_);
    if (update.status != 200 || !update.body || update.body->value("pid", 0) != program_->pid() ||
        (*update.body)["droppedCloseRequests"] != 0 || update.body->value("isQuitting", true) ||
        !(*update.body)["flow"].is_object()) {
      return "/testcmd/update/state was answered " + std::to_string(update.status) + ": " + update.text;
    }
    const TestModeAnswer idle =
        testModeCall("POST", "/testcmd/update/idle", test_mode_token_, base::Json{{"idleSeconds", 0}});
    const TestModeAnswer unscripted =
        testModeCall("POST", "/testcmd/update/idle", test_mode_token_, base::Json::object());
    if (idle.status != 200 || idle.text != R"({"idleSeconds":0})" || unscripted.text != R"({"idleSeconds":null})") {
      return "/testcmd/update/idle was answered " + std::to_string(idle.status) + ": " + idle.text + ", then " +
             unscripted.text;
    }
    timeline_.mark("/testcmd/update/state: " + update.text + "; the idle time scripted and restored");

    GtkField* window = target_->gtk();
    if (!window->setText(GtkPart::View, "") || !window->focus(GtkPart::View) ||
        !focusedWindow(target_->windowTitle())) {
      return "gtk_field's view did not take the focus empty";
    }
    const std::string dictated = "The pain occured after stairs.";
    const TestModeAnswer injected =
        testModeCall("POST", "/testcmd/inject_dareduziv_commit", test_mode_token_, base::Json{{"text", dictated}});
    if (injected.status != 200 || !injected.body || injected.body->value("ok", false) != true) {
      return "the injected commit was answered " + std::to_string(injected.status) + ": " + injected.text;
    }
    timeline_.mark("commit injected (" + injected.body->value("commitId", std::string("?")) + ")");
    std::optional<std::string> view;
    std::string error;
    waitUntil(
        [&] {
          view = readOverTheBus(target_->pid(), target_->accessibleName(), &error);
          return view == dictated;
        },
        kTextDeadline);
    if (view != dictated) {
      return "the injected commit is not the view's text over the accessibility bus: \"" +
             view.value_or("<unreadable: " + error + ">") + "\"";
    }
    timeline_.mark("the view holds the commit (accessibility bus)");

    const TestModeAnswer pass = testModeCall("POST", "/testcmd/bpe", test_mode_token_,
                                             base::Json{{"find", "occured"}, {"replace", "occurred"}});
    if (pass.status != 200 || !pass.body) {
      return "/testcmd/bpe was answered " + std::to_string(pass.status) + ": " + pass.text;
    }
    timeline_.mark("/testcmd/bpe answered: " + pass.text);
    if (pass.body->value("bpeFeatureEnabled", false) != true) return "the background clean-up is off: " + pass.text;
    if (pass.body->value("engineCallCount", 0) < 1) return "the clean-up never asked the canned port: " + pass.text;
    const std::string corrected = "The pain occurred after stairs.";
    waitUntil(
        [&] {
          view = readOverTheBus(target_->pid(), target_->accessibleName(), &error);
          return view == corrected;
        },
        kTextDeadline);
    if (view != corrected) {
      return "after /testcmd/bpe the view holds \"" + view.value_or("<unreadable: " + error + ">") + "\", not \"" +
             corrected + "\" (" + pass.text + ")";
    }
    const base::Json& applied = (*pass.body)["appliedCorrections"];
    if (!applied.is_array() || applied.size() != 1 || applied[0].value("original", "") != "occured" ||
        applied[0].value("replacement", "") != "occurred") {
      return "the pass reported other corrections than occured to occurred: " + pass.text;
    }
    timeline_.mark("the view reads \"" + corrected + "\" (accessibility bus)");
    const TestModeAnswer stopped = testModeCall("POST", "/testcmd/stop_dareduziv", test_mode_token_, base::Json::object());
    timeline_.mark("the fake session stopped: " + std::to_string(stopped.status));
    return quitThroughTheRoutes();
  }

  // The quit handshake through the update routes: with one close dropped,
  // the first quit's close is swallowed (counted in the state, the window
  // left open, the program answering), and the second quit's close ends
  // the program with status 0, its engine with it.
  std::string quitThroughTheRoutes() {
    const TestModeAnswer drop =
        testModeCall("POST", "/testcmd/update/drop-next-close", test_mode_token_, base::Json::object());
    if (drop.status != 200 || !drop.body || (*drop.body)["droppedCloseRequests"] != 0) {
      return "/testcmd/update/drop-next-close was answered " + std::to_string(drop.status) + ": " + drop.text;
    }
    const std::optional<std::uint32_t> window = programWindow();
    if (!window || !display_.isViewable(*window)) return "the program's window is not on the screen before the quit";
    const std::vector<ProcessIdentity> children = program_->descendants();
    const TestModeAnswer first = testModeCall("POST", "/testcmd/update/quit", test_mode_token_, base::Json::object());
    if (first.status != 200 || !first.body || first.body->value("quit", "") != "requested" ||
        first.body->value("isQuitting", true)) {
      return "the first /testcmd/update/quit was answered " + std::to_string(first.status) + ": " + first.text;
    }
    timeline_.mark("one close dropped, quit requested: " + first.text);
    // The quit runs a moment after its reply; the state counts the close it
    // swallowed.
    TestModeAnswer state;
    waitUntil(
        [&] {
          state = testModeCall("GET", "/testcmd/update/state", test_mode_token_);
          return (state.body && (*state.body)["droppedCloseRequests"] == 1) || !program_->running();
        },
        kTextDeadline);
    if (!state.body || (*state.body)["droppedCloseRequests"] != 1 || state.body->value("isQuitting", false) != true) {
      return "after the first quit the update state is " + std::to_string(state.status) + ": " + state.text +
             " (the program " + program_->ending() + ")";
    }
    if (!program_->running() || !display_.isViewable(*window)) {
      return "the dropped close ended the program or closed its window (" + program_->ending() + ")";
    }
    timeline_.mark("the quit's close was dropped: droppedCloseRequests 1, isQuitting, the window still shown");
    const TestModeAnswer second = testModeCall("POST", "/testcmd/update/quit", test_mode_token_, base::Json::object());
    if (second.status != 200 || !second.body || second.body->value("quit", "") != "requested" ||
        !second.body->value("isQuitting", false)) {
      return "the second /testcmd/update/quit was answered " + std::to_string(second.status) + ": " + second.text;
    }
    const std::optional<int> status = program_->exitCode(kTextDeadline);
    if (status != 0) return "the second quit did not end the program with status 0 (" + program_->ending() + ")";
    if (!runner::testing::waitUntilGone(children)) return "the engine outlived the program's quit";
    quit_by_route_ = true;
    timeline_.mark("the second quit ended the program with status 0, its engine with it");
    return {};
  }

  // --tour-card: the program's windows on the screen but its main window.
  std::vector<std::uint32_t> otherProgramWindows() {
    const std::optional<std::uint32_t> main = programWindow();
    std::vector<std::uint32_t> others;
    for (const std::uint32_t window : display_.viewableWindowsOf(program_->pid())) {
      if (!main || !display_.within(window, *main)) others.push_back(window);
    }
    return others;
  }

  // Empty when the card's window is where the placement rule puts it beside
  // the overlay's window, at the height the card reported: the card's drawn
  // box 12 px inside the window at its top and its bottom (the reported
  // height is the box's, the margins added); else what was seen.
  std::string judgeTourCard(std::uint32_t card, std::uint32_t overlay) {
    const app::TourCardWindowSize planned = app::tourCardWindowSize(false);
    const std::optional<QRect> at = display_.screenRect(card);
    const std::optional<QRect> pill = display_.screenRect(overlay);
    const std::optional<QRect> work = display_.workArea();
    if (!at || !pill || !work) return "the windows' places or the work area could not be read";
    const QRect want = besideOverlay(*pill, *work, static_cast<int>(planned.width), at->height(),
                                     static_cast<int>(planned.anchorOffsetX),
                                     static_cast<int>(planned.anchorOffsetBottom));
    const std::string seen = "the card's window " + rectText(*at) + ", the pill's " + rectText(*pill) +
                             ", the work area " + rectText(*work) + "; the rule puts the card at " + rectText(want);
    if (*at != want) return seen;
    if (at->height() == static_cast<int>(planned.height)) return seen + "; the card is still at its planned height";
    const QImage picture = display_.grab(display_.root()).copy(*at);
    // Down the card's right padding, clear of its buttons.
    const std::optional<std::pair<int, int>> rows = whiteRows(picture, kTourCardMargin + kTourStepCardWidth - 8);
    if (!rows) return seen + "; no card drawn in it";
    const int above = rows->first - kTourCardMargin;
    const int below = picture.height() - 1 - rows->second - kTourCardMargin;
    // The box's border row, and the height rounded up to a whole pixel.
    if (above < 0 || above > 3 || below < 0 || below > 3) {
      return seen + "; its drawn box begins " + std::to_string(rows->first) + " px below the window's top and ends " +
             std::to_string(picture.height() - 1 - rows->second) + " px above its bottom";
    }
    picture.save(QString::fromStdString((options_.work / "tour-card.png").string()));
    return {};
  }

  std::string showTourCard() {
    // The pill up (the server answers once the program started it).
    if (!waitUntil([&] { return testModePost("/testcmd/overlay_probe", {{"action", "show"}}).has_value(); },
                   kStartDeadline)) {
      return "the program's test-mode server did not show the pill";
    }
    std::vector<std::uint32_t> before;
    if (!waitUntil(
            [&] {
              before = otherProgramWindows();
              return before.size() == 1;
            },
            kTextDeadline)) {
      return "the program shows " + std::to_string(before.size()) + " windows beside its main window, not the pill's alone";
    }
    const std::uint32_t overlay = before.front();
    timeline_.mark("the pill's window is up");
    const base::Json card{{"title", "Dictate into any field"},
                          {"body", "Hold the hotkey and speak; let go to stop."},
                          {"ctaLabel", "Next"},
                          {"ctaEnabled", true},
                          {"partIndex", 0},
                          {"partCount", 3}};
    const std::optional<base::Json> sent = testModePost("/testcmd/tour_card", card);
    if (!sent || sent->value("ok", false) != true) {
      return "the test-mode server did not send the tour card: " + (sent ? sent->dump() : std::string("no answer"));
    }
    timeline_.mark("tour card sent through the main side's sender");
    std::optional<std::uint32_t> card_window;
    waitUntil(
        [&] {
          for (const std::uint32_t window : otherProgramWindows()) {
            if (window != overlay) card_window = window;
          }
          return card_window.has_value();
        },
        kTextDeadline);
    if (!card_window) {
      return std::string("no tour card window came up (") +
             (said("[TourCard] Window created") ? "the program made one" : "the program made none") + ")";
    }
    timeline_.mark("the card's window is up");
    std::string seen;
    const bool placed = waitUntil(
        [&] {
          seen = judgeTourCard(*card_window, overlay);
          return seen.empty();
        },
        kTextDeadline);
    if (!placed) return "the tour card is not where and as tall as it should be: " + seen;
    const QRect at = display_.screenRect(*card_window).value_or(QRect());
    timeline_.mark("the card beside the pill at " + rectText(at) + ", its height the one it reported (tour-card.png)");

    // The primary button: the first of the row of buttons at the foot of
    // the card's box, the box inset 12 px in the window and its content 16
    // px in the box.
    constexpr int kInside = kTourCardMargin + 16 + 10;
    const QPoint button(at.left() + kInside, at.top() + at.height() - kInside);
    const std::uint32_t under = display_.topLevelAt(button.x(), button.y());
    if (under == 0 || !display_.within(*card_window, under)) return "another window lies over the card's button";
    const char* kAction = "Tour card action from overlay: ";
    const qsizetype actions_before = output().count(kAction);
    if (!pointer_.moveTo(*card_window, button.x() - at.left(), button.y() - at.top()) || !pointer_.click()) {
      return "the click on the card's button could not be made";
    }
    timeline_.mark("the card's primary button clicked (XTest)");
    if (!waitUntil([&] { return output().count(kAction) > actions_before; }, kTextDeadline)) {
      return "the click on the card's button reached the main side as no action";
    }
    const std::vector<std::string> actions = saidLines(kAction);
    if (actions.empty() || actions.back().find("tourCardPrimary") == std::string::npos) {
      return "the click on the card's button reached the main side as: " + (actions.empty() ? std::string("?") : actions.back());
    }
    timeline_.mark("the main side heard tourCardPrimary");
    return {};
  }

  // --passive-learning: the passage typed as heard (the spellcheck answers
  // 503), the background clean-up correcting "occured" a little late, so
  // that passive learning sees that change and takes it for the clean-up's
  // own. Then the user double-clicks the misspelt word (its place on screen
  // from the field's character extents over the accessibility bus, the
  // pointer's clicks by XTest) and types the correction by XTest. The proxy
  // must come to hold a classify request with both words and a dictionary
  // entry learned from it; the learn notice reaches the overlay (no
  // fall-back toast) and the engine gets the entry; an edit-observation
  // batch carries the edit, a replacement over the system's own typing.
  // The notice's Undo, clicked, deletes the entry at the proxy and from the
  // engine: the next dictation, into the field emptied behind the
  // program's back, types the misspelling again and is cleaned up again,
  // and the same correction typed over it is seen but not proposed again,
  // and a batch carries it as a second edit. Nothing of the
  // clean-up's "occurred" is classified, learned or reported as detected.
  // Each wait is for its event, with a generous bound; the times taken are
  // in the timeline.
  std::string learnFromCorrection(const std::string& expected) {
    if (expected.find(kCorrectedWord) == std::string::npos) {
      return expectedFile().string() + " holds no \"" + kCorrectedWord + "\"";
    }
    const std::string misspelled = kLearnMisspelled;
    const std::string corrected = kLearnCorrected;
    const std::size_t at = expected.find(misspelled);
    if (at == std::string::npos) return expectedFile().string() + " does not hold \"" + misspelled + "\"";
    backend_->faults().set(std::string(Llm::ENDPOINT_SPELLCHECK), kUnavailable);
    // Late enough for learning's first read of the text as typed, well
    // within the engine's own limit on the clean-up's call.
    corvane::tools::ScriptedFault late;
    late.delay = kLearningPostEditDelay;
    backend_->faults().set(std::string(Llm::ENDPOINT_POST_EDIT), late);

    // The clean-up corrects the word late enough for learning's first read
    // of the text as typed: learning must take that change for the
    // clean-up's own, which the proxy's reports show at the end (nothing
    // of it detected, classified or learned).
    if (const std::string failed = dictateAndCleanUp(expected); !failed.empty()) return failed;
    if (const std::string failed = cleanUpDone(); !failed.empty()) return failed;

    const std::size_t pushes_before = saidLines(kPushedLine).size();
    const int entries_before = lastPushedCount();
    std::string fixed = expected;
    fixed.replace(at, misspelled.size(), corrected);
    if (const std::string failed = correctWord(expected, at, fixed); !failed.empty()) return failed;
    const auto corrected_at = std::chrono::steady_clock::now();

    const auto classifications = [&] {
      std::size_t n = 0;
      for (const std::string& body : backend_->app().classify_requests()) {
        if (body.find("\"" + misspelled + "\"") != std::string::npos &&
            body.find("\"" + corrected + "\"") != std::string::npos) {
          ++n;
        }
      }
      return n;
    };
    const auto learned = [&] {
      for (const corvane::tools::ProxyHttpRequest& request : backend_->requests()) {
        if (request.method == "POST" && request.path == "/v1/tarvik/personal_dictionary/" &&
            request.body.find("\"passive_learning\"") != std::string::npos &&
            request.body.find("\"" + misspelled + "\"") != std::string::npos) {
          return true;
        }
      }
      return false;
    };
    if (!waitUntil([&] { return classifications() > 0 && learned(); }, kTextDeadline)) {
      return std::string("after the correction the proxy held ") +
             (classifications() > 0 ? "the classify request but no dictionary entry learned from it"
                                    : "no classify request with both words") +
             "\n" + learningTrail();
    }
    timeline_.mark("classified and learned (dictionary entry, source passive_learning), " +
                   secondsSince(corrected_at) + " after the correction");
    // The overlay logs the notice it is handed by its length alone.
    const std::string notice = std::string("Learned '") + misspelled + "' \u2192 '" + corrected + "'";
    const std::string shown =
        "[OverlayBootstrap] setLearnNotice chars:" + std::to_string(QString::fromStdString(notice).size());
    if (!waitUntil([&] { return said(shown.c_str()); }, kTextDeadline)) {
      return "the learn notice never reached the overlay (no \"" + shown + "\" in the program's output)";
    }
    if (said("falling back to in-app toast")) return "the overlay refused the learn notice: the toast stood in";
    timeline_.mark("learn notice on the overlay");
    // The engine gets the dictionary with the entry. Its log gives each
    // pushed entry's shape and the count.
    const std::string shape = "Personal dict entry: misspelled=" + base::text_shape(misspelled) +
                              " (isUpperCase=false) \u2192 correct=" + base::text_shape(corrected);
    const auto pushedWithEntry = [&] {
      const std::vector<std::string> pushes = saidLines(kPushedLine);
      return pushes.size() > pushes_before && lastPushedCount() == entries_before + 1 && said(shape.c_str());
    };
    if (!waitUntil(pushedWithEntry, kTextDeadline)) {
      return "the engine was never sent the dictionary with the learned entry (" + std::to_string(entries_before) +
             " entries before, the last push " + std::to_string(lastPushedCount()) + ")";
    }
    timeline_.mark("learned entry sent to the engine (personal_dictionary.update, " +
                   std::to_string(entries_before + 1) + " entries)");

    // The notice's Undo, clicked once the notice has come in: found where
    // two pictures in a row draw it.
    std::optional<QPoint> undo;
    std::optional<QPoint> seen;
    waitUntil(
        [&] {
          const std::optional<QPoint> now = learnUndoOnScreen();
          const bool settled = now && now == seen;
          seen = now;
          if (settled) undo = now;
          return settled;
        },
        kTextDeadline);
    if (!undo || !pointer_.moveTo(display_.root(), undo->x(), undo->y())) {
      return "the learn notice's Undo was not found on the screen, or the pointer could not be put on it";
    }
    display_.grab(display_.root()).save(QString::fromStdString((options_.work / "learn-notice.png").string()));
    timeline_.mark("the notice's Undo on the screen at " + std::to_string(undo->x()) + "," + std::to_string(undo->y()) +
                   " (learn-notice.png)");
    const std::size_t requests_before = backend_->requests().size();
    if (!pointer_.click()) return "the click on the notice's Undo could not be made";
    std::optional<std::int64_t> deleted;
    const std::set<std::int64_t> starting = backend_->app().account().dictionary_ids;
    const bool undone = waitUntil(
        [&] {
          const std::vector<corvane::tools::ProxyHttpRequest> requests = backend_->requests();
          for (std::size_t i = requests_before; i < requests.size(); ++i) {
            const std::string prefix = "/v1/tarvik/personal_dictionary/";
            if (requests[i].method != "DELETE" || requests[i].path.rfind(prefix, 0) != 0) continue;
            try {
              deleted = std::stoll(requests[i].path.substr(prefix.size()));
            } catch (const std::exception&) {
              continue;
            }
            if (requests[i].status == 204 && !starting.contains(*deleted) &&
                !backend_->app().has_dictionary_entry(*deleted)) {
              return true;
            }
          }
          return false;
        },
        kTextDeadline);
    if (!undone) {
      return "the notice's Undo deleted no learned entry at the proxy" +
             (deleted ? " (a DELETE of entry " + std::to_string(*deleted) + ")" : std::string(" (no DELETE)")) + "\n" +
             learningTrail();
    }
    if (!waitUntil([&] { return trackedLearnEvents("PASSIVE_LEARN_UNDONE", "misspelled", misspelled) > 0; },
                   kTextDeadline)) {
      return "the Undo deleted the entry but no PASSIVE_LEARN_UNDONE was reported for it";
    }
    timeline_.mark("Undo clicked: learned entry " + std::to_string(*deleted) + " deleted at the proxy");
    if (!waitUntil([&] { return lastPushedCount() == entries_before; }, kTextDeadline)) {
      return "after the Undo the engine was not sent the dictionary without the entry (the last push " +
             std::to_string(lastPushedCount()) + " entries)";
    }
    timeline_.mark("the engine sent the dictionary without it (" + std::to_string(entries_before) + " entries)");

    // Before the field changes again: the change is an edit of the same
    // watched text, carried whatever became of the learned entry.
    const auto carried = [&] { return carriedEdits(misspelled, corrected); };
    if (!waitUntil([&] { return carried() >= 1; }, kTextDeadline)) {
      return "no edit-observation batch carried the edit\n" + batchTrail();
    }
    timeline_.mark("edit-observation batch with the replacement, " + secondsSince(corrected_at) +
                   " after the correction");

    // The same words again into the field emptied behind the program's
    // back: typed as heard, the entry gone, and cleaned up again (the
    // clean-up's records of the text that is gone are dropped once a read
    // shows the field ending before them); the same correction over them is
    // seen but not proposed.
    if (!target_->clear()) return "the field could not be emptied for the second dictation";
    std::printf("Second dictation of the passage into the emptied field\n");
    // The user reads what was cleaned up before correcting it.
    if (const std::string failed = dictateAndCleanUp(expected); !failed.empty()) return "the second dictation: " + failed;
    if (const std::string failed = cleanUpDone(); !failed.empty()) return "the second dictation: " + failed;
    const std::size_t detected_before = trackedLearnEvents("PASSIVE_LEARN_DETECTED", "original", misspelled);
    if (const std::string failed = correctWord(expected, at, fixed); !failed.empty()) return failed;
    const auto second_corrected_at = std::chrono::steady_clock::now();
    if (!waitUntil([&] { return trackedLearnEvents("PASSIVE_LEARN_DETECTED", "original", misspelled) > detected_before; },
                   kTextDeadline)) {
      return "passive learning never reported the second correction as detected\n" + learningTrail();
    }
    timeline_.mark("the same correction seen again (PASSIVE_LEARN_DETECTED)");
    // A dictation's start and its end each send whatever candidate waits
    // (forced flushes): one held down and let go without a word.
    const qsizetype stops_before = stops();
    const qsizetype started_before = output().count("Audio pipeline started");
    if (const std::string pressed = pressHotkey(); !pressed.empty()) return pressed;
    if (!waitUntil([&] { return output().count("Audio pipeline started") > started_before; }, kTextDeadline)) {
      releaseHotkey();
      return "the microphone never went live for the dictation that ends the learning";
    }
    releaseHotkey();
    if (!waitUntil([&] { return stops() > stops_before; }, kTextDeadline)) {
      return "the dictation that ends the learning never stopped";
    }
    timeline_.mark("a dictation started and stopped (its start and end flush what waits)");
    if (classifications() != 1) {
      return "the correction undone was proposed again: " + std::to_string(classifications()) +
             " classify requests carry it\n" + learningTrail();
    }
    if (trackedLearnEvents("PASSIVE_LEARN_REJECTED", "original", misspelled) != 0) {
      return "the second correction was refused by the heuristics, not as undone\n" + learningTrail();
    }
    timeline_.mark("the same correction not proposed again (one classify request in all)");
    // The second correction is an edit of the new dictation's watch,
    // carried by a batch of its own.
    if (!waitUntil([&] { return carried() >= 2; }, kTextDeadline)) {
      return "no edit-observation batch carried the second correction\n" + batchTrail();
    }
    timeline_.mark("edit-observation batch with the second replacement, " + secondsSince(second_corrected_at) +
                   " after it");

    // The clean-up's own change was never the user's.
    const std::string heard_word = kHeardWord;
    for (const std::string& body : backend_->app().classify_requests()) {
      if (body.find("\"" + heard_word + "\"") != std::string::npos) {
        return "the clean-up's correction was classified: " + body;
      }
    }
    for (const corvane::tools::ProxyHttpRequest& request : backend_->requests()) {
      if (request.path.rfind("/v1/tarvik/personal_dictionary", 0) == 0 &&
          request.body.find("\"" + heard_word + "\"") != std::string::npos) {
        return "the clean-up's correction reached the dictionary: " + request.method + " " + request.body;
      }
    }
    if (trackedLearnEvents("", "original", heard_word) != 0 || trackedLearnEvents("", "misspelled", heard_word) != 0) {
      return "passive learning reported the clean-up's correction as the user's\n" + learningTrail();
    }
    timeline_.mark("the clean-up's \"" + std::string(kCorrectedWord) + "\" taken for the clean-up's own: neither "
                   "detected, classified nor learned");
    return {};
  }

  // One dictation of the passage: typed as heard, then the clean-up's
  // correction of it, which leaves the field holding `expected`.
  std::string dictateAndCleanUp(const std::string& expected) {
    applied_before_ = appliedCleanUps();
    std::string heard = expected;
    heard.replace(expected.find(kCorrectedWord), std::string_view(kCorrectedWord).size(), kHeardWord);
    last_text_ = target_->ownText();
    if (const std::string failed = dictateOnce(heard); !failed.empty()) return "typed as heard: " + failed;
    std::optional<std::string> text;
    if (!waitUntil(
            [&] {
              text = target_->ownText();
              return text == expected;
            },
            kTextDeadline)) {
      return "the clean-up did not correct the dictated text: the field holds " + text.value_or("<unreadable>") +
             "\n" + postEditTrail();
    }
    timeline_.mark("the clean-up's correction in the field");
    return {};
  }

  // The clean-up that corrected the field is over (its caret put back),
  // as the program's line after each applied clean-up tells: a double
  // click before that would race the clean-up's own selection. Then, as
  // the user reads the corrected text, the program's once-a-second reads
  // of the field take it in (its channel calls, told by the native debug
  // lines this run asks for in every build).
  std::string cleanUpDone() {
    if (!waitUntil([&] { return appliedCleanUps() > applied_before_; }, kTextDeadline)) {
      return "the clean-up that corrected the field never ended (no new \"" + std::string(kAppliedLine) +
             "\" with an edit)\n" + postEditTrail();
    }
    const qsizetype reads = output().count(kFieldReadLine);
    if (!waitUntil([&] { return output().count(kFieldReadLine) >= reads + 2; }, kTextDeadline)) {
      return "the program did not read the cleaned-up field";
    }
    return {};
  }
  // The program's applied clean-ups that changed the field.
  std::size_t appliedCleanUps() const {
    const std::vector<std::string> lines = saidLines(kAppliedLine);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("editsApplied=") != std::string::npos && line.find("editsApplied=0/") == std::string::npos;
    }));
  }

  // The user's correction: the misspelt word at `at` double-clicked and the
  // correction typed over it, until the field holds `fixed`.
  std::string correctWord(const std::string& text, std::size_t at, const std::string& fixed) {
    const std::string misspelled = kLearnMisspelled;
    if (text.compare(at, misspelled.size(), misspelled) != 0) return "no \"" + misspelled + "\" to correct";
    if (const std::string selected = selectWordByDoubleClick(static_cast<int>(at), misspelled); !selected.empty()) {
      return selected;
    }
    if (!keyboard_.type(kLearnCorrected)) return "the correction could not be typed by XTest";
    if (!waitUntil([&] { return target_->ownText() == fixed; }, kTextDeadline)) {
      return "the field did not take the typed correction: " + target_->ownText().value_or("<unreadable>");
    }
    timeline_.mark(std::string("correction typed (") + kLearnMisspelled + " -> " + kLearnCorrected + ")");
    return {};
  }

  // The entry count of the program's last push to the engine; -1 before
  // the first.
  int lastPushedCount() const {
    const std::vector<std::string> pushes = saidLines(kPushedLine);
    if (pushes.empty()) return -1;
    int count = -1;
    return std::sscanf(pushes.back().c_str(), "Pushing %d", &count) == 1 ? count : -1;
  }

  // The tracked passive-learning events whose payload's `key` is `value`,
  // of the action `action` (any such action when empty).
  std::size_t trackedLearnEvents(const std::string& action, const std::string& key, const std::string& value) const {
    std::size_t n = 0;
    for (const std::string& body : backend_->app().tracked_events()) {
      try {
        const base::Json event = base::Json::parse(body);
        const std::string name = event.value("action", "");
        if (name.rfind("PASSIVE_LEARN", 0) != 0 || (!action.empty() && name != action)) continue;
        const base::Json payload = event.value("payload", base::Json::object());
        if (payload.is_object() && payload.value(key, "") == value) ++n;
      } catch (const std::exception&) {
      }
    }
    return n;
  }

  // The edits of the edit-observation batches so far that replace
  // `original` by `edited` over the system's own typing.
  std::size_t carriedEdits(const std::string& original, const std::string& edited) const {
    std::size_t n = 0;
    for (const std::string& body : backend_->app().edit_observation_batches()) {
      try {
        const base::Json batch = base::Json::parse(body);
        for (const base::Json& edit : batch.value("edits", base::Json::array())) {
          if (edit.value("edit_kind", "") == "replacement" &&
              edit.value("pre_edit_writer", "") == "dareduziv_injection" &&
              edit.value("original_text", "") == original && edit.value("edited_text", "") == edited) {
            ++n;
          }
        }
      } catch (const std::exception&) {
      }
    }
    return n;
  }

  // For a failure's report: the batches' edits.
  std::string batchTrail() const {
    std::string report = "  " + std::to_string(backend_->app().edit_observation_batches().size()) + " batches\n";
    for (const std::string& body : backend_->app().edit_observation_batches()) {
      try {
        report += "  edits: " + base::Json::parse(body).value("edits", base::Json::array()).dump().substr(0, 800) + "\n";
      } catch (const std::exception&) {
        report += "  not JSON: " + body.substr(0, 200) + "\n";
      }
    }
    for (const std::string& line : saidLines("Edit observab")) report += "    " + line + "\n";
    return report;
  }

  // For a failure's report: passive learning's lines and tracked events.
  std::string learningTrail() const {
    std::string report = "  the program's passive-learning lines:\n";
    for (const std::string& line : saidLines("assive learn")) report += "    " + line + "\n";
    for (const std::string& line : saidLines("BPE apply")) report += "    " + line + "\n";
    for (const std::string& event : backend_->app().tracked_events()) {
      if (event.find("PASSIVE_LEARN") != std::string::npos) report += "    tracked: " + event.substr(0, 600) + "\n";
    }
    return report;
  }

  static std::string secondsSince(std::chrono::steady_clock::time_point since) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms.count()) / 1000.0);
    return text;
  }

  // The middle of the learn notice's "Undo" on the screen: the pixels of
  // its colour on the notice's dark ground (the pill's blue button blends
  // into the same colour at its edge, on white), in the program's windows
  // beside its main one and outside the main one (which the overlay's
  // window may overlap); none while no such pixels show, or when they do
  // not lie as a word does, wider than tall.
  std::optional<QPoint> learnUndoOnScreen() {
    const QImage screen = display_.grab(display_.root()).convertToFormat(QImage::Format_RGB32);
    const std::optional<std::uint32_t> main = programWindow();
    const QRect main_area = main ? display_.screenRect(*main).value_or(QRect()) : QRect();
    // The word's light blue (#8FA8FF) where the small type draws it
    // fully; the sub-pixel fringes of the message's white type beside it
    // are blue too, but with little red.
    const auto undoColour = [](QRgb pixel) {
      return qRed(pixel) >= 110 && qBlue(pixel) >= 220 && qBlue(pixel) - qRed(pixel) >= 80 &&
             qBlue(pixel) - qGreen(pixel) >= 55;
    };
    // The notice's dark grey (not the black beside the overlay's drawn
    // parts) a few steps away along the row or the column.
    const auto onDarkGround = [&](int x, int y) {
      const auto dark = [&](int px, int py) {
        if (!screen.rect().contains(px, py)) return false;
        const QRgb pixel = screen.pixel(px, py);
        return qRed(pixel) >= 12 && qRed(pixel) <= 45 && std::abs(qRed(pixel) - qGreen(pixel)) <= 6 &&
               std::abs(qGreen(pixel) - qBlue(pixel)) <= 6;
      };
      for (int step = 1; step <= 5; ++step) {
        if (dark(x - step, y) || dark(x + step, y) || dark(x, y - step) || dark(x, y + step)) return true;
      }
      return false;
    };
    for (const std::uint32_t window : otherProgramWindows()) {
      const std::optional<QRect> area = display_.screenRect(window);
      if (!area) continue;
      const QRect inside = area->intersected(screen.rect());
      QRect found;
      for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
          if (undoColour(row[x]) && !main_area.contains(x, y) && onDarkGround(x, y)) found |= QRect(x, y, 1, 1);
        }
      }
      // A word's worth of glyphs, not a stray pixel nor scattered ones.
      if (found.width() >= 12 && found.height() >= 5 && found.width() <= 80 && found.width() >= 2 * found.height()) {
        return found.center();
      }
    }
    return std::nullopt;
  }

  // The word of `length` characters at `at` in the field selected as a
  // user selects it: a double click on its middle character, whose place
  // on screen the field's accessible text gives.
  std::string selectWordByDoubleClick(int at, const std::string& word) {
    const int middle = at + static_cast<int>(word.size()) / 2;
    QProcess reader;
    reader.start(QStringLiteral(RUNNER_ACCESSIBLE_TEXT_READER),
                 {QString::number(target_->pid()), QString::fromStdString(target_->accessibleName()),
                  QStringLiteral("extents"), QString::number(middle)});
    if (!reader.waitForFinished(static_cast<int>(kStartDeadline.count())) || reader.exitStatus() != QProcess::NormalExit ||
        reader.exitCode() != 0) {
      return "the character's extents could not be read over the accessibility bus: " +
             reader.readAllStandardError().toStdString();
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const std::string box = reader.readAllStandardOutput().toStdString();
    if (std::sscanf(box.c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4 || width <= 0 || height <= 0) {
      return "the character's extents are no rectangle: " + box;
    }
    if (!pointer_.moveTo(display_.root(), x + width / 2, y + height / 2) || !pointer_.click() || !pointer_.click()) {
      return "the double click could not be made by XTest";
    }
    const std::pair<int, int> wanted{at, at + static_cast<int>(word.size())};
    if (!waitUntil([&] { return target_->selection() == std::optional(wanted); }, 10s)) {
      const std::optional<std::pair<int, int>> got = target_->selection();
      return "the double click at " + std::to_string(x) + "," + std::to_string(y) + " did not select \"" + word +
             "\" (selection " +
             (got ? std::to_string(got->first) + "-" + std::to_string(got->second) : std::string("unreadable")) + ")";
    }
    timeline_.mark("\"" + word + "\" selected by a double click");
    return {};
  }

  // The pad's state as the test-mode server gives it: "<phase> <length>".
  std::string padState() {
    const std::optional<base::Json> state = padCommand("state");
    if (!state) return "no answer";
    return state->value("phase", "") + " " + std::to_string(state->value("bufferLength", -1));
  }

  std::string padByVoice(const std::string& expected) {
    GtkField* window = target_->gtk();
    const std::string field_text = kPadFieldText;
    const int end = static_cast<int>(field_text.size());
    if (!window->setText(GtkPart::View, field_text) || !window->select(GtkPart::View, end, end)) {
      return "gtk_field's view did not take its text";
    }
    if (!window->ownClipboard(kRunClipboard)) return "gtk_field did not take the clipboard";
    if (!waitUntil([&] { return padCommand("state").has_value(); }, kStartDeadline)) {
      return "the program's test-mode server did not answer";
    }
    last_text_ = target_->ownText();
    const qsizetype stops_before = stops();
    if (const std::string tapped = tapHotkey(app::HotkeyAction::startDareduziv); !tapped.empty()) return tapped;
    const bool live = waitUntil(
        [&] {
          watch();
          return said("Audio pipeline started");
        },
        kTextDeadline);
    if (!live) return "the microphone never went live after the toggle hotkey";

    // "open scratchpad": the view's text copied into the open pad.
    if (const std::string played = playPassage(options_.passage + ".1"); !played.empty()) return played;
    const std::string imported = "open " + std::to_string(field_text.size());
    std::string state;
    waitUntil(
        [&] {
          state = padState();
          return state == imported;
        },
        kTextDeadline);
    if (state != imported) return "spoken \"open scratchpad\" did not open the pad with the view's text: " + state;
    timeline_.mark("the pad opened with the view's text");
    std::optional<std::string> clipboard;
    waitUntil(
        [&] {
          clipboard = window->clipboard();
          return clipboard == std::optional<std::string>(kRunClipboard);
        },
        kTextDeadline);
    if (clipboard != std::optional<std::string>(kRunClipboard)) {
      return "the copy did not give the clipboard back: it holds \"" + clipboard.value_or("<unreadable>") + "\"";
    }

    // The next words go into the pad.
    if (const std::string played = playPassage(options_.passage + ".2"); !played.empty()) return played;
    const bool grew = waitUntil(
        [&] {
          state = padState();
          return state.starts_with("open ") && state != imported;
        },
        kTextDeadline);
    if (!grew) return "the words after the opening did not reach the pad: " + state;
    timeline_.mark("the words went into the pad: " + state);
    if (const std::optional<std::string> view = target_->ownText(); view != field_text) {
      return "the words reached the view: \"" + view.value_or("<unreadable>") + "\"";
    }

    // "transfer text": the pad over the view's whole text.
    if (const std::string played = playPassage(options_.passage + ".3"); !played.empty()) return played;
    std::optional<std::string> over_bus;
    std::string error;
    waitUntil(
        [&] {
          over_bus = readOverTheBus(target_->pid(), target_->accessibleName(), &error);
          return over_bus == expected;
        },
        kTextDeadline);
    if (over_bus != expected) {
      return "after \"transfer text\" the view does not hold the expected text\n  " +
             textDifference(expected, over_bus.value_or("")) + "\n  expected: " + expected +
             "\n  view:     " + over_bus.value_or("<unreadable: " + error + ">");
    }
    timeline_.mark("the view holds the pad's text");
    if (const std::string tapped = tapHotkey(app::HotkeyAction::stopDareduziv); !tapped.empty()) return tapped;
    if (!awaitStop(stops_before)) return "the dictation did not stop on the toggle hotkey";
    if (const std::string after = padState(); after != "idle 0") return "the pad is not idle and empty: " + after;
    if (const std::optional<std::string> settled = settledText(); settled != expected) {
      return "the view changed after the transfer: \"" + settled.value_or("<unreadable>") + "\"";
    }
    std::printf("The view holds: %s\n", expected.c_str());
    return {};
  }

  std::string fillPlaceholders(const std::string& expected) {
    constexpr int kTab = 0x09;
    GtkField* window = target_->gtk();
    last_text_ = target_->ownText();
    const qsizetype stops_before = stops();
    if (const std::string tapped = tapHotkey(app::HotkeyAction::startDareduziv); !tapped.empty()) return tapped;
    const bool live = waitUntil(
        [&] {
          watch();
          return said("Audio pipeline started");
        },
        kTextDeadline);
    if (!live) return "the microphone never went live after the toggle hotkey";

    // The macro's trigger: the macro lands with its first placeholder
    // selected.
    if (const std::string played = playPassage(options_.passage + ".1"); !played.empty()) return played;
    timeline_.mark("the macro's trigger spoken");
    if (const std::string wrong = awaitFirstMarkerSelected("macro inserted with its first placeholder selected");
        !wrong.empty()) {
      return wrong;
    }
    const std::string inserted = target_->ownText().value_or("");
    const std::size_t markers = markersOf(inserted).size();
    std::printf("Inserted: %s\n", inserted.c_str());
    if (markers < 2) return "the inserted macro has fewer than two placeholders: " + inserted;

    // The first value replaces the selected placeholder.
    if (const std::string played = playPassage(options_.passage + ".2"); !played.empty()) return played;
    const std::optional<std::string> first = awaitMarkersLeft(markers - 1, inserted);
    if (!first) {
      return "the spoken value did not replace the selected placeholder; the field holds \"" +
             last_text_.value_or("<unreadable>") + "\"\n  the program's writes, as its log tells them:\n" + writeTrail();
    }
    timeline_.mark("first placeholder filled: " + *first);

    // Tab selects the next placeholder.
    if (const std::string pressed = pressKey(kTab, "Tab (in the view)"); !pressed.empty()) return pressed;
    if (const std::string wrong = awaitFirstMarkerSelected("Tab selected the next placeholder"); !wrong.empty()) {
      return wrong;
    }
    if (const std::string unchecked = awaitTabChecked("the next placeholder"); !unchecked.empty()) return unchecked;

    // In the entry, which holds no macro, Tab moves the focus on, to the
    // view: the program hands the key back.
    if (!window->focus(GtkPart::Entry)) return "gtk_field's entry did not take the focus";
    timeline_.mark("focus on the entry");
    if (const std::string pressed = pressKey(kTab, "Tab (in the entry)"); !pressed.empty()) return pressed;
    const bool moved = waitUntil([&] { return window->focusedPart() == GtkPart::View; }, kTextDeadline);
    if (!moved) return "Tab in the entry did not move the focus on to the view";
    timeline_.mark("Tab in the entry moved the focus on to the view");
    if (const std::optional<std::string> entry = window->text(GtkPart::Entry); entry != std::optional<std::string>("")) {
      return "the entry changed: \"" + entry.value_or("<unreadable>") + "\"";
    }
    if (const std::optional<std::string> now = settledText(); now != first) {
      return "the view changed while the focus was in the entry: \"" + now.value_or("<unreadable>") + "\"";
    }
    if (const std::string wrong = awaitFirstMarkerSelected("the next placeholder still selected back in the view");
        !wrong.empty()) {
      return wrong;
    }

    // The second value fills it; the next Tab finds no placeholder and
    // reaches the view as itself.
    if (const std::string played = playPassage(options_.passage + ".3"); !played.empty()) return played;
    const std::optional<std::string> second = awaitMarkersLeft(markers - 2, *first);
    if (!second) {
      return "the spoken value did not fill the second placeholder; the field holds \"" +
             last_text_.value_or("<unreadable>") + "\"\n  the program's writes, as its log tells them:\n" + writeTrail();
    }
    timeline_.mark("second placeholder filled: " + *second);
    if (const std::string pressed = pressKey(kTab, "Tab (in the view, no placeholder left)"); !pressed.empty()) {
      return pressed;
    }
    const bool tabbed = waitUntil(
        [&] {
          watch();
          return last_text_ && std::count(last_text_->begin(), last_text_->end(), '\t') > 0;
        },
        kTextDeadline);
    if (!tabbed) return "the last Tab did not reach the view; it holds \"" + last_text_.value_or("<unreadable>") + "\"";

    if (const std::string tapped = tapHotkey(app::HotkeyAction::stopDareduziv); !tapped.empty()) return tapped;
    if (!awaitStop(stops_before)) return "the dictation did not stop on the toggle hotkey";
    const std::optional<std::string> settled = settledText();
    const std::string field = settled.value_or("<unreadable>");
    if (std::count(field.begin(), field.end(), '\t') != 1) return "the view holds more than one Tab: " + field;
    // Each of the three Tabs was the program's to decide, the last one too:
    // the hand-back in the entry left the view's Tabs with the program.
    if (const qsizetype taken = output().count("[KeyboardHook] Field-nav key VK=0x09"); taken != 3) {
      return "the program took " + std::to_string(taken) + " of the three Tabs";
    }
    const QByteArray switched = "[KeyboardHook] tabInterceptActive=";
    const QByteArray said_so_far = output();
    const qsizetype last_switch = said_so_far.lastIndexOf(switched);
    if (last_switch < 0 || !said_so_far.mid(last_switch + switched.size()).startsWith("false")) {
      return "the program's Tab interception is still on at the end";
    }
    if (field != expected) {
      return "the field does not hold the expected text\n  " + textDifference(expected, field) +
             "\n  expected: " + expected + "\n  field:    " + field;
    }
    std::string error;
    const std::optional<std::string> over_bus = readOverTheBus(target_->pid(), target_->accessibleName(), &error);
    if (over_bus != expected) {
      return "over the accessibility bus the field does not hold the expected text: " +
             over_bus.value_or("<unreadable: " + error + ">");
    }
    std::printf("The field holds: %s\n", field.c_str());
    return {};
  }

  // The phone's two dictations: its audio and its button through the relay
  // into the field, then one it goes away from mid-stream.
  std::string dictateByPhone(const std::string& expected) {
    const bool registered = waitUntil(
        [&] {
          noteLogMoments();
          return said("Registered with relay (session=") || !program_->running();
        },
        kStartDeadline);
    if (!registered || !said("Registered with relay (session=")) {
      return "the program did not register with the development proxy's relay (" + program_->ending() + ")";
    }
    timeline_.mark("program registered with the relay");
    last_text_ = target_->ownText();
    const qsizetype stops_before = stops();
    if (const std::string failed = runPhone({}); !failed.empty()) return failed;
    timeline_.mark("phone released (the passage played)");
    if (const std::string wrong = awaitFinalText(expected, stops_before); !wrong.empty()) return wrong;
    if (!said("Starting audio pipeline (source=websocket")) {
      return "the engine's session did not take the phone's audio (no \"source=websocket\" in its log)";
    }

    // The next dictation comes once the program is done with this one.
    if (!waitUntil([&] { return stops() > stops_before; }, kTextDeadline)) {
      return "the program did not report the phone's dictation stopped";
    }
    if (!target_->clear()) return "the field could not be emptied for the next dictation";
    last_text_ = target_->ownText();
    const qsizetype websocket_sessions = output().count("Starting audio pipeline (source=websocket");
    if (const std::string failed = runPhone({"--drop-after-ms", "6000"}); !failed.empty()) return failed;
    timeline_.mark("phone gone mid-stream");
    // The loss is logged; the notice goes to the overlay, whose line gives
    // its length.
    const QString notice = QStringLiteral("Phone microphone disconnected — dictation stopped.");
    const QByteArray shown = "setErrorMessage chars:" + QByteArray::number(notice.size());
    const bool stopped = waitUntil(
        [&] {
          watch();
          const qsizetype lost = output().indexOf("Phone microphone lost mid-session (status=");
          return lost >= 0 && output().indexOf(shown, lost) >= 0;
        },
        kTextDeadline);
    if (!stopped) {
      return "the program did not stop the dictation with \"Phone microphone disconnected — dictation stopped.\" "
             "on its overlay";
    }
    timeline_.mark("dictation stopped (program: Phone microphone disconnected)");
    if (output().count("Starting audio pipeline (source=websocket") <= websocket_sessions) {
      return "the second dictation's session did not take the phone's audio";
    }
    return {};
  }

  // The test phone, run to its end while the field and the log are
  // watched; its output is printed.
  std::string runPhone(const QStringList& extra) {
    QString relay = backend_->baseUrl();
    relay.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    const corvane::tools::AppEndpoints& app = backend_->app();
    QStringList arguments{"--relay", relay, "--token", QString::fromStdString(app.token_of(app.account().email)),
                          "--wav",
                          QString::fromStdString((options_.work / "passage" / (options_.passage + ".wav")).string())};
    arguments += extra;
    QProcess phone;
    phone.setProcessChannelMode(QProcess::MergedChannels);
    phone.start(QStringLiteral(RUNNER_TEST_PHONE), arguments);
    timeline_.mark(extra.isEmpty() ? "test phone started" : "test phone started (" + extra.join(' ').toStdString() + ")");
    const bool ended = waitUntil(
        [&] {
          watch();
          return phone.state() == QProcess::NotRunning;
        },
        kTextDeadline + kStartDeadline);
    if (!ended) {
      phone.kill();
      phone.waitForFinished();
    }
    const std::string said_by_phone = phone.readAll().toStdString();
    std::printf("%s", said_by_phone.c_str());
    if (!ended) return "the test phone did not finish";
    if (phone.exitStatus() != QProcess::NormalExit || phone.exitCode() != 0) return "the test phone failed";
    return {};
  }

  // The recorded reports play once the module listens; the press and the
  // release are judged from the program's log.
  std::string pressRecorded(const std::filesystem::path& gate) {
    // Played into the sink the engine hears while the button is down.
    QProcess player;
    startPlayer(player);
    std::ofstream(gate) << "start\n";
    timeline_.mark("recorded reports playing");
    struct Expected {
      const char* moment;
      std::vector<const char*> lines;
    };
    const std::vector<Expected> expected{
        {"press decided (start_requested)",
         {"HID decision=start_requested action=pressHold pressed=true device=Nuance PowerMic 4 button=Record"}},
        {"release decided (press_hold_stop)",
         {"HID decision=press_hold_stop heldMs=", "action=pressHold pressed=false device=Nuance PowerMic 4"}},
        {"stop under way (program: Stopping dictation session)", {"Stopping dictation session"}},
        {"session ended after the release", {"Dareduziv stopped ("}},
    };
    for (const Expected& step : expected) {
      const bool seen = waitUntil(
          [&] {
            noteLogMoments();
            for (const char* line : step.lines) {
              if (!said(line)) return false;
            }
            return true;
          },
          kTextDeadline);
      if (!seen) {
        player.kill();
        player.waitForFinished();
        return std::string("the program's log never showed: ") + step.moment;
      }
      timeline_.mark(step.moment);
    }
    player.kill();
    player.waitForFinished();
    return {};
  }

  // The passage plays in real time into the sink the engine hears; the
  // field and the log are watched meanwhile.
  std::string playPassage(const std::string& stem = {}) {
    return playFile(options_.work / "passage" / ((stem.empty() ? options_.passage : stem) + ".wav"), {});
  }

  // The field and the log looked at once, and the fault the run was asked
  // for brought about when its moment has come.
  void watch() {
    noteLogMoments();
    const std::optional<std::string> now = target_->ownText();
    if (now && now != last_text_) {
      timeline_.markOnce("first text in the field", true);
      last_text_ = now;
      last_change_ = timeline_.now();
    }
    followSteps(now);
    const qint64 since_down = timeline_.now() - down_at_;
    if (options_.steal_focus_at && !other_ && since_down >= static_cast<qint64>(*options_.steal_focus_at * 1000.0)) {
      stealFocus();
    }
    if (options_.kill_proxy_at && !killed_ && since_down >= static_cast<qint64>(*options_.kill_proxy_at * 1000.0)) {
      killProxy();
    }
    if (refuse_token_after_ && !token_refused_ && since_down >= refuse_token_after_->count()) refuseToken();
    if (watching_overlay_ && timeline_.now() - last_look_ >= 100) speech_looks_.push_back(lookAtOverlay(true));
    if (watching_meter_ && timeline_.now() - last_look_ >= 100) meterLook();
  }

  // One look at the screen: the pill's meter, and whether the target's
  // window is the active one with the input focus. The first look with a
  // tall bar during the speech, and the latest one after it, are kept.
  OverlayLook lookAtOverlay(bool speaking) {
    last_look_ = timeline_.now();
    if (!target_window_) target_window_ = display_.findWindow(target_->windowTitle());
    const QImage screen = display_.grab(display_.root());
    OverlayLook look;
    look.bars = pillMeterBars(screen);
    look.focus_on_target = target_window_ && TestDesktop::activeWindow() == target_window_ &&
                           display_.within(display_.inputFocus(), *target_window_);
    const bool tall = look.bars && *std::max_element(look.bars->begin(), look.bars->end()) >= kTallBar;
    if (!screen.isNull() && ((speaking && tall && !kept_speech_picture_) || !speaking)) {
      const std::filesystem::path picture = options_.work / (speaking ? "overlay-speech.png" : "overlay-after-stop.png");
      kept_speech_picture_ = kept_speech_picture_ || speaking;
      screen.save(QString::fromStdString(picture.string()));
    }
    return look;
  }

  // The looks after the stop (2 s of them, 100 ms apart, once the field
  // holds the text), and the verdict on all of them.
  std::string judgeOverlay() {
    std::vector<OverlayLook> after;
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 2000) {
      if (timeline_.now() - last_look_ >= 100) after.push_back(lookAtOverlay(false));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::size_t with_bars = 0;
    double tallest = 0.0;
    for (const OverlayLook& look : speech_looks_) {
      if (!look.bars) continue;
      ++with_bars;
      tallest = std::max(tallest, *std::max_element(look.bars->begin(), look.bars->end()));
    }
    std::printf("Overlay: %zu looks during the speech, %zu showing the meter, its tallest bar %.1f px; %zu looks "
                "after the stop\n",
                speech_looks_.size(), with_bars, tallest, after.size());
    return overlayWatchVerdict(speech_looks_, after, kTallBar);
  }

  // --two-monitors: the pill's placement stored on the second monitor
  // before the program starts (its lower right corner, 40 and 30 px in).
  std::string storePillPlacement() {
    const QString folder = folders_->configFolder();
    if (!QDir().mkpath(folder)) return "the program's folder could not be made";
    const QJsonObject placement{{"anchor", "bottomRight"}, {"dx", 40},      {"dy", 30},
                                {"width", 640},            {"height", 384}, {"monitorId", "DUMMY1"}};
    const QString key = QString::fromStdString(app::placementPreferenceKey(app::OverlayView::pill));
    const QJsonObject stored{{key, QString::fromUtf8(QJsonDocument(placement).toJson(QJsonDocument::Compact))}};
    QFile file(folder + "/preferences.json");
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(stored).toJson()) < 0) {
      return "the pill's placement could not be stored";
    }
    std::printf("Pill placement stored on DUMMY1: %s\n", QJsonDocument(placement).toJson(QJsonDocument::Compact).constData());
    return {};
  }

  // The pill's placement the program stored last, when it stored one.
  std::optional<QJsonObject> storedPillPlacement() const {
    QFile file(folders_->configFolder() + "/preferences.json");
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue value = stored.value(QString::fromStdString(app::placementPreferenceKey(app::OverlayView::pill)));
    if (!value.isString()) return std::nullopt;
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
  }

  // One look at where the recording pill's meter is on the screen.
  void meterLook() {
    last_look_ = timeline_.now();
    const QImage screen = display_.grab(display_.root());
    std::pair<int, int> at;
    if (pillMeterBars(screen, &at)) {
      meter_points_.push_back(at);
      if (meter_points_.size() == 1) {
        screen.save(QString::fromStdString((options_.work / ("two-monitors-" + std::to_string(round_) + ".png")).string()));
      }
    }
  }

  // One dictation of the passage with the meter looked for: where the
  // pill showed during it (the last place seen), or what failed.
  std::string dictateWatchingTheMeter(const std::string& expected, std::pair<int, int>* shown) {
    ++round_;
    meter_points_.clear();
    if (!target_->clear()) return "the field could not be emptied for the next dictation";
    last_text_ = target_->ownText();
    watching_meter_ = true;
    const std::string failed = dictateOnce(expected);
    watching_meter_ = false;
    if (!failed.empty()) return failed;
    if (meter_points_.empty()) return "dictation " + std::to_string(round_) + ": the pill's meter was never seen";
    *shown = meter_points_.back();
    std::printf("Dictation %d: the pill's meter at %d, %d (%zu looks)\n", round_, shown->first, shown->second,
                meter_points_.size());
    // It stood still: a pill that jumps between monitors is not placed.
    // The meter is found at the first row where all eleven bars show, which
    // rises and falls a few pixels with the levels (the bars grow from the
    // pill's middle line); a jump is hundreds.
    constexpr int kLevelsRise = 12;
    for (const std::pair<int, int>& point : meter_points_) {
      if (std::abs(point.first - shown->first) > 2 || std::abs(point.second - shown->second) > kLevelsRise) {
        return "dictation " + std::to_string(round_) + ": the pill moved during it, from " +
               std::to_string(point.first) + "," + std::to_string(point.second);
      }
    }
    return {};
  }

  // --kept-dictations: the run of desktop_run_kept_dictations.h over this
  // run's program, proxy and target.
  std::string keepUnsentDictations(const std::string& expected) {
    return runner::testing::runKeptDictations(runner::testing::KeptDictationsRun{
        .display = display_,
        .pointer = pointer_,
        .keyboard = keyboard_,
        .backend = *backend_,
        .programWindow = [this] { return programWindow(); },
        .screenText = [this] { return screenText(); },
        .programTree = [this] { return programTree(); },
        .press = [this](const std::string& name) { return pressNamed(name); },
        .output = [this] { return output(); },
        .backToTarget =
            [this]() -> std::string {
              TestDesktop::activateWindow(target_->windowTitle());
              return target_->focus();
            },
        .dictate = [this, expected] { return dictateOnce(expected); },
        .dictateWhileTheTokenIsRefused = [this] { return dictateWhileTheTokenIsRefused(); },
        .passageWord = longestWord(expected),
        .mark = [this](const std::string& moment) { timeline_.mark(moment); },
        .work = options_.work,
    });
  }
  static std::string longestWord(const std::string& text) {
    std::string longest;
    for (const std::string& word : wordsOf(text)) {
      if (word.size() > longest.size()) longest = word;
    }
    return longest;
  }
  // One dictation of the passage during which the proxy refuses the
  // account's token (from 2 s after the hotkey went down): its words must
  // land in the field; their exact text is not judged, as the engine's
  // requests are refused too.
  std::string dictateWhileTheTokenIsRefused() {
    const qsizetype stops_before = stops();
    const std::optional<std::string> before = target_->ownText();
    last_text_ = before;
    refuse_token_after_ = std::chrono::milliseconds(2000);
    token_refused_ = false;
    if (const std::string pressed = pressHotkey(); !pressed.empty()) return pressed;
    const std::string played = playPassage();
    releaseHotkey();
    timeline_.mark("hotkey up (the passage played)");
    refuse_token_after_.reset();
    if (!played.empty()) return played;
    if (!token_refused_) return "the passage ended before the token was refused";
    if (!waitUntil(
            [&] {
              watch();
              return (stops() > stops_before && target_->ownText() != before) || !program_->running();
            },
            kTextDeadline) ||
        !program_->running()) {
      return "the dictation during which the token was refused did not stop with its words in the field (" +
             program_->ending() + ")";
    }
    return {};
  }
  void refuseToken() {
    token_refused_ = true;
    corvane::tools::AppEndpoints& app = backend_->app();
    app.revoke(app.token_of(app.account().email));
    timeline_.mark("the proxy refuses the account's token");
  }
  // --re-press: the rounds of desktop_run_re_press.h over this run's parts.
  std::string pressAgainAtOnce(const std::string& expected) {
    last_text_ = target_->ownText();
    const std::filesystem::path passage = options_.work / "passage";
    return runner::testing::runRePress(runner::testing::RePressRun{
        .faults = backend_->faults(),
        .replay = [this](const std::string& script) { backend_->replay(script); },
        .script = readFile(passage / (options_.passage + ".script")),
        .stretchWav = [passage, name = options_.passage](int stretch) {
          return passage / (name + "." + std::to_string(stretch) + ".wav");
        },
        .work = options_.work,
        .press = [this] { return pressHotkey(); },
        .release = [this] { releaseHotkey(); },
        .play = [this](const std::filesystem::path& wav,
                       const std::function<void()>& meanwhile) { return playFile(wav, meanwhile); },
        .targetPid = static_cast<std::int64_t>(target_->pid()),
        .clearField =
            [this] {
              if (!target_->clear()) return false;
              last_text_ = target_->ownText();
              return true;
            },
        .stops = [this] { return static_cast<long long>(stops()); },
        .awaitText = [this](const std::string& text,
                            long long stopsBefore) { return awaitFinalText(text, static_cast<qsizetype>(stopsBefore)); },
        .mark = [this](const std::string& what) { timeline_.mark(what); },
        .expected = expected,
    });
  }

  // Plays a WAV file into the sound server the engine hears, `meanwhile`
  // (else a look at the field and the log) while it plays.
  std::string playFile(const std::filesystem::path& wav, const std::function<void()>& meanwhile) {
    QProcess player;
    startPlayerOf(player, wav);
    const bool played = waitUntil(
        [&] {
          if (meanwhile) {
            meanwhile();
          } else {
            watch();
          }
          return player.state() == QProcess::NotRunning;
        },
        kTextDeadline + kStartDeadline);
    if (!played) return "the passage did not finish playing";
    if (player.exitCode() != 0) return "paplay failed: " + player.readAllStandardError().toStdString();
    return {};
  }

  // --backend-down: the run of desktop_run_backend_down.h over this run's
  // program, proxy and target.
  std::string dictateAfterTheBackendWasDown(const std::string& expected) {
    return runner::testing::runBackendDown(runner::testing::BackendDownRun{
        .faults = backend_->faults(),
        .restart = [this](const std::function<std::string()>& whileStopped) { return restartProgram(whileStopped); },
        .output = [this] { return output(); },
        .programPicture =
            [this] {
              TestDesktop::activateWindow(runner::testing::kProgramTitle);
              const std::optional<std::uint32_t> window = programWindow();
              return window ? display_.grab(*window) : QImage();
            },
        .clickProgram =
            [this](QPoint at) {
              const std::optional<std::uint32_t> window = programWindow();
              return window && pointer_.moveTo(*window, at.x(), at.y()) && pointer_.click();
            },
        .scrollProgram =
            [this](int notches) {
              const std::optional<std::uint32_t> window = programWindow();
              return window && pointer_.moveTo(*window, 480, 400) && pointer_.turnWheel(notches);
            },
        .backToTarget =
            [this]() -> std::string {
              const std::optional<std::uint32_t> target = display_.findWindow(target_->windowTitle());
              if (!target || !pointer_.moveTo(*target, 200, 200) || !pointer_.click()) {
                return "the target could not be clicked";
              }
              return target_->focus();
            },
        .dictate = [this, expected] { return dictateOnce(expected); },
        .mark = [this](const std::string& moment) { timeline_.mark(moment); },
        .work = options_.work,
    });
  }

  // The program ended (cleanly, as finish() wants it) and started again,
  // signed in by its stored login, with the focus back on the target.
  // `whileStopped` runs between the program's end and its new start.
  std::string restartProgram(const std::function<std::string()>& whileStopped = {}) {
    const std::vector<ProcessIdentity> children = program_->descendants();
    program_->signal(SIGTERM);
    const std::optional<int> status = program_->exitCode();
    QFile log(QString::fromStdString((options_.work / ("program-" + std::to_string(round_) + ".log")).string()));
    if (log.open(QIODevice::WriteOnly)) log.write(output());
    if (status != 0) return "the program did not end cleanly on SIGTERM (" + program_->ending() + ")";
    if (!runner::testing::waitUntilGone(children)) return "its engine outlived the program";
    program_.reset();
    if (whileStopped) {
      if (const std::string failed = whileStopped(); !failed.empty()) return failed;
    }
    if (const std::string started = startProgram(); !started.empty()) return started;
    // The new window came up in front; the user clicks back into the
    // target (the window manager refuses an activation without a time
    // after the drag's clicks).
    const std::optional<std::uint32_t> target = display_.findWindow(target_->windowTitle());
    if (!target || !pointer_.moveTo(*target, 200, 200) || !pointer_.click()) {
      return "the target could not be clicked";
    }
    return target_->focus();
  }

  std::string placeOnTwoMonitors(const std::string& expected) {
    constexpr int kSecondMonitorLeft = 1920;
    std::pair<int, int> first;
    if (const std::string failed = dictateWatchingTheMeter(expected, &first); !failed.empty()) return failed;
    if (first.first < kSecondMonitorLeft) {
      return "the stored placement names DUMMY1, but the pill showed at x " + std::to_string(first.first);
    }
    if (!said("monitor=DUMMY1")) return "the program placed no overlay on DUMMY1";

    // The idle pill stays up after the stop (the target is in front):
    // dragged up and left on DUMMY1 by its middle, as a user drags it:
    // pressed, moved until the drag has begun, moved on until the window is
    // under the pointer there, let go.
    const std::optional<QJsonObject> before = storedPillPlacement();
    const std::uint32_t overlay = display_.topLevelAt(first.first, first.second);
    if (overlay == 0) return "no window under the pill after the stop";
    const auto drags = [&] { return output().count("[Overlay] Drag started at"); };
    const qsizetype drags_before = drags();
    runner::text_automation::XTestPointer drag;
    if (!drag.moveTo(first.first, first.second) || !drag.setButton(true)) return "the pill could not be pressed";
    int nudged = 0;
    const bool began = waitUntil(
        [&] {
          nudged = std::min(nudged + 2, 20);
          drag.moveTo(first.first - nudged, first.second);
          return drags() > drags_before;
        },
        kTextDeadline);
    const std::pair<int, int> dropped{first.first - 300, first.second - 200};
    const bool followed = began && waitUntil(
                                       [&] {
                                         drag.moveTo(dropped.first, dropped.second);
                                         return display_.topLevelAt(dropped.first, dropped.second) == overlay;
                                       },
                                       kTextDeadline);
    drag.setButton(false);
    if (!began) return "a press and move on the pill began no drag";
    if (!followed) return "the dragged pill did not follow the pointer";
    std::optional<QJsonObject> committed;
    if (!waitUntil([&] { return (committed = storedPillPlacement()) && committed != before; }, kTextDeadline)) {
      return "the drag of the pill stored no new placement";
    }
    // The pill moved as far as the pointer did from where the drag began
    // (the program's log names that point).
    const QByteArray log = output();
    const qsizetype began_at = log.lastIndexOf("[Overlay] Drag started at mouse(");
    int from_x = 0;
    int from_y = 0;
    if (began_at < 0 ||
        std::sscanf(log.constData() + began_at, "[Overlay] Drag started at mouse(%d,%d)", &from_x, &from_y) != 2) {
      return "the program's log names no drag start";
    }
    const std::pair<int, int> landed{first.first + dropped.first - from_x, first.second + dropped.second - from_y};
    std::printf("Pill dragged to %d, %d: stored %s\n", landed.first, landed.second,
                QJsonDocument(*committed).toJson(QJsonDocument::Compact).constData());
    if ((*committed)["monitorId"] != "DUMMY1") return "the dragged pill's placement names another monitor";

    if (const std::string failed = restartProgram(); !failed.empty()) return "restart: " + failed;
    std::pair<int, int> second;
    if (const std::string failed = dictateWatchingTheMeter(expected, &second); !failed.empty()) return failed;
    if (std::abs(second.first - landed.first) > 2 || std::abs(second.second - landed.second) > 2) {
      return "after the restart the pill showed at " + std::to_string(second.first) + "," +
             std::to_string(second.second) + ", not where it was dropped (" + std::to_string(landed.first) + "," +
             std::to_string(landed.second) + ")";
    }

    // DUMMY1 off: the placement naming it lands on DUMMY0.
    if (!xorg_->run("xrandr", {"--output", "DUMMY1", "--off"})) return "xrandr could not turn DUMMY1 off";
    if (const std::string failed = restartProgram(); !failed.empty()) return "restart: " + failed;
    std::pair<int, int> third;
    if (const std::string failed = dictateWatchingTheMeter(expected, &third); !failed.empty()) return failed;
    if (third.first >= kSecondMonitorLeft) {
      return "with DUMMY1 off the pill still showed at x " + std::to_string(third.first);
    }
    if (!said("monitor=DUMMY0")) return "with DUMMY1 off the program placed no overlay on DUMMY0";
    return {};
  }

  // A second window opens and takes the focus, as a pop-up would.
  void stealFocus() {
    other_ = std::make_unique<GtkField>(kOtherTitle, "", "", GtkPart::View);
    // The window manager may keep the focus on the field being typed into
    // (a new window's start can look older than the keys held there): the
    // window then asks for it as a pager would.
    moved_ = other_->waitReady() &&
             (focusedWindow(kOtherTitle, std::chrono::seconds(5)) ||
              (TestDesktop::activateWindow(kOtherTitle) && focusedWindow(kOtherTitle)));
    // From here on the target is a window without the focus.
    text_at_steal_ = target_->ownText().value_or("<unreadable>");
    timeline_.mark(moved_ ? "focus moved to the second window" : "focus could NOT be moved to the second window");
  }

  void killProxy() {
    text_at_kill_ = target_->ownText().value_or("<unreadable>");
    backend_->killProxy();
    killed_ = true;
    timeline_.mark("development proxy killed");
    // A killed server's port refuses; one that only stopped answering would
    // take the connection and leave it hanging.
    const QUrl url(backend_->baseUrl());
    QTcpSocket probe;
    probe.connectToHost(url.host(), static_cast<quint16>(url.port()));
    const bool taken = probe.waitForConnected(static_cast<int>(runner::testing::kDesktopDeadline.count()));
    std::printf("The proxy's port %d %s\n", url.port(), taken ? "still takes connections" : "refuses connections");
  }

  // The field once the program is idle: its writes are done by the time it
  // says the dictation stopped, and the field holds still when a read of it,
  // a read over the accessibility bus (a round trip through the target's
  // own loop) and another read of it agree. None while it still changes.
  std::optional<std::string> settledText() {
    const std::optional<std::string> first = target_->ownText();
    std::string ignored;
    readOverTheBus(target_->pid(), target_->accessibleName(), &ignored);
    const std::optional<std::string> second = target_->ownText();
    if (!first || first != second) return std::nullopt;
    return second;
  }

  // The last turn's final revision comes through its reconcile after the
  // release; the field is done once it holds the expected text, and wrong
  // once it settled otherwise after the dictation stopped.
  std::string awaitFinalText(const std::string& expected, qsizetype stops_before) {
    std::optional<std::string> settled;
    waitUntil(
        [&] {
          watch();
          if (last_text_ == expected && stepsDone()) return true;
          if (stops() <= stops_before) return false;
          settled = settledText();
          // A step still to come may be a selection alone, which a text
          // holding still does not rule out: that waits for the bound.
          return settled.has_value() && stepsDone();
        },
        kTextDeadline);
    noteLogMoments();
    if (settled && settled != last_text_) {
      last_text_ = settled;
      last_change_ = timeline_.now();
    }
    if (last_change_ > 0) timeline_.markAt("last text in the field", last_change_);
    if (reconciles_ > 1) timeline_.markAt("reconcile applied (the last turn's)", last_reconcile_at_);
    if (last_text_ != expected) {
      const std::string field = last_text_ ? *last_text_ : "<unreadable>";
      return std::string("the field (read by ") + target_->ownReader() + ") does not hold the expected text" +
             (settled ? ", and the dictation had stopped with the field holding still"
                      : ", and it was still not done at the bound") +
             "\n  " + textDifference(expected, field) + "\n  expected: " + expected + "\n  field:    " + field + "\n" +
             (said("Turn reconcile applied") ? "" : "  (no turn reconcile was applied)\n") +
             (said("Audio pipeline started") ? "" : "  (the microphone never went live: no dictation started)\n") +
             "  the program's writes, as its log tells them:\n" + writeTrail();
    }
    std::string error;
    const std::optional<std::string> over_bus = readOverTheBus(target_->pid(), target_->accessibleName(), &error);
    if (!over_bus) return "the field could not be read over the accessibility bus: " + error;
    std::printf("Read over the accessibility bus: %s\n", over_bus->c_str());
    if (*over_bus != expected) {
      return "over the accessibility bus the field does not hold the expected text\n  " +
             textDifference(expected, *over_bus) + "\n  expected: " + expected + "\n  read:     " + *over_bus;
    }
    return {};
  }

  // The program's log lines about what it wrote and how, for a failure's
  // report: a run on a loaded machine that went wrong once must say why.
  std::string writeTrail() const {
    static const char* const kMarks[] = {"Processing commit", "Executing built-in command", "insertText START",
                                         "insertText END",    "replaceSelection",           "strategy",
                                         "paste ",            "clipboard",                  "drift",
                                         "Target window",     "TEXT_WRITE",                 "Turn reconcile",
                                         "Commit result",     "did not answer",             "Action command"};
    std::string trail;
    for (const QByteArray& line : output().split('\n')) {
      const bool marked = std::any_of(std::begin(kMarks), std::end(kMarks),
                                      [&](const char* mark) { return line.contains(mark); });
      if (marked) trail += "    " + line.left(300).toStdString() + "\n";
    }
    return trail;
  }

  // Whatever was still to come has come once the dictation stopped.
  bool awaitStop(qsizetype stops_before) {
    const bool stopped = waitUntil(
        [&] {
          watch();
          return stops() > stops_before || said("STT terminal failure (");
        },
        kTextDeadline);
    // The line may have come while the field was read.
    noteLogMoments();
    return stopped;
  }

  // The words the program took to type, in order: the texts it injected,
  // voice commands left out, as its FIRST_INJECT tracking event tells the
  // development proxy once the dictation ended (its log never holds the
  // words). Empty when no such event came.
  std::vector<std::string> committedWords() const {
    std::optional<std::string> typed;
    waitUntil(
        [&] {
          typed = runner::testing::typedPipelineText(backend_->app().tracked_events());
          return typed.has_value();
        },
        kTextDeadline);
    return typed ? wordsOf(*typed) : std::vector<std::string>();
  }

  std::string reportStolenFocus(qsizetype stops_before) {
    if (!awaitStop(stops_before)) return "the dictation did not stop after the hotkey's release";
    if (!other_) return "the passage ended before the moment to move the focus";
    const std::string in_target = target_->ownText().value_or("<unreadable>");
    const std::string in_other = other_->text(GtkPart::View).value_or("<unreadable>");
    // A dictation that lost its target goes on into the pad, which opens
    // with it and keeps it for a transfer.
    const bool into_pad = said("Scratchpad opened — dictation captured with no field to put it in") &&
                          said("Session stopped with the scratchpad open (");
    std::printf("With the focus moved away mid-dictation:\n");
    std::printf("  target field held when the focus moved: %s\n", text_at_steal_.c_str());
    std::printf("  target field holds now:                 %s\n", in_target.c_str());
    std::printf("  second window holds:                    %s\n", in_other.c_str());
    std::printf("  the pad:                                %s\n", into_pad ? "opened with the rest" : "not opened");
    for (const std::string& line : saidLines("Turn reconcile outcome:")) std::printf("  program: %s\n", line.c_str());
    if (!moved_) return "the focus could not be moved to the second window";
    if (in_target != text_at_steal_) {
      return "the target field changed after the focus had left it (a write went to a window without the focus)\n  " +
             textDifference(text_at_steal_, in_target);
    }
    // Each word once, in one window or the other: as typed, or with the
    // turns' final revisions laid over them where their reconcile could
    // still reach them. With the pad open, the windows hold the words that
    // came before it, and the pad the rest.
    std::vector<std::string> seen = wordsOf(in_target);
    for (std::string& word : wordsOf(in_other)) seen.push_back(std::move(word));
    const std::vector<std::string> typed = committedWords();
    const std::vector<std::string> final_words = wordsOf(readFile(expectedFile()));
    const auto leads = [&seen](const std::vector<std::string>& words) {
      return seen.size() < words.size() && std::equal(seen.begin(), seen.end(), words.begin());
    };
    const bool whole = into_pad ? (leads(typed) || leads(final_words)) : (seen == typed || seen == final_words);
    if (!whole) {
      const auto joined = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
        return text;
      };
      return "words were lost or doubled between the two windows" + std::string(into_pad ? " and the pad" : "") +
             "\n  typed:       " + joined(typed) + "\n  in the two:  " + joined(seen);
    }
    std::printf("  %zu words went on into the second window%s; none was lost or doubled%s\n",
                wordsOf(in_other).size(), into_pad ? ", the rest into the pad" : "",
                seen == final_words ? "" : " (a turn's final revision could not reach the target once it lost the focus)");
    return {};
  }

  std::string reportOutage(qsizetype stops_before) {
    if (!killed_) return "the passage ended before the moment to kill the proxy";
    if (!awaitStop(stops_before)) return "the dictation neither stopped nor failed after the proxy died";
    const std::string now = target_->ownText().value_or("<unreadable>");
    std::printf("With the development proxy killed mid-dictation:\n");
    std::printf("  field held when the proxy died: %s\n", text_at_kill_.c_str());
    std::printf("  field holds now:                %s\n", now.c_str());
    const std::vector<std::string> shown = [&] {
      std::vector<std::string> lines;
      for (const char* text : {"STT upstream reconnecting (", "Overlay not available for the warning:",
                               "STT terminal failure (", "Overlay not available for the error:"}) {
        for (std::string& line : saidLines(text)) lines.push_back(std::move(line));
      }
      return lines;
    }();
    for (const std::string& line : shown) std::printf("  program: %s\n", line.c_str());
    if (!said("STT upstream reconnecting (") && !said("STT terminal failure (")) {
      return "the program showed no outage (neither recognition reconnecting nor failed)";
    }
    if (!now.starts_with(text_at_kill_)) {
      return "the text typed before the proxy died is not intact\n  " +
             textDifference(text_at_kill_, now.substr(0, std::min(now.size(), text_at_kill_.size())));
    }
    return {};
  }

  // A number the program logged during press `press` (from its hotkey to
  // the next): the digits after `key` in its first line holding `marker`.
  std::optional<double> pressFigure(const std::vector<ProgramLogLine>& lines, std::size_t press,
                                    std::string_view marker, std::string_view key) const {
    const long long from = hotkey_down_us_[press];
    const long long until = press + 1 < hotkey_down_us_.size() ? hotkey_down_us_[press + 1]
                                                               : std::numeric_limits<long long>::max();
    for (const ProgramLogLine& line : lines) {
      if (line.at_us < from || line.at_us >= until || line.message.find(marker) == std::string::npos) continue;
      const std::size_t at = line.message.find(key);
      if (at == std::string::npos) continue;
      const std::size_t digits = at + key.size();
      const std::size_t end = line.message.find_first_not_of("0123456789", digits);
      if (end != digits) return std::stod(line.message.substr(digits, end - digits));
    }
    return std::nullopt;
  }

  // Where the first press's time went, from the program's lines between
  // its hotkey and the next: the start's wait for the microphone's
  // resolution (the engine link up), its session.start request, and in it
  // the engine's cold open and that open's stream validation; and when the
  // sound server started, whose first cycle a first capture of a fresh
  // server waits for.
  void printFirstPressSteps(const std::vector<ProgramLogLine>& lines, double press_ms) const {
    const auto shown = [&](std::string_view marker, std::string_view key) {
      const std::optional<double> value = pressFigure(lines, 0, marker, key);
      return value ? std::to_string(static_cast<long long>(*value)) : std::string("?");
    };
    std::printf("    the start's microphone resolution (engine link up) %s ms, its session.start %s ms after the press;"
                " the device's cold open %s ms, of which its stream validation %s ms\n",
                shown("start_path_breakdown", "mic_resolve_done_ms=").c_str(),
                shown("start_path_breakdown", "start_session_rpc_done_ms=").c_str(),
                shown("mic_open_summary", "'total_ms': ").c_str(),
                shown("Live stream validation PASSED", "waited_ms=").c_str());
    if (sound_server_started_us_ > 0) {
      const double before_press = static_cast<double>(hotkey_down_us_.front() - sound_server_started_us_) / 1000.0;
      std::printf("    the sound server started %.0f ms before the press%s; the microphone was live %.0f ms after its start\n",
                  before_press, options_.settled_sound_server ? " (and had settled)" : "", before_press + press_ms);
    }
  }

  // Where the warm presses' time went (median and max over them): from
  // the press to the program's session.start request, from the engine's
  // start of the session to the first block of audio in its ring (the
  // resumed stream's first block, 32 ms of sound), and from the press to
  // the request's answer (pipeline.started).
  void printWarmPressSteps(const std::vector<ProgramLogLine>& lines) const {
    const auto row = [&](const char* what, std::string_view key) {
      std::vector<double> values;
      for (std::size_t press = 1; press < hotkey_down_us_.size(); ++press) {
        if (const std::optional<double> value = pressFigure(lines, press, "start_path_breakdown", key)) {
          values.push_back(*value);
        }
      }
      if (values.empty()) return;
      std::printf("    %s: median %.0f ms, max %.0f ms\n", what, percentile(values, 50).value_or(0.0),
                  percentile(values, 100).value_or(0.0));
    };
    row("the press to the program's session.start request", "start_session_rpc_begin_ms=");
    row("the engine's session start to the first block in its ring", "engine_capture_live_ms=");
    row("the press to session.start's answer (pipeline.started)", "start_session_rpc_done_ms=");
  }

  // The figures of --measure, from the program's log and the field's
  // change log.
  void printMeasurement() const {
    const std::vector<ProgramLogLine> lines = programLogLines(output().toStdString(), program_started_us_);
    std::vector<long long> live;
    for (const ProgramLogLine& line : lines) {
      if (line.message.find("Audio pipeline started (") != std::string::npos) live.push_back(line.at_us);
    }
    std::vector<double> presses;
    for (const long long down : hotkey_down_us_) {
      const auto after = std::lower_bound(live.begin(), live.end(), down);
      if (after != live.end()) presses.push_back(static_cast<double>(*after - down) / 1000.0);
    }
    // Actions are never typed as their words.
    const std::vector<std::string> actions = actionCommitIds(lines);
    std::vector<ReceivedCommit> commits = receivedCommits(lines);
    std::erase_if(commits, [&](const ReceivedCommit& commit) {
      return std::find(actions.begin(), actions.end(), commit.id) != actions.end();
    });
    std::vector<double> landed;
    for (const double micros : commitToFieldMicros(commits, viewChanges(readFile(changeLog())))) {
      landed.push_back(micros / 1000.0);
    }
    const auto row = [](const char* what, const std::vector<double>& values) {
      const auto at = [&](std::size_t percent) { return percentile(values, percent).value_or(0.0); };
      std::printf("  %s (n=%zu): p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", what, values.size(), at(50), at(99),
                  at(100));
    };
    // The 1, 5 and 15 minute load averages.
    std::istringstream load(readFile("/proc/loadavg"));
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    std::printf("Measured over %d dictations (load average %s %s %s on %u cores):\n", options_.measure, one.c_str(),
                five.c_str(), fifteen.c_str(), std::thread::hardware_concurrency());
    if (!presses.empty()) {
      std::printf("  hotkey down -> microphone live, first press (the device opens): %.1f ms\n", presses.front());
      printFirstPressSteps(lines, presses.front());
      row("hotkey down -> microphone live, warm presses", std::vector<double>(presses.begin() + 1, presses.end()));
      printWarmPressSteps(lines);
    }
    row("inject.commit -> its text in the GTK field", landed);
    std::printf("  (%zu commits, %zu of them with a text the field came to hold)\n", commits.size(), landed.size());
  }

  // --post-edit: the passage typed as heard (the spellcheck answers 503, so
  // the misspelt word stays), the background clean-up's request answered
  // 2 s late by the proxy, and meanwhile the user at work in the field: the
  // caret put before or after the word by keys, or a word typed before the
  // sentence. Judged over the accessibility bus: the field corrected with
  // the user's work kept and the caret where it was left (one further on
  // when after the lengthened word); with a word typed before the sentence,
  // corrected or as it stood, never shifted. Where the program's log tells
  // its ledger's writes, the clean-up wrote one window.
  std::string cleanUpWhileTheUserWorks(const std::string& expected) {
    const std::size_t word = expected.find(kCorrectedWord);
    if (word == std::string::npos) return expectedFile().string() + " holds no \"" + kCorrectedWord + "\"";
    std::string heard = expected;
    heard.replace(word, std::string_view(kCorrectedWord).size(), kHeardWord);
    backend_->faults().set(std::string(Llm::ENDPOINT_SPELLCHECK), kUnavailable);
    corvane::tools::ScriptedFault late;
    late.delay = kPostEditDelay;
    backend_->faults().set(std::string(Llm::ENDPOINT_POST_EDIT), late);
    std::printf("The proxy answers the spellcheck 503 and the post-edit route %lld ms late\n",
                static_cast<long long>(kPostEditDelay.count()));

    if (const std::string pressed = pressHotkey(); !pressed.empty()) return pressed;
    if (const std::string played = playPassage(); !played.empty()) return played;
    releaseHotkey();
    timeline_.mark("hotkey up (the passage played)");
    // The request may leave while the last words are still being typed:
    // the user's work starts once both are there.
    std::optional<std::string> text;
    const bool asked = waitUntil(
        [&] {
          watch();
          text = target_->ownText();
          return postEditRequests() > 0 && (text == heard || (text && text->find(kCorrectedWord) != std::string::npos));
        },
        kTextDeadline);
    noteLogMoments();
    const std::string field = text ? *text : "<unreadable>";
    if (postEditRequests() == 0) {
      return "no clean-up request reached the proxy; the field holds: " + field + "\n  the program's writes:\n" +
             writeTrail() + postEditTrail();
    }
    timeline_.mark("the clean-up's request at the proxy");
    if (!asked || field != heard) {
      return "when the clean-up's request reached the proxy the field did not hold the passage as heard\n  " +
             textDifference(heard, field) + "\n  heard: " + heard + "\n  field: " + field + "\n" + postEditTrail();
    }

    // The user's work, while the request is out.
    std::string prefix;
    int caret = 0;
    int caret_after = 0;
    if (!hotkey_.pressChord(uiruntime::KeyChord{.virtual_key = kVirtualHome, .ctrl = true})) {
      return "Ctrl+Home could not be pressed";
    }
    if (options_.post_edit == "typed") {
      prefix = kTypedWord;
      if (!keyboard_.type(prefix)) return "\"" + prefix + "\" could not be typed";
      caret = static_cast<int>(prefix.size());
      caret_after = caret;
    } else {
      // Before: at the start of the word before it; after: past the word
      // and its space, where the host's caret left at the replacement's
      // end would stand one short.
      caret = options_.post_edit == "before" ? static_cast<int>(heard.rfind(' ', word - 2) + 1)
                                             : static_cast<int>(word + std::string_view(kHeardWord).size() + 1);
      caret_after = options_.post_edit == "before" ? caret : caret + 1;
      if (!hotkey_.pressChord(uiruntime::KeyChord{.virtual_key = kVirtualRight}, caret)) {
        return "the Right key could not be pressed";
      }
    }
    const std::string untouched = prefix + heard;
    const std::string corrected = prefix + expected;
    std::optional<std::pair<int, int>> selection;
    bool early = false;
    const bool placed = waitUntil(
        [&] {
          text = target_->ownText();
          selection = target_->selection();
          early = text && text->find(kCorrectedWord) != std::string::npos;
          return early || (text == untouched && selection == std::pair(caret, caret));
        },
        kStartDeadline);
    if (early) {
      return "the clean-up's reply came before the user's work was done: the proxy's delay is too short for this "
             "machine\n" + postEditTrail();
    }
    if (!placed) {
      return "the user's work did not reach the field before the clean-up's reply (" + options_.post_edit +
             "): it holds " + (text ? *text : "<unreadable>") + " with the selection at " +
             (selection ? std::to_string(selection->first) + ".." + std::to_string(selection->second) : "?") +
             ", the caret was to be at " + std::to_string(caret) + "\n" + postEditTrail();
    }
    timeline_.mark(options_.post_edit == "typed" ? "\"" + prefix + "\" typed before the sentence"
                                                 : "caret at " + std::to_string(caret) + " (" + options_.post_edit +
                                                       " the word)");

    // The reply and its apply. A range edit reaches the view as a delete
    // and an insert, so the text between the two is passed over; the field
    // must end at the corrected text, or with a word typed before the
    // sentence at the text as it stood once the bound has passed without a
    // correction, and at nothing else.
    const bool corrected_in_time = waitUntil(
        [&] {
          watch();
          text = target_->ownText();
          return text == corrected;
        },
        options_.post_edit == "typed" ? kTypedSettle : kTextDeadline);
    noteLogMoments();
    if (!corrected_in_time && (options_.post_edit != "typed" || text != untouched)) {
      const std::string held = text ? *text : "<unreadable>";
      return "the clean-up left the field neither corrected nor as the user left it\n  " +
             textDifference(corrected, held) + "\n  corrected: " + corrected + "\n  field:     " + held + "\n" +
             postEditTrail();
    }
    // The caret is put back after the text is written: the program tells
    // when its apply is over.
    if (corrected_in_time && !waitUntil([&] { return said(kAppliedLine); }, kTextDeadline)) {
      return std::string("the field was corrected but the program never logged \"") + kAppliedLine + "\"\n" +
             postEditTrail();
    }
    const std::string settled = corrected_in_time ? corrected : untouched;
    timeline_.mark(corrected_in_time ? "the field corrected" : "the field as the user left it (not corrected)");

    std::string error;
    const std::optional<BusSelection> over_bus =
        selectionOverTheBus(target_->pid(), target_->accessibleName(), &error);
    if (!over_bus) return "the field could not be read over the accessibility bus: " + error;
    const std::string read = QString::fromUcs4(over_bus->text.data(), static_cast<qsizetype>(over_bus->text.size()))
                                 .toStdString();
    std::printf("Read over the accessibility bus: caret %d, %s\n", over_bus->caret, read.c_str());
    if (read != settled) {
      return "over the accessibility bus the field does not hold " + settled + "\n  " +
             textDifference(settled, read) + "\n  read: " + read;
    }
    if (over_bus->caret != caret_after || over_bus->start != over_bus->end) {
      return "over the accessibility bus the caret is at " + std::to_string(over_bus->caret) + " (selection " +
             std::to_string(over_bus->start) + ".." + std::to_string(over_bus->end) + "), not where the user left it (" +
             std::to_string(caret_after) + ")\n" + postEditTrail();
    }
    // The ledger's writes, where the program's log tells them.
    const std::vector<std::string> ledger = saidLines("Recorded recent edit window");
    const auto cleanups = std::count_if(ledger.begin(), ledger.end(), [](const std::string& line) {
      return line.find("(source=backgroundPostEdit,") != std::string::npos;
    });
    std::string ledger_note = "the program's log tells no ledger write";
    if (!ledger.empty()) {
      const long wanted = corrected_in_time ? 1 : 0;
      if (cleanups != wanted) {
        return "the ledger took " + std::to_string(cleanups) + " clean-up windows, not " + std::to_string(wanted) +
               "\n" + postEditTrail();
      }
      ledger_note = "the ledger took " + std::to_string(cleanups) + " clean-up window" + (cleanups == 1 ? "" : "s");
    }
    post_edit_outcome_ = std::string("the field holds exactly ") + (corrected_in_time ? "the corrected passage" : "the passage as heard") +
                         (prefix.empty() ? "" : " after the typed \"" + prefix + "\"") + ", the caret at " +
                         std::to_string(caret_after) + " where the user left it; " + std::to_string(postEditRequests()) +
                         " clean-up request(s); " + ledger_note;
    return {};
  }
  // What the clean-up-above-a-macro run does through this one.
  runner::testing::PostEditMacroRun postEditMacroRun() {
    auto stops_before = std::make_shared<qsizetype>(0);
    return {
        .holdCleanUpReplies =
            [this](std::chrono::milliseconds hold) {
              backend_->faults().set(std::string(Llm::ENDPOINT_SPELLCHECK), kUnavailable);
              corvane::tools::ScriptedFault late;
              late.delay = hold;
              backend_->faults().set(std::string(Llm::ENDPOINT_POST_EDIT), late);
            },
        .startDictation =
            [this, stops_before]() -> std::string {
              last_text_ = target_->ownText();
              *stops_before = stops();
              if (const std::string tapped = tapHotkey(app::HotkeyAction::startDareduziv); !tapped.empty()) return tapped;
              const bool live = waitUntil(
                  [&] {
                    watch();
                    return said("Audio pipeline started");
                  },
                  kTextDeadline);
              return live ? std::string() : "the microphone never went live after the toggle hotkey";
            },
        .stopDictation =
            [this, stops_before]() -> std::string {
              if (const std::string tapped = tapHotkey(app::HotkeyAction::stopDareduziv); !tapped.empty()) return tapped;
              return awaitStop(*stops_before) ? std::string() : "the dictation did not stop on the toggle hotkey";
            },
        .playStretch = [this](int stretch) { return playPassage(options_.passage + "." + std::to_string(stretch)); },
        .cleanUpRequests = [this] { return postEditRequests(); },
        .readOverTheBus =
            [this](std::string* error) -> std::optional<runner::testing::ViewSelection> {
              const std::optional<BusSelection> read = selectionOverTheBus(target_->pid(), target_->accessibleName(), error);
              if (!read) return std::nullopt;
              return runner::testing::ViewSelection{
                  QString::fromUcs4(read->text.data(), static_cast<qsizetype>(read->text.size())).toStdString(),
                  read->selected()};
            },
        .pressKey = [this](int key, const char* name) { return pressKey(key, name); },
        .programSaid = [this](const char* text) { return said(text); },
        .waitUntil =
            [this](const std::function<bool()>& done, std::chrono::milliseconds bound) {
              return waitUntil(
                  [&] {
                    watch();
                    return done();
                  },
                  bound);
            },
        .mark = [this](const std::string& moment) { timeline_.mark(moment); },
        .trail = [this] { return postEditTrail(); },
    };
  }
  // The clean-up's requests the proxy took.
  std::size_t postEditRequests() const {
    std::size_t count = 0;
    for (const corvane::tools::ProxyHttpRequest& request : backend_->requests()) {
      if (request.path == Llm::ENDPOINT_POST_EDIT) ++count;
    }
    return count;
  }
  // The program's lines about the clean-up, for a failure's report.
  std::string postEditTrail() const {
    std::string trail = "  the program's clean-up lines:\n";
    for (const QByteArray& line : output().split('\n')) {
      if (line.contains("post-edit") || line.contains("PostEdit") || line.contains("post_edit")) {
        trail += "    " + line.left(300).toStdString() + "\n";
      }
    }
    return trail;
  }

  void releaseHotkey() {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) hotkey_.sendVirtualKey(*it, false);
    held_.clear();
  }

  // The program ended on SIGTERM as a user's session ends it; its engine
  // with it. Whatever else the run started ends with the objects here.
  void finish() {
    releaseHotkey();
    if (display_.connected()) {
      const QImage screen = display_.grab(display_.root());
      const std::filesystem::path picture = options_.work / "desktop-run.png";
      if (!screen.isNull() && screen.save(QString::fromStdString(picture.string()))) {
        std::printf("Screenshot of the screen: %s\n", picture.c_str());
      }
    }
    if (program_) {
      const std::vector<ProcessIdentity> children = program_->descendants();
      if (launched_) ending_ = engineFromVersionFolder(children);
      if (program_->running()) {
        program_->signal(SIGTERM);
        const std::optional<int> status = program_->exitCode();
        if (status != 0) {
          ending_ += std::string(ending_.empty() ? "" : "; ") + "the program did not end cleanly on SIGTERM (" +
                     program_->ending() + ")";
        }
      } else if (!quit_by_route_) {
        ending_ += std::string(ending_.empty() ? "" : "; ") + "the program ended before the run did (" +
                   program_->ending() + ")";
      }
      if (!runner::testing::waitUntilGone(children)) ending_ += " its engine outlived it";
      // The program kills an engine that did not end on its shut-down
      // command; that is no clean end.
      if (said("Process did not exit within graceful timeout")) {
        ending_ += std::string(ending_.empty() ? "" : "; ") + "the engine did not end on its shut-down command " +
                   "(the program killed it)";
      }
      if (ending_.empty()) {
        std::printf("The program and its engine ended cleanly on %s\n", quit_by_route_ ? "the quit route" : "SIGTERM");
      }
      // A screen that wrote a QML binding loop or an unknown property did
      // not lay itself out as written, whatever the run looked at.
      const std::vector<std::string> faults = runner::testing::qmlFaultLines(output().toStdString());
      if (!faults.empty()) {
        ending_ += std::string(ending_.empty() ? "" : "; ") + "the program wrote QML faults:\n" +
                   runner::testing::qmlFaultReport(faults);
      }
      QFile log(QString::fromStdString((options_.work / "program.log").string()));
      if (log.open(QIODevice::WriteOnly)) log.write(output());
      std::printf("The program's output: %s\n", (options_.work / "program.log").c_str());
      // The figures are read from the output after the program is gone.
      final_output_ = output();
      launched_ = nullptr;
      program_.reset();
    }
  }

  Options options_;
  Timeline timeline_;
  runner::testing::XDisplay display_;
  runner::testing::XPointer pointer_;
  runner::testing::XKeyboard keyboard_;
  runner::text_automation::XTestKeyboard hotkey_;
  std::vector<int> held_;
  std::unique_ptr<TestDesktop> desktop_;
  std::unique_ptr<UserFolders> folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  // --sign-out-switch: the accessibility bus named for the program, and
  // the text recognition that reads its screens.
  std::unique_ptr<runner::testing::AccessibilityBusName> bus_name_;
  std::unique_ptr<runner::text_automation::scratchpad::TextRecognizer> recognizer_ =
      runner::text_automation::scratchpad::MakeTesseractRecognizer("eng");
  std::unique_ptr<SignInBackend> backend_;
  std::unique_ptr<app::test::PulseAudioRoom> room_;
  std::unique_ptr<Target> target_;
  std::unique_ptr<GtkField> other_;
  std::unique_ptr<RunningProgram> program_;
  // program_ when the install's launcher started it.
  LaunchedProgram* launched_ = nullptr;
  // --update-root: the proxy's storage, the release it offers and the
  // version the root had at the start.
  std::shared_ptr<corvane::tools::ReleaseStorage> storage_;
  std::optional<corvane::tools::RegisteredRelease> release_;
  std::string installed_version_;
  // The column of the home banner's action button in the 1280 x 720
  // window, the button's outline (the theme's outline colour, which the
  // banner's own edge shares) and its height, outline to outline: short of
  // the banner's edge to the button's lower outline.
  static constexpr int kBannerActionX = 1021;
  inline static const QColor kButtonOutline{230, 230, 230};
  static constexpr std::pair<int, int> kButtonHeight{20, 34};
  // Left of the column, past the button's half width: the message's side.
  static constexpr int kButtonHalfWidth = 80;
  // An accent banner: the plain surface, its sign and text in the primary
  // colour.
  inline static const QColor kBannerSurface{255, 255, 255};
  inline static const QColor kBannerTone{0x11, 0x32, 0xEE};
  // The token of the sign-in runner_test_store_login leaves.
  static constexpr const char* kStoredToken = "token-of-the-test-account";
  // --telemetry: the NetworkManager stand-in, the program's installed copy
  // and the proxy's cloud-logging routes.
  std::unique_ptr<runner::testing::NetworkManagerMock> network_;
  std::unique_ptr<runner::testing::ProgramInstall> install_;
  // The version folder the launcher started the program from (the one it
  // relaunched into, after an update).
  std::filesystem::path launched_from_;
  std::shared_ptr<corvane::tools::CloudLoggingEndpoints> cloud_logging_;
  mutable std::optional<runner::testing::FixedTexts> fixed_texts_;
  QByteArray final_output_;
  // --test-mode-server: the program ended through the quit route, as the
  // run meant it to.
  bool quit_by_route_ = false;
  std::optional<std::string> last_text_;
  qint64 last_change_ = 0;
  qint64 down_at_ = 0;
  std::vector<long long> hotkey_down_us_;
  // When the private PulseAudio daemon was up: a fresh server's first
  // cycle ends a fixed time after it, whenever the press comes.
  long long sound_server_started_us_ = 0;
  // When the program was first started: the day its log's stamps fall on.
  long long program_started_us_ = 0;
  qsizetype reconciles_ = 0;
  qint64 last_reconcile_at_ = 0;
  bool moved_ = false;
  std::string text_at_steal_;
  bool killed_ = false;
  // --kept-dictations: when the proxy is to refuse the account's token,
  // after the hotkey went down, and whether it did.
  std::optional<std::chrono::milliseconds> refuse_token_after_;
  bool token_refused_ = false;
  std::string text_at_kill_;
  std::vector<FieldStep> steps_;
  std::size_t reached_ = 0;
  // How far into gtk_field's change log the steps were followed.
  std::size_t change_log_read_ = 0;
  // The field's states seen while steps were followed, each once in a row.
  std::vector<std::string> states_;
  std::string ending_;
  // --telemetry: the test credential's account, the outage's and the
  // network strip's colours, and the keys SESSION_SUMMARY may carry (its
  // counters and the fields every event's payload gets).
  static constexpr const char* kLoggingAccount = "desktop-run@desktop-run-project.iam.gserviceaccount.com";
  inline static const QColor kDanger{0xBB, 0x14, 0x11};
  inline static const QColor kOnline{0x47, 0x9E, 0x4C};
  static constexpr std::string_view kSummaryKeys[] = {
      "duration_ms", "word_count", "character_count", "llm_request_count", "llm_edits_applied",
      "llm_prompt_tokens", "llm_output_tokens", "llm_cached_tokens", "llm_thinking_tokens",
      "post_edit_request_count", "post_edit_edits_applied", "post_edit_requests_ok", "post_edit_requests_failed",
      "post_edit_requests_provider_error", "post_edit_requests_timeout", "post_edit_failure_rate_pct",
      "post_edit_prompt_tokens", "post_edit_output_tokens", "post_edit_cached_tokens",
      "post_edit_server_latency_ms_total", "post_edit_server_latency_ms_max", "post_edit_server_latency_ms_count",
      "post_edit_server_latency_ms_avg", "post_edit_provider_latency_ms_total", "post_edit_provider_latency_ms_max",
      "post_edit_provider_latency_ms_count", "post_edit_provider_latency_ms_avg", "total_prompt_tokens",
      "total_output_tokens", "total_cached_tokens", "estimated_cost_usd", "cut_marks", "app_session_id",
      "dareduziv_session_uuid", "build_channel", "environment", "backend"};
  // The history search: a word of the passage, and the virtual key of Ctrl.
  static constexpr const char* kSoughtWord = "lisinopril";
  static constexpr int kVirtualControl = 0x11;
  static constexpr int kVirtualShift = 0x10;
  // In the 1280 x 720 window: the home page between the top bar and the
  // dictation panel, and its history card's "View All".
  static constexpr QRect kHomeContent{0, 56, 1260, 592};
  static constexpr QPoint kViewAll{1091, 497};
  // A point of the top bar with nothing drawn on it.
  static constexpr QPoint kQuietPoint{600, 10};
  // The session page's Back; in the rating dialog over the 1280 x 720
  // window: "Needs work", then the "Incorrect words" chip and "Send
  // feedback" of the grown dialog.
  static constexpr QPoint kDetailsBack{205, 97};
  // Where the history list draws its cards' thumbs, down its card.
  static constexpr QRect kThumbColumn{1044, 330, 24, 290};
  static constexpr QPoint kNeedsWork{706, 302};
  static constexpr QPoint kIncorrectWords{456, 332};
  static constexpr QPoint kSendFeedback{780, 192};
  // On the 1600 x 1000 screen, the overlay's rating nudge above the pill:
  // its "Good" thumb, then the form's "Accuracy" and "Send feedback".
  static constexpr QPoint kNudgeGood{803, 898};
  static constexpr QPoint kAccuracy{577, 705};
  static constexpr QPoint kNudgeSend{947, 659};
  inline static const corvane::tools::ScriptedFault kUnavailable{503, std::string("Service unavailable"), {}, false};
  // The overlay watch: twice the meter's resting bar (0.2 of 18 px).
  static constexpr double kTallBar = 7.2;
  bool watching_overlay_ = false;
  qint64 last_look_ = -1000;
  bool kept_speech_picture_ = false;
  std::optional<std::uint32_t> target_window_;
  std::vector<OverlayLook> speech_looks_;
  // --two-monitors: the server, the environment the program restarts in,
  // where the meter was seen in this dictation, and the dictation's number.
  runner::testing::DummyXorg* xorg_ = nullptr;
  QProcessEnvironment environment_;
  bool watching_meter_ = false;
  std::vector<std::pair<int, int>> meter_points_;
  int round_ = 0;
  // --scratchpad: the test-mode server's port.
  quint16 test_mode_port_ = 0;
  static constexpr const char* kTestModeToken = "desktop-run-scratchpad-token";
  // The token its requests carry; --test-mode-server makes one anew.
  std::string test_mode_token_ = kTestModeToken;
  static constexpr const char* kPadFieldText = "Chest clear";
  // The overlay's primary colour (its filled buttons) and the pad card's
  // edge; the pictures of the pad's clicks are numbered.
  inline static const QColor kOverlayPrimary{"#1132EE"};
  inline static const QColor kPadCardEdge{"#2670FF"};
  int pad_clicks_ = 0;
  static constexpr const char* kRunClipboard = "the run's own clipboard text";
  // --tour-card: the card's box inside its window, on every side.
  static constexpr int kTourCardMargin = 12;
  // The step card's own width, narrower than its window.
  static constexpr int kTourStepCardWidth = 300;
  // --post-edit: the word heard and its correction, the proxy's delay of the
  // clean-up's reply, the word typed before the sentence and how long its
  // correction is waited for, the keys that place the caret, and what
  // the run found.
  using Llm = corvane::VestrelLlmClient;
  static constexpr const char* kHeardWord = "occured";
  static constexpr const char* kCorrectedWord = "occurred";
  static constexpr std::chrono::milliseconds kPostEditDelay{2000};
  // --passive-learning: the clean-up's reply, late enough for passive
  // learning's first read of the text as typed.
  static constexpr std::chrono::milliseconds kLearningPostEditDelay{4000};
  // The program's line for each push of the dictionary to the engine.
  static constexpr const char* kPushedLine = " personal dictionary entries to engine";
  // --sign-out-switch: the test account's question to the assistant.
  static constexpr const char* kSwitchQuestion = "Is amlodipine safer than lisinopril for Mrs Quenby?";
  static constexpr const char* kTypedWord = "Today ";
  static constexpr const char* kAppliedLine = "Applied background post-edit: dispatchId=";
  static constexpr const char* kFieldReadLine = "[UIAutomation] Method called: getFocusedTextInfo";
  static constexpr std::chrono::milliseconds kTypedSettle{30000};
  static constexpr int kVirtualHome = 0x24;
  static constexpr int kVirtualRight = 0x27;
  std::string post_edit_outcome_;
  // The program's applied clean-ups counted before the last dictation.
  std::size_t applied_before_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: runner_desktop_run --passage NAME --work DIR [--target gtk|chromium] "
                 "[--steal-focus-at SECONDS | --kill-proxy-at SECONDS | --measure N (gtk) | --hid-fixture FILE | --phone (gtk) "
                 "| --placeholders (gtk) | --watch-overlay (gtk) | --two-monitors (gtk) | --history-search (gtk) "
                 "| --backend-down (gtk) | --re-press (gtk) | --after-dictation SECONDS [--program-in-front] (gtk) "
                 "| --visit-pages ROUNDS (gtk) "
                 "| --telemetry (gtk) | --scratchpad (gtk) | --scratchpad-voice (gtk) | --tour-card (gtk) "
                 "| --sign-out-switch (gtk) | --kept-dictations (gtk) "
                 "| --update-root ROOT --release VERSION:PACKAGE [--release-fault flip-byte|cut] [--refused-start] (gtk)] "
                 "[--installed ROOT] [--backend-port PORT] [--settled-sound-server] [--busy-target MS (gtk)]\n");
    return 2;
  }
  // Two monitors need a server of their own (the run's Xvfb has one); the
  // run's X connections are made on it.
  std::unique_ptr<runner::testing::DummyXorg> xorg;
  if (options->two_monitors) {
    xorg = std::make_unique<runner::testing::DummyXorg>();
    if (!xorg->ready()) {
      std::fprintf(stderr, "Desktop run SKIPPED: no two-monitor X server here: %s\n", xorg->problem().c_str());
      return kSkipped;
    }
    qputenv("DISPLAY", xorg->display().toUtf8());
    std::printf("Two monitors on %s: DUMMY0 1920x1080 at 0,0, DUMMY1 1280x1024 at 1920,0\n",
                xorg->display().toStdString().c_str());
  }
  DesktopRun run(*options);
  run.setServer(xorg.get());
  return run.run();
}
