// The press-and-hold hotkey end to end: the real program with its module,
// signed in to the development proxy through its sign-in page, its engine
// child hearing a private PulseAudio daemon, and gtk_field's entry focused
// on the test desktop. The user holds Ctrl+Space through XTest (the right
// Ctrl, another sender's events than the program's); the hold starts a
// dictation and its end stops it, whichever key is let go first. With Ctrl
// let go first, Space is still held when the dictation stops: only the
// keyboard hook's report of the modifier's release ends it there (the
// hotkey's own release is the main key's). That is the second hold: the
// first one's stop took the hook away, and the second one's press brought
// it back after its keys were down. The entry keeps the focus and gets no
// space, not even of Space's auto-repeats, read over the accessibility bus.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/engine_link/fakes/pulse_audio_room.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"

namespace runner::testing {
namespace {

constexpr int kVkSpace = 0x20;
constexpr int kVkRightControl = 0xA3;
constexpr int kVkX = 0x58;
constexpr char kModifierReleased[] = "[KeyboardHook] Dareduziv modifier released VK=0xA3";

class HoldHotkeyOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.ready()) << desktop_.problem();
    ASSERT_TRUE(display_.connected() && keyboard_.connected() && pointer_.connected()) << "no X display with XTest";
    ASSERT_TRUE(folders_.valid());
    keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
    ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
    backend_ = std::make_unique<SignInBackend>(folders_.path("backend"));
    ASSERT_EQ(backend_->problem(), "");
    room_ = std::make_unique<app::test::PulseAudioRoom>(folders_.path("room").toStdString());
    ASSERT_EQ(room_->error(), "");

    QProcessEnvironment environment = keyring_->environment();
    environment.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
    environment.insert("PULSE_SERVER", QString::fromStdString(room_->server()));
    environment.remove("BROWSER");
    // The keyring's session bus is one of its own; the fields are read over
    // the desktop's accessibility bus.
    const std::string a11y = TestDesktop::accessibilityBusAddress();
    ASSERT_FALSE(a11y.empty());
    environment.insert("AT_SPI_BUS_ADDRESS", QString::fromStdString(a11y));
    program_ = startBuiltProgram(environment);
  }

  void TearDown() override {
    for (const int vk : {kVkRightControl, kVkSpace}) user_.send_virtual_key(vk, false);
    if (!program_) return;
    if (HasFailure()) std::fprintf(stderr, "%s\n", output().constData());
    const std::vector<ProcessIdentity> children = program_->descendants();
    program_->signal(SIGTERM);
    EXPECT_EQ(program_->exitCode(), 0) << program_->ending();
    EXPECT_TRUE(waitUntilGone(children)) << "the engine outlived the program";
  }

  QByteArray output() const { return program_->out() + program_->err(); }
  qsizetype count(const char* line) const { return output().count(line); }
  // Until the program's output holds `line` `times` times (or it ended).
  bool waitForCount(const char* line, qsizetype times) {
    return waitUntil([&] { return count(line) >= times || !program_->running(); }, kDesktopDeadline) &&
           count(line) >= times;
  }

  // The program's window shown, its user signed in through the sign-in
  // page, its engine and hotkeys ready.
  void signIn() {
    std::optional<std::uint32_t> window;
    ASSERT_TRUE(waitUntil([&] {
      window = display_.findWindow(kProgramTitle);
      return (window && display_.isViewable(*window)) || !program_->running();
    }) && window) << program_->ending();
    ASSERT_TRUE(waitForCount("Main app launched", 1));
    ASSERT_TRUE(waitForCount("Redirecting to login", 1));
    ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));
    SignInPage page(display_, pointer_, keyboard_, *window);
    ASSERT_EQ(page.signInWithPassword(*backend_, backend_->app().account()), "");
    ASSERT_TRUE(page.homeShellDrawn());
    ASSERT_TRUE(waitForCount("Engine is ready", 1));
    ASSERT_TRUE(waitForCount("unique hotkeys (from", 1));
    ASSERT_TRUE(waitForCount("[KeyboardHook] Low-level keyboard hook installed", 1));
  }

  TestDesktop desktop_;
  XDisplay display_;
  XKeyboard keyboard_;
  XPointer pointer_;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::unique_ptr<SignInBackend> backend_;
  std::unique_ptr<app::test::PulseAudioRoom> room_;
  std::unique_ptr<HostProgram> program_;
  // The user's keyboard: XTest events the program did not send.
  uiruntime::XTestKeyPressSimulator user_;
};

TEST_F(HoldHotkeyOnX, EitherKeyLetGoFirstEndsTheDictationAndTheEntryGetsNoSpace) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  GtkField field("hold target", "", "");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activateWindow(field.title()));
  ASSERT_TRUE(field.focus(GtkPart::Entry));
  // Keys held repeat after 30 ms, 50 times a second: Space repeats
  // throughout each hold, and also after Ctrl was let go first, while the
  // dictation stops and its mode goes off.
  ASSERT_EQ(QProcess::execute("xset", {"r", "on"}), 0);
  ASSERT_EQ(QProcess::execute("xset", {"r", "rate", "30", "50"}), 0);

  const struct {
    const char* name;
    bool ctrl_first;
  } rows[] = {{"Space let go first", false}, {"Ctrl let go first", true}};
  qsizetype holds = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ++holds;
    user_.send_virtual_key(kVkRightControl, true);
    user_.send_virtual_key(kVkSpace, true);
    // The session started (the engine's pipeline reported to the app) and
    // the hold is armed in the hook (it is armed as the start begins).
    ASSERT_TRUE(waitForCount("start_path_breakdown", holds));
    ASSERT_TRUE(waitForCount("[UIAutomation] Dareduziv mode ACTIVE", holds));
    const qsizetype reported = count(kModifierReleased);
    user_.send_virtual_key(row.ctrl_first ? kVkRightControl : kVkSpace, false);
    ASSERT_TRUE(waitForCount("Dareduziv stopped (", holds));
    if (row.ctrl_first) {
      EXPECT_EQ(count(kModifierReleased), reported + 1);
    }
    user_.send_virtual_key(row.ctrl_first ? kVkSpace : kVkRightControl, false);
    // The stop's dictation mode off, before the next hold.
    ASSERT_TRUE(waitForCount("[UIAutomation] Dareduziv mode INACTIVE", holds));
  }
  // Each hold started one dictation and stopped it once.
  EXPECT_EQ(count("start_path_breakdown"), 2);
  EXPECT_EQ(count("Dareduziv stopped ("), 2);

  // The user types x: it lands in the entry, which kept the focus, next to
  // no space of the holds.
  user_.press({kVkX, false, false, false});
  DesktopAutomation automation;
  std::optional<std::string> text;
  automation.focusedTextUntil([](const std::string& read) { return read.find('x') != std::string::npos; }, &text);
  ASSERT_TRUE(text) << automation.logText();
  EXPECT_EQ(text, "x");
  EXPECT_EQ(field.text(GtkPart::Entry), "x");
}

}  // namespace
}  // namespace runner::testing
