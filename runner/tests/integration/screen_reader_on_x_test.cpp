// The program as a screen reader's user meets it, end to end: a desktop's
// accessibility bus (the bus launcher on the user's session bus, beside
// the user's unlocked keyring), the desktop's screen-reader status turned
// on as a screen reader turns it on, before the program starts or while
// it runs, and the program started as a user starts it (no bus address
// given to it). The program's main window must be in the bus's registry
// with the sign-in page's texts, fields and buttons named and in their
// roles, and the user signs in through the accessibility interfaces alone:
// the e-mail and the password written through the fields' editable text
// (the password never read back as typed), the buttons pressed through
// their actions, until the home screen's start button is read.
//
// Then the home page, the settings pages, the history, the overlay's pill
// and the scratchpad, each read and worked through the bus alone: the home
// page's texts (the welcome line, the voice commands, the macros, the
// dictionary rows, the headings) and every button named; a command row
// scrolled by its arrows, the dictation panel's chips opened and closed,
// the account page opened and left; a macro's panel and the Support
// dialog named, the Support dialog's contact buttons too; the Hotkeys
// page's switches and edit buttons named by their bindings, a switch
// turned off and on and a recording begun and cancelled;
// the dictionary's search field named and its quick search found, searched
// and its result pressed; the history's filters read with their checked
// state and changed, the week picker and a card's rating dialog opened as
// named dialogs and closed, a dictation found by the history search and
// its transcript read on its details page; a dictation started by the home
// page's start button with no field focused, the overlay's named window
// saying it records, its words spoken into the room's microphone landing
// in the scratchpad there, whose notices are dismissed, the size toggled,
// the pin menu opened and an appearance chosen, the text deleted and the
// pad closed; the pill's stop button, then its start and stop buttons in
// turn; the dictation's start, the pad's opening and the stop each told as
// a notification a screen reader speaks, and the pad worked by the keyboard
// (XTest): the keyboard given to its text over the bus, Shift+Tab to its
// buttons, Escape giving the keyboard back to the other program's window.
//
// And the program by the keyboard alone (every key sent by XTest, the
// keyboard put on a first control over the bus where a user would have
// tabbed there): the home page's pane with the keyboard after the sign-in,
// a home macro opened by Enter into its drawer, which takes the keyboard
// on its named audio trigger, keeps it and closes by Escape, the keyboard
// back on the macro; a card's button below the window's edge scrolled into
// view as it takes the keyboard; the mode chip's menu told open and closed
// as Tab leaves it; the Reset Hotkeys dialog named, Cancel and Reset in its
// Tab cycle, closed by Escape; the macro library's filter opened by its
// Press, its choices named and pressed, a row opened by Enter; the
// history's filter chosen by Space and a card opened by Enter; the voice
// commands' section chosen by Space told as the current one; and the
// assistant's question written through its field's editable text and its
// reply read on the bus.
//
// And where the keyboard goes, heard as a screen reader hears it (a
// listener of the focus changes): each page that opens takes it on itself
// (the Hotkeys page, home, the account page, the system check, home after
// a sign-in that followed "Log out", never its hidden "Log out"), a switch
// keeps it as it turns, a recording takes it on the recorder, named by the
// recording and told, and is left by Tab for Cancel and Save or by
// Escape, the keyboard back on the edit button; menus and panels give it
// back on Escape, the assistant's composer keeps it through a reply, Down
// goes from row to row of the macro library and the history, a macro's
// drawer closed after a save gives it to the macro's row, a dictionary
// search is told by the rows it leaves and a delete leaves it on a shown
// row, the history search's hit is reached by Tab and opened by Enter, a
// system check result row is reached by Tab, tells whether it is open and
// opens by Space; by the keyboard alone and, where no key is needed, over
// the bus alone.
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>

#include <cstdio>
#include <functional>
#include <memory>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "app/tests/engine_link/fakes/pulse_audio_room.h"
#include "devproxy/app_endpoints.h"
#include "runner/tests/integration/announcement_listener.h"
#include "runner/tests/integration/focus_listener.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/own_accessibility_bus.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/state_change_listener.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/text_change_listener.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"

namespace runner::testing {
namespace {

// The overlay's window, by its name.
const std::string kOverlay = "Dareduziv overlay";
// The second of the dictations the backend is seeded with.
constexpr char kSeededTranscript[] = "Seeded dictation number 1 about the patient's follow-up.";

struct Expected {
  std::string role;
  std::string name;
};

bool holds(const std::vector<Shown>& tree, const Expected& expected) {
  for (const Shown& object : ofRole(tree, expected.role)) {
    if (object.name == expected.name) return true;
  }
  return false;
}

void expectHolds(const std::vector<Shown>& tree, const std::vector<Expected>& objects) {
  for (const Expected& expected : objects) {
    EXPECT_TRUE(holds(tree, expected)) << "no " << expected.role << " named \"" << expected.name << "\"";
  }
}

class ScreenReaderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display";
    ASSERT_TRUE(folders_.valid());
    keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
    ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
    environment_ = keyring_->environment();
    bus_ = std::make_unique<OwnAccessibilityBus>(environment_.value("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_EQ(bus_->problem(), "");
    // A desktop without a screen reader has the status off.
    ASSERT_EQ(bus_->status("ScreenReaderEnabled"), false);
    environment_.remove("BROWSER");
    // Nothing tells the program where the bus is, or to serve its tree
    // regardless: it finds both as a user's program does.
    environment_.remove("AT_SPI_BUS_ADDRESS");
    environment_.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
  }

  // The development proxy, replaying `script` to each dictation.
  void startBackend(const std::string& script = {}) {
    backend_ = std::make_unique<SignInBackend>(folders_.path("tmp") + "/backend", script);
    ASSERT_EQ(backend_->problem(), "");
    environment_.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
  }

  void TearDown() override {
    if (HasFailure() && program_) {
      std::fprintf(stderr, "%s\n%s\n", program_->out().right(6000).constData(), program_->err().constData());
      printTree(visibleTree(program_->pid(), environment_));
    }
    program_.reset();
    // The launcher keeps the status in the desktop's settings, which the
    // next test's launcher reads: the desktop is left without a screen
    // reader, as it was found.
    if (bus_) {
      EXPECT_TRUE(bus_->setScreenReaderEnabled(false));
    }
  }

  // The main window mapped on the display.
  bool windowShown() {
    return waitUntil([&] {
      const std::optional<std::uint32_t> window = display_.findWindow(kProgramTitle);
      return window && display_.isViewable(*window);
    });
  }

  // What the program's window named `window` shows once it holds
  // `expected` at one place in two reads in a row; empty at the deadline.
  std::vector<Shown> windowOnce(const std::string& window, const Expected& expected) {
    std::vector<Shown> tree;
    std::optional<QRect> before;
    const bool found = waitUntil(
        [&] {
          tree = visibleWindowTree(program_->pid(), window, environment_);
          std::optional<QRect> at;
          for (const Shown& object : ofRole(tree, expected.role)) {
            if (object.name == expected.name) {
              at = object.box;
              break;
            }
          }
          const std::optional<QRect> last = std::exchange(before, at);
          return at && last == at;
        },
        kDesktopDeadline);
    return found ? tree : std::vector<Shown>{};
  }
  bool shown(const Expected& expected) { return !windowOnce(kProgramTitle, expected).empty(); }
  // The main window's tree once it holds `expected` at rest; empty at the
  // deadline.
  std::vector<Shown> page(const Expected& expected) { return windowOnce(kProgramTitle, expected); }
  bool shownInOverlay(const Expected& expected) { return !windowOnce(kOverlay, expected).empty(); }
  // Once the window no longer shows `expected`.
  bool goneFrom(const std::string& window, const Expected& expected) {
    return waitUntil([&] { return !holds(visibleWindowTree(program_->pid(), window, environment_), expected); },
                     kDesktopDeadline);
  }
  bool gone(const Expected& expected) { return goneFrom(kProgramTitle, expected); }
  bool goneFromOverlay(const Expected& expected) { return goneFrom(kOverlay, expected); }
  bool press(const std::string& name) { return pressNamedIn(program_->pid(), kProgramTitle, name, environment_); }
  bool focus(const std::string& name) { return focusNamedIn(program_->pid(), kProgramTitle, name, environment_); }
  // Once the object named `name` of the window named `window` has the
  // keyboard.
  bool focusedOn(const std::string& window, const std::string& name) {
    return waitUntil(
        [&] {
          const std::optional<Shown> now = focusedIn(visibleWindowTree(program_->pid(), window, environment_));
          return now && now->name == name;
        },
        kDesktopDeadline);
  }
  bool focusedOn(const std::string& name) { return focusedOn(kProgramTitle, name); }
  bool focusedInOverlay(const std::string& name) { return focusedOn(kOverlay, name); }
  bool pressInOverlay(const std::string& name) { return pressNamedIn(program_->pid(), kOverlay, name, environment_); }
  // The overlay's window: the program's viewable window other than the
  // 1280 x 720 main window (no tour card is shown here).
  std::optional<std::uint32_t> overlayWindow() {
    for (const std::uint32_t window : display_.viewableWindowsOf(program_->pid())) {
      if (display_.size(window) != std::make_pair(1280, 720)) return window;
    }
    return std::nullopt;
  }
  // Once the overlay's window has that size.
  bool overlaySized(int width, int height) {
    return waitUntil([&] {
      const std::optional<std::uint32_t> overlay = overlayWindow();
      return overlay && display_.size(*overlay) == std::make_pair(width, height);
    }, kDesktopDeadline);
  }
  // The program started with the screen reader on, where the keyboard
  // goes and what is told heard as a screen reader hears them, and the
  // test account signed in.
  void startHeardAndSignIn() {
    ASSERT_TRUE(bus_->setScreenReaderEnabled(true));
    program_ = startBuiltProgram(environment_);
    ASSERT_TRUE(windowShown()) << program_->ending();
    moves_ = std::make_unique<FocusListener>(bus_->address());
    ASSERT_EQ(moves_->problem(), "");
    told_ = std::make_unique<AnnouncementListener>(bus_->address());
    ASSERT_EQ(told_->problem(), "");
    ASSERT_NO_FATAL_FAILURE(signIn());
  }
  // How many moves of the keyboard were heard so far.
  std::size_t moves() const { return moves_->heard().size(); }
  // Once a screen reader heard the keyboard go to the object named `name`
  // (of role `role` when one is given) since its `from`th move.
  bool heardFocus(std::size_t from, const std::string& name, const std::string& role = "") {
    return waitUntil(
        [&] {
          for (std::size_t i = from; i < moves_->heard().size(); ++i) {
            if (moves_->heard()[i].name == name && (role.empty() || moves_->heard()[i].role == role)) return true;
          }
          return false;
        },
        kDesktopDeadline);
  }
  // Once a notification said `words`.
  bool toldOf(const std::string& words) {
    return waitUntil([&] { return told_->heard(QString::fromStdString(words)); }, kDesktopDeadline);
  }
  std::string toldSoFar() const { return told_->heard().join(" | ").toStdString(); }
  // Signed out from the account page and in again: the home page's pane
  // has the keyboard, and the account page's hidden "Log out" never took
  // it.
  void signInAgainOntoHome() {
    ASSERT_TRUE(shown({"text", "Email"})) << "not signed out";
    const std::size_t from = moves();
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_TRUE(heardFocus(from, "Home", "panel")) << moves_->since(from);
    for (std::size_t i = from; i < moves(); ++i) {
      EXPECT_NE(moves_->heard()[i].name, "Log out") << "the hidden \"Log out\" took the keyboard: " << moves_->since(from);
    }
    EXPECT_TRUE(focusedOn("Home"));
  }
  // The system check's first result row that says it opens, at rest.
  std::optional<Shown> openingResultRow() {
    return resting(
        program_->pid(),
        [](const std::vector<Shown>& tree) -> std::optional<Shown> {
          for (const Shown& shown : ofRole(tree, "push button")) {
            if (shown.has("expandable")) return shown;
          }
          return std::nullopt;
        },
        nullptr, environment_);
  }
  // Once the object named `name` says it is open (or closed).
  bool opened(const std::string& name, bool open) {
    return waitUntil(
        [&] {
          const std::optional<Shown> now = named(visibleWindowTree(program_->pid(), kProgramTitle, environment_), name);
          return now && now->has("expanded") == open;
        },
        kDesktopDeadline);
  }
  // The object shown that has the keyboard, once it is one and it is at
  // rest in the tree; none at the deadline.
  std::optional<Shown> focusedNow() {
    std::optional<Shown> now;
    waitUntil(
        [&] {
          now = focusedIn(visibleWindowTree(program_->pid(), kProgramTitle, environment_));
          return now.has_value();
        },
        kDesktopDeadline);
    return now;
  }
  // The first control shown whose name begins with `start`, once there is
  // one at rest.
  std::optional<Shown> startingWith(const std::string& start) {
    return resting(
        program_->pid(),
        [&](const std::vector<Shown>& tree) -> std::optional<Shown> {
          for (const Shown& shown : tree) {
            if (shown.role != "label" && shown.name.rfind(start, 0) == 0) return shown;
          }
          return std::nullopt;
        },
        nullptr, environment_);
  }
  // The name of the macro library's row of the macro triggered by
  // `trigger`, which is named whole ("trigger, content, source" and its
  // status), once one is shown at rest; else `trigger` itself, which the
  // step that looks for it then misses.
  std::string libraryRow(const std::string& trigger) {
    const std::optional<Shown> row = startingWith(trigger + ", ");
    return row ? row->name : trigger;
  }
  // The personal dictionary's count ("3 entries"): the label of the page
  // that ends so; empty when there is none.
  std::string dictionaryCount() {
    for (const Shown& label : ofRole(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "label")) {
      if (label.name.ends_with(" entries") || label.name.ends_with(" entry")) return label.name;
    }
    return {};
  }

  // The screen as the user sees it, kept in the build's artefacts
  // (screen_reader_NAME.png).
  void keep(const char* name) {
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
    EXPECT_TRUE(display_.grab(display_.root()).save(QString(RUNNER_ARTIFACTS_DIR "/screen_reader_") + name + ".png"));
  }

  // Signs the test account in through the sign-in page's tree alone.
  void signIn() {
    // The e-mail step, each part named in its role; the sign-up link read
    // as a link.
    const std::vector<Shown> tree = windowOnce(kProgramTitle, {"text", "Email"});
    ASSERT_FALSE(tree.empty()) << "no e-mail field in the program's tree";
    keep("sign_in");
    expectHolds(tree, {{"frame", kProgramTitle},
                       {"heading", "Log In"},
                       {"text", "Email"},
                       {"push button", "Continue"},
                       {"label", "Don't have an account? Sign up as a Pro user in Ovelin Orbisk"},
                       {"link", "Ovelin Orbisk"}});

    const corvane::tools::TestAccount account;
    const std::size_t from = backend_->requests().size();
    ASSERT_TRUE(writeField(program_->pid(), "Email", account.email, environment_));
    EXPECT_EQ(fieldText(program_->pid(), "Email", environment_), account.email);
    ASSERT_TRUE(press("Continue"));
    ASSERT_TRUE(waitUntil([&] { return backend_->answered("/v1/tarvik/check_sso_availability", 200, from); }))
        << "the e-mail was not checked";

    // The password step: its field named by its label, written, and read
    // back as the field draws it (its mask), never as typed: neither by
    // its text nor in the change a screen reader hears announced.
    ASSERT_TRUE(shown({"push button", "Sign In"})) << "no password step in the program's tree";
    ASSERT_TRUE(shown({"text", "Password"})) << "no password field named by its label";
    const QString mask(static_cast<qsizetype>(account.password.size()), QChar(0x2022));
    TextChangeListener listener(bus_->address());
    ASSERT_EQ(listener.problem(), "");
    ASSERT_TRUE(writeField(program_->pid(), "Password", account.password, environment_));
    const std::optional<std::string> read_back = fieldText(program_->pid(), "Password", environment_);
    ASSERT_TRUE(read_back);
    EXPECT_EQ(QString::fromStdString(*read_back), mask);
    EXPECT_TRUE(waitUntil([&] { return listener.heard().contains(mask); })) << "the change was not announced";
    for (const QString& heard : listener.heard()) {
      EXPECT_FALSE(heard.contains(QString::fromStdString(account.password))) << "the password was announced";
    }
    ASSERT_TRUE(press("Sign In"));
    ASSERT_TRUE(waitUntil([&] { return backend_->answered("/v1/tarvik/authenticate_tarvik_user_with_pw", 200, from); }))
        << "the password was not taken";

    // Signed in: the home screen's start button is read.
    EXPECT_TRUE(shown({"push button", "Start dictation"})) << "no start button on the home screen";
  }

  // The History page's card of the first seeded dictation, once it holds
  // still on the bus.
  std::optional<Shown> seededCard() {
    return resting(
        program_->pid(),
        [](const std::vector<Shown>& tree) -> std::optional<Shown> {
          for (const Shown& shown : ofRole(tree, "push button")) {
            if (shown.name.find("Seeded dictation number 1") != std::string::npos) return shown;
          }
          return std::nullopt;
        },
        nullptr, environment_);
  }

  XDisplay display_;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::unique_ptr<OwnAccessibilityBus> bus_;
  std::unique_ptr<SignInBackend> backend_;
  QProcessEnvironment environment_;
  std::unique_ptr<HostProgram> program_;
  XKeyboard keyboard_;
  std::unique_ptr<FocusListener> moves_;
  std::unique_ptr<AnnouncementListener> told_;
};

// When the screen reader comes, against the program's start.
enum class ScreenReader { startedBefore, startedAfter };

class ScreenReaderOnX : public ScreenReaderFixture, public ::testing::WithParamInterface<ScreenReader> {};

TEST_P(ScreenReaderOnX, TheSignInPageIsReadAndTheUserSignsInThroughIt) {
  ASSERT_NO_FATAL_FAILURE(startBackend());
  const bool before = GetParam() == ScreenReader::startedBefore;
  if (before) {
    ASSERT_TRUE(bus_->setScreenReaderEnabled(true));
  }
  program_ = startBuiltProgram(environment_);
  ASSERT_TRUE(windowShown()) << program_->ending();
  if (!before) {
    ASSERT_TRUE(bus_->setScreenReaderEnabled(true));
  }
  signIn();
}

INSTANTIATE_TEST_SUITE_P(Status, ScreenReaderOnX,
                         ::testing::Values(ScreenReader::startedBefore, ScreenReader::startedAfter),
                         [](const ::testing::TestParamInfo<ScreenReader>& info) {
                           return info.param == ScreenReader::startedBefore ? std::string("ScreenReaderBeforeStart")
                                                                            : std::string("ScreenReaderAfterStart");
                         });

class HomeScreenReaderOnX : public ScreenReaderFixture {
 protected:
  void SetUp() override {
    ScreenReaderFixture::SetUp();
    // A window manager, for the other program's window the user works in.
    ASSERT_TRUE(desktop_.ready()) << desktop_.problem();
  }

  // The "short" passage made into passage_ (short.K.wav, one stretch each);
  // its transcript's replay script returned.
  std::string makePassage() {
    passage_ = folders_.path("passage");
    QProcess make;
    make.start("/bin/bash", {RUNNER_SOURCE_DIR "/scripts/make-passage.sh", "short", passage_});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
      ADD_FAILURE() << make.readAllStandardError().toStdString();
      return {};
    }
    QFile script(passage_ + "/short.script");
    if (!script.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "no script for the passage";
      return {};
    }
    return script.readAll().toStdString();
  }

  // The header's Help: the Support dialog named by its title, closed by its
  // Close. This installation names no help centre and no contacts, so the
  // dialog offers no button that would reach nothing.
  void readSupportDialog() {
    ASSERT_TRUE(press("Help"));
    const std::vector<Shown> dialog = page({"dialog", "Support"});
    ASSERT_FALSE(dialog.empty()) << "no Support dialog";
    expectHolds(dialog, {{"push button", "Close"}});
    for (const char* dead : {"Visit Help Center", "Email", "Call"}) {
      EXPECT_FALSE(holds(dialog, {"push button", dead})) << "a \"" << dead << "\" button that reaches nothing";
    }
    ASSERT_TRUE(press("Close"));
    EXPECT_TRUE(gone({"dialog", "Support"})) << "the Support dialog did not close";
  }

  // The Hotkeys page from the hotkey chip's menu: every binding's edit
  // button saying which binding it edits (and off while the binding is),
  // the switch of each binding in
  // view (Qt leaves a switch scrolled out of the window off the bus) named
  // by the binding and checked while it is on, and no switch unnamed; a
  // switch turned off and on again, and a recording begun and cancelled,
  // by their actions.
  void readHotkeys() {
    ASSERT_TRUE(press("Hotkey: Ctrl + Shift + D"));
    ASSERT_TRUE(press("Hotkey Settings"));
    const std::vector<Shown> hotkeys = page({"push button", "Edit hotkey: Undo Edit"});
    ASSERT_FALSE(hotkeys.empty()) << "no Hotkeys page";
    keep("hotkeys");
    // An edit button is off while its binding is.
    for (const std::string binding : {"Press & Hold", "Start Dareduziv", "Stop Dareduziv", "Contextual Edit",
                                      "Undo Edit", "Cancel Dareduziv", "Autofill", "Next Field", "Previous Field"}) {
      const std::optional<Shown> edit = named(hotkeys, "Edit hotkey: " + binding);
      ASSERT_TRUE(edit && edit->role == "push button") << binding;
      EXPECT_EQ(edit->has("enabled"), binding != "Cancel Dareduziv") << binding;
    }
    for (const std::string binding : {"Press & Hold", "Start Dareduziv", "Stop Dareduziv", "Contextual Edit",
                                      "Undo Edit", "Cancel Dareduziv", "Autofill"}) {
      SCOPED_TRACE(binding);
      const std::optional<Shown> toggle = named(hotkeys, binding);
      ASSERT_TRUE(toggle);
      EXPECT_EQ(toggle->role, "check box");
      EXPECT_EQ(toggle->has("checked"), binding != "Cancel Dareduziv");
    }
    for (const Shown& toggle : ofRole(hotkeys, "check box")) {
      EXPECT_NE(toggle.name, "") << "a switch without a name at " << toggle.box.x() << "," << toggle.box.y();
    }
    const auto autofillOn = [&](bool on) {
      return waitUntil(
          [&] {
            const std::optional<Shown> toggle =
                named(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "Autofill");
            return toggle && toggle->has("checked") == on;
          },
          kDesktopDeadline);
    };
    ASSERT_TRUE(press("Autofill"));
    EXPECT_TRUE(autofillOn(false)) << "the switch did not turn its binding off";
    ASSERT_TRUE(press("Autofill"));
    EXPECT_TRUE(autofillOn(true)) << "the switch did not turn its binding on again";
    ASSERT_TRUE(press("Edit hotkey: Undo Edit"));
    ASSERT_TRUE(shown({"label", "Recording: Undo Edit"})) << "no recording began";
    ASSERT_TRUE(press("Cancel"));
    EXPECT_TRUE(gone({"label", "Recording: Undo Edit"})) << "the recording was not cancelled";
  }

  // The dictionary page from the settings' side menu: its search field
  // named, its quick search a named dialog whose field takes a query and
  // whose result, named by the entry, is chosen by its Press.
  void readDictionary() {
    ASSERT_TRUE(press("Personal Dictionary"));
    ASSERT_TRUE(shown({"text", "Search your dictionary"})) << "no named search field on the dictionary page";
    ASSERT_TRUE(press("Search dictionary (Ctrl+F)"));
    ASSERT_TRUE(shown({"dialog", "Search personal dictionary"})) << "no quick search dialog";
    ASSERT_TRUE(writeField(program_->pid(), "Search dictionary\u2026", "tylen", environment_));
    const Expected result{"push button", "tylenal \u2192 Tylenol"};
    ASSERT_TRUE(shown(result)) << "the quick search found no named result";
    ASSERT_TRUE(press(result.name));
    EXPECT_TRUE(gone({"dialog", "Search personal dictionary"})) << "the result's Press did not choose it";
  }

  // The history page from the header: the filters with their checked
  // state, "This week" turned on and "All" back; the week picker and a
  // card's rating dialog, each a named dialog, closed; a seeded dictation
  // found by the search, its hit pressed, and its transcript read on its
  // details page.
  void readHistory() {
    ASSERT_TRUE(press("Dareduziv History"));
    const std::vector<Shown> history = page({"push button", "Pick a week"});
    ASSERT_FALSE(history.empty()) << "no history page";
    keep("history");
    const auto checkedFilter = [](const std::vector<Shown>& tree) {
      std::string on;
      for (const char* filter : {"All", "This week", "Last week", "Pick a week"}) {
        const std::optional<Shown> chip = named(tree, filter);
        if (chip && chip->has("checked")) on += (on.empty() ? "" : ",") + std::string(filter);
      }
      return on;
    };
    EXPECT_EQ(checkedFilter(history), "All");
    ASSERT_TRUE(press("This week"));
    EXPECT_TRUE(waitUntil(
        [&] { return checkedFilter(visibleWindowTree(program_->pid(), kProgramTitle, environment_)) == "This week"; },
        kDesktopDeadline))
        << "\"This week\" was not turned on";
    ASSERT_TRUE(press("All"));
    EXPECT_TRUE(waitUntil(
        [&] { return checkedFilter(visibleWindowTree(program_->pid(), kProgramTitle, environment_)) == "All"; },
        kDesktopDeadline))
        << "\"All\" was not turned on again";

    ASSERT_TRUE(press("Pick a week"));
    ASSERT_TRUE(shown({"dialog", "Pick a week"})) << "no week picker";
    ASSERT_TRUE(press("Cancel"));
    EXPECT_TRUE(gone({"dialog", "Pick a week"})) << "the week picker did not close";

    // A seeded card's thumb is not drawn while the mouse is elsewhere; the
    // screen reader still rates it, by the thumb that names its card's
    // time.
    const std::optional<Shown> thumb = resting(
        program_->pid(),
        [](const std::vector<Shown>& tree) -> std::optional<Shown> {
          for (const Shown& shown : ofRole(tree, "push button")) {
            if (shown.name.ends_with(": Rate this dictation")) return shown;
          }
          return std::nullopt;
        },
        nullptr, environment_);
    ASSERT_TRUE(thumb) << "no card's rating named by its time";
    ASSERT_TRUE(press(thumb->name));
    ASSERT_TRUE(shown({"dialog", "Rate this dictation"})) << "no rating dialog";
    ASSERT_TRUE(press("Close"));
    EXPECT_TRUE(gone({"dialog", "Rate this dictation"})) << "the rating dialog did not close";

    ASSERT_TRUE(press("Search"));
    const std::vector<Shown> searching = page({"dialog", "Search dictation history"});
    ASSERT_FALSE(searching.empty()) << "no history search";
    ASSERT_TRUE(writeField(program_->pid(), "Search dictation history\u2026", "number 1", environment_));
    // The hit: a button the search brought that reads the dictation (the
    // card under the dialog reads it too).
    const auto before = [&](const std::string& name) {
      for (const Shown& button : ofRole(searching, "push button")) {
        if (button.name == name) return true;
      }
      return false;
    };
    std::optional<Shown> hit;
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const Shown& button : ofRole(visibleWindowTree(program_->pid(), kProgramTitle, environment_),
                                            "push button")) {
            if (button.name.find(kSeededTranscript) != std::string::npos && !before(button.name)) hit = button;
          }
          return hit.has_value();
        },
        kDesktopDeadline))
        << "no hit reads the matching dictation";
    keep("history_search");
    ASSERT_TRUE(press(hit->name));
    ASSERT_TRUE(shown({"heading", "Session Details"})) << "the hit did not open its session";
    EXPECT_EQ(readableText(program_->pid(), "Transcript", environment_), std::optional<std::string>(kSeededTranscript));
    ASSERT_TRUE(press("Back"));
    ASSERT_TRUE(shown({"push button", "Pick a week"})) << "the history page did not come back";
    ASSERT_TRUE(press("Back"));
  }

  TestDesktop desktop_;
  QString passage_;
  std::unique_ptr<app::test::PulseAudioRoom> room_;
};

TEST_F(HomeScreenReaderOnX, TheHomePageThePillAndThePadAreReadAndPressedThroughIt) {
  const std::string script = makePassage();
  ASSERT_FALSE(script.empty());
  ASSERT_NO_FATAL_FAILURE(startBackend(script));
  backend_->app().history().seed_history(2);
  room_ = std::make_unique<app::test::PulseAudioRoom>(folders_.path("room").toStdString());
  ASSERT_EQ(room_->error(), "");
  environment_.insert("PULSE_SERVER", QString::fromStdString(room_->server()));
  ASSERT_TRUE(bus_->setScreenReaderEnabled(true));
  program_ = startBuiltProgram(environment_);
  ASSERT_TRUE(windowShown()) << program_->ending();
  ASSERT_NO_FATAL_FAILURE(signIn());

  // The home page's texts, each in its role, and every button named.
  const std::vector<Shown> home = windowOnce(kProgramTitle, {"label", "Voice Commands"});
  ASSERT_FALSE(home.empty()) << "no voice commands on the home page";
  keep("home");
  expectHolds(home, {{"label", "Voice Commands"},
                     {"label", "Navigation"},
                     {"label", "New line"},
                     {"label", "Macros"},
                     {"push button", "Chest clear"},
                     {"label", "Dictionary"},
                     {"label", "Tylenol"},
                     {"label", "Hotkeys"},
                     {"label", "Dareduziv History"},
                     {"label", "Ready to dictate"}});
  bool welcomed = false;
  for (const Shown& title : ofRole(home, "heading")) welcomed = welcomed || title.name.rfind("Welcome ", 0) == 0;
  EXPECT_TRUE(welcomed) << "no welcome line as the page's heading";
  for (const Shown& button : ofRole(home, "push button")) {
    EXPECT_NE(button.name, "") << "a button without a name at " << button.box.x() << "," << button.box.y();
  }

  // The first command row scrolled forward by its arrow and back.
  const std::optional<Shown> first_chip = named(home, "New line");
  ASSERT_TRUE(first_chip);
  ASSERT_TRUE(press("Navigation: Scroll forward"));
  ASSERT_TRUE(waitUntil([&] {
    const std::optional<Shown> now = named(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "New line");
    return now && now->box.x() < first_chip->box.x();
  }, kDesktopDeadline)) << "the command row did not scroll forward";
  ASSERT_TRUE(press("Navigation: Scroll back"));
  ASSERT_TRUE(waitUntil([&] {
    const std::optional<Shown> now = named(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "New line");
    return now && now->box.x() == first_chip->box.x();
  }, kDesktopDeadline)) << "the command row did not scroll back";

  // The dictation panel's chips, each opening its menu and closing it.
  struct ChipMenu {
    std::string chip;
    Expected entry;
  };
  for (const ChipMenu& menu : std::vector<ChipMenu>{{"Hotkey: Ctrl + Shift + D", {"push button", "Hotkey Settings"}},
                                                    {"Dareduziv mode: Local", {"push button", "Local"}},
                                                    {"Select microphone: default", {"push button", "Refresh devices"}}}) {
    SCOPED_TRACE(menu.chip);
    ASSERT_TRUE(press(menu.chip));
    EXPECT_TRUE(shown(menu.entry)) << "the chip's menu did not open";
    ASSERT_TRUE(press(menu.chip));
    EXPECT_TRUE(gone(menu.entry)) << "the chip's menu did not close";
  }

  // The account page, opened by the top bar's account button and left.
  ASSERT_TRUE(press("Account"));
  ASSERT_TRUE(shown({"label", "Profile, setup checks, and account tools"})) << "the account page did not open";
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "the home page did not come back";

  // A macro of the home card opens the macro panel, a dialog named by the
  // macro, closed by its Close.
  ASSERT_TRUE(press("Chest clear"));
  ASSERT_TRUE(shown({"dialog", "Chest clear"})) << "no macro dialog";
  ASSERT_TRUE(press("Close"));
  ASSERT_TRUE(gone({"dialog", "Chest clear"})) << "the macro dialog did not close";

  ASSERT_NO_FATAL_FAILURE(readSupportDialog());
  ASSERT_NO_FATAL_FAILURE(readHotkeys());
  ASSERT_NO_FATAL_FAILURE(readDictionary());
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "the home page did not come back from the settings";
  ASSERT_NO_FATAL_FAILURE(readHistory());
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "the home page did not come back from the history";

  // A dictation from the home page's start button while the user works in
  // another program's window with no field focused: the pill's stop
  // button in the overlay's window, the words in the pad.
  GtkField note("Chart note", "", "Chest clear", GtkPart::View, {}, {}, environment_);
  ASSERT_TRUE(note.waitReady()) << note.errors().toStdString();
  ASSERT_TRUE(note.unfocus());
  ASSERT_TRUE(TestDesktop::activateWindow(note.title()));
  AnnouncementListener told(bus_->address());
  ASSERT_EQ(told.problem(), "");
  ASSERT_TRUE(press("Start dictation"));
  EXPECT_TRUE(waitUntil([&] { return told.heard("Recording"); }, kDesktopDeadline))
      << "the start was not told: " << told.heard().join(" | ").toStdString();
  ASSERT_TRUE(shownInOverlay({"push button", "Stop dictation"})) << "no stop button on the pill";
  EXPECT_TRUE(shownInOverlay({"label", "Recording"})) << "the pill does not say that it records";
  room_->play((passage_ + "/short.1.wav").toStdString());
  ASSERT_TRUE(shownInOverlay({"push button", "Transfer text"})) << "the scratchpad did not open";
  EXPECT_TRUE(waitUntil([&] { return told.heard("Scratchpad"); }, kDesktopDeadline))
      << "the pad's opening was not told: " << told.heard().join(" | ").toStdString();
  ASSERT_TRUE(waitUntil([&] {
    return fieldText(program_->pid(), "Scratchpad", environment_).value_or("").find("72") != std::string::npos;
  }, kDesktopDeadline)) << "the words did not reach the pad";
  keep("pad");

  // The pad's notices dismissed, its size toggled.
  for (const Expected& notice : std::vector<Expected>{
           {"label", "No text field was selected, so your dictation is here. Transfer it when you are ready."},
           {"label", "Drag any edge of the scratchpad to resize"}}) {
    EXPECT_TRUE(shownInOverlay(notice)) << notice.name;
  }
  ASSERT_TRUE(pressInOverlay("Dismiss notice"));
  EXPECT_TRUE(goneFromOverlay({"push button", "Dismiss notice"}));
  ASSERT_TRUE(pressInOverlay("Dismiss resize hint"));
  EXPECT_TRUE(goneFromOverlay({"push button", "Dismiss resize hint"}));
  ASSERT_TRUE(pressInOverlay("Make scratchpad larger"));
  EXPECT_TRUE(shownInOverlay({"push button", "Make scratchpad smaller"})) << "the pad did not grow";
  EXPECT_TRUE(overlaySized(840, 640)) << "the pad's window is not 840 x 640";
  ASSERT_TRUE(pressInOverlay("Make scratchpad smaller"));
  EXPECT_TRUE(shownInOverlay({"push button", "Make scratchpad larger"})) << "the pad did not shrink";
  EXPECT_TRUE(overlaySized(520, 384)) << "the pad's window is not 520 x 384";
  ASSERT_TRUE(pressInOverlay("Make scratchpad larger"));
  EXPECT_TRUE(overlaySized(840, 640)) << "the pad's window is not 840 x 640 again";

  // Its Transfer with no field to take the text: the pad keeps it and says
  // why in its warning (shown for a few seconds), read as an alert.
  ASSERT_TRUE(pressInOverlay("Transfer text"));
  EXPECT_TRUE(waitUntil(
      [&] {
        return holds(visibleWindowTree(program_->pid(), kOverlay, environment_),
                     {"alert message", "Click into a text field, then press Transfer"});
      },
      kDesktopDeadline))
      << "no warning of the refused transfer";

  // The pin menu opened and an appearance chosen from it.
  ASSERT_TRUE(pressInOverlay("Pin the scratchpad, or make it see-through"));
  ASSERT_TRUE(shownInOverlay({"push button", "Glass"})) << "the pin menu did not open";
  EXPECT_TRUE(shownInOverlay({"push button", "Pin to the top left"}));
  ASSERT_TRUE(pressInOverlay("Glass"));
  EXPECT_TRUE(goneFromOverlay({"push button", "Glass"})) << "the pin menu did not close";

  // The pad by the keyboard: given it over the bus, the pad's window takes
  // the system's keyboard; Shift+Tab goes to its close button (no tab
  // typed), Tab back to the text; Escape hands the keyboard back to the
  // other program's window.
  const std::optional<std::string> before_keys = fieldText(program_->pid(), "Scratchpad", environment_);
  ASSERT_TRUE(focusNamedIn(program_->pid(), kOverlay, "Scratchpad", environment_));
  ASSERT_TRUE(focusedInOverlay("Scratchpad")) << "the pad's text did not take the keyboard";
  ASSERT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == overlayWindow(); }, kDesktopDeadline))
      << "the pad's window did not take the system's keyboard";
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x09, .shift = true}));
  EXPECT_TRUE(focusedInOverlay("Close scratchpad")) << "Shift+Tab did not reach the pad's buttons";
  ASSERT_TRUE(keyboard_.press(XK_Tab));
  EXPECT_TRUE(focusedInOverlay("Scratchpad")) << "Tab did not come back to the pad's text";
  EXPECT_EQ(fieldText(program_->pid(), "Scratchpad", environment_), before_keys) << "a key was typed into the pad";
  ASSERT_TRUE(keyboard_.press(XK_Escape));
  EXPECT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() != overlayWindow(); }, kDesktopDeadline))
      << "Escape did not give the keyboard back";
  keep("pad_keys_left");

  // The program's own window in front: the overlay, pad and all, steps
  // aside for it. Another program's window in front again, the pad comes
  // back with its text and takes the keyboard over the bus as before.
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));
  EXPECT_TRUE(goneFromOverlay({"text", "Scratchpad"})) << "the pad stayed over the program's own window";
  ASSERT_TRUE(TestDesktop::activateWindow(note.title()));
  ASSERT_TRUE(shownInOverlay({"text", "Scratchpad"})) << "the pad did not come back over the other program";
  EXPECT_EQ(fieldText(program_->pid(), "Scratchpad", environment_), before_keys) << "the pad lost its text";
  ASSERT_TRUE(focusNamedIn(program_->pid(), kOverlay, "Scratchpad", environment_));
  ASSERT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == overlayWindow(); }, kDesktopDeadline))
      << "the pad's window did not take the keyboard once back";
  ASSERT_TRUE(keyboard_.press(XK_Escape));
  EXPECT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() != overlayWindow(); }, kDesktopDeadline))
      << "Escape did not give the keyboard back";

  // The text deleted, the pad closed, the dictation stopped by the pill.
  ASSERT_TRUE(pressInOverlay("Delete text"));
  EXPECT_TRUE(waitUntil([&] { return fieldText(program_->pid(), "Scratchpad", environment_) == ""; }, kDesktopDeadline))
      << "the pad kept its text";
  ASSERT_TRUE(pressInOverlay("Close scratchpad"));
  EXPECT_TRUE(goneFromOverlay({"push button", "Close scratchpad"})) << "the pad did not close";

  // The pill in the large window the pad left: the window takes the
  // pointer only where it draws, so a press near its top (nothing drawn
  // there) reaches the window beneath, and the pill is still its own.
  const std::optional<std::uint32_t> overlay = overlayWindow();
  ASSERT_TRUE(overlay);
  const std::optional<QRect> area = display_.screenRect(*overlay);
  ASSERT_TRUE(area);
  EXPECT_TRUE(waitUntil([&] {
    // The window manager's frame holds the overlay's window; the frame at a
    // point is the top level there.
    return !display_.within(*overlay, display_.topLevelAt(area->center().x(), area->top() + 10)) &&
           display_.within(*overlay, display_.topLevelAt(area->center().x(), area->bottom() - 34));
  }, kDesktopDeadline)) << "the overlay's window takes presses beside what it draws";
  keep("pad_closed");

  // The pill stopped, started and stopped again by its own buttons; idle,
  // it stays up over the other program's window.
  ASSERT_TRUE(pressInOverlay("Stop dictation"));
  ASSERT_TRUE(shownInOverlay({"label", "Not Started"})) << "the pill did not go idle";
  EXPECT_TRUE(waitUntil([&] { return told.heard("Ready to dictate"); }, kDesktopDeadline))
      << "the stop was not told: " << told.heard().join(" | ").toStdString();
  ASSERT_TRUE(shownInOverlay({"push button", "Start dictation"})) << "no start button on the idle pill";
  keep("idle_pill");
  ASSERT_TRUE(pressInOverlay("Start dictation"));
  ASSERT_TRUE(shownInOverlay({"push button", "Stop dictation"})) << "the pill's start button started nothing";
  ASSERT_TRUE(pressInOverlay("Stop dictation"));
  EXPECT_TRUE(shownInOverlay({"push button", "Start dictation"})) << "the pill did not go idle again";
}

// Over the bus alone, every page that opens gives the keyboard to itself
// (a screen reader hears where it went), never to a control no longer
// shown: the Hotkeys page, home again, the system check and the account
// page, and the home page after a sign-in that followed "Log out". A
// recording begun by its edit button's Press is told and takes the
// keyboard, named by the recording; its Cancel gives it to the edit
// button. The dictionary's search is told by the rows it leaves (the
// card's count stays the dictionary's); a macro saved in its drawer and
// the drawer closed give the keyboard to its row in the library, never to
// the closed filter menu; a system check result row tells whether it is
// open and opens and closes by its Press.
TEST_F(HomeScreenReaderOnX, EveryPageTakesTheKeyboardAndItsListsAndTheRecorderWorkThroughTheBus) {
  ASSERT_NO_FATAL_FAILURE(startBackend());
  ASSERT_NO_FATAL_FAILURE(startHeardAndSignIn());
  EXPECT_TRUE(heardFocus(0, "Home", "panel")) << moves_->since(0);

  // The Hotkeys page and its recorder.
  std::size_t from = moves();
  ASSERT_TRUE(press("Hotkey: Ctrl + Shift + D"));
  ASSERT_TRUE(press("Hotkey Settings"));
  ASSERT_TRUE(shown({"push button", "Reset to Defaults"})) << "no Hotkeys page";
  EXPECT_TRUE(heardFocus(from, "Hotkeys")) << moves_->since(from);
  ASSERT_TRUE(press("Edit hotkey: Undo Edit"));
  EXPECT_TRUE(toldOf("Recording: Undo Edit")) << "the recording was not told: " << toldSoFar();
  EXPECT_TRUE(focusedOn("Recording: Undo Edit")) << "the recorder has not the keyboard";
  keep("bus_recorder");
  from = moves();
  ASSERT_TRUE(press("Cancel"));
  EXPECT_TRUE(gone({"label", "Recording: Undo Edit"})) << "the recording was not cancelled";
  EXPECT_TRUE(heardFocus(from, "Edit hotkey: Undo Edit", "push button")) << moves_->since(from);

  // The dictionary's search, told by the rows it leaves.
  ASSERT_TRUE(press("Personal Dictionary"));
  ASSERT_TRUE(shown({"text", "Search your dictionary"})) << "no dictionary page";
  const std::string count = dictionaryCount();
  ASSERT_EQ(count, "3 entries");
  ASSERT_TRUE(writeField(program_->pid(), "Search your dictionary", "tylen", environment_));
  EXPECT_TRUE(toldOf("1 entry")) << "the search's count was not told: " << toldSoFar();
  EXPECT_EQ(dictionaryCount(), count) << "the card's count is no longer the dictionary's";
  ASSERT_TRUE(writeField(program_->pid(), "Search your dictionary", "", environment_));
  EXPECT_TRUE(toldOf(count)) << toldSoFar();

  // A macro saved from the library's drawer.
  ASSERT_TRUE(press("Macro Library"));
  ASSERT_TRUE(shown({"text", "Search macros"})) << "no macro library";
  const std::optional<Shown> filter = startingWith("Source: ");
  ASSERT_TRUE(filter) << "no source filter";
  ASSERT_TRUE(press(filter->name));
  ASSERT_TRUE(shown({"menu item", "All sources"})) << "the filter's menu did not open";
  ASSERT_TRUE(press("Dareduziv"));
  ASSERT_TRUE(gone({"menu item", "All sources"}));
  ASSERT_TRUE(press(libraryRow("Knee exam")));
  ASSERT_TRUE(shown({"dialog", "Knee exam"})) << "no macro drawer";
  ASSERT_TRUE(writeField(program_->pid(), "Audio Trigger", "Knee exams", environment_));
  ASSERT_TRUE(press("Save"));
  ASSERT_TRUE(shown({"dialog", "Knee exams"})) << "the drawer did not save";
  // The save's notice carries a "Close" of its own until it goes by
  // itself; the drawer's is the one left.
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::vector<Shown> closes = ofRole(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "push button");
        return std::count_if(closes.begin(), closes.end(), [](const Shown& c) { return c.name == "Close"; }) == 1;
      },
      kDesktopDeadline))
      << "the save's notice did not go";
  from = moves();
  ASSERT_TRUE(press("Close"));
  ASSERT_TRUE(gone({"dialog", "Knee exams"})) << "the drawer did not close";
  EXPECT_TRUE(heardFocus(from, libraryRow("Knee exams"), "push button"))
      << "the keyboard is not on the saved macro's row: " << moves_->since(from);
  for (std::size_t i = from; i < moves(); ++i) {
    EXPECT_NE(moves_->heard()[i].name, "All sources") << moves_->since(from);
  }
  EXPECT_TRUE(focusedOn(libraryRow("Knee exams")));
  keep("bus_macro_saved");

  // Home, and the system check from the account page.
  from = moves();
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "the home page did not come back";
  EXPECT_TRUE(heardFocus(from, "Home", "panel")) << moves_->since(from);
  ASSERT_TRUE(press("Account"));
  ASSERT_TRUE(press("Setup"));
  from = moves();
  ASSERT_TRUE(press("Run check"));
  ASSERT_TRUE(shown({"push button", "Check setup"})) << "no system check";
  EXPECT_TRUE(heardFocus(from, "Diagnostics", "panel")) << moves_->since(from);
  ASSERT_TRUE(press("Check setup"));
  ASSERT_TRUE(shown({"label", "Results"})) << "no results";
  const std::optional<Shown> row = openingResultRow();
  ASSERT_TRUE(row) << "no result row tells that it opens";
  EXPECT_FALSE(row->has("expanded"));
  ASSERT_TRUE(press(row->name));
  EXPECT_TRUE(opened(row->name, true)) << "the row's Press did not open it";
  keep("bus_system_check_row");
  ASSERT_TRUE(press(row->name));
  EXPECT_TRUE(opened(row->name, false)) << "the row's Press did not close it";
  from = moves();
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(shown({"push button", "Log out"})) << "the account page did not come back";
  EXPECT_TRUE(heardFocus(from, "Account", "panel")) << moves_->since(from);

  // Signed out and in again: the home page has the keyboard, never the
  // account page's hidden "Log out".
  ASSERT_TRUE(press("Log out"));
  ASSERT_NO_FATAL_FAILURE(signInAgainOntoHome());
}

// The program by the keyboard alone: every key sent through XTest as a
// person presses it; where a person would tab a long way to a control, the
// keyboard is put on it over the bus as a screen reader's user moves there.
class KeyboardScreenReaderOnX : public ScreenReaderFixture {
 protected:
  void SetUp() override {
    ScreenReaderFixture::SetUp();
    // A window manager: the keys go to the window it made active.
    ASSERT_TRUE(desktop_.ready()) << desktop_.problem();
    ASSERT_TRUE(keyboard_.connected());
  }

  // The main window's box on the screen.
  QRect windowBox() {
    const std::vector<Shown> tree = visibleWindowTree(program_->pid(), kProgramTitle, environment_);
    return tree.empty() ? QRect() : tree.front().box;
  }
  bool key(std::uint32_t keysym) { return keyboard_.press(keysym); }
  bool shiftTab() { return keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x09, .shift = true}); }
  // Once the object that has the keyboard is one of the dialog named
  // `dialog` (its box inside the dialog's).
  bool focusIn(const std::string& dialog) {
    return waitUntil(
        [&] {
          const std::vector<Shown> tree = visibleWindowTree(program_->pid(), kProgramTitle, environment_);
          const std::optional<Shown> now = focusedIn(tree);
          for (const Shown& box : ofRole(tree, "dialog")) {
            if (box.name == dialog && now && box.box.contains(now->box.center())) return true;
          }
          return false;
        },
        kDesktopDeadline);
  }
  // Once an object shown reads `words` among its own.
  bool reads(const std::string& words) {
    return waitUntil(
        [&] {
          for (const Shown& shown : visibleWindowTree(program_->pid(), kProgramTitle, environment_)) {
            if (shown.name.find(words) != std::string::npos) return true;
          }
          return false;
        },
        kDesktopDeadline);
  }

  TestDesktop desktop_;
};

TEST_F(KeyboardScreenReaderOnX, EachPageIsWorkedByTheKeyboardAndReadOnTheBus) {
  ASSERT_NO_FATAL_FAILURE(startBackend());
  backend_->app().history().seed_history(2);
  ASSERT_TRUE(bus_->setScreenReaderEnabled(true));
  program_ = startBuiltProgram(environment_);
  ASSERT_TRUE(windowShown()) << program_->ending();
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));

  // Signed in, the keyboard is on the home page's pane, named by the page.
  EXPECT_TRUE(focusedOn("Home")) << "nothing named has the keyboard after the sign-in";
  keep("keys_home");

  // A macro of the home card: Tab from "Macros: Manage" reaches it, Enter
  // opens its drawer, which takes the keyboard on its named audio trigger
  // and keeps it as Tab goes round; Escape closes it, the keyboard back on
  // the macro.
  ASSERT_TRUE(focus("Macros: Manage"));
  ASSERT_TRUE(focusedOn("Macros: Manage"));
  ASSERT_TRUE(key(XK_Tab));
  ASSERT_TRUE(focusedOn("Chest clear")) << "Tab did not reach the home card's macro";
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"dialog", "Chest clear"})) << "Enter did not open the macro";
  EXPECT_TRUE(focusedOn("Audio Trigger")) << "the drawer did not take the keyboard on its audio trigger";
  EXPECT_TRUE(shown({"text", "Macro Content"})) << "the drawer's content field is not named";
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(focusIn("Chest clear")) << "Tab left the drawer";
  keep("keys_macro_drawer");
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(gone({"dialog", "Chest clear"})) << "Escape did not close the drawer";
  EXPECT_TRUE(focusedOn("Chest clear")) << "the keyboard did not come back to the macro";

  // A card's button below the window's edge comes into view as it takes
  // the keyboard.
  ASSERT_TRUE(focus("Hotkeys: Settings"));
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<Shown> now = focusedIn(visibleWindowTree(program_->pid(), kProgramTitle, environment_));
        return now && now->name == "Hotkeys: Settings" && windowBox().contains(now->box);
      },
      kDesktopDeadline))
      << "the focused button stayed out of the window";

  // The mode chip's menu is told open; Tab past its options closes it.
  ASSERT_TRUE(focus("Dareduziv mode: Local"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"push button", "Local"})) << "Space did not open the mode menu";
  const std::optional<Shown> chip = named(visibleWindowTree(program_->pid(), kProgramTitle, environment_),
                                          "Dareduziv mode: Local");
  ASSERT_TRUE(chip);
  EXPECT_TRUE(chip->has("expanded")) << "the chip does not tell that its menu is open";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(gone({"push button", "Local"})) << "the menu stayed open after Tab left it";

  // The Hotkeys page: the Reset Hotkeys dialog is named, Tab goes between
  // Cancel and Reset, Escape closes it and the keyboard goes back to the
  // button that opened it.
  ASSERT_TRUE(focus("Hotkeys: Settings"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"push button", "Reset to Defaults"})) << "Enter did not open the Hotkeys page";
  EXPECT_TRUE(focusedOn("Hotkeys") || focusedIn(visibleWindowTree(program_->pid(), kProgramTitle, environment_)))
      << "nothing has the keyboard on the new page";
  ASSERT_TRUE(focus("Reset to Defaults"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"dialog", "Reset Hotkeys"})) << "no Reset Hotkeys dialog";
  ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(focusedOn("Cancel"));
  ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(focusedOn("Reset"));
  ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(focusedOn("Cancel")) << "Tab left the dialog";
  keep("keys_reset_dialog");
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(gone({"dialog", "Reset Hotkeys"})) << "Escape did not close the dialog";
  EXPECT_TRUE(focusedOn("Reset to Defaults")) << "the keyboard did not come back after the dialog";

  // The macro library: its filter opens by its Press, its choices are
  // named and pressed; a row opens by Enter.
  ASSERT_TRUE(focus("Macro Library"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"text", "Search macros"})) << "no macro library";
  const std::optional<Shown> filter = resting(
      program_->pid(),
      [](const std::vector<Shown>& tree) -> std::optional<Shown> {
        for (const Shown& shown : tree) {
          if (shown.name.rfind("Source: ", 0) == 0) return shown;
        }
        return std::nullopt;
      },
      nullptr, environment_);
  ASSERT_TRUE(filter) << "no source filter";
  ASSERT_TRUE(press(filter->name));
  ASSERT_TRUE(shown({"popup menu", "Source"})) << "the filter's Press opened no named menu";
  ASSERT_TRUE(shown({"menu item", "All sources"})) << "the menu's choices are not named";
  ASSERT_TRUE(press("Dareduziv"));
  EXPECT_TRUE(gone({"menu item", "All sources"})) << "the choice's Press did not close the menu";
  EXPECT_TRUE(reads("Source: Dareduziv")) << "the choice was not taken";
  keep("keys_macro_library");
  ASSERT_TRUE(focus(libraryRow("Knee exam")));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"dialog", "Knee exam"})) << "Enter did not open the library's row";
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(gone({"dialog", "Knee exam"}));
  ASSERT_TRUE(focus("Back"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "the home page did not come back";

  // The history: a filter chosen by Space once Tab reaches it, a card
  // opened by Enter.
  ASSERT_TRUE(press("Dareduziv History"));
  ASSERT_TRUE(shown({"push button", "Pick a week"})) << "no history page";
  ASSERT_TRUE(focus("All"));
  ASSERT_TRUE(key(XK_Tab));
  ASSERT_TRUE(focusedOn("This week")) << "Tab did not reach the next filter";
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::optional<Shown> chip = named(visibleWindowTree(program_->pid(), kProgramTitle, environment_),
                                                "This week");
        return chip && chip->has("checked");
      },
      kDesktopDeadline))
      << "Space did not choose the filter";
  ASSERT_TRUE(focus("All"));
  ASSERT_TRUE(key(XK_space));
  const std::optional<Shown> card = seededCard();
  ASSERT_TRUE(card) << "no card of the seeded dictation";
  ASSERT_TRUE(focus(card->name));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"heading", "Session Details"})) << "Enter did not open the card's session";
  keep("keys_session");
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(shown({"push button", "Pick a week"}));
  ASSERT_TRUE(press("Back"));

  // The voice commands: the section chosen in the list is its current
  // one, checked.
  ASSERT_TRUE(focus("Voice Commands: View All"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"text", "Search voice commands"})) << "no voice commands page";
  ASSERT_TRUE(focus("Editing"));
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::optional<Shown> section = named(visibleWindowTree(program_->pid(), kProgramTitle, environment_),
                                                   "Editing");
        return section && section->has("checked");
      },
      kDesktopDeadline))
      << "the chosen section is not the current one";
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "the home page did not come back";

  // The assistant: the question written through its field's editable
  // text, sent, the question and the reply read on the bus.
  const std::string question = "What dose of heparin for a 70 kg adult?";
  ASSERT_TRUE(press("Assistant"));
  ASSERT_TRUE(shown({"text", "Ask a question"})) << "no named composer";
  ASSERT_TRUE(writeField(program_->pid(), "Ask a question", question, environment_));
  ASSERT_TRUE(press("Send"));
  EXPECT_TRUE(reads(question)) << "the question is not on the bus";
  EXPECT_TRUE(reads("start at 5")) << "the reply is not on the bus";
  keep("keys_assistant");
}


// The Hotkeys page by the keyboard alone: the page takes the keyboard as
// it opens; a switch keeps it as it turns; a recording opened by Space on
// the edit button takes it on the recorder, named by the recording, and
// is told; the combination's keys are recorded until it has its main key,
// then Tab goes on to Cancel and Save and Space on Save saves it, Escape
// cancels, and the keyboard goes back to the edit button. Home again, the
// system check and the account page each take the keyboard as they open;
// the check's result rows are in the Tab order, tell whether they are
// open and open by Space. Signed out and in again, the keyboard is on the
// home page, never on the hidden "Log out".
TEST_F(KeyboardScreenReaderOnX, TheRecorderIsLeftByTheKeyboardAndEveryPageTakesIt) {
  ASSERT_NO_FATAL_FAILURE(startBackend());
  ASSERT_NO_FATAL_FAILURE(startHeardAndSignIn());
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));
  EXPECT_TRUE(heardFocus(0, "Home", "panel")) << moves_->since(0);

  std::size_t from = moves();
  ASSERT_TRUE(focus("Hotkeys: Settings"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"push button", "Reset to Defaults"})) << "Enter did not open the Hotkeys page";
  EXPECT_TRUE(heardFocus(from, "Hotkeys")) << "the page's opening was not heard: " << moves_->since(from);

  // The switch keeps the keyboard through its change.
  const auto autofillOn = [&](bool on) {
    return waitUntil(
        [&] {
          const std::optional<Shown> toggle =
              named(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "Autofill");
          return toggle && toggle->has("checked") == on;
        },
        kDesktopDeadline);
  };
  ASSERT_TRUE(focus("Autofill"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(autofillOn(false));
  EXPECT_TRUE(focusedOn("Autofill")) << "the switch lost the keyboard as it turned";
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(autofillOn(true));
  EXPECT_TRUE(focusedOn("Autofill"));

  // A combination recorded and saved by the keyboard.
  ASSERT_TRUE(focus("Edit hotkey: Undo Edit"));
  from = moves();
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(heardFocus(from, "Recording: Undo Edit", "panel")) << moves_->since(from);
  EXPECT_TRUE(toldOf("Recording: Undo Edit")) << "the recording was not told: " << toldSoFar();
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 'U', .ctrl = true, .shift = true}));
  ASSERT_TRUE(shown({"label", "Control Left + Shift Left + U"})) << "the combination was not recorded";
  ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(focusedOn("Cancel")) << "Tab did not leave the recorder";
  ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(focusedOn("Save"));
  keep("keys_recorder_save");
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(gone({"label", "Recording: Undo Edit"})) << "Space on Save did not end the recording";
  EXPECT_TRUE(shown({"label", "Ctrl + Shift + U"})) << "the combination was not saved";
  EXPECT_TRUE(focusedOn("Edit hotkey: Undo Edit")) << "the keyboard did not come back to the edit button";

  // Escape cancels once the combination has its main key.
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"label", "Recording: Undo Edit"}));
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 'Z', .ctrl = true, .shift = true}));
  ASSERT_TRUE(shown({"label", "Control Left + Shift Left + Z"}));
  ASSERT_TRUE(key(XK_Escape));
  EXPECT_TRUE(gone({"label", "Recording: Undo Edit"})) << "Escape did not cancel the recording";
  EXPECT_TRUE(shown({"label", "Ctrl + Shift + U"})) << "the cancelled recording changed the combination";
  EXPECT_TRUE(focusedOn("Edit hotkey: Undo Edit"));

  // Home, the account page and the system check.
  from = moves();
  ASSERT_TRUE(focus("Back"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "Enter did not go home";
  EXPECT_TRUE(heardFocus(from + 1, "Home", "panel")) << moves_->since(from);
  from = moves();
  ASSERT_TRUE(focus("Account"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"push button", "Log out"})) << "Enter did not open the account page";
  EXPECT_TRUE(heardFocus(from + 1, "Account", "panel")) << moves_->since(from);
  ASSERT_TRUE(focus("Setup"));
  ASSERT_TRUE(key(XK_space));
  from = moves();
  ASSERT_TRUE(focus("Run check"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"push button", "Check setup"})) << "Enter did not open the system check";
  EXPECT_TRUE(heardFocus(from + 1, "Diagnostics", "panel")) << moves_->since(from);
  ASSERT_TRUE(focus("Check setup"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"label", "Results"})) << "no results";
  const std::optional<Shown> row = openingResultRow();
  ASSERT_TRUE(row) << "no result row tells that it opens";
  ASSERT_TRUE(focus("Check setup"));
  ASSERT_TRUE(focusedOn("Check setup"));
  bool reached = false;
  for (int i = 0; i < 40 && !reached; ++i) {
    ASSERT_TRUE(key(XK_Tab));
    const std::optional<Shown> now = focusedNow();
    reached = now && now->name == row->name;
  }
  ASSERT_TRUE(reached) << "Tab did not reach the result row " << row->name;
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(opened(row->name, true)) << "Space did not open the row";
  keep("keys_system_check_row");
  from = moves();
  ASSERT_TRUE(focus("Back"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"push button", "Log out"}));
  EXPECT_TRUE(heardFocus(from + 1, "Account", "panel")) << moves_->since(from);

  // Signed out and in again.
  ASSERT_TRUE(focus("Log out"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_NO_FATAL_FAILURE(signInAgainOntoHome());
}

// Three places a keyboard user met closed, by the keyboard alone and as a
// screen reader hears them: the Autofill switch, heard to change once for
// each Space; the hotkey recorder before a key, which Tab leaves for
// Cancel without recording it, told once for each recording, whose
// combination recorded and saved by the keys replaces the binding (the
// change told as the page words it); the specialty picker, whose arrow
// button tells whether its list is open, whose Down tells the row it
// highlights while the field keeps the keyboard, and whose Enter picks
// that row and gives the keyboard to "Save specialty", never to the page;
// and the one-time code page, told as it comes with its first box's name
// while no box takes the keyboard, where the code typed into the first
// box signs in.
TEST_F(KeyboardScreenReaderOnX, TheSwitchTheRecorderTheSpecialtyAndTheCodePageWorkByTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(startBackend());
  ASSERT_NO_FATAL_FAILURE(startHeardAndSignIn());
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));
  StateChangeListener checks(bus_->address(), QStringLiteral("checked"));
  ASSERT_EQ(checks.problem(), "");
  const auto output = [&] { return program_->out() + program_->err(); };
  const auto type = [&](const std::string& text) {
    for (const char c : text) {
      if (!key(static_cast<std::uint32_t>(static_cast<unsigned char>(c)))) return false;
    }
    return true;
  };

  ASSERT_TRUE(focus("Hotkeys: Settings"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"push button", "Reset to Defaults"})) << "Enter did not open the Hotkeys page";

  // The switch: one change heard for each Space, the change told as the
  // page words it.
  ASSERT_TRUE(focus("Autofill"));
  ASSERT_TRUE(focusedOn("Autofill"));
  const std::size_t before = checks.heard().size();
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(toldOf("Autofill disabled")) << toldSoFar();
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(toldOf("Autofill enabled")) << toldSoFar();
  ASSERT_TRUE(waitUntil([&] { return checks.of("Autofill", before).size() >= 2; }, kDesktopDeadline));
  std::vector<bool> turns;
  for (const StateChange& change : checks.of("Autofill", before)) turns.push_back(change.on);
  EXPECT_EQ(turns, (std::vector<bool>{false, true})) << "the switch changed back and forth for one Space";

  // The recorder before a key: Tab moves on to Cancel and records nothing;
  // Shift+Tab comes back.
  ASSERT_TRUE(focus("Edit hotkey: Undo Edit"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(focusedOn("Recording: Undo Edit")) << "the recorder has not the keyboard";
  ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(focusedOn("Cancel")) << "Tab before a key did not move on to Cancel";
  EXPECT_TRUE(shown({"label", "Press your desired key combination..."})) << "Tab was recorded";
  ASSERT_TRUE(shiftTab());
  ASSERT_TRUE(focusedOn("Recording: Undo Edit")) << "Shift+Tab did not come back to the recorder";
  keep("keys_recorder_before_a_key");

  // Two combinations recorded and saved by the keys, the second the one
  // the binding had at first.
  const auto record = [&](char main, const std::string& recorded, const std::string& saved) {
    ASSERT_TRUE(focusedOn("Recording: Undo Edit"));
    ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = main, .ctrl = true, .shift = true}));
    ASSERT_TRUE(shown({"label", recorded})) << "the combination was not recorded";
    ASSERT_TRUE(key(XK_Tab));
    ASSERT_TRUE(focusedOn("Cancel"));
    ASSERT_TRUE(key(XK_Tab));
    ASSERT_TRUE(focusedOn("Save"));
    ASSERT_TRUE(key(XK_space));
    EXPECT_TRUE(gone({"label", "Recording: Undo Edit"})) << "Space on Save did not end the recording";
    EXPECT_TRUE(shown({"label", saved})) << "the binding did not change";
    EXPECT_TRUE(toldOf("Updated Undo Edit to " + saved)) << toldSoFar();
    EXPECT_TRUE(focusedOn("Edit hotkey: Undo Edit")) << "the keyboard did not come back to the edit button";
  };
  ASSERT_NO_FATAL_FAILURE(record('Y', "Control Left + Shift Left + Y", "Ctrl + Shift + Y"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_NO_FATAL_FAILURE(record('Z', "Control Left + Shift Left + Z", "Ctrl + Shift + Z"));
  EXPECT_TRUE(waitUntil([&] { return output().count("Updated hotkey: undoEdit") == 2; }, kDesktopDeadline))
      << output().right(4000).toStdString();
  EXPECT_EQ(told_->heard().count(QStringLiteral("Recording: Undo Edit")), 2) << toldSoFar();

  // The specialty picker on the account page.
  ASSERT_TRUE(focus("Back"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "Enter did not go home";
  ASSERT_TRUE(focus("Account"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"push button", "Open specialties"})) << "no specialty picker on the account page";
  EXPECT_TRUE(opened("Open specialties", false)) << "the arrow button does not tell that its list is shut";
  ASSERT_TRUE(focus("Medical specialty"));
  EXPECT_TRUE(opened("Close", true)) << "the arrow button does not tell that the list opened";
  std::size_t from = moves();
  const qsizetype toldBefore = told_->heard().size();
  const QStringList offered{"Cardiology", "Emergency Medicine", "Family Medicine", "Internal Medicine", "Ob Gyn"};
  QString highlighted;
  ASSERT_TRUE(key(XK_Down));
  EXPECT_TRUE(waitUntil(
      [&] {
        for (qsizetype i = toldBefore; i < told_->heard().size(); ++i) {
          if (offered.contains(told_->heard().at(i))) highlighted = told_->heard().at(i);
        }
        return !highlighted.isEmpty();
      },
      kDesktopDeadline))
      << "the highlighted row was not told: " << toldSoFar();
  EXPECT_TRUE(focusedOn("Medical specialty")) << "Down took the keyboard from the field";
  keep("keys_specialty_highlighted");
  ASSERT_TRUE(key(XK_Return));
  EXPECT_TRUE(focusedOn("Save specialty")) << "Enter did not give the keyboard to the save: " << moves_->since(from);
  EXPECT_EQ(fieldText(program_->pid(), "Medical specialty", environment_),
            std::optional<std::string>(highlighted.toStdString()))
      << "Enter did not pick the row told";
  for (std::size_t i = from; i < moves(); ++i) {
    EXPECT_NE(moves_->heard()[i].name, "Account") << "the pick gave the keyboard to the page: " << moves_->since(from);
  }
  EXPECT_TRUE(opened("Open specialties", false));
  const std::size_t requests = backend_->requests().size();
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(waitUntil([&] { return backend_->answered("/v1/tarvik/set_specialty", 200, requests); }))
      << "Space on the save saved nothing";

  // Signed out, the code page by the keyboard.
  ASSERT_TRUE(focus("Log out"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"text", "Email"})) << "not signed out";
  const corvane::tools::TestAccount account;
  ASSERT_TRUE(writeField(program_->pid(), "Email", account.email, environment_));
  ASSERT_TRUE(press("Continue"));
  ASSERT_TRUE(shown({"push button", "Send me a code"})) << "no password step";
  ASSERT_TRUE(press("Send me a code"));
  EXPECT_TRUE(toldOf("Check your email. We sent a 6-digit code to " + account.email + ". Digit 1 of 6"))
      << "the code page was not told: " << toldSoFar();
  ASSERT_TRUE(shown({"text", "Digit 1 of 6"})) << "no code boxes";
  const std::optional<Shown> arrived = focusedIn(visibleWindowTree(program_->pid(), kProgramTitle, environment_));
  EXPECT_TRUE(!arrived || arrived->name.rfind("Digit ", 0) != 0) << "a box took the keyboard on arrival";
  keep("keys_code_page");
  ASSERT_TRUE(focus("Digit 1 of 6"));
  ASSERT_TRUE(focusedOn("Digit 1 of 6"));
  ASSERT_TRUE(type(account.code));
  EXPECT_TRUE(shown({"push button", "Start dictation"})) << "the typed code did not sign in";
}

// Dialogs, lists and states by the keyboard and as a screen reader reads
// them: each page's title a heading; a page's panel not focused while a
// control inside it has the keyboard; the macro library's rows named
// whole; the macro drawer's links in its Tab order and every stop of it
// named; "Discard changes?" answered by Enter on its focused "Discard";
// the assistant's composer left by Tab for Send and by Ctrl+Tab, its
// reply told; the handheld microphone's page a picture named by the
// model, no file name anywhere in its tree.
TEST_F(KeyboardScreenReaderOnX, DialogsListsAndStatesAreReadAndWorkedByTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(startBackend());
  ASSERT_NO_FATAL_FAILURE(startHeardAndSignIn());
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));
  const auto type = [&](const std::string& text) {
    for (const char c : text) {
      if (!key(static_cast<std::uint32_t>(static_cast<unsigned char>(c)))) return false;
    }
    return true;
  };
  const auto heading = [&](const std::string& start) {
    return waitUntil(
        [&] {
          for (const Shown& title : ofRole(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "heading")) {
            if (title.name.rfind(start, 0) == 0) return true;
          }
          return false;
        },
        kDesktopDeadline);
  };
  EXPECT_TRUE(heading("Welcome ")) << "the home page's title is no heading";

  // The macro library: its title a heading, its rows read whole.
  ASSERT_TRUE(focus("Macros: Manage"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"text", "Search macros"})) << "no macro library";
  EXPECT_TRUE(heading("Macro Library"));
  const std::string knee = libraryRow("Knee exam");
  EXPECT_NE(knee, "Knee exam") << "the row is named by its trigger only";
  EXPECT_NE(knee.find("Knee: "), std::string::npos) << "the row's name holds no content: " << knee;
  EXPECT_FALSE(holds(visibleWindowTree(program_->pid(), kProgramTitle, environment_), {"label", "Knee exam"}))
      << "the row's trigger is read again as a label of its own";

  // The drawer: Tab goes round named stops, its two links among them.
  ASSERT_TRUE(focus(knee));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"dialog", "Knee exam"})) << "Enter did not open the row";
  ASSERT_TRUE(focusedOn("Audio Trigger"));
  std::vector<std::string> stops;
  for (int i = 0; i < 40 && std::count(stops.begin(), stops.end(), "Audio Trigger") < 2; ++i) {
    ASSERT_TRUE(key(XK_Tab));
    const std::string before = stops.empty() ? "Audio Trigger" : stops.back();
    std::optional<Shown> now;
    waitUntil(
        [&] {
          now = focusedIn(visibleWindowTree(program_->pid(), kProgramTitle, environment_));
          return now && now->name != before;
        },
        kDesktopDeadline);
    ASSERT_TRUE(now) << "nothing has the keyboard after a Tab in the drawer";
    EXPECT_NE(now->name, "") << "an unnamed " << now->role << " in the drawer took the keyboard";
    stops.push_back(now->name);
  }
  std::string walked;
  for (const std::string& stop : stops) walked += stop + " | ";
  for (const char* link : {"Learn more", "Change keys"}) {
    EXPECT_NE(std::find(stops.begin(), stops.end(), link), stops.end()) << "Tab never reached " << link << ": " << walked;
  }
  keep("keys_macro_drawer_links");

  // A change, and Escape asks; Enter on its focused "Discard" answers.
  // Tab came round to the drawer's audio trigger (the library behind it
  // has a column of that name too).
  const std::optional<Shown> trigger = focusedNow();
  ASSERT_TRUE(trigger && trigger->role == "text" && trigger->name == "Audio Trigger") << walked;
  ASSERT_TRUE(key(XK_End));
  ASSERT_TRUE(type("x"));
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(shown({"push button", "Discard"})) << "no question for the change";
  ASSERT_TRUE(focus("Discard"));
  ASSERT_TRUE(focusedOn("Discard"));
  ASSERT_TRUE(key(XK_Return));
  EXPECT_TRUE(gone({"dialog", "Knee exam"})) << "Enter on Discard did not discard";
  EXPECT_TRUE(gone({"push button", "Discard"}));

  // The dictionary, from the settings' side menu: its title a heading; with the search field's keyboard
  // only the field says it is focused, not the page around it.
  ASSERT_TRUE(focus("Personal Dictionary"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"text", "Search your dictionary"})) << "no dictionary page";
  EXPECT_TRUE(heading("Personal Dictionary"));
  ASSERT_TRUE(focus("Search your dictionary"));
  ASSERT_TRUE(focusedOn("Search your dictionary"));
  std::vector<std::string> focused;
  for (const Shown& shown : visibleWindowTree(program_->pid(), kProgramTitle, environment_)) {
    if (shown.has("focused")) focused.push_back(shown.role + ": " + shown.name);
  }
  EXPECT_EQ(focused, std::vector<std::string>{"text: Search your dictionary"});
  ASSERT_TRUE(focus("Hotkeys"));
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(heading("Hotkeys")) << "the Hotkeys page's title is no heading";
  ASSERT_TRUE(focus("Back"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"label", "Voice Commands"})) << "the home page did not come back";

  // The assistant's composer: Tab goes on to Send, Shift+Tab back, Ctrl+Tab
  // leaves it; its reply is told.
  ASSERT_TRUE(focus("Assistant"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(focusedOn("Ask a question")) << "the composer did not take the keyboard";
  ASSERT_TRUE(type("what dose of heparin"));
  ASSERT_TRUE(key(XK_Tab));
  EXPECT_TRUE(focusedOn("Send")) << "Tab did not reach Send";
  ASSERT_TRUE(shiftTab());
  ASSERT_TRUE(focusedOn("Ask a question"));
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x09, .ctrl = true}));
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::optional<Shown> now = focusedIn(visibleWindowTree(program_->pid(), kProgramTitle, environment_));
        return now && now->name != "Ask a question";
      },
      kDesktopDeadline))
      << "Ctrl+Tab did not leave the composer";
  ASSERT_TRUE(focus("Ask a question"));
  ASSERT_TRUE(focusedOn("Ask a question"));
  EXPECT_EQ(fieldText(program_->pid(), "Ask a question", environment_), std::optional<std::string>("what dose of heparin"))
      << "a key was typed into the composer";
  ASSERT_TRUE(key(XK_Return));
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const QString& said : told_->heard()) {
          if (said.contains(QStringLiteral("start at 5"))) return true;
        }
        return false;
      },
      kDesktopDeadline))
      << "the reply was not told: " << toldSoFar();
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(gone({"text", "Ask a question"})) << "Escape did not close the assistant";

  // The handheld microphone's page: the model's diagram as one picture.
  ASSERT_TRUE(focus("Handheld Microphone: Settings"));
  ASSERT_TRUE(key(XK_Return));
  EXPECT_TRUE(shown({"graphic", "Diagram of the Nuance PowerMic III, buttons numbered 1 to 12"}))
      << "no picture of the model";
  EXPECT_TRUE(heading("Handheld Microphone Customization"));
  keep("keys_handheld_diagram");
  const std::optional<std::vector<std::string>> whole = wholeTree(program_->pid(), environment_, kProgramTitle);
  ASSERT_TRUE(whole);
  for (const std::string& line : *whole) {
    EXPECT_EQ(line.find("_diagram.png"), std::string::npos) << "a file name is read: " << line;
  }
}

// Menus, panels and lists by the keyboard alone: Escape from the
// microphone menu and from the assistant gives the keyboard back to what
// opened them, and the assistant's send keeps it in the composer until the
// reply is done; Down goes from row to row of the macro library and the
// history; a macro saved in its drawer keeps the keyboard on a shown
// control, and the drawer closed gives it to the macro's row, never to the
// closed filter menu; the history search's hit is reached by
// Tab and opened by Enter; a dictionary search is told by the rows it
// leaves, and after a delete the keyboard is on a row still shown.
TEST_F(KeyboardScreenReaderOnX, MenusPanelsAndListsKeepTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(startBackend());
  backend_->app().history().seed_history(2);
  ASSERT_NO_FATAL_FAILURE(startHeardAndSignIn());
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));
  const auto type = [&](const std::string& text) {
    for (const char c : text) {
      if (!key(static_cast<std::uint32_t>(static_cast<unsigned char>(c)))) return false;
    }
    return true;
  };

  // The microphone menu: opened, the keyboard is on one of its controls;
  // Escape gives it back to the chip.
  const std::optional<Shown> chip = startingWith("Select microphone");
  ASSERT_TRUE(chip) << "no microphone chip";
  ASSERT_TRUE(focus(chip->name));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"push button", "Refresh devices"})) << "Space did not open the menu";
  const std::optional<Shown> inMenu = focusedNow();
  ASSERT_TRUE(inMenu);
  EXPECT_NE(inMenu->name, chip->name) << "the menu did not take the keyboard";
  EXPECT_NE(inMenu->name, "");
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(gone({"push button", "Refresh devices"}));
  EXPECT_TRUE(focusedOn(chip->name)) << "Escape did not give the keyboard back to the chip";

  // The assistant: a question typed and sent by Enter; the keyboard stays
  // in the composer while the reply is written and is in its field again
  // once it is done; Escape gives it back to the top bar's button.
  ASSERT_TRUE(focus("Assistant"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(focusedOn("Ask a question")) << "the composer did not take the keyboard";
  ASSERT_TRUE(type("what dose of heparin"));
  std::size_t from = moves();
  ASSERT_TRUE(key(XK_Return));
  EXPECT_TRUE(reads("start at 5")) << "no reply";
  EXPECT_TRUE(heardFocus(from, "Ask a question", "text")) << moves_->since(from);
  EXPECT_TRUE(focusedOn("Ask a question")) << "the keyboard is not in the composer after the reply";
  keep("keys_assistant_replied");
  ASSERT_TRUE(key(XK_Escape));
  EXPECT_TRUE(gone({"text", "Ask a question"})) << "Escape did not close the assistant";
  EXPECT_TRUE(focusedOn("Assistant")) << "the keyboard did not come back to the assistant's button";

  // The macro library: Down and Up between rows; a macro saved from its
  // drawer, after the source menu was opened and closed.
  ASSERT_TRUE(focus("Macros: Manage"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"text", "Search macros"})) << "no macro library";
  const std::optional<Shown> filter = startingWith("Source: ");
  ASSERT_TRUE(filter) << "no source filter";
  ASSERT_TRUE(focus(filter->name));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"menu item", "All sources"})) << "Space did not open the filter's menu";
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(gone({"menu item", "All sources"}));
  const std::string knee = libraryRow("Knee exam");
  ASSERT_TRUE(focus(knee));
  from = moves();
  ASSERT_TRUE(key(XK_Down));
  // The row's own focus can be told once more before the move.
  ASSERT_TRUE(waitUntil([&] { return moves() > from && moves_->last().name != knee; }, kDesktopDeadline))
      << "Down did not move on from the row: " << moves_->since(from);
  const Heard below = moves_->last();
  EXPECT_EQ(below.role, "push button") << "Down dropped the keyboard: " << moves_->since(from);
  EXPECT_TRUE(focusedOn(below.name));
  ASSERT_TRUE(key(XK_Up));
  EXPECT_TRUE(focusedOn(knee)) << "Up did not go back";
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"dialog", "Knee exam"})) << "Enter did not open the macro";
  ASSERT_TRUE(focusedOn("Audio Trigger"));
  ASSERT_TRUE(key(XK_End));
  ASSERT_TRUE(key('s'));
  ASSERT_TRUE(focus("Save"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"dialog", "Knee exams"})) << "Space on Save did not save";
  const std::optional<Shown> saved = focusedNow();
  ASSERT_TRUE(saved) << "nothing shown has the keyboard after the save";
  EXPECT_NE(saved->name, "All sources");
  from = moves();
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(gone({"dialog", "Knee exams"})) << "Escape did not close the drawer";
  EXPECT_TRUE(focusedOn(libraryRow("Knee exams"))) << "the keyboard is not on the saved macro's row: "
                                                   << moves_->since(from);
  for (std::size_t i = from; i < moves(); ++i) {
    EXPECT_NE(moves_->heard()[i].name, "All sources") << moves_->since(from);
  }
  keep("keys_macro_saved");

  // The dictionary: a search typed in its field is told; after a delete
  // the keyboard is on a row still shown.
  ASSERT_TRUE(focus("Personal Dictionary"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"text", "Search your dictionary"})) << "no dictionary page";
  const std::string count = dictionaryCount();
  ASSERT_EQ(count, "3 entries");
  ASSERT_TRUE(focus("Search your dictionary"));
  ASSERT_TRUE(type("tylen"));
  EXPECT_TRUE(toldOf("1 entry")) << "the search's count was not told: " << toldSoFar();
  EXPECT_EQ(dictionaryCount(), count);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(key(XK_BackSpace));
  ASSERT_TRUE(shown({"push button", "Delete Dr. Smith"}));
  ASSERT_TRUE(focus("Delete Dr. Smith"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"dialog", "Delete Entry"})) << "Space did not ask to delete";
  ASSERT_TRUE(focus("Delete"));
  from = moves();
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(gone({"push button", "Delete Dr. Smith"})) << "the entry was not deleted";
  const std::optional<Shown> after = focusedNow();
  ASSERT_TRUE(after) << "nothing shown has the keyboard after the delete: " << moves_->since(from);
  EXPECT_EQ(after->role, "push button");
  EXPECT_EQ(after->name.find("Dr. Smith"), std::string::npos) << after->name;
  EXPECT_TRUE(heardFocus(from, after->name)) << moves_->since(from);
  keep("keys_dictionary_deleted");

  // The history: Down goes to the next card; the search's hit is reached
  // by Tab and opened by Enter.
  from = moves();
  ASSERT_TRUE(focus("Dareduziv History"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"push button", "Pick a week"})) << "no history page";
  EXPECT_TRUE(heardFocus(from + 1, "Dareduziv History", "panel")) << moves_->since(from);
  // A card reads its time and transcript; a hit of the search its date,
  // " · ", its time and its snippet.
  const auto button = [&](const std::string& words, bool hit) {
    return resting(
        program_->pid(),
        [&](const std::vector<Shown>& tree) -> std::optional<Shown> {
          for (const Shown& shown : ofRole(tree, "push button")) {
            if (shown.name.find(words) != std::string::npos &&
                (shown.name.find(" \u00b7 ") != std::string::npos) == hit) {
              return shown;
            }
          }
          return std::nullopt;
        },
        nullptr, environment_);
  };
  const std::optional<Shown> first = button("Seeded dictation number 0", false);
  ASSERT_TRUE(first) << "no card of the first seeded dictation";
  ASSERT_TRUE(focus(first->name));
  ASSERT_TRUE(key(XK_Down));
  const std::optional<Shown> next = focusedNow();
  ASSERT_TRUE(next);
  EXPECT_NE(next->name.find("Seeded dictation number 1"), std::string::npos)
      << "Down did not go to the next card: " << next->role << " " << next->name;
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 'F', .ctrl = true}));
  ASSERT_TRUE(shown({"dialog", "Search dictation history"})) << "Ctrl+F did not open the search";
  ASSERT_TRUE(focusedOn("Search dictation history\u2026"));
  ASSERT_TRUE(type("number 1"));
  const std::optional<Shown> hit = button(kSeededTranscript, true);
  ASSERT_TRUE(hit) << "no hit";
  bool onHit = false;
  for (int i = 0; i < 4 && !onHit; ++i) {
    ASSERT_TRUE(key(XK_Tab));
    const std::optional<Shown> now = focusedNow();
    onHit = now && now->name == hit->name;
  }
  ASSERT_TRUE(onHit) << "Tab did not reach the search's hit";
  keep("keys_history_hit");
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"heading", "Session Details"})) << "Enter did not open the hit";
  EXPECT_EQ(readableText(program_->pid(), "Transcript", environment_), std::optional<std::string>(kSeededTranscript));
}

// A dictation rated with a reason, a placeholder's settings and the
// microphone's level, by the keyboard alone and over the bus alone; the
// scratchpad and the pill by the keyboard alone, reached by the desktop's
// window switching. The home page's passage, room and other program's
// window are the fixture's.
class DictationScreenReaderOnX : public HomeScreenReaderOnX {
 protected:
  void SetUp() override {
    HomeScreenReaderOnX::SetUp();
    ASSERT_TRUE(keyboard_.connected());
  }

  // The program signed in with the screen reader on, its microphone the
  // room's, the passage's script replayed to each dictation.
  void startInTheRoom() {
    const std::string script = makePassage();
    ASSERT_FALSE(script.empty());
    ASSERT_NO_FATAL_FAILURE(startBackend(script));
    backend_->app().history().seed_history(2);
    room_ = std::make_unique<app::test::PulseAudioRoom>(folders_.path("room").toStdString());
    ASSERT_EQ(room_->error(), "");
    environment_.insert("PULSE_SERVER", QString::fromStdString(room_->server()));
    ASSERT_NO_FATAL_FAILURE(startHeardAndSignIn());
  }
  void speak(int stretch) { room_->play((passage_ + "/short." + QString::number(stretch) + ".wav").toStdString()); }
  bool key(std::uint32_t keysym) { return keyboard_.press(keysym); }
  bool shiftTab() { return keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x09, .shift = true}); }
  // Alt held over a Tab, as a person switches windows: Alt is let go once
  // the window manager's switcher shows (a window of its own over the
  // others); let go at once, the release reaches the window in front
  // before the switcher listens for it, and the switcher waits.
  bool altTab() {
    constexpr int kAlt = 0x12;
    const std::vector<std::uint32_t> before = display_.popups();
    if (!keyboard_.hold(kAlt, true)) return false;
    const bool up = keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x09, .alt = true}) && waitUntil(
        [&] {
          for (const std::uint32_t popup : display_.popups()) {
            if (std::find(before.begin(), before.end(), popup) == before.end()) return true;
          }
          return false;
        },
        kDesktopDeadline);
    return keyboard_.hold(kAlt, false) && up;
  }
  // Where the keyboard is, for a failure's message.
  std::string inFront() {
    const std::optional<std::uint32_t> active = TestDesktop::activeWindow();
    const std::optional<std::uint32_t> overlay = overlayWindow();
    const std::optional<std::uint32_t> main = display_.findWindow(kProgramTitle);
    QProcess hints;
    if (overlay) {
      hints.start("xprop", {"-id", QString::number(*overlay), "WM_HINTS", "_NET_WM_WINDOW_TYPE"});
      hints.waitForFinished(10000);
    }
    return "active " + (active ? std::to_string(*active) : std::string("none")) + ", overlay " +
           (overlay ? std::to_string(*overlay) : std::string("none")) + ", main " +
           (main ? std::to_string(*main) : std::string("none")) + "\n" + hints.readAllStandardOutput().toStdString();
  }

  // Once the object with the keyboard lies inside the dialog named
  // `dialog`.
  bool focusInDialog(const std::string& dialog) {
    return waitUntil(
        [&] {
          const std::vector<Shown> tree = visibleWindowTree(program_->pid(), kProgramTitle, environment_);
          const std::optional<Shown> now = focusedIn(tree);
          for (const Shown& box : ofRole(tree, "dialog")) {
            if (box.name == dialog && now && now->name != dialog && box.box.contains(now->box.center())) return true;
          }
          return false;
        },
        kDesktopDeadline);
  }
  // Once a screen reader reads more than nothing on the level bar named
  // "Microphone level" of the window named `window` (a level in percent).
  bool levelHeard(const std::string& window) {
    return waitUntil(
        [&] {
          const std::optional<ShownValue> level = valueIn(program_->pid(), window, "Microphone level", environment_);
          lastLevel_ = level ? std::to_string(level->current) + " of " + std::to_string(level->minimum) + ".." +
                                   std::to_string(level->maximum)
                             : "none";
          return level && level->minimum == 0 && level->maximum == 100 && level->current > 0;
        },
        kDesktopDeadline);
  }
  // What the last read of a level gave.
  std::string lastLevel_;
  // The seeded dictation's session page, from the history's card.
  void openSeededSession() {
    ASSERT_TRUE(press("Dareduziv History"));
    const std::optional<Shown> card = seededCard();
    ASSERT_TRUE(card) << "no card of the seeded dictation";
    ASSERT_TRUE(press(card->name));
    ASSERT_TRUE(shown({"push button", "Rate"})) << "the card did not open its session";
  }
  // Until the program's dictation hotkey is registered and its keyboard
  // hook installed.
  bool hotkeyReady() {
    return waitUntil([&] {
      const QByteArray said = program_->out() + program_->err();
      return said.contains("unique hotkeys (from") && said.contains("[KeyboardHook] Low-level keyboard hook installed");
    });
  }
  // Shift+Tab (or Tab) until the overlay's object named `name` has the
  // keyboard; false after a round longer than the pad's controls.
  bool tabInOverlayTo(const std::string& name, bool forward) {
    for (int i = 0; i < 14; ++i) {
      if (!(forward ? key(XK_Tab) : shiftTab())) return false;
      std::optional<Shown> now;
      waitUntil([&] { return (now = focusedIn(visibleWindowTree(program_->pid(), kOverlay, environment_))).has_value(); },
                kDesktopDeadline);
      if (now && now->name == name) return true;
    }
    return false;
  }
};

// The same fixture for the keyboard's group of tests.
class DictationKeyboardScreenReaderOnX : public DictationScreenReaderOnX {};

// Over the bus alone: the microphone menu's level bar reads the room's
// speech; "Rate" opens the rating dialog with the keyboard on its "Good"
// (heard), "Needs work" takes it, a reason pressed keeps it in the dialog,
// "Send feedback" sends; "Update" opens the dialog again with the keyboard
// inside. A macro's placeholder opens its settings dialog by its Press.
TEST_F(DictationScreenReaderOnX, ADictationIsRatedWithAReasonAPlaceholderOpensAndTheLevelIsReadThroughTheBus) {
  ASSERT_NO_FATAL_FAILURE(startInTheRoom());

  const std::optional<Shown> microphone = startingWith("Select microphone");
  ASSERT_TRUE(microphone) << "no microphone chip";
  ASSERT_TRUE(press(microphone->name));
  ASSERT_TRUE(shown({"progress bar", "Microphone level"})) << "the menu's level bar is not on the bus";
  speak(1);
  EXPECT_TRUE(levelHeard(kProgramTitle)) << "the level bar never read the room's speech: " << lastLevel_;
  keep("bus_microphone_level");
  ASSERT_TRUE(press(microphone->name));
  ASSERT_TRUE(gone({"progress bar", "Microphone level"}));

  ASSERT_NO_FATAL_FAILURE(openSeededSession());
  std::size_t from = moves();
  ASSERT_TRUE(press("Rate"));
  ASSERT_TRUE(shown({"dialog", "Rate this dictation"})) << "no rating dialog";
  EXPECT_TRUE(heardFocus(from, "Good", "push button")) << "the dialog's opening was not heard: " << moves_->since(from);
  from = moves();
  ASSERT_TRUE(press("Needs work"));
  const std::string asked = "Sorry, this wasn't right. What could improve?";
  ASSERT_TRUE(shown({"dialog", asked}));
  EXPECT_TRUE(heardFocus(from, "Needs work", "push button")) << moves_->since(from);
  ASSERT_TRUE(press("Missing text"));
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::optional<Shown> reason = named(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "Missing text");
        return reason && reason->has("checked");
      },
      kDesktopDeadline))
      << "the reason was not chosen";
  EXPECT_TRUE(focusInDialog(asked)) << "the keyboard left the open dialog";
  keep("bus_rating_reason");
  ASSERT_TRUE(press("Send feedback"));
  ASSERT_TRUE(gone({"dialog", asked})) << "the rating was not sent";
  ASSERT_TRUE(shown({"push button", "Update"})) << "the page does not show the rating";
  from = moves();
  ASSERT_TRUE(press("Update"));
  ASSERT_TRUE(shown({"dialog", "Update your rating"})) << "no dialog for the update";
  EXPECT_TRUE(heardFocus(from, "Needs work", "push button")) << moves_->since(from);
  EXPECT_TRUE(focusInDialog("Update your rating"));
  // The sent rating's notice carries a "Close" of its own until it goes by
  // itself; the dialog's is the one left.
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::vector<Shown> closes = ofRole(visibleWindowTree(program_->pid(), kProgramTitle, environment_), "push button");
        return std::count_if(closes.begin(), closes.end(), [](const Shown& c) { return c.name == "Close"; }) == 1;
      },
      kDesktopDeadline))
      << "the rating's notice did not go";
  ASSERT_TRUE(press("Close"));
  ASSERT_TRUE(gone({"dialog", "Update your rating"}));
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(shown({"push button", "Pick a week"}));
  ASSERT_TRUE(press("Back"));

  // The library's "Knee exam": its side placeholder pressed as a button.
  ASSERT_TRUE(press("Macros: Manage"));
  ASSERT_TRUE(shown({"text", "Search macros"})) << "no macro library";
  const std::optional<Shown> knee = startingWith("Knee exam");
  ASSERT_TRUE(knee) << "no row of the knee exam";
  ASSERT_TRUE(press(knee->name));
  ASSERT_TRUE(shown({"dialog", "Knee exam"})) << "no macro drawer";
  const std::optional<std::string> content = fieldText(program_->pid(), "Macro Content", environment_);
  ASSERT_TRUE(content);
  ASSERT_TRUE(press("Edit placeholder: [left or right]")) << "the placeholder is not a button on the bus";
  ASSERT_TRUE(shown({"dialog", "Configure Dropdown Placeholder"})) << "the press opened no settings";
  keep("bus_placeholder_settings");
  EXPECT_EQ(fieldText(program_->pid(), "Macro Content", environment_), content);
}

// The same by the keyboard alone (the keyboard put over the bus on the
// first control a person would have tabbed to): Space on "Rate" opens the
// dialog with the keyboard inside, Space chooses "Needs work" and a reason
// and keeps it there, Shift+Tab reaches "Send feedback"; the dialog opened
// again takes the keyboard and Escape closes it, the keyboard back on the
// page's button. In "Macro Content", Enter inside "[left or right]" opens
// its settings and leaves the text as it was.
TEST_F(DictationKeyboardScreenReaderOnX, AKeyboardRatesADictationWithAReasonAndOpensAPlaceholder) {
  ASSERT_NO_FATAL_FAILURE(startBackend());
  backend_->app().history().seed_history(2);
  ASSERT_NO_FATAL_FAILURE(startHeardAndSignIn());
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));

  ASSERT_NO_FATAL_FAILURE(openSeededSession());
  ASSERT_TRUE(focus("Rate"));
  ASSERT_TRUE(focusedOn("Rate"));
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"dialog", "Rate this dictation"})) << "Space did not open the rating dialog";
  EXPECT_TRUE(focusedOn("Good")) << "the dialog did not take the keyboard";
  ASSERT_TRUE(key(XK_Tab));
  ASSERT_TRUE(focusedOn("Needs work"));
  ASSERT_TRUE(key(XK_space));
  const std::string asked = "Sorry, this wasn't right. What could improve?";
  ASSERT_TRUE(shown({"dialog", asked}));
  EXPECT_TRUE(focusedOn("Needs work")) << "the chosen thumb lost the keyboard";
  bool onReason = false;
  for (int i = 0; i < 4 && !onReason; ++i) {
    ASSERT_TRUE(key(XK_Tab));
    const std::optional<Shown> now = focusedNow();
    onReason = now && now->name == "Missing text";
  }
  ASSERT_TRUE(onReason) << "Tab did not reach the reason";
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(focusInDialog(asked)) << "Space on the reason took the keyboard out of the dialog";
  EXPECT_TRUE(focusedOn("Missing text"));
  bool onSend = false;
  for (int i = 0; i < 8 && !onSend; ++i) {
    ASSERT_TRUE(shiftTab());
    const std::optional<Shown> now = focusedNow();
    onSend = now && now->name == "Send feedback";
  }
  ASSERT_TRUE(onSend) << "Shift+Tab did not reach \"Send feedback\"";
  keep("keys_rating_send");
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(gone({"dialog", asked})) << "Space on \"Send feedback\" did not send";
  EXPECT_TRUE(focusedOn("Update")) << "the keyboard is not back on the page's rating button";
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shown({"dialog", "Update your rating"})) << "Space did not open the dialog again";
  EXPECT_TRUE(focusInDialog("Update your rating")) << "the dialog opened again without the keyboard";
  ASSERT_TRUE(key(XK_Escape));
  EXPECT_TRUE(gone({"dialog", "Update your rating"})) << "Escape did not close the dialog";
  EXPECT_TRUE(focusedOn("Update")) << "the keyboard did not come back to the page's rating button";
  ASSERT_TRUE(press("Back"));
  ASSERT_TRUE(shown({"push button", "Pick a week"}));
  ASSERT_TRUE(press("Back"));

  ASSERT_TRUE(focus("Macros: Manage"));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"text", "Search macros"})) << "no macro library";
  const std::optional<Shown> knee = startingWith("Knee exam");
  ASSERT_TRUE(knee) << "no row of the knee exam";
  ASSERT_TRUE(focus(knee->name));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"dialog", "Knee exam"})) << "Enter did not open the macro";
  ASSERT_TRUE(focusedOn("Audio Trigger"));
  const std::optional<std::string> content = fieldText(program_->pid(), "Macro Content", environment_);
  ASSERT_TRUE(content);
  const std::size_t side = content->find("[left or right]");
  ASSERT_NE(side, std::string::npos) << *content;
  bool inContent = false;
  for (int i = 0; i < 4 && !inContent; ++i) {
    ASSERT_TRUE(key(XK_Tab));
    const std::optional<Shown> now = focusedNow();
    inContent = now && now->name == "Macro Content";
  }
  ASSERT_TRUE(inContent) << "Tab did not reach the macro's content";
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 0x24, .ctrl = true}));  // Ctrl+Home
  for (std::size_t i = 0; i < side + 3; ++i) ASSERT_TRUE(key(XK_Right));
  ASSERT_TRUE(key(XK_Return));
  ASSERT_TRUE(shown({"dialog", "Configure Dropdown Placeholder"})) << "Enter inside the placeholder opened nothing";
  EXPECT_TRUE(focusInDialog("Configure Dropdown Placeholder")) << "the settings did not take the keyboard";
  EXPECT_EQ(fieldText(program_->pid(), "Macro Content", environment_), content) << "Enter broke the placeholder";
  keep("keys_placeholder_settings");
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(gone({"dialog", "Configure Dropdown Placeholder"})) << "Escape did not close the settings";
  EXPECT_TRUE(focusedOn("Macro Content")) << "the keyboard did not come back to the macro's content";
  EXPECT_EQ(fieldText(program_->pid(), "Macro Content", environment_), content);
}

// The scratchpad and the pill by the keyboard alone. A dictation started
// by the hotkey in another program's window with no field focused goes to
// the pad; Alt+Tab brings the pad's window to the front with the keyboard
// on its text (read on the bus), the pill's level bar reads a level;
// Shift+Tab reaches "Delete text", whose Space empties the pad and gives
// the keyboard back to the other program's window. Then the pill's stop
// and the pad's transfer by the keyboard alone.
TEST_F(DictationKeyboardScreenReaderOnX, ThePadAndThePillAreWorkedByTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(startInTheRoom());
  ASSERT_TRUE(hotkeyReady()) << program_->out().right(4000).toStdString();
  GtkField note("Chart note", "", "", GtkPart::View, {}, {}, environment_);
  ASSERT_TRUE(note.waitReady()) << note.errors().toStdString();
  ASSERT_TRUE(note.unfocus());
  const std::optional<std::uint32_t> noteWindow = TestDesktop::activeWindowTitled(display_, note.title());
  ASSERT_TRUE(noteWindow) << "the other program's window is not in front";
  const auto noteInFront = [&] {
    return waitUntil([&] { return TestDesktop::activeWindow() == noteWindow; }, kDesktopDeadline);
  };
  const auto padInFront = [&] {
    return waitUntil(
        [&] {
          const std::optional<std::uint32_t> overlay = overlayWindow();
          return overlay && TestDesktop::activeWindow() == overlay;
        },
        kDesktopDeadline);
  };
  const auto padText = [&] { return fieldText(program_->pid(), "Scratchpad", environment_).value_or(""); };

  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 'D', .ctrl = true, .shift = true}));
  ASSERT_TRUE(shownInOverlay({"push button", "Stop dictation"})) << "the hotkey started no dictation";
  speak(1);
  ASSERT_TRUE(shownInOverlay({"push button", "Transfer text"})) << "the scratchpad did not open";
  ASSERT_TRUE(shownInOverlay({"progress bar", "Microphone level"})) << "the pill's level bar is not on the bus";
  const std::optional<ShownValue> level = valueIn(program_->pid(), kOverlay, "Microphone level", environment_);
  ASSERT_TRUE(level) << "the pill's level bar reads no level";
  EXPECT_EQ(level->minimum, 0);
  EXPECT_EQ(level->maximum, 100);
  EXPECT_GE(level->current, 0);
  EXPECT_LE(level->current, 100);
  // The whole stretch, to its spoken full stop: words still on their way
  // would land in the pad after its text is deleted.
  ASSERT_TRUE(waitUntil([&] { return padText().find("80.") != std::string::npos; }, kDesktopDeadline))
      << "the words did not reach the pad: " << padText();

  ASSERT_TRUE(altTab());
  ASSERT_TRUE(padInFront()) << "Alt+Tab did not reach the pad's window: " << inFront();
  EXPECT_TRUE(focusedInOverlay("Scratchpad")) << "the pad's text did not take the keyboard";
  keep("keys_pad_reached");
  ASSERT_TRUE(tabInOverlayTo("Delete text", false)) << "Shift+Tab did not reach \"Delete text\"";
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(noteInFront()) << "the keyboard did not go back to the other program's window";
  ASSERT_TRUE(waitUntil([&] { return padText().empty(); }, kDesktopDeadline))
      << "\"Delete text\" left the pad's text: " << padText();

  // The emptied pad stays open and takes the next words, and only those.
  // (Each stretch once the one before it is heard: played together they
  // would be one noise.)
  speak(2);
  ASSERT_TRUE(waitUntil([&] { return padText() == "\n"; }, kDesktopDeadline))
      << "\"next line\" did not reach the emptied pad: " << padText();
  speak(3);
  // The turn is whole at its period.
  const auto ended = [](const std::string& text) {
    const std::string end = "recheck in 2 weeks.";
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  ASSERT_TRUE(waitUntil([&] { return ended(padText()); }, kDesktopDeadline))
      << "the next words did not reach the emptied pad: " << padText();
  EXPECT_EQ(padText().find("72"), std::string::npos) << "the deleted words came back: " << padText();
  const std::string held = padText();

  // The pill's "Stop dictation" by Tab from the pad's text; the pad keeps
  // what it holds.
  ASSERT_TRUE(altTab());
  ASSERT_TRUE(padInFront()) << "Alt+Tab did not reach the pad's window again: " << inFront();
  ASSERT_TRUE(tabInOverlayTo("Stop dictation", true)) << "Tab did not reach the pill's \"Stop dictation\"";
  ASSERT_TRUE(key(XK_space));
  ASSERT_TRUE(shownInOverlay({"label", "Not Started"})) << "Space on \"Stop dictation\" did not stop";
  EXPECT_EQ(padText(), held) << "the stop changed the pad's text";
  keep("keys_pill_stopped");

  // Escape gives the keyboard back; Tab there reaches the note's text;
  // Alt+Tab and Tab reach "Transfer text", whose Space types the pad's
  // text into that field and gives the keyboard back to it.
  ASSERT_TRUE(key(XK_Escape));
  ASSERT_TRUE(noteInFront()) << "Escape did not give the keyboard back: " << inFront();
  bool inText = false;
  for (int i = 0; i < 3 && !inText; ++i) {
    ASSERT_TRUE(key(XK_Tab));
    inText = waitUntil([&] { return note.focusedPart().has_value(); }, kDesktopDeadline) &&
             note.focusedPart() == GtkPart::View;
  }
  ASSERT_TRUE(inText) << "Tab did not reach the note's text";
  ASSERT_TRUE(altTab());
  ASSERT_TRUE(padInFront()) << "Alt+Tab did not reach the pad's window for the transfer: " << inFront();
  ASSERT_TRUE(tabInOverlayTo("Transfer text", true)) << "Tab did not reach \"Transfer text\"";
  ASSERT_TRUE(key(XK_space));
  EXPECT_TRUE(waitUntil([&] { return note.text(GtkPart::View) == std::optional<std::string>(held); },
                        kDesktopDeadline))
      << "the transfer did not type the pad's text \"" << held << "\" into the field: \""
      << note.text(GtkPart::View).value_or("(no answer)") << "\"" << program_->out().right(8000).toStdString();
  EXPECT_TRUE(noteInFront()) << "the keyboard did not go back to the field after the transfer: " << inFront();
}

}  // namespace
}  // namespace runner::testing
