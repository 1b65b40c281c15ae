// The text automation test screen on its route in a real window on the X
// display, end to end: the signed-in main window routed to
// "/dev/text-automation", the screen opened by the shell's opener over the
// app-wide text automation and the program's refusing hotkeys. The user
// clicks one of the screen's buttons, then, before its 2 s are up, clicks
// into the macro template (XTest); the action lands at the template's
// caret, read back over the accessibility bus (text, caret and selection).
// The screen's clock is the test's: the 2 s end when the test says so,
// once the click has given the template the focus.
#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/injection/automation/text_automation.h"
#include "app/injection/devscreen/text_automation_test_screen.h"
#include "app/injection/devscreen/text_automation_test_screens.h"
#include "app/shell/home/main_app_screen.h"
#include "app/shell/home/shell_view_models.h"
#include "app/shell/routing/route_guards.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/desktop/support/accessible_reads.h"
#include "app/tests/desktop/support/desktop_test_host.h"
#include "app/tests/desktop/support/window_text_automation.h"
#include "app/tests/shell/home/fakes/recording_home_services.h"
#include "runner/tests/integration/x_pointer.h"
#include "uiruntime/plugins/hotkeys/null_global_hotkeys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test::findNamed;
using uiruntime::testing::waitUntil;

// Under the reader's own bound for its registration wait, so that its
// reason is the one reported.
constexpr std::chrono::milliseconds kReadBound = 90s;
const QString kTemplateName = QStringLiteral("Macro template (use [placeholder] syntax)");
// Where the click puts the caret: inside the template's second line.
constexpr char kCaretBefore[] = "Complaint:";

class SignedIn : public StoredLogin {
 public:
  bool hasStoredLogin() override { return true; }
};

// What the bus is to give back after an action, from the template's text
// and the caret the click put there.
struct FieldState {
  std::string text;
  int caret = 0;
  int selectionStart = 0;
  int selectionEnd = 0;
};

struct ScreenAction {
  const char* name;
  // The button's object name.
  const char* button;
  const char* waitingStatus;
  const char* doneStatus;
  FieldState (*expected)(const std::string& text, int caret);
};

FieldState lineBreakAtCaret(const std::string& text, int caret) {
  const auto at = static_cast<std::size_t>(caret);
  return {text.substr(0, at) + "\n" + text.substr(at), caret + 1, caret + 1, caret + 1};
}

FieldState insertedAtCaret(const std::string& text, int caret) {
  const std::string inserted = "Hello from Skein UI Automation!";
  const auto at = static_cast<std::size_t>(caret);
  const int after = caret + static_cast<int>(inserted.size());
  return {text.substr(0, at) + inserted + text.substr(at), after, after, after};
}

FieldState selectedToLineEnd(const std::string& text, int caret) {
  const std::size_t lineEnd = text.find('\n', static_cast<std::size_t>(caret));
  const int end = static_cast<int>(lineEnd == std::string::npos ? text.size() : lineEnd);
  return {text, end, caret, end};
}

const ScreenAction kActions[] = {
    {"Enter", "keyEnter", "Simulating key in 2s...", "Key simulated!", lineBreakAtCaret},
    {"InsertUia", "insertButton", "Inserting text...", "Text inserted successfully!", insertedAtCaret},
    {"ShiftEnd", "keyShift+End", "Simulating key in 2s...", "Key simulated!", selectedToLineEnd},
};

class TextAutomationScreenOnX : public ::testing::TestWithParam<ScreenAction> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs on an X display (xvfb-run)";
    ASSERT_EQ(qgetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), "1")
        << "runs with the window's objects on the accessibility bus";
    ASSERT_TRUE(pointer.connected()) << "no XTest on the display";
    automation = std::make_unique<TextAutomation>(test::windowTextAutomation(host.window(), logs.service));
    screens = std::make_unique<TextAutomationTestScreens>(TextAutomationTestScreenDeps{
        .automation = *automation, .placeholders = placeholders, .hotkeys = hotkeys, .scheduler = scheduler});

    shell = std::make_unique<ShellViewModels>(login, logs.service, scheduler, controller, start);
    shell->homeModel().startPreload({});
    shell->setTextAutomationTest(screens.get());
    ASSERT_TRUE(showMainApp(host.engine(), *shell));
    shell->appRouter().goTo(QStringLiteral("/dev/text-automation"));
    ASSERT_TRUE(waitUntil([this] {
      screen = findNamed(host.engine().screen(), QStringLiteral("textAutomationTestScreen"));
      return screen != nullptr && screen->isVisible();
    }));
    field = findNamed(screen, QStringLiteral("macroTemplateField"));
    flick = findNamed(screen, QStringLiteral("testScreenFlick"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(flick, nullptr);
    ASSERT_TRUE(host.showFocused());
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const LogRecord& r : logs.sink->records) std::fprintf(stderr, "%s %s\n", r.loggerName.c_str(), r.message.c_str());
  }

  QString status() const { return screen->property("model").value<QObject*>()->property("status").toString(); }
  std::string fieldText() const { return field->property("text").toString().toStdString(); }
  int fieldCaret() const { return field->property("cursorPosition").toInt(); }

  // The template in the middle of the screen's view, with the buttons
  // above and below it.
  void scrollToTheTemplate() {
    const qreal top = field->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
    const qreal most = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
    flick->setProperty("contentY", std::clamp<qreal>(top - (flick->height() - field->height()) / 2, 0, most));
  }

  bool inView(QQuickItem& item) const {
    const QRectF view = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
    return view.contains(item.mapRectToScene(QRectF(0, 0, item.width(), item.height())));
  }

  // The user's click on the template that puts its caret before
  // kCaretBefore.
  void clickIntoTheTemplate() {
    const int target = static_cast<int>(fieldText().find(kCaretBefore));
    ASSERT_GT(target, 0);
    QRectF rect;
    ASSERT_TRUE(QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, target)));
    const QPointF point = field->mapToScene(QPointF(rect.x() + 1, rect.y() + rect.height() / 2));
    ASSERT_TRUE(pointer.moveTo(static_cast<std::uint32_t>(host.window().winId()), static_cast<int>(point.x()),
                               static_cast<int>(point.y())));
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(waitUntil([this] { return field->hasActiveFocus(); })) << "the click did not focus the template";
  }

  test::RecordedLogging logs;
  test::FakeScheduler scheduler;
  SignedIn login;
  test::RecordingDareduzivController controller;
  test::RecordingStartServices start;
  uiruntime::NullGlobalHotkeys hotkeys;
  NullTestScreenPlaceholders placeholders;
  std::unique_ptr<TextAutomation> automation;
  std::unique_ptr<TextAutomationTestScreens> screens;
  std::unique_ptr<ShellViewModels> shell;
  // Goes first: the screen it shows gives its hotkeys back as it closes.
  test::DesktopTestHost host{{"com.ovelin/ui_automation"}};
  runner::testing::XPointer pointer;
  QQuickItem* screen = nullptr;
  QQuickItem* field = nullptr;
  QQuickItem* flick = nullptr;
};

TEST_P(TextAutomationScreenOnX, TheButtonActsAtTheCaretOfTheFieldClickedWithinItsWait) {
  const ScreenAction& action = GetParam();
  // No system-wide hotkeys here: the screen opened all the same and says so.
  EXPECT_EQ(status(), QStringLiteral("Error: ") + QString::fromUtf8(uiruntime::NullGlobalHotkeys::kRefusal));
  scrollToTheTemplate();
  QQuickItem* button = findNamed(screen, QString::fromUtf8(action.button));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(waitUntil([&] { return inView(*button) && inView(*field); })) << "the button or the template is hidden";

  ASSERT_TRUE(test::clickInTheMiddle(pointer, host.window(), *button));
  ASSERT_TRUE(waitUntil([&] { return status() == QString::fromUtf8(action.waitingStatus); })) << status().toStdString();
  const std::string before = fieldText();
  ASSERT_NO_FATAL_FAILURE(clickIntoTheTemplate());
  const int caret = fieldCaret();
  // Strictly inside its line, so that each action shows where it acted.
  ASSERT_GT(caret, 0);
  ASSERT_NE(before[static_cast<std::size_t>(caret)], '\n');
  EXPECT_EQ(fieldText(), before) << "acted before its wait was over";

  scheduler.advance(TextAutomationTestScreen::kClickBackDelay);
  ASSERT_TRUE(waitUntil([&] { return status() == QString::fromUtf8(action.doneStatus); })) << status().toStdString();
  const FieldState expected = action.expected(before, caret);
  const test::AccessibleSelectionRead read = test::readFieldAndSelectionOverTheBus(kTemplateName, kReadBound);
  ASSERT_TRUE(read.text) << read.problem;
  EXPECT_EQ(*read.text, expected.text);
  EXPECT_EQ(read.caret, expected.caret);
  EXPECT_EQ(read.selectionStart, expected.selectionStart);
  EXPECT_EQ(read.selectionEnd, expected.selectionEnd);
  EXPECT_TRUE(field->hasActiveFocus());
}

INSTANTIATE_TEST_SUITE_P(Actions, TextAutomationScreenOnX, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<ScreenAction>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
