// The scratchpad's editor restore on the test desktop: gtk_field's text view
// stands in for a remote-session window (its WM_CLASS the configured one).
// The restore finds the passage on screen with Tesseract and clicks into
// it; the text view's caret (read over the accessibility bus) lands in the
// clicked word and the pointer goes back where it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/text_automation/qt_gui_thread.h"
#include "runner/text_automation/scratchpad/editor_restore_parts.h"
#include "uiruntime/tests/support/event_wait.h"

// Last: Xlib's macros (Bool, Status) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace runner::testing {
namespace {

using namespace std::chrono_literals;
using text_automation::scratchpad::EditorRestoreParts;
using text_automation::scratchpad::EditorRestoreSettings;
using text_automation::scratchpad::RestoreTransferCheck;

const char* const kRemoteClass = "Transparent Windows Client";
// Lines short enough for the window, one clearly the longest. The view
// shows them below blank lines: the top fifth of a window never matches.
const std::string kTopMargin = "\n\n\n\n\n";
const std::string kPassage =
    "Seen today for review of her blood pressure.\n"
    "Known hypertension treated with ramipril five milligrams once daily.\n"
    "No chest pain or palpitations are reported.\n"
    "Plan to repeat the readings next week.\n";

class NoTransfer final : public RestoreTransferCheck {
 public:
  bool transferStillValid() override { return true; }
  void expectRestoreClick(int events) override { tagged += events; }
  int tagged = 0;
};

// The pointer put on a root point through XTest, as the user would move it.
void movePointer(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

std::optional<text_automation::scratchpad::PointerState> pointer(text_automation::scratchpad::RestoreScreen& screen) {
  return screen.queryPointer();
}

// The restore's clock: the steady clock, at a sixth of its pace under the
// sanitizers. There Tesseract's start alone (its trained data read with
// the whole stack of every allocation recorded) takes about 9 s, past the
// restore's 8 s deadline, which this clock stretches to 48 s; the restore
// itself is the same.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kClockSlowdown = 6;
#else
constexpr int kClockSlowdown = 1;
#endif

class RestoreClock final : public text_automation::AutomationClock {
 public:
  time_point now() const override {
    return origin_ + (std::chrono::steady_clock::now() - origin_) / kClockSlowdown;
  }

 private:
  const time_point origin_ = std::chrono::steady_clock::now();
};

// The restore's completion, waited for on the GUI thread's loop: the
// restore's deadline in real time and the desktop's bound beyond it.
struct Reply {
  std::shared_ptr<std::optional<bool>> value = std::make_shared<std::optional<bool>>();
  std::function<void(bool)> completion() {
    return [value = value](bool ok) { *value = ok; };
  }
  std::optional<bool> wait() {
    uiruntime::testing::waitUntil([&] { return value->has_value(); },
                                  text_automation::scratchpad::kRestoreDeadline * kClockSlowdown + kDesktopDeadline);
    return *value;
  }
};

// A screen whose first capture is followed by the user moving the mouse.
class PointerMovesDuringRecognition final : public text_automation::scratchpad::RestoreScreen {
 public:
  explicit PointerMovesDuringRecognition(std::unique_ptr<RestoreScreen> inner) : inner_(std::move(inner)) {}
  std::optional<text_automation::WindowId> activeWindow() override { return inner_->activeWindow(); }
  std::optional<std::string> windowClass(text_automation::WindowId w) override { return inner_->windowClass(w); }
  std::optional<std::uint32_t> windowPid(text_automation::WindowId w) override { return inner_->windowPid(w); }
  std::optional<std::string> windowTitle(text_automation::WindowId w) override { return inner_->windowTitle(w); }
  text_automation::scratchpad::ClientCapture captureClientArea(text_automation::WindowId w) override {
    auto capture = inner_->captureClientArea(w);
    if (!moved_) {
      moved_ = true;
      if (auto at = inner_->queryPointer()) movePointer(at->x - 40, at->y - 30);
    }
    return capture;
  }
  std::vector<text_automation::scratchpad::StackedWindow> stackedWindows() override {
    return inner_->stackedWindows();
  }
  std::optional<text_automation::scratchpad::PointerState> queryPointer() override { return inner_->queryPointer(); }
  int click(int x, int y, int back_x, int back_y) override {
    ++clicks;
    return inner_->click(x, y, back_x, back_y);
  }
  std::atomic<int> clicks{0};

 private:
  std::unique_ptr<RestoreScreen> inner_;
  bool moved_ = false;
};

class EditorRestoreOnRemoteStandIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new TestDesktop; }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(desktop_->ready()) << desktop_->problem(); }

  // The caret of the focused text, over the accessibility bus.
  std::optional<int> caret() {
    const uiruntime::ChannelMap window{{"windowBeforeChars", std::int32_t{4096}},
                                       {"windowAfterChars", std::int32_t{4096}}};
    auto result = automation_.call("getFocusedTextInfo", window);
    if (!result || !result->isSuccess() || result->value().map() == nullptr) return std::nullopt;
    const uiruntime::ChannelValue* value = result->value().map()->find("caretPosition");
    if (value == nullptr || value->get<std::int32_t>() == nullptr) return std::nullopt;
    return *value->get<std::int32_t>();
  }

  // The window's text on the screen: a capture of its client area that is
  // mostly light with dark ink in it, the same in two looks running. GTK
  // paints a moment after the view answers over the accessibility bus,
  // later on a busy machine; until then the window is black, and a restore
  // that captures it finds no text.
  static bool waitUntilDrawn(std::optional<text_automation::WindowId> window) {
    if (!window) return false;
    CapturedLog probe_log;
    auto screen = text_automation::scratchpad::MakeX11RestoreScreen(probe_log.log());
    std::vector<std::uint8_t> last;
    return uiruntime::testing::waitUntil(
        [&] {
          text_automation::scratchpad::ClientCapture capture = screen->captureClientArea(*window);
          std::size_t ink = 0;
          std::size_t paper = 0;
          for (std::size_t i = 0; i + 2 < capture.pixels.size(); i += 4) {
            const std::uint8_t b = capture.pixels[i], g = capture.pixels[i + 1], r = capture.pixels[i + 2];
            if (b < 96 && g < 96 && r < 96) ++ink;
            if (b > 200 && g > 200 && r > 200) ++paper;
          }
          const std::size_t pixels = capture.pixels.size() / 4;
          const bool steady = !capture.pixels.empty() && capture.pixels == last;
          last = std::move(capture.pixels);
          return steady && ink >= kDrawnInk && paper * 2 >= pixels;
        },
        kDesktopDeadline);
  }
  // Far fewer dark pixels than the passage's four lines at 14 px draw.
  static constexpr std::size_t kDrawnInk = 400;

  static TestDesktop* desktop_;
  CapturedLog log_;
  RestoreClock clock_;
  NoTransfer check_;
  text_automation::QtGuiThread gui_;
  DesktopAutomation automation_;
};
TestDesktop* EditorRestoreOnRemoteStandIn::desktop_ = nullptr;

TEST_F(EditorRestoreOnRemoteStandIn, ClicksIntoTheSourceTextAndPutsThePointerBack) {
  GtkField remote("Encounter note - remote", "", kTopMargin + kPassage, GtkPart::View,
                  {"--class", kRemoteClass, "--view-font-px", "14"});
  ASSERT_TRUE(remote.waitReady()) << remote.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activateWindow(remote.title()));
  ASSERT_TRUE(remote.select(GtkPart::View, 0, 0));
  movePointer(1200, 1000);

  auto restore = text_automation::scratchpad::MakeScratchpadEditorRestore(
      EditorRestoreParts{log_.log(), gui_, check_, clock_, text_automation::scratchpad::MakeX11RestoreScreen(log_.log()),
                         text_automation::scratchpad::MakeTesseractRecognizer("eng"), nullptr, EditorRestoreSettings{}});
  ASSERT_TRUE(restore->RememberScratchpadEditorWindow(TestDesktop::activeWindow()));
  ASSERT_TRUE(waitUntilDrawn(TestDesktop::activeWindow()));
  Reply reply;
  restore->RestoreEditor(kPassage, reply.completion());
  const std::optional<bool> answer = reply.wait();
  std::string lines;
  for (const std::string& line : log_.lines()) lines += line + "\n";
  ASSERT_EQ(answer, true) << lines;
  EXPECT_EQ(check_.tagged, 4);

  // The middle word of the longest line.
  const std::size_t word = kTopMargin.size() + kPassage.find("ramipril");
  std::optional<int> at;
  uiruntime::testing::waitUntil(
      [&] {
        at = caret();
        return at && *at >= static_cast<int>(word) && *at <= static_cast<int>(word + 8);
      },
      kDesktopDeadline);
  EXPECT_TRUE(at && *at >= static_cast<int>(word) && *at <= static_cast<int>(word + 8))
      << "caret " << at.value_or(-1) << "\n" << automation_.logText();
  EXPECT_EQ(remote.caret(GtkPart::View), at);
  auto screen = text_automation::scratchpad::MakeX11RestoreScreen(log_.log());
  const auto now = pointer(*screen);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->x, 1200);
  EXPECT_EQ(now->y, 1000);
}

TEST_F(EditorRestoreOnRemoteStandIn, APointerMoveDuringRecognitionAnswersFalse) {
  GtkField remote("Encounter note - remote, moved", "", kTopMargin + kPassage, GtkPart::View,
                  {"--class", kRemoteClass, "--view-font-px", "14"});
  ASSERT_TRUE(remote.waitReady()) << remote.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activateWindow(remote.title()));
  ASSERT_TRUE(remote.select(GtkPart::View, 0, 0));
  movePointer(1200, 1000);

  auto screen = std::make_unique<PointerMovesDuringRecognition>(text_automation::scratchpad::MakeX11RestoreScreen(log_.log()));
  PointerMovesDuringRecognition& moving = *screen;
  auto restore = text_automation::scratchpad::MakeScratchpadEditorRestore(
      EditorRestoreParts{log_.log(), gui_, check_, clock_, std::move(screen),
                         text_automation::scratchpad::MakeTesseractRecognizer("eng"), nullptr, {}});
  ASSERT_TRUE(restore->RememberScratchpadEditorWindow(TestDesktop::activeWindow()));
  ASSERT_TRUE(waitUntilDrawn(TestDesktop::activeWindow()));
  Reply reply;
  restore->RestoreEditor(kPassage, reply.completion());
  const std::optional<bool> answer = reply.wait();
  std::string lines;
  for (const std::string& line : log_.lines()) lines += line + "\n";
  EXPECT_EQ(answer, false);
  EXPECT_EQ(moving.clicks.load(), 0);
  EXPECT_EQ(check_.tagged, 0);
  EXPECT_EQ(remote.caret(GtkPart::View), 0);
  // It had found the text: the move alone refused it.
  EXPECT_TRUE(log_.contains("evidence=59 size=")) << lines;
  EXPECT_TRUE(log_.contains("[ScratchpadFocus] No stable source-text target"));
  auto probe = text_automation::scratchpad::MakeX11RestoreScreen(log_.log());
  const auto now = pointer(*probe);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->x, 1160);
  EXPECT_EQ(now->y, 970);
}

}  // namespace
}  // namespace runner::testing
