// The welcome tour as a new user meets it, end to end: the real program
// signed in against the development proxy (OVELIN_BACKEND_BASE_URL), whose
// account has guided onboarding on and no tour behind it, in a D-Bus
// session and unlocked keyring of the test's own, its engine child hearing
// a private PulseAudio daemon, the pointer and the keys through XTest, on
// a test desktop (window manager and accessibility bus) whose tree the
// test reads. The welcome tour opens on its own after the sign-in, once
// the onboarding health check (run when the engine child connected)
// passed; the user's clicks move it from the welcome card to the
// microphone step, where picking a microphone in the spotlit chip's menu
// moves it on to the play button's step, where a click on the spotlit
// button starts the
// tour's dictation, which moves it on to the practice. The user clicks the
// practice field and speaks (played into the daemon, the transcript
// replayed by the proxy): the dictation reaches the practice
// through the program's in-app text target, and once the speech settled
// the tour moves on by itself to the macro practice. The user says the
// insert command, which shows the practice form and moves the tour on;
// "Previous" there shows the macro step's card again (its buttons whole in
// the window) and its "Next" comes back; the user then dictates the form's
// values with its voice commands; the first value enables Finish, and
// Finish completes the tour: it is recorded as completed, it ends the
// practice dictation, which leaves no history record, and after a
// restart no tour opens; for a site whose EHR the tours support, the EHR
// tour follows in the same run. The window's pictures at
// each step are kept in artifacts/welcome_tour_*.png.
// The EHR tour, on a test desktop (window manager and accessibility bus)
// for a site whose EHR is eClinicalWorks: its start dialog tells the user
// to open the EHR while nothing of it runs, and follows once gtk_field runs
// as "eclinicalworks" (the desktop EHR's stand-in); its "Try in
// eClinicalWorks", found in the program's accessibility tree, makes that
// window the active one and shows the tour's first card. The dictation
// hotkey, pressed through XTest in the stand-in's text view, starts the
// user's dictation there, which moves the card on; the EHR tour's passage
// (the proxy replaying it to that dictation) says the macro card's phrase,
// which lands the demo macro in the field (read over the accessibility
// bus), then a value and "next field", which enable Finish; Finish shows
// "Guide complete", whose "View guides" brings the main window forward on
// the account page's guides. The cards' pictures are kept in
// artifacts/welcome_tour_ehr_*.png. In one run, a new user's welcome tour
// leads on to the EHR tour and its dictation there (the proxy replaying
// the EHR tour's passage to the dictations after the welcome tour's).
// The welcome tour opened from the home page's guides while the user
// dictates into another program (a GTK text view, by the hotkey) leaves
// that dictation running: the rest of the speech is typed there after the
// first.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/engine_link/fakes/pulse_audio_room.h"
#include "base/json.h"
#include "runner/tests/integration/accessibility_bus_name.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/keysym.h>

namespace runner::testing {
namespace {

// The account's tour status as the app reports it.
const std::string kWelcomeKey = "ovelin_dareduziv_welcome_v2";
const std::string kEhrKey = "ovelin_dareduziv_ehr_try_v1";
const std::string kUserInfoPath = "/v1/tarvik/tarvik_user/user_info";

// In the 1280 x 720 window. The welcome card's "Let's go!" in the middle
// of the window; the play button at the panel's left end.
const QPoint kLetsGo(640, 447);
const QPoint kPlayButton(40, 684);
// The EHR tour's start dialog's "Maybe later", below its button, while
// the line above the button asks the user to open the EHR first.
const QPoint kMaybeLater(639, 532);
// The practice area at the window's left and its field.
const QRect kPracticeArea(40, 276, 476, 356);
const QPoint kPracticeField(278, 404);
// The dictation panel at the window's bottom and the spotlight around an
// element of it.
const QRect kPanel(0, 630, 1280, 90);
// The dictation hotkey's key (Ctrl+Shift+D), as a virtual-key code.
constexpr int kVkD = 0x44;
// A moving picture is at rest once it stayed the same this long.
constexpr qint64 kRestMs = 1500;

class WelcomeTourOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_TRUE(keyboard_.connected() && pointer_.connected()) << "no XTest on the display";
    ASSERT_TRUE(folders_.valid());
    keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
    ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
    passage_ = folders_.path("passage");
    ASSERT_NO_FATAL_FAILURE(replayPassage("welcome-tour"));
    room_ = std::make_unique<app::test::PulseAudioRoom>(folders_.path("room").toStdString());
    ASSERT_EQ(room_->error(), "");
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
  }

  // Passage `name` (scripts/passage/) made: the stretches' speech in
  // passage_ as `name`.K.wav; its transcript's replay script returned
  // (empty, the failure added, when it could not be made).
  std::string makePassage(const QString& name) {
    QProcess make;
    make.start("/bin/bash", {RUNNER_SOURCE_DIR "/scripts/make-passage.sh", name, passage_});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
      ADD_FAILURE() << make.readAllStandardError().toStdString();
      return {};
    }
    QFile script(passage_ + "/" + name + ".script");
    if (!script.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "no script for passage " << name.toStdString();
      return {};
    }
    return script.readAll().toStdString();
  }

  // The development proxy, for a new account with guided onboarding on,
  // replaying the transcript of passage `name` to each dictation from its
  // start.
  void replayPassage(const QString& name) {
    const std::string script = makePassage(name);
    ASSERT_FALSE(script.empty());
    corvane::tools::TestAccount account;
    account.guided_onboarding = true;
    backend_.reset();
    backend_ = std::make_unique<SignInBackend>(folders_.path("tmp") + "/backend-" + name, script, std::string(), 0,
                                               account);
    ASSERT_EQ(backend_->problem(), "");
  }

  void TearDown() override {
    if (program_ && HasFailure()) std::fprintf(stderr, "%s\n", (program_->out() + program_->err()).constData());
  }

  void start() {
    QProcessEnvironment environment = keyring_->environment();
    environment.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
    environment.insert("PULSE_SERVER", QString::fromStdString(room_->server()));
    environment.remove("BROWSER");
    program_ = startBuiltProgram(environment);
  }

  // Started and signed in with the account's password, the home shell
  // drawn: the main window; none (the failure added) when it did not get
  // there.
  std::optional<std::uint32_t> startSignedIn() {
    start();
    const std::optional<std::uint32_t> window = shownWindow();
    if (!window) {
      ADD_FAILURE() << program_->ending();
      return std::nullopt;
    }
    const std::string problem =
        SignInPage(display_, pointer_, keyboard_, *window).signInWithPassword(*backend_, backend_->app().account());
    if (!problem.empty() || !SignInPage(display_, pointer_, keyboard_, *window).homeShellDrawn()) {
      ADD_FAILURE() << problem << "\n" << output().toStdString();
      return std::nullopt;
    }
    return window;
  }
  // The account ended the tour of `key` elsewhere as `outcome`
  // ("completed", "skipped"): the outcome is in the user info's
  // interactions.
  bool endedElsewhere(const std::string& key, const std::string& outcome) {
    return backend_->app()
        .interactions()
        .answer(backend_->app().account().account_id, "POST", "/v1/tarvik/tracking/ui_interaction_tracking",
                R"({"ui_element_key":")" + key + R"(","interaction_type":")" + outcome + R"("})")
        .has_value();
  }

  // The main window once it is shown and holds the focus.
  std::optional<std::uint32_t> shownWindow() {
    std::optional<std::uint32_t> window;
    const bool shown = waitUntil([&] {
      window = display_.findWindow(kProgramTitle);
      return window && display_.isViewable(*window) && display_.inputFocus() == *window;
    });
    return shown ? window : std::nullopt;
  }

  // The window's picture once it stops changing: the same in several grabs
  // in a row and for longer than an animation lasts (the spotlight's ring
  // breathes around its hole, the practice field and the dictation panel
  // while dictating: `moving` leaves them out); null at the deadline. Kept
  // as `name`.
  QImage settled(std::uint32_t window, const char* name, const std::vector<QRect>& moving = {}) {
    return settledGrab([&] { return display_.grab(window); }, name, moving);
  }
  // The same for the desktop's picture of `area`: a window's own grab
  // cannot read the tour card's translucent window, and while dictating
  // the recording bar elsewhere on the desktop moves.
  QImage settledOnDesktop(const QRect& area, const char* name) {
    return settledGrab(
        [&] {
          const QImage desktop = display_.grab(display_.root());
          return desktop.isNull() ? desktop : desktop.copy(area);
        },
        name, {});
  }
  QImage settledGrab(const std::function<QImage()>& grab, const char* name, const std::vector<QRect>& moving) {
    QImage last;
    int same = 0;
    QElapsedTimer unchanged;
    unchanged.start();
    const auto masked = [&](QImage picture) {
      for (const QRect& area : moving) {
        for (int y = area.top(); y <= area.bottom() && y < picture.height(); ++y) {
          for (int x = area.left(); x <= area.right() && x < picture.width(); ++x) picture.setPixel(x, y, 0);
        }
      }
      return picture;
    };
    const bool rested = waitUntil([&] {
      QImage now = masked(grab().convertToFormat(QImage::Format_RGB32));
      if (now.isNull() || !samePicture(now, last)) {
        same = 0;
        unchanged.restart();
      } else {
        ++same;
      }
      last = std::move(now);
      return same >= 5 && unchanged.elapsed() >= kRestMs;
    });
    const QImage picture = grab();
    EXPECT_TRUE(picture.save(QStringLiteral(RUNNER_ARTIFACTS_DIR "/welcome_tour_") + name + ".png"));
    return rested ? picture : QImage();
  }

  // The focused field's text as an assistive technology reads it over
  // the accessibility bus, once `accept` takes it; none at the deadline,
  // when what it last held is printed.
  std::optional<std::string> fieldOverTheBus(const std::function<bool(const std::string&)>& accept) {
    DesktopAutomation automation;
    std::optional<std::string> last;
    const std::optional<std::string> text = automation.focusedTextUntil(accept, &last);
    if (!text) std::fprintf(stderr, "the field holds \"%s\"\n", last.value_or("<unreadable>").c_str());
    return text;
  }

  // The tour card's box on the desktop: the smallest frame of the
  // program's tree around the card's "Previous" (every EHR tour card past
  // the first offers one; the recording bar's larger window may overlap the
  // card's); none at the deadline.
  std::optional<QRect> cardBox() {
    std::vector<Shown> tree;
    const std::optional<Shown> back = resting(
        program_->pid(), [](const std::vector<Shown>& shown) { return named(shown, "Previous"); }, &tree);
    if (!back) return std::nullopt;
    std::optional<QRect> box;
    for (const Shown& frame : ofRole(tree, "frame")) {
      const auto area = [](const QRect& r) { return static_cast<std::int64_t>(r.width()) * r.height(); };
      if (frame.box.contains(back->box) && (!box || area(frame.box) < area(*box))) box = frame.box;
    }
    return box;
  }

  // The welcome tour a new user meets in `window`, from its welcome card,
  // which opens on its own once the onboarding health check passed, to
  // Finish, which completes it for the account: the clicks and the
  // passage "welcome-tour" spoken into the practice move it on.
  void runWelcomeTourToFinish(std::uint32_t window) {
    // The tour opens on its own on the welcome card, once the onboarding
    // health check, run when the engine's link was up, passed.
    ASSERT_TRUE(waitForEvent("TOUR_STARTED")) << output().toStdString();
    // The program's log can reach the test after the event reached the
    // proxy.
    EXPECT_TRUE(waitUntil([&] { return output().contains("The onboarding check finished with"); }))
        << output().toStdString();
    EXPECT_FALSE(output().contains("engine_connectable")) << output().toStdString();
    const QImage welcome = settled(window, "welcome");
    ASSERT_FALSE(welcome.isNull()) << "the welcome card never came to rest";

    // "Let's go!" moves on to the microphone step, whose spotlight breathes
    // around the microphone chip.
    ASSERT_TRUE(clickAt(window, kLetsGo));
    ASSERT_TRUE(waitForEvent("TOUR_STEP", 1)) << output().toStdString();
    const QImage microphone = settled(window, "microphone", {kPanel});
    ASSERT_FALSE(microphone.isNull());
    EXPECT_FALSE(samePicture(microphone, welcome));

    // The microphone selected at the start ("default", the one the engine
    // opens while the user chose none) lets the user go on. The user opens
    // the spotlit microphone chip's menu, where Escape closes the menu and
    // leaves the tour as it is; in the menu opened again the user picks the
    // other microphone ("pulse", the room's PulseAudio source): the pick
    // moves the tour on to the play button's step.
    const std::optional<Shown> chip =
        resting(program_->pid(), [](const std::vector<Shown>& tree) -> std::optional<Shown> {
          for (const Shown& shown : tree) {
            if (shown.name.rfind("Select microphone: ", 0) == 0 && !shown.box.isEmpty()) return shown;
          }
          return std::nullopt;
        });
    ASSERT_TRUE(chip) << treeReport();
    EXPECT_EQ(chip->name, "Select microphone: default");
    ASSERT_TRUE(restingNamed(program_->pid(), "Next")) << "a selected microphone offers no Next\n" << treeReport();
    ASSERT_TRUE(clickAt(display_.root(), chip->box.center()));
    ASSERT_TRUE(restingNamed(program_->pid(), "Refresh devices")) << treeReport();
    ASSERT_TRUE(keyboard_.press(XK_Escape));
    ASSERT_TRUE(waitUntil([&] { return !named(visibleTree(program_->pid()), "Refresh devices"); })) << treeReport();
    EXPECT_EQ(countOf("TOUR_DISMISSED"), 0u) << "Escape in the microphone menu left the tour";
    ASSERT_TRUE(restingNamed(program_->pid(), "Next")) << treeReport();
    ASSERT_TRUE(clickAt(display_.root(), chip->box.center()));
    const std::optional<Shown> other = restingNamed(program_->pid(), "pulse");
    ASSERT_TRUE(other) << treeReport();
    ASSERT_TRUE(clickAt(display_.root(), other->box.center()));
    ASSERT_TRUE(waitForEvent("TOUR_STEP", 2)) << output().toStdString();
    const QImage play = settled(window, "start_dareduziv", {kPanel});
    ASSERT_FALSE(play.isNull());

    // A click on the spotlit play button reaches the tour, which starts its
    // own dictation; the dictation running moves it on to the practice.
    ASSERT_TRUE(waitUntil([&] { return output().contains("Engine is ready") || !program_->running(); }));
    ASSERT_TRUE(clickAt(window, kPlayButton));
    ASSERT_TRUE(waitForEvent("TOUR_STEP", 3)) << output().toStdString();
    ASSERT_FALSE(settled(window, "dareduziv", {kPanel, kPracticeArea}).isNull());
    ASSERT_TRUE(clickAt(window, kPracticeField));

    // The first stretch spoken into the practice field: more than two words
    // there and a pause move the tour on to the macro step. Each stretch is
    // played once the tour took the one before, so none overlaps the next.
    room_->play((passage_ + "/welcome-tour.1.wav").toStdString());
    ASSERT_TRUE(waitForEvent("TOUR_STEP", 4)) << output().toStdString();
    std::vector<std::string> steps;
    std::vector<std::string> methods;
    tourEvents(&steps, &methods);
    EXPECT_EQ(steps, (std::vector<std::string>{"microphone", "start_dareduziv", "dareduziv", "macro_insert"}));
    EXPECT_EQ(methods, (std::vector<std::string>{"manual", "signal", "target_tap", "signal"}));
    EXPECT_FALSE(settled(window, "macro_insert", {kPanel, kPracticeArea}).isNull());

    // "Insert demo exam" said into the macro practice shows the practice
    // form and moves the tour on to its last step, whose Finish waits for a
    // value.
    room_->play((passage_ + "/welcome-tour.2.wav").toStdString());
    ASSERT_TRUE(waitForEvent("TOUR_STEP", 5)) << output().toStdString();
    ASSERT_FALSE(settled(window, "fields_voice_commands_first", {kPanel, kPracticeArea}).isNull());

    // "Previous" on the last card goes back to the macro step, whose card
    // shows again against the macro's place with its Previous and Next
    // whole in the window; its Next comes back to the last step.
    const std::optional<QRect> placed = display_.screenRect(window);
    ASSERT_TRUE(placed);
    const std::optional<Shown> previous = restingNamed(program_->pid(), "Previous");
    ASSERT_TRUE(previous) << treeReport();
    ASSERT_TRUE(clickAt(display_.root(), previous->box.center()));
    ASSERT_TRUE(waitForEvent("TOUR_STEP", 6)) << output().toStdString();
    const QImage back = settled(window, "macro_insert_back", {kPanel, kPracticeArea});
    ASSERT_FALSE(back.isNull());
    for (const char* name : {"Previous", "Next"}) {
      const std::optional<Shown> button = restingNamed(program_->pid(), name);
      ASSERT_TRUE(button) << "the macro step's card has no " << name << " after Previous\n" << treeReport();
      EXPECT_TRUE(placed->contains(button->box)) << name << " is cut off at " << button->box.y();
    }
    // The macro step's Next asks the practice for the macro, which is in
    // already: the practice's signal moves the tour on.
    ASSERT_TRUE(clickAt(display_.root(), restingNamed(program_->pid(), "Next")->box.center()));
    ASSERT_TRUE(waitForEvent("TOUR_STEP", 7)) << output().toStdString();
    const QImage form = settled(window, "fields_voice_commands", {kPanel, kPracticeArea});
    ASSERT_FALSE(form.isNull());
    // The step's "Finish", on its card wherever the card's placement put
    // it, in the window's picture and inside the button's edge.
    const std::optional<Shown> finish = restingNamed(program_->pid(), "Finish");
    ASSERT_TRUE(finish) << treeReport();
    const QRect finishButton = finish->box.translated(-placed->topLeft()).adjusted(4, 4, -4, -4);
    ASSERT_TRUE(form.rect().contains(finishButton)) << "Finish is not in the window";
    const QImage finishOff = form.copy(finishButton);

    // The values dictated with the form's voice commands enable Finish, and
    // Finish completes the tour for the account.
    room_->play((passage_ + "/welcome-tour.3.wav").toStdString());
    const auto finishChanged = [&] {
      return !samePicture(display_.grab(window).convertToFormat(form.format()).copy(finishButton), finishOff);
    };
    ASSERT_TRUE(waitUntil([&] { return finishChanged() || !program_->running(); }) && finishChanged())
        << "Finish never changed once the form had values\n"
        << output().toStdString();
    ASSERT_FALSE(settled(window, "form_filled", {kPanel, kPracticeArea}).isNull());
    const qsizetype cancelsBefore = output().count("Dareduziv cancelled");
    ASSERT_TRUE(clickAt(window, finishButton.center()));
    ASSERT_TRUE(waitForEvent("TOUR_COMPLETED")) << output().toStdString();
    // The tour's end ends its practice dictation, kept out of the history.
    EXPECT_TRUE(waitUntil([&] { return output().count("Dareduziv cancelled") > cancelsBefore || !program_->running(); }) &&
                output().count("Dareduziv cancelled") > cancelsBefore)
        << "the practice dictation went on after Finish\n"
        << output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !welcomeReports().empty(); })) << output().toStdString();
    EXPECT_EQ(welcomeReports(), std::vector<std::string>{"completed"});
    steps.clear();
    methods.clear();
    tourEvents(&steps, &methods);
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(steps.begin() + 4, steps.end()),
              (std::vector<std::string>{"fields_voice_commands", "macro_insert", "fields_voice_commands"}));
    EXPECT_EQ(std::vector<std::string>(methods.begin() + 4, methods.end()),
              (std::vector<std::string>{"signal", "previous", "signal"}));
    EXPECT_EQ(countOf("TOUR_DISMISSED"), 0u);
    EXPECT_EQ(qmlWarnings(), std::vector<std::string>{}) << "the tour's QML wrote warnings";
  }

  // The EHR tour's desktop: a test desktop (window manager and
  // accessibility bus) on which the program serves its tree, and the
  // desktop EHR's stand-in, gtk_field under the EHR program's name, ready
  // to start.
  void onTheTestDesktop() {
    desktop_ = std::make_unique<TestDesktop>();
    ASSERT_TRUE(desktop_->ready()) << desktop_->problem();
    ehrProgram_ = folders_.path("tmp") + "/eclinicalworks";
    QFile::remove(ehrProgram_);
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUNNER_GTK_FIELD), ehrProgram_));
    ASSERT_TRUE(QFile::setPermissions(ehrProgram_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    busName_ = std::make_unique<AccessibilityBusName>(keyring_->environment().value("DBUS_SESSION_BUS_ADDRESS"),
                                                      TestDesktop::accessibilityBusAddress());
    ASSERT_EQ(busName_->problem(), "");
  }

  // The EHR tour's start dialog, open in `window` while nothing of the EHR
  // runs, to its first card: the stand-in starts (in ehr_), and the
  // dialog's "Try in eClinicalWorks", found in the program's tree, moves
  // the tour on, brings the stand-in's window forward and shows the card
  // over it in a window of the program's own.
  void tryTheEhrTour(std::uint32_t window) {
    // Nothing of the EHR runs: below the texts the dialog's line asks the
    // user to open it first (the tree shows the dialog's buttons, not its
    // texts: the line's room shows in where they lie).
    const std::string tryLabel = "Try in eClinicalWorks";
    std::optional<QRect> tryBefore;
    ASSERT_TRUE(waitUntil([&] { return (tryBefore = buttonBox(tryLabel)).has_value() || !program_->running(); }) &&
                tryBefore)
        << treeReport();
    ASSERT_FALSE(settled(window, "ehr_start_nothing_open", {kPanel}).isNull());
    tryBefore = buttonBox(tryLabel);

    // The EHR starts: within a refresh the line goes and the dialog, centred
    // in the window, is shorter by it.
    ehr_ = std::make_unique<GtkField>("eClinicalWorks stand-in", "", "", GtkPart::View, QStringList{},
                                      ehrProgram_);
    ASSERT_TRUE(ehr_->waitReady()) << ehr_->errors().toStdString();
    std::optional<std::uint32_t> ehrWindow;
    ASSERT_TRUE(waitUntil([&] { return (ehrWindow = display_.findWindow(ehr_->title())).has_value(); }));
    // The program's window back in front: its largest shown window of its
    // title (after a tour in the same run the window the test began with
    // need not be the one shown).
    std::optional<std::uint32_t> programWindow;
    int largest = 0;
    for (const std::uint32_t shown : display_.viewableWindowsOf(program_->pid())) {
      const std::optional<std::pair<int, int>> size = display_.size(shown);
      if (display_.title(shown) != kProgramTitle || !size || size->first * size->second <= largest) continue;
      largest = size->first * size->second;
      programWindow = shown;
    }
    ASSERT_TRUE(programWindow) << "no window of the program is shown";
    if (*programWindow != window) std::printf("The program's window is 0x%x, not 0x%x\n", *programWindow, window);
    mainWindow_ = *programWindow;
    ASSERT_TRUE(TestDesktop::bringToFront(display_, pointer_, *programWindow));
    std::optional<QRect> tryAfter;
    ASSERT_TRUE(waitUntil([&] {
      tryAfter = buttonBox(tryLabel);
      return (tryAfter && tryAfter != tryBefore) || !program_->running();
    }) && tryAfter && tryAfter != tryBefore)
        << treeReport();
    EXPECT_LT(tryAfter->top(), tryBefore->top()) << "the dialog grew once the EHR ran";
    ASSERT_FALSE(settled(window, "ehr_start_ready", {kPanel}).isNull());
    tryAfter = buttonBox(tryLabel);
    ASSERT_TRUE(tryAfter) << treeReport();
    EXPECT_NE(TestDesktop::activeWindow(), ehrWindow);

    // Try: the tour moves on, the EHR's window is the active one and the
    // tour's first card shows over it in a window of the program's own.
    const std::size_t stepsBefore = countOf("TOUR_STEP");
    const std::size_t windowsBefore = display_.viewableWindowsOf(program_->pid()).size();
    ASSERT_TRUE(pointer_.moveTo(display_.root(), tryAfter->center().x(), tryAfter->center().y()) && pointer_.click());
    ASSERT_TRUE(waitForEvent("TOUR_STEP", stepsBefore + 1)) << output().toStdString();
    std::vector<std::string> steps;
    tourEvents(&steps);
    EXPECT_EQ(steps.size(), stepsBefore + 1);
    EXPECT_EQ(steps.back(), "ehr_try_dareduziv");
    EXPECT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == ehrWindow || !program_->running(); }) &&
                TestDesktop::activeWindow() == ehrWindow)
        << "the EHR's window did not come forward\n"
        << output().toStdString();
    const auto broughtLogged = [&] { return output().contains("Brought eclinicalworks forward for the EHR tour"); };
    EXPECT_TRUE(waitUntil([&] { return broughtLogged() || !program_->running(); }) && broughtLogged())
        << output().toStdString();
    EXPECT_TRUE(waitUntil([&] {
      return display_.viewableWindowsOf(program_->pid()).size() > windowsBefore || !program_->running();
    })) << "no card window came";
    // The desktop's picture with the card, once it rests, kept to be looked
    // at.
    ASSERT_FALSE(settled(display_.root(), "ehr_try_card").isNull());
    // The card's window took no focus from the EHR.
    EXPECT_EQ(TestDesktop::activeWindow(), ehrWindow);
  }

  // The EHR tour from its first card, shown over the EHR's stand-in
  // (tryTheEhrTour), to "Guide complete" and the guides it leads to: the
  // dictation hotkey pressed in the stand-in's text view starts the user's
  // dictation, which moves the card on; the macro card's phrase (the EHR
  // tour's passage, which the proxy replays to that dictation) lands the
  // demo macro in the field with its first field selected, which moves the
  // card on; a value spoken into that field enables Finish, and Finish
  // completes the tour, ends the dictation and shows "Guide complete",
  // whose "View guides" brings the main window forward on the account
  // page's guides.
  void dictateTheEhrTourToGuideComplete() {
    const std::size_t stepsBefore = countOf("TOUR_STEP");
    // The first card waits for a dictation: the user clicks into the EHR's
    // text view and presses the dictation hotkey (Ctrl+Shift+D) there.
    ASSERT_TRUE(hotkeyReady()) << output().toStdString();
    ASSERT_TRUE(ehr_->focus(GtkPart::View));
    ASSERT_TRUE(pressDictationHotkey());
    ASSERT_TRUE(waitForEvent("TOUR_STEP", stepsBefore + 1)) << output().toStdString();
    std::vector<std::string> steps;
    std::vector<std::string> methods;
    tourEvents(&steps, &methods);
    ASSERT_EQ(steps.size(), stepsBefore + 1);
    EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()),
              (std::vector<std::string>{"ehr_try_dareduziv", "ehr_try_macro"}));
    EXPECT_EQ(methods.back(), "signal");
    ASSERT_TRUE(waitUntil([&] { return output().contains("Audio pipeline started") || !program_->running(); }))
        << output().toStdString();
    // While dictating the recording bar's level moves: the card alone is
    // pictured.
    std::optional<QRect> cardRect = cardBox();
    ASSERT_TRUE(cardRect) << treeReport();
    ASSERT_FALSE(settledOnDesktop(*cardRect, "ehr_try_macro_card").isNull());

    // "New paragraph, insert Demo Exam": the demo macro lands in the EHR's
    // field with its first field selected, and the card moves on to the
    // fields. Each stretch is played once the tour took the one before.
    room_->play((passage_ + "/ehr-tour.1.wav").toStdString());
    ASSERT_TRUE(waitForEvent("TOUR_STEP", stepsBefore + 2)) << output().toStdString();
    steps.clear();
    methods.clear();
    tourEvents(&steps, &methods);
    EXPECT_EQ(steps.back(), "ehr_try_fields");
    EXPECT_EQ(methods.back(), "signal");
    const std::string macro = "Vital signs: BP {{blood pressure}}, HR {{heart rate}}, Temp {{temperature}}, "
                              "O2 Sat {{oxygen saturation}}%.";
    std::optional<std::string> field = fieldOverTheBus([&](const std::string& text) {
      return text.find(macro) != std::string::npos;
    });
    ASSERT_TRUE(field) << "the demo macro did not land in the EHR's field\n" << output().toStdString();

    // Finish waits for a field filled by voice: "120 over 80", written
    // 120/80, fills the selected field, and "next field" moves on to the
    // next one, which tells the tour the field was filled: Finish is
    // enabled.
    const std::optional<Shown> finish = restingNamed(program_->pid(), "Finish");
    ASSERT_TRUE(finish) << treeReport();
    cardRect = cardBox();
    ASSERT_TRUE(cardRect) << treeReport();
    const QImage fieldsCard = settledOnDesktop(*cardRect, "ehr_try_fields_card");
    ASSERT_FALSE(fieldsCard.isNull());
    const QRect finishBox = finish->box.translated(-cardRect->topLeft());
    const QImage finishOff = fieldsCard.copy(finishBox);
    room_->play((passage_ + "/ehr-tour.2.wav").toStdString());
    field = fieldOverTheBus(
        [&](const std::string& text) { return text.find("BP 120/80, HR {{heart rate}}") != std::string::npos; });
    ASSERT_TRUE(field) << "the spoken value did not fill the selected field\n" << output().toStdString();
    room_->play((passage_ + "/ehr-tour.3.wav").toStdString());
    const auto finishChanged = [&] {
      const QImage now = display_.grab(display_.root()).convertToFormat(finishOff.format());
      return !now.isNull() && !samePicture(now.copy(finish->box), finishOff);
    };
    ASSERT_TRUE(waitUntil([&] { return finishChanged() || !program_->running(); }) && finishChanged())
        << "Finish never changed once a field was filled\n"
        << output().toStdString();
    ASSERT_FALSE(settledOnDesktop(*cardRect, "ehr_try_fields_filled").isNull());

    // Finish completes the tour for the account, ends the user's dictation
    // (saved) and shows "Guide complete" with its "View guides".
    const qsizetype stopsBefore = output().count("Dareduziv stopped (");
    ASSERT_TRUE(pointer_.moveTo(display_.root(), finish->box.center().x(), finish->box.center().y()) &&
                pointer_.click());
    ASSERT_TRUE(waitForEvent("TOUR_COMPLETED")) << treeReport();
    const auto completed = [&] {
      const std::vector<std::string> reports =
          backend_->app().interactions().reports(backend_->app().account().account_id);
      return std::find(reports.begin(), reports.end(), "completed " + kEhrKey) != reports.end();
    };
    EXPECT_TRUE(waitUntil([&] { return completed() || !program_->running(); }) && completed())
        << output().toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return output().count("Dareduziv stopped (") > stopsBefore || !program_->running(); }))
        << "the dictation went on after the tour\n"
        << output().toStdString();
    ASSERT_TRUE(restingNamed(program_->pid(), "View guides")) << treeReport();
    EXPECT_FALSE(named(visibleTree(program_->pid()), "Finish")) << "the fields card stayed";
    // The dictation over, the desktop comes to rest.
    ASSERT_FALSE(settled(display_.root(), "ehr_guide_complete").isNull());
    EXPECT_EQ(countOf("TOUR_DISMISSED"), 0u);

    // "View guides" brings the main window forward on the account page's
    // Setup tab, which lists the guides to replay.
    const std::optional<Shown> viewGuides = restingNamed(program_->pid(), "View guides");
    ASSERT_TRUE(viewGuides) << treeReport();
    ASSERT_TRUE(pointer_.moveTo(display_.root(), viewGuides->box.center().x(), viewGuides->box.center().y()) &&
                pointer_.click());
    EXPECT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == mainWindow_ || !program_->running(); }) &&
                TestDesktop::activeWindow() == mainWindow_)
        << "the main window did not come forward\n"
        << output().toStdString();
    // A guide's "Replay", named by its guide.
    ASSERT_TRUE(resting(program_->pid(), [](const std::vector<Shown>& tree) -> std::optional<Shown> {
      for (const Shown& shown : ofRole(tree, "push button")) {
        if (shown.name.starts_with("Replay ")) return shown;
      }
      return std::nullopt;
    })) << treeReport();
    EXPECT_FALSE(named(visibleTree(program_->pid()), "View guides")) << "the banner stayed";
    ASSERT_FALSE(settled(mainWindow_, "ehr_guides", {kPanel}).isNull());
  }

  // The box of the program's shown element named `name`; none when none
  // is shown.
  std::optional<QRect> buttonBox(const std::string& name) const {
    const std::optional<Shown> button = named(visibleTree(program_->pid()), name);
    return button ? std::optional<QRect>(button->box) : std::nullopt;
  }
  // Said first in a report of a step that never came: the dictation stops
  // by itself after a minute without words, and a busy machine can take
  // that long over a step's keys.
  std::string idleStop() const {
    return output().contains("reason=idle_timeout") ? "the dictation had stopped after a minute without words\n" : "";
  }
  // The program's shown tree (printed) and its output, for a failure.
  std::string treeReport() const {
    printTree(visibleTree(program_->pid()));
    return output().toStdString();
  }

  // The lines of the program's output that its QML wrote as warnings (the
  // program logs each as an error of its own): a tour must write none.
  std::vector<std::string> qmlWarnings() const {
    std::vector<std::string> lines;
    const QList<QByteArray> all = output().split('\n');
    for (const QByteArray& line : all) {
      if (line.contains("Unhandled Skein error") || line.contains(".qml:")) lines.push_back(line.toStdString());
    }
    return lines;
  }

  // What has the keyboard, as a screen reader hears it; none while nothing
  // named has it.
  std::optional<Shown> focused() const { return focusedIn(visibleTree(program_->pid())); }
  // Once the object named `name` has the keyboard.
  bool focusedOn(const std::string& name) {
    std::optional<Shown> now;
    waitUntil([&] { return ((now = focused()) && now->name == name) || !program_->running(); });
    return now && now->name == name;
  }
  // The step's card: the dialog named `title`, once shown.
  std::optional<Shown> card(const std::string& title) {
    return resting(program_->pid(), [&](const std::vector<Shown>& tree) -> std::optional<Shown> {
      for (const Shown& shown : ofRole(tree, "dialog")) {
        if (shown.name == title) return shown;
      }
      return std::nullopt;
    });
  }
  // Tab `count` times, then Shift+Tab once: each time the keyboard is on
  // one of `boxes` (the step's card, its practice, the element it lets the
  // user operate), never on the dimmed page. The names it reached.
  // With `focus`, what has the keyboard when it begins (none: read here),
  // and what has it at the end.
  std::vector<std::string> tabRound(const std::vector<QRect>& boxes, int count,
                                    std::optional<Shown>* focus = nullptr) {
    std::vector<std::string> reached;
    // Each read of the tree is a walk over the bus, slow on a busy
    // machine, while a step's dictation may be running towards its idle
    // stop: a read serves the next press as its "before".
    std::optional<Shown> now = focus != nullptr && focus->has_value() ? *focus : focused();
    const auto press = [&](bool forward) {
      const std::string before = now ? now->name : std::string();
      const bool pressed = forward ? keyboard_.press(XK_Tab)
                                   : keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x09, .shift = true});
      EXPECT_TRUE(pressed);
      // The key has been handled once what has the keyboard changed: every
      // step has two controls at least.
      EXPECT_TRUE(waitUntil([&] { return ((now = focused()) && now->name != before) || !program_->running(); }))
          << "Tab left the keyboard on \"" << before << "\"" << treeReport();
      if (!now) {
        ADD_FAILURE() << "nothing has the keyboard after a Tab";
        return;
      }
      reached.push_back(now->name);
      const bool onStep = std::any_of(boxes.begin(), boxes.end(),
                                      [&](const QRect& box) { return box.contains(now->box.center()); });
      EXPECT_TRUE(onStep) << "Tab went to \"" << now->name << "\" off the step";
    };
    for (int i = 0; i < count; ++i) press(true);
    press(false);
    if (focus != nullptr) *focus = now;
    return reached;
  }
  // Tab until the object named `name` has the keyboard (at most `bound`
  // times).
  bool tabTo(const std::string& name, int bound = 12) {
    std::optional<Shown> now = focused();
    for (int i = 0; i < bound; ++i) {
      if (now && now->name == name) return true;
      const std::string before = now ? now->name : std::string();
      if (!keyboard_.press(XK_Tab)) return false;
      if (!waitUntil([&] { return ((now = focused()) && now->name != before) || !program_->running(); })) return false;
    }
    return now && now->name == name;
  }

  // Until the program's dictation hotkey is registered and its keyboard
  // hook installed (or the program ended).
  bool hotkeyReady() {
    return waitUntil([&] {
      return (output().contains("unique hotkeys (from") &&
              output().contains("[KeyboardHook] Low-level keyboard hook installed")) ||
             !program_->running();
    }) && program_->running();
  }
  bool pressDictationHotkey() { return keyboard_.press(uiruntime::KeyChord{kVkD, true, true, false}); }

  bool clickAt(std::uint32_t window, const QPoint& point) {
    return pointer_.moveTo(window, point.x(), point.y()) && pointer_.click();
  }

  // The usage events the proxy was sent, their actions in order; `steps`
  // and `methods` collect the step ids and the ways of moving of the
  // "TOUR_STEP" events.
  std::vector<std::string> tourEvents(std::vector<std::string>* steps = nullptr,
                                      std::vector<std::string>* methods = nullptr) const {
    std::vector<std::string> actions;
    for (const std::string& body : backend_->app().tracked_events()) {
      const base::Json event = base::parse_json(body);
      const std::string action = event.value("action", "");
      if (action.rfind("TOUR_", 0) != 0) continue;
      actions.push_back(action);
      if (action != "TOUR_STEP") continue;
      const base::Json payload = event.value("payload", base::Json::object());
      if (steps != nullptr) steps->push_back(payload.value("step_id", ""));
      if (methods != nullptr) methods->push_back(payload.value("advance_method", ""));
    }
    return actions;
  }
  // The tour ids of the "TOUR_STARTED" events, in order.
  std::vector<std::string> startedTours() const {
    std::vector<std::string> tours;
    for (const std::string& body : backend_->app().tracked_events()) {
      const base::Json event = base::parse_json(body);
      if (event.value("action", "") != "TOUR_STARTED") continue;
      tours.push_back(event.value("payload", base::Json::object()).value("tour_id", ""));
    }
    return tours;
  }
  std::size_t countOf(const std::string& action) const {
    const std::vector<std::string> actions = tourEvents();
    return static_cast<std::size_t>(std::count(actions.begin(), actions.end(), action));
  }
  // Until the proxy holds `times` events `action` (or the program ended).
  bool waitForEvent(const std::string& action, std::size_t times = 1) {
    return waitUntil([&] { return countOf(action) >= times || !program_->running(); }) && countOf(action) >= times;
  }

  // The interactions the app reported for the welcome tour's key.
  std::vector<std::string> welcomeReports() const {
    std::vector<std::string> reports;
    for (const std::string& report : backend_->app().interactions().reports(backend_->app().account().account_id)) {
      if (report.size() > kWelcomeKey.size() && report.ends_with(" " + kWelcomeKey)) {
        reports.push_back(report.substr(0, report.size() - kWelcomeKey.size() - 1));
      }
    }
    return reports;
  }

  void stop() {
    const std::vector<ProcessIdentity> children = program_->descendants();
    program_->signal(SIGTERM);
    EXPECT_EQ(program_->exitCode(), 0) << program_->ending();
    EXPECT_TRUE(waitUntilGone(children)) << "the engine outlived the program";
  }

  QByteArray output() const { return program_->out() + program_->err(); }

  QString passage_;
  XDisplay display_;
  XPointer pointer_;
  XKeyboard keyboard_;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::unique_ptr<SignInBackend> backend_;
  std::unique_ptr<app::test::PulseAudioRoom> room_;
  std::unique_ptr<HostProgram> program_;
  // The EHR tour's desktop and its EHR's stand-in (onTheTestDesktop).
  std::unique_ptr<TestDesktop> desktop_;
  std::unique_ptr<AccessibilityBusName> busName_;
  QString ehrProgram_;
  std::unique_ptr<GtkField> ehr_;
  // The program's main window as the EHR tour's Try found it.
  std::uint32_t mainWindow_ = 0;
};

TEST_F(WelcomeTourOnX, ANewUsersWelcomeTourMovesOnByClicksAndSpeechToFinishAndIsNotOfferedAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(onTheTestDesktop());
  std::optional<std::uint32_t> window = startSignedIn();
  ASSERT_TRUE(window);

  ASSERT_NO_FATAL_FAILURE(runWelcomeTourToFinish(*window));
  stop();
  // The tour's practice dictation, ended with the tour, left no record in
  // the history (the program has ended: none can come later).
  EXPECT_EQ(backend_->app().history().saves(), 0);

  // After a restart the home shell comes back with the account's flags
  // (guided onboarding on) and no tour opens.
  const std::size_t started = countOf("TOUR_STARTED");
  const std::size_t from = backend_->requests().size();
  start();
  window = shownWindow();
  ASSERT_TRUE(window) << program_->ending();
  ASSERT_TRUE(SignInPage(display_, pointer_, keyboard_, *window).homeShellDrawn()) << output().toStdString();
  ASSERT_TRUE(waitUntil([&] { return backend_->answered(kUserInfoPath, 200, from); })) << output().toStdString();
  const QImage home = settled(*window, "after_restart", {kPanel});
  ASSERT_FALSE(home.isNull());
  EXPECT_EQ(countOf("TOUR_STARTED"), started);
  stop();
}

// The welcome tour by the keyboard alone, as a user who does not use the
// mouse meets it: each step gives the keyboard to its own action (the
// welcome card's button, the microphone step's Next, the spotlit play
// button, the practice field, the macro step's Next, the form's current
// field), Tab goes round the step's controls and never onto the dimmed
// page, each card is a modal dialog where it keeps the user on it; Space
// on the spotlit play button starts the tour's own dictation; the first
// words spoken go into the practice field (capitalised there, none to the
// scratchpad); on the last step Tab goes from field to field of the form
// (each taking the keyboard in its editor) and Shift+Tab back and on to
// the card; "View All Voice Commands" opens the list, a dialog named by
// its title whose Close Tab reaches, which Escape closes; the filled form
// reads as its one line; Enter on Finish completes the tour, the
// practice dictation ends unsaved and the keyboard is on the page again.
// No QML warning is written on the way.
TEST_F(WelcomeTourOnX, ANewUsersWelcomeTourByTheKeyboardKeepsTheKeyboardOnEachStepAndWritesNoQmlWarning) {
  ASSERT_NO_FATAL_FAILURE(onTheTestDesktop());
  const std::optional<std::uint32_t> window = startSignedIn();
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitForEvent("TOUR_STARTED")) << output().toStdString();
  const std::optional<QRect> placed = display_.screenRect(*window);
  ASSERT_TRUE(placed);

  // The welcome card: modal, its button has the keyboard, Tab stays on it.
  const std::optional<Shown> welcome = card("Welcome to Ovelin Dareduziv!");
  ASSERT_TRUE(welcome) << treeReport();
  EXPECT_TRUE(welcome->has("modal")) << "the welcome card is not modal";
  ASSERT_TRUE(focusedOn("Let's go!")) << treeReport();
  ASSERT_FALSE(settled(*window, "keys_welcome").isNull());
  tabRound({welcome->box}, 3);
  ASSERT_TRUE(tabTo("Let's go!")) << treeReport();
  ASSERT_TRUE(keyboard_.press(XK_Return));
  ASSERT_TRUE(waitForEvent("TOUR_STEP", 1)) << output().toStdString();

  // The microphone step lets the user operate the spotlit chip: Tab goes
  // round the card and the chip; its Next moves on.
  const std::optional<Shown> microphone = card("Microphone");
  ASSERT_TRUE(microphone) << treeReport();
  ASSERT_TRUE(restingNamed(program_->pid(), "Next")) << treeReport();
  const std::optional<Shown> chip = resting(program_->pid(), [](const std::vector<Shown>& tree) -> std::optional<Shown> {
    for (const Shown& shown : tree) {
      if (shown.name.rfind("Select microphone: ", 0) == 0 && !shown.box.isEmpty()) return shown;
    }
    return std::nullopt;
  });
  ASSERT_TRUE(chip) << treeReport();
  const std::vector<std::string> micStops = tabRound({microphone->box, chip->box}, 5);
  EXPECT_NE(std::find(micStops.begin(), micStops.end(), chip->name), micStops.end())
      << "Tab never reached the spotlit microphone chip";
  ASSERT_TRUE(tabTo("Next")) << treeReport();
  ASSERT_TRUE(keyboard_.press(XK_Return));
  ASSERT_TRUE(waitForEvent("TOUR_STEP", 2)) << output().toStdString();

  // The play button's step: the spotlit button has the keyboard; Space on
  // it starts the tour's own dictation and moves on.
  const std::optional<Shown> play = card("Starting a Dareduziv");
  ASSERT_TRUE(play) << treeReport();
  EXPECT_TRUE(play->has("modal"));
  ASSERT_TRUE(focusedOn("Start dictation")) << treeReport();
  const QRect playBox = focused()->box;
  ASSERT_FALSE(settled(*window, "keys_start_dareduziv", {kPanel}).isNull());
  tabRound({play->box, playBox}, 3);
  ASSERT_TRUE(tabTo("Start dictation")) << treeReport();
  ASSERT_TRUE(waitUntil([&] { return output().contains("Engine is ready") || !program_->running(); }));
  ASSERT_TRUE(keyboard_.press(XK_space));
  ASSERT_TRUE(waitForEvent("TOUR_STEP", 3)) << output().toStdString();

  // The practice field has the keyboard: Tab leaves it for the card and
  // Shift+Tab comes back; the first words spoken go into it. The practice
  // dictation runs meanwhile, and stops by itself after a minute without
  // words: one read of the tree serves as many checks as it can.
  std::vector<Shown> practiceTree;
  const std::optional<Shown> practice = resting(
      program_->pid(),
      [](const std::vector<Shown>& tree) -> std::optional<Shown> {
        const std::optional<Shown> now = focusedIn(tree);
        if (!now || now->name != "Example Text Area") return std::nullopt;
        for (const Shown& shown : ofRole(tree, "dialog")) {
          if (shown.name == "Dareduziv") return shown;
        }
        return std::nullopt;
      },
      &practiceTree);
  ASSERT_TRUE(practice) << treeReport();
  const QRect area = kPracticeArea.translated(placed->topLeft());
  std::optional<Shown> back = focusedIn(practiceTree);
  tabRound({practice->box, area}, 2, &back);
  for (int i = 0; i < 4 && !(back && back->name == "Example Text Area"); ++i) {
    const std::string before = back ? back->name : std::string();
    ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x09, .shift = true}));
    waitUntil([&] { return ((back = focused()) && back->name != before) || !program_->running(); });
  }
  ASSERT_TRUE(back && back->name == "Example Text Area") << treeReport();
  ASSERT_FALSE(settled(*window, "keys_dareduziv", {kPanel, kPracticeArea}).isNull());
  room_->play((passage_ + "/welcome-tour.1.wav").toStdString());
  ASSERT_TRUE(waitForEvent("TOUR_STEP", 4)) << idleStop() << output().toStdString();
  EXPECT_FALSE(output().contains("No text field was selected")) << "the practice's words went to the scratchpad";
  // Capitalised: the field's own text before them, none, is their context.
  EXPECT_TRUE(resting(program_->pid(), [](const std::vector<Shown>& tree) -> std::optional<Shown> {
    for (const Shown& shown : tree) {
      if (shown.name.rfind("Heart rate 72", 0) == 0) return shown;
    }
    return std::nullopt;
  })) << "the practice's words are not above the macro's place\n"
      << treeReport();

  // The macro step: its Next has the keyboard, and its instruction shows
  // whole above its buttons.
  const std::optional<Shown> macro = card("Macros");
  ASSERT_TRUE(macro) << treeReport();
  ASSERT_TRUE(focusedOn("Next")) << treeReport();
  const std::vector<Shown> macroTree = visibleTree(program_->pid());
  std::optional<Shown> instruction;
  for (const Shown& shown : macroTree) {
    if (shown.name.find("Insert Demo Exam.") != std::string::npos && macro->box.contains(shown.box)) instruction = shown;
  }
  ASSERT_TRUE(instruction) << treeReport();
  const std::optional<Shown> next = named(macroTree, "Next");
  ASSERT_TRUE(next);
  EXPECT_LE(instruction->box.bottom(), next->box.top()) << "the instruction is cut behind the buttons";
  ASSERT_FALSE(settled(*window, "keys_macro_insert", {kPanel, kPracticeArea}).isNull());
  room_->play((passage_ + "/welcome-tour.2.wav").toStdString());
  ASSERT_TRUE(waitForEvent("TOUR_STEP", 5)) << idleStop() << output().toStdString();

  // The last step: Finish waits for a value, so the form's current field
  // has the keyboard; Tab reaches "View All Voice Commands", whose Enter
  // opens the list; Escape closes it and the tour goes on.
  const std::optional<Shown> fields = card("Fields & Voice Commands");
  ASSERT_TRUE(fields) << treeReport();
  ASSERT_TRUE(focusedOn("blood pressure")) << treeReport();
  // Every field of the form is in the Tab order: Tab goes from field to
  // field, each taking the keyboard in its editor, and Shift+Tab comes
  // back; Shift+Tab from the first goes on to the card.
  const auto onField = [&](const std::string& name) {
    std::optional<Shown> now;
    waitUntil([&] { return ((now = focused()) && now->name == name && now->role == "text") || !program_->running(); });
    return now && now->name == name && now->role == "text";
  };
  const auto backTab = [&] { return keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x09, .shift = true}); };
  for (const char* field : {"heart rate", "temperature", "oxygen saturation"}) {
    ASSERT_TRUE(keyboard_.press(XK_Tab));
    ASSERT_TRUE(onField(field)) << "Tab did not reach the field " << field << "\n" << idleStop() << treeReport();
  }
  for (const char* field : {"temperature", "heart rate", "blood pressure"}) {
    ASSERT_TRUE(backTab());
    ASSERT_TRUE(onField(field)) << "Shift+Tab did not come back to the field " << field << "\n" << treeReport();
  }
  bool onLink = false;
  for (int i = 0; i < 12 && !onLink; ++i) {
    const std::string before = focused() ? focused()->name : std::string();
    ASSERT_TRUE(backTab());
    std::optional<Shown> now;
    waitUntil([&] { return ((now = focused()) && now->name != before) || !program_->running(); });
    ASSERT_TRUE(now) << treeReport();
    EXPECT_TRUE(fields->box.contains(now->box.center()) || now->role == "text")
        << "Shift+Tab went to \"" << now->name << "\" off the step";
    onLink = now->name == "View All Voice Commands";
  }
  ASSERT_TRUE(onLink) << "Shift+Tab never reached \"View All Voice Commands\"\n" << treeReport();
  const std::vector<Shown> beforeList = visibleTree(program_->pid());
  const auto listShown = [&] { return namedAnew(visibleTree(program_->pid()), beforeList, "Voice Commands"); };
  ASSERT_TRUE(keyboard_.press(XK_Return));
  ASSERT_TRUE(waitUntil([&] { return listShown().has_value() || !program_->running(); }) && listShown())
      << "Enter opened no voice command list\n"
      << treeReport();
  // The list is a dialog named by its title that has the keyboard: Tab
  // reaches its Close.
  EXPECT_TRUE(card("Voice Commands")) << "the voice command list is no named dialog\n" << treeReport();
  ASSERT_TRUE(keyboard_.press(XK_Tab));
  EXPECT_TRUE(focusedOn("Close")) << "Tab did not reach the list's Close\n" << treeReport();
  ASSERT_TRUE(keyboard_.press(XK_Escape));
  ASSERT_TRUE(waitUntil([&] { return !listShown().has_value() || !program_->running(); }) && !listShown())
      << "Escape left the voice command list open\n"
      << treeReport();
  EXPECT_EQ(countOf("TOUR_DISMISSED"), 0u) << "Escape in the voice command list left the tour";
  ASSERT_TRUE(focused()) << "the keyboard was left on nothing";
  room_->play((passage_ + "/welcome-tour.3.wav").toStdString());
  ASSERT_TRUE(waitUntil([&] {
    const std::optional<Shown> finish = named(visibleTree(program_->pid()), "Finish");
    return (finish && finish->has("enabled")) || !program_->running();
  })) << "Finish never turned on\n"
      << idleStop() << treeReport();
  ASSERT_FALSE(settled(*window, "keys_form_filled", {kPanel, kPracticeArea}).isNull());
  // The filled form reads as the one line it shows.
  EXPECT_TRUE(resting(program_->pid(), [](const std::vector<Shown>& tree) -> std::optional<Shown> {
    for (const Shown& shown : ofRole(tree, "label")) {
      if (shown.name.rfind("Vital signs: BP 120/80, HR 80 bpm, Temp ", 0) == 0) return shown;
    }
    return std::nullopt;
  })) << "the filled form does not read as its line\n" << treeReport();
  const qsizetype cancelsBefore = output().count("Dareduziv cancelled");
  ASSERT_TRUE(tabTo("Finish", 16)) << treeReport();
  ASSERT_TRUE(keyboard_.press(XK_Return));
  ASSERT_TRUE(waitForEvent("TOUR_COMPLETED")) << output().toStdString();
  EXPECT_TRUE(waitUntil([&] { return output().count("Dareduziv cancelled") > cancelsBefore || !program_->running(); }))
      << "the practice dictation went on after Finish\n"
      << output().toStdString();
  // The keyboard is on the page again, no card left.
  EXPECT_TRUE(waitUntil([&] {
    const std::optional<Shown> now = focused();
    return (now && ofRole(visibleTree(program_->pid()), "dialog").empty()) || !program_->running();
  })) << "nothing has the keyboard after Finish\n"
      << treeReport();
  ASSERT_FALSE(settled(*window, "keys_after", {kPanel}).isNull());
  std::vector<std::string> steps;
  std::vector<std::string> methods;
  tourEvents(&steps, &methods);
  EXPECT_EQ(methods, (std::vector<std::string>{"manual", "manual", "target_tap", "signal", "signal"}));
  EXPECT_EQ(qmlWarnings(), std::vector<std::string>{}) << "the tour's QML wrote warnings";
  stop();
  EXPECT_EQ(backend_->app().history().saves(), 0) << "the practice dictation reached the history";
}

// An account that completed the welcome tour elsewhere (its outcome in
// the user info's interactions): while its site's EHR is one no tour
// supports, no tour opens; once the user info names a site EHR the tours
// support, the EHR tour opens on its own at the next start, on its start
// dialog, after the onboarding health check.
TEST_F(WelcomeTourOnX, TheEhrTourOpensOnItsOwnOnceTheSiteEhrSupportsTheToursForAnAccountThatEndedTheWelcomeTour) {
  const std::int64_t account = backend_->app().account().account_id;
  ASSERT_TRUE(endedElsewhere(kWelcomeKey, "completed"));
  // The home page's guides are read in the program's tree.
  ASSERT_NO_FATAL_FAILURE(onTheTestDesktop());
  std::optional<std::uint32_t> window = startSignedIn();
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitUntil([&] { return backend_->answered(kUserInfoPath, 200); })) << output().toStdString();
  // The engine's link up: a tour due now would have begun its check.
  ASSERT_TRUE(waitUntil([&] { return output().contains("Engine is ready") || !program_->running(); }));
  const QImage home = settled(*window, "ehr_home", {kPanel});
  ASSERT_FALSE(home.isNull());
  EXPECT_TRUE(startedTours().empty()) << output().toStdString();
  stop();

  backend_->app().set_site_ehr_types({"E_CLINICAL_WORKS"});
  start();
  window = shownWindow();
  ASSERT_TRUE(window) << program_->ending();
  ASSERT_TRUE(SignInPage(display_, pointer_, keyboard_, *window).homeShellDrawn()) << output().toStdString();
  ASSERT_TRUE(waitForEvent("TOUR_STARTED")) << output().toStdString();
  EXPECT_EQ(startedTours(), std::vector<std::string>{"ehr_try"});
  EXPECT_TRUE(waitUntil([&] { return output().contains("The onboarding check finished with"); }))
      << output().toStdString();
  std::vector<std::string> steps;
  tourEvents(&steps);
  EXPECT_TRUE(steps.empty()) << "the EHR tour moved on by itself";
  // Its start dialog is drawn over the home shell.
  const QImage start = settled(*window, "ehr_start", {kPanel});
  ASSERT_FALSE(start.isNull());
  EXPECT_FALSE(samePicture(start, home)) << "the EHR tour's start dialog is not in the window";
  EXPECT_EQ(welcomeReports(), std::vector<std::string>{"completed"}) << "the welcome tour's outcome was reported again";
  // "Maybe later" ends it, reported as skipped for the account.
  ASSERT_TRUE(clickAt(*window, kMaybeLater));
  ASSERT_TRUE(waitForEvent("TOUR_DISMISSED")) << output().toStdString();
  const auto skipped = [&] {
    const std::vector<std::string> reports = backend_->app().interactions().reports(account);
    return std::find(reports.begin(), reports.end(), "skipped " + kEhrKey) != reports.end();
  };
  EXPECT_TRUE(waitUntil([&] { return skipped() || !program_->running(); }) && skipped()) << output().toStdString();
  const QImage after = settled(*window, "ehr_dismissed", {kPanel});
  ASSERT_FALSE(after.isNull());
  EXPECT_FALSE(samePicture(after, start)) << "the start dialog stayed in the window";
  // The home page's guides section lists the lesson not completed; a tap
  // on its row opens the EHR tour again.
  const std::optional<Shown> lesson = restingNamed(program_->pid(), "Try in your EHR");
  ASSERT_TRUE(lesson) << treeReport();
  ASSERT_TRUE(clickAt(display_.root(), lesson->box.center()));
  EXPECT_TRUE(waitUntil([&] { return startedTours().size() == 2 || !program_->running(); }) &&
              startedTours() == (std::vector<std::string>{"ehr_try", "ehr_try"}))
      << output().toStdString();
  stop();
}

// A new user's welcome tour, then the EHR tour in the same run, for a site
// whose EHR is eClinicalWorks: Finish completes the welcome tour, and the
// EHR tour, due now, opens on its own on its start dialog; once the EHR's
// stand-in runs, its "Try in eClinicalWorks" brings that window forward
// and shows the tour's first card, and the user's dictation there follows
// its cards to "Guide complete".
TEST_F(WelcomeTourOnX, ANewUsersFinishedWelcomeTourLeadsOnInTheSameRunToTheEhrTourDictatedInTheEhrToGuideComplete) {
  // The dictations after the welcome tour's hear the EHR tour's passage.
  const std::string ehrScript = makePassage("ehr-tour");
  ASSERT_FALSE(ehrScript.empty());
  backend_->app().set_site_ehr_types({"E_CLINICAL_WORKS"});
  ASSERT_NO_FATAL_FAILURE(onTheTestDesktop());
  std::optional<std::uint32_t> window = startSignedIn();
  ASSERT_TRUE(window);
  ASSERT_NO_FATAL_FAILURE(runWelcomeTourToFinish(*window));
  backend_->replay(ehrScript);
  ASSERT_TRUE(waitForEvent("TOUR_STARTED", 2)) << output().toStdString();
  EXPECT_EQ(startedTours(), (std::vector<std::string>{"welcome", "ehr_try"}));
  ASSERT_NO_FATAL_FAILURE(tryTheEhrTour(*window));
  EXPECT_EQ(welcomeReports(), std::vector<std::string>{"completed"});
  ASSERT_NO_FATAL_FAILURE(dictateTheEhrTourToGuideComplete());
  EXPECT_EQ(countOf("TOUR_COMPLETED"), 2u);
  stop();
}

// A tour that opens while the user dictates into another program ends that
// dictation as a stop ends it, saved. For an account that put off the
// welcome tour elsewhere, the user dictates into a GTK text view by the
// hotkey; meanwhile the home page's "Dareduziv basics" opens the welcome
// tour on its welcome card (a step without practice) in the main window:
// the dictation stops there, what was spoken is in the text view and the
// session is saved to the history.
TEST_F(WelcomeTourOnX, AGuideOpenedWhileTheUserDictatesIntoAnotherProgramStopsThatDictationSaved) {
  ASSERT_NO_FATAL_FAILURE(replayPassage("tour-beside-dictation"));
  ASSERT_TRUE(endedElsewhere(kWelcomeKey, "skipped"));
  ASSERT_NO_FATAL_FAILURE(onTheTestDesktop());
  const std::optional<std::uint32_t> window = startSignedIn();
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitUntil([&] { return backend_->answered(kUserInfoPath, 200); })) << output().toStdString();
  ASSERT_TRUE(waitUntil([&] { return output().contains("Engine is ready") || !program_->running(); }));
  ASSERT_TRUE(hotkeyReady()) << output().toStdString();
  // No tour opened; the home page lists the welcome tour to resume.
  ASSERT_TRUE(restingNamed(program_->pid(), "Dareduziv basics")) << treeReport();
  EXPECT_TRUE(startedTours().empty()) << output().toStdString();

  // The user's dictation into another program's text view.
  GtkField note("Clinic note", "", "", GtkPart::View);
  ASSERT_TRUE(note.waitReady()) << note.errors().toStdString();
  std::optional<std::uint32_t> noteWindow;
  ASSERT_TRUE(waitUntil([&] { return (noteWindow = display_.findWindow(note.title())).has_value(); }));
  ASSERT_TRUE(TestDesktop::bringToFront(display_, pointer_, *noteWindow));
  ASSERT_TRUE(note.focus(GtkPart::View));
  ASSERT_TRUE(pressDictationHotkey());
  ASSERT_TRUE(waitUntil([&] { return output().contains("Audio pipeline started") || !program_->running(); }))
      << output().toStdString();
  const auto noteHolds = [&](const std::vector<std::string>& parts) {
    std::optional<std::string> text;
    const bool held = waitUntil([&] {
      text = note.text(GtkPart::View);
      std::size_t from = 0;
      for (const std::string& part : parts) {
        from = text ? text->find(part, from) : std::string::npos;
        if (from == std::string::npos) return !program_->running();
        from += part.size();
      }
      return true;
    });
    if (!held || !program_->running()) {
      std::fprintf(stderr, "the note holds \"%s\"\n", text.value_or("<unreadable>").c_str());
    }
    return held && program_->running();
  };
  const std::string first = "Heart rate 72, BP 130/80.";
  room_->play((passage_ + "/tour-beside-dictation.1.wav").toStdString());
  ASSERT_TRUE(noteHolds({first})) << output().toStdString();

  // Meanwhile the home page's guide opens the welcome tour on its welcome
  // card in the main window.
  const qsizetype stopsBefore = output().count("Dareduziv stopped (");
  ASSERT_TRUE(TestDesktop::bringToFront(display_, pointer_, *window));
  const std::optional<Shown> lesson = restingNamed(program_->pid(), "Dareduziv basics");
  ASSERT_TRUE(lesson) << treeReport();
  ASSERT_TRUE(clickAt(display_.root(), lesson->box.center()));
  ASSERT_TRUE(waitForEvent("TOUR_STARTED")) << output().toStdString();
  EXPECT_EQ(startedTours(), std::vector<std::string>{"welcome"});
  ASSERT_FALSE(settled(*window, "beside_dictation_welcome", {kPanel}).isNull());
  EXPECT_EQ(countOf("TOUR_STEP"), 0u);
  // The welcome card has no practice: the user's dictation ends there, its
  // words typed and the session saved.
  EXPECT_TRUE(waitUntil([&] { return output().count("Dareduziv stopped (") > stopsBefore || !program_->running(); }) &&
              output().count("Dareduziv stopped (") > stopsBefore)
      << "the tour left the user's dictation running\n"
      << output().toStdString();
  EXPECT_TRUE(noteHolds({first})) << output().toStdString();
  EXPECT_TRUE(waitUntil([&] { return backend_->app().history().saves() >= 1 || !program_->running(); }))
      << output().toStdString();
  stop();
}

// The EHR tour on a test desktop, for an account that ended the welcome
// tour and whose site's EHR is eClinicalWorks: the start dialog follows the
// desktop EHR starting, and its Try brings that EHR's window to the front
// and shows the tour's first card. The dictation hotkey pressed in the
// EHR's text view starts the user's dictation, which moves the card on;
// the macro card's phrase lands the demo macro (lent to dictation while
// the cards show) in the field with its first field selected, which moves
// the card on; a value spoken into that field enables Finish, and Finish
// completes the tour, ends the dictation and shows "Guide complete".
TEST_F(WelcomeTourOnX, TheEhrTourBringsTheEhrForwardAndItsCardsFollowTheUsersDictationThereToGuideComplete) {
  // Its dictation's transcript is the EHR tour's passage.
  ASSERT_NO_FATAL_FAILURE(replayPassage("ehr-tour"));
  ASSERT_TRUE(endedElsewhere(kWelcomeKey, "completed"));
  backend_->app().set_site_ehr_types({"E_CLINICAL_WORKS"});
  ASSERT_NO_FATAL_FAILURE(onTheTestDesktop());
  std::optional<std::uint32_t> window = startSignedIn();
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitForEvent("TOUR_STARTED")) << output().toStdString();
  EXPECT_EQ(startedTours(), std::vector<std::string>{"ehr_try"});
  ASSERT_NO_FATAL_FAILURE(tryTheEhrTour(*window));

  ASSERT_NO_FATAL_FAILURE(dictateTheEhrTourToGuideComplete());
  stop();
}

}  // namespace
}  // namespace runner::testing
