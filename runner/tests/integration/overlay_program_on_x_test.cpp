// The overlay through the real program, laid out in a folder of its own
// with the overlay test module as its module: the module's main engine
// plays the test's calls and its engines record what reaches them. On the
// test desktop with a GTK entry the user types into: the overlay shown and
// clicked leaves the keyboard with the entry; a focus request hands it to
// the overlay and a release gives it back; a hide while granted tells the
// overlay once; a popup's outside clicks are reported; a show while the
// session is locked (a fake logind on the run's bus) waits for the unlock.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include "runner/tests/integration/dummy_xorg.h"
#include "runner/tests/integration/module_program_on_x.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "runner/text_automation/x11/xtest_pointer.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::testing::DummyXorg;
using runner::testing::GtkPart;
using runner::testing::kDesktopDeadline;
using runner::testing::TestDesktop;

// The window's top-left corner on the root of `display` (the test's own
// when empty), read by xwininfo.
std::optional<std::pair<int, int>> absoluteCorner(const QString& display, std::uint32_t window) {
  QProcess process;
  QStringList arguments{"-id", QString::number(window)};
  if (!display.isEmpty()) arguments << "-display" << display;
  process.start("xwininfo", arguments);
  if (!process.waitForFinished(kDesktopDeadline.count())) return std::nullopt;
  std::optional<int> x;
  std::optional<int> y;
  for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
    const QByteArray t = line.trimmed();
    if (t.startsWith("Absolute upper-left X:")) x = t.mid(22).trimmed().toInt();
    if (t.startsWith("Absolute upper-left Y:")) y = t.mid(22).trimmed().toInt();
  }
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

class ProgramOverlayOnX : public runner::testing::ModuleProgramOnX {
 protected:
  std::optional<std::uint32_t> overlayWindow() const {
    for (const QJsonObject& r : records()) {
      if (r["engine"] == "overlay" && r.contains("window")) return r["window"].toString().toUInt();
    }
    return std::nullopt;
  }
};

const QJsonObject kOverlayAt{{"x", 700}, {"y", 600}, {"width", 320}, {"height", 120}};

TEST_F(ProgramOverlayOnX, TheKeyboardStaysWithTheEntryUntilTheOverlayAsksAndComesBackAtTheRelease) {
  start();
  runner::testing::GtkField field("gtk_field beside the program's overlay", "", "");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  const std::optional<std::uint32_t> gtk_window = activeWindowTitled(field.title());
  ASSERT_TRUE(gtk_window);
  runner::text_automation::XTestKeyboard keyboard;
  ASSERT_TRUE(keyboard.typeText(U"one"));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return field.text(GtkPart::Entry) == "one"; }));

  const std::optional<QJsonObject> created = call("main", "createOverlayEngine", kOverlayAt);
  ASSERT_TRUE(created) << diagnosis();
  EXPECT_EQ((*created)["kind"], "success") << QJsonDocument(*created).toJson().toStdString();
  // The overlay is bootstrapped at its creation and at its first frame.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "bootstrapOverlay") == 2; })) << diagnosis();
  const std::optional<std::uint32_t> overlay = overlayWindow();
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return display_.isViewable(*overlay); }));

  // Shown and clicked, the overlay leaves the keyboard where it was.
  runner::text_automation::XTestPointer pointer;
  ASSERT_EQ(pointer.clickAndReturn(860, 660, 860, 660), 4);
  ASSERT_TRUE(keyboard.typeText(U" two"));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return field.text(GtkPart::Entry) == "one two"; }))
      << field.text(GtkPart::Entry).value_or("?");
  EXPECT_EQ(TestDesktop::activeWindow(), gtk_window);
  EXPECT_NE(display_.inputFocus(), *overlay);
  screenshot("overlay_shown_and_clicked.png");

  // Asked for, the keyboard goes to the overlay.
  ASSERT_TRUE(call("overlay", "requestKeyboardFocus")) << diagnosis();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return TestDesktop::activeWindow() == overlay; }))
      << "the overlay did not become active";
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return display_.inputFocus() == *overlay; }));
  screenshot("overlay_granted.png");

  // Released by the overlay, it comes back to the entry: typing lands there.
  ASSERT_TRUE(call("overlay", "releaseKeyboardFocus")) << diagnosis();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return TestDesktop::activeWindow() == gtk_window; }))
      << "the entry's window did not come back\n" << diagnosis();
  ASSERT_TRUE(keyboard.typeText(U" three"));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return field.text(GtkPart::Entry) == "one two three"; }))
      << field.text(GtkPart::Entry).value_or("?");
  EXPECT_EQ(count("overlay", "scratchpadKeyboardFocusLost"), 0) << "a release by the overlay sends no notice";

  // A hide while granted tells the overlay once.
  ASSERT_TRUE(call("overlay", "requestKeyboardFocus"));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return TestDesktop::activeWindow() == overlay; }));
  ASSERT_TRUE(call("main", "hideOverlay"));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "scratchpadKeyboardFocusLost") >= 1; }));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return TestDesktop::activeWindow() == gtk_window; }));
  // A later call's answer orders after any second notice.
  ASSERT_TRUE(call("main", "updateOverlayAmplitude", {{"amplitude", 0.5}}));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "updateAmplitude") == 1; }));
  EXPECT_EQ(count("overlay", "scratchpadKeyboardFocusLost"), 1);
  screenshot("overlay_hidden.png");
}

// The pill view's window is shaped to what it draws: over a text view, a
// click beside the drawn box reaches the view (which takes the focus and
// the typing), a click on the box is the overlay's.
TEST_F(ProgramOverlayOnX, AClickBesideWhatThePillViewDrawsReachesTheWindowBeneath) {
  runner::testing::GtkField field("gtk_field beneath the overlay", "", "", GtkPart::Entry);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  const std::optional<std::uint32_t> gtk_window = activeWindowTitled(field.title());
  ASSERT_TRUE(gtk_window);
  const std::optional<std::pair<int, int>> below = absoluteCorner({}, *gtk_window);
  ASSERT_TRUE(below);
  // Over the text view, under the entry.
  const int left = below->first + 100;
  const int top = below->second + 150;
  start();
  ASSERT_TRUE(call("main", "createOverlayEngine", {{"x", left}, {"y", top}, {"width", 320}, {"height", 120}}))
      << diagnosis();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return overlayWindow().has_value(); }));
  const std::uint32_t overlay = *overlayWindow();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return display_.isViewable(overlay); }));
  const QJsonObject box{{"left", 0}, {"top", 0}, {"width", 60}, {"height", 40}};
  ASSERT_TRUE(call("overlay", "setOverlayShape", {{"boxes", QJsonArray{box}}}));
  runner::text_automation::XTestPointer pointer;
  runner::text_automation::XTestKeyboard keyboard;
  ASSERT_EQ(pointer.clickAndReturn(left + 200, top + 80, left + 200, top + 80), 4);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return display_.within(display_.inputFocus(), *gtk_window); }));
  ASSERT_TRUE(keyboard.typeText(U"beneath"));
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return field.text(GtkPart::View) == "beneath"; }))
      << field.text(GtkPart::View).value_or("?") << " / " << field.text(GtkPart::Entry).value_or("?");
  EXPECT_EQ(field.text(GtkPart::Entry), "");
}

TEST_F(ProgramOverlayOnX, APopupsOutsideClicksAreReportedAndAShowWhileLockedWaitsForTheUnlock) {
  runner::testing::GtkField field("gtk_field below the popup", "", "", GtkPart::Entry);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  const std::optional<std::uint32_t> gtk_window = activeWindowTitled(field.title());
  ASSERT_TRUE(gtk_window);
  // The overlay goes under the window (640 by 400, its text view below
  // its entry), on the screen.
  const std::optional<std::pair<int, int>> below = absoluteCorner({}, *gtk_window);
  ASSERT_TRUE(below);
  const int left = below->first;
  const int top = std::min(below->second + 460, 1024 - 130);
  ASSERT_GT(top, below->second + 400) << "the overlay and the window overlap";
  start();
  ASSERT_TRUE(call("main", "createOverlayEngine", {{"x", left}, {"y", top}, {"width", 320}, {"height", 120}}))
      << diagnosis();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return overlayWindow().has_value(); }));
  const std::uint32_t overlay = *overlayWindow();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return display_.isViewable(overlay); }));
  ASSERT_TRUE(call("overlay", "setContentInsets", {{"left", 20}, {"top", 20}, {"right", 20}, {"bottom", 20}}));
  ASSERT_TRUE(call("overlay", "setOverlayPopupOpen", {{"open", true}}));
  runner::text_automation::XTestPointer pointer;
  // In the transparent margin: outside. Inside the content: not. The
  // program reads where the pointer is when it reads the press, so the
  // pointer stays at each click until the program has had it.
  ASSERT_EQ(pointer.clickAndReturn(left + 5, top + 5, left + 5, top + 5), 4);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "overlayClickedOutside") >= 1; }))
      << diagnosis();
  ASSERT_EQ(pointer.clickAndReturn(left + 160, top + 60, left + 160, top + 60), 4);
  ASSERT_TRUE(call("main", "updateOverlayAmplitude", {{"amplitude", 0.25}}));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "updateAmplitude") == 1; }));
  EXPECT_EQ(count("overlay", "overlayClickedOutside"), 1);
  // A click on the window below is reported and still reaches it: its
  // text view takes the focus, and typing lands there.
  ASSERT_EQ(pointer.clickAndReturn(left + 320, below->second + 300, left + 320, below->second + 300), 4);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "overlayClickedOutside") == 2; }));
  runner::text_automation::XTestKeyboard keyboard;
  ASSERT_TRUE(keyboard.typeText(U"below"));
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return field.text(GtkPart::View) == "below"; }))
      << field.text(GtkPart::View).value_or("?") << " / " << field.text(GtkPart::Entry).value_or("?");
  // Closed, the popup hears of no more clicks.
  ASSERT_TRUE(call("overlay", "setOverlayPopupOpen", {{"open", false}}));
  ASSERT_EQ(pointer.clickAndReturn(left + 5, top + 5, left + 5, top + 5), 4);
  ASSERT_TRUE(call("main", "updateOverlayAmplitude", {{"amplitude", 0.5}}));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "updateAmplitude") == 2; }));
  EXPECT_EQ(count("overlay", "overlayClickedOutside"), 2);

  // Locked: the window goes; a show waits for the unlock.
  logind_->session.locked_hint = true;
  logind_->emitLockedHint(true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !display_.isViewable(overlay); }))
      << "the lock hides the overlay";
  ASSERT_TRUE(call("main", "showOverlay"));
  ASSERT_TRUE(call("main", "updateOverlayAmplitude", {{"amplitude", 0.75}}));
  EXPECT_FALSE(display_.isViewable(overlay));
  logind_->session.locked_hint = false;
  logind_->emitLockedHint(false);
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return display_.isViewable(overlay); }))
      << "the unlock shows the overlay";
}

TEST_F(ProgramOverlayOnX, PlacementsLandOnTheNamedMonitorOfTwo) {
  DummyXorg xorg;
  if (!xorg.ready()) GTEST_SKIP() << xorg.problem();
  start(xorg.display());
  const std::optional<QJsonObject> created =
      call("main", "createOverlayEngine",
           {{"anchor", "bottomRight"}, {"dx", 10}, {"dy", 20}, {"width", 300}, {"height", 100}, {"monitorId", "DUMMY1"},
            {"minWidth", 10}, {"minHeight", 10}});
  ASSERT_TRUE(created) << diagnosis();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return overlayWindow().has_value(); })) << diagnosis();
  const std::uint32_t overlay = *overlayWindow();
  // DUMMY1's work area is the monitor (the root's work area reaches below
  // it): 3200 - 300 - 10, 1024 - 100 - 20.
  std::optional<std::pair<int, int>> at;
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return (at = absoluteCorner(xorg.display(), overlay)) == std::pair{2890, 904}; }))
      << (at ? std::to_string(at->first) + "," + std::to_string(at->second) : std::string("unread"));

  // The module's screen-info plug-in has the root's work area too (Qt's
  // own leaves it out with two monitors): DUMMY0 ends at row 1040.
  {
    QFile file(script_);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("{\"plugin\": \"screenInfo\"}\n");
  }
  std::optional<QJsonArray> screens;
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] {
    for (const QJsonObject& r : records()) {
      if (r.contains("screenInfo")) screens = r["screenInfo"].toArray();
    }
    return screens.has_value();
  }));
  bool saw_dummy0 = false;
  for (const QJsonValue& monitor : *screens) {
    const QJsonObject m = monitor.toObject();
    std::string w;
    for (const QJsonValue& edge : m["workArea"].toArray()) w += std::to_string(edge.toInt()) + " ";
    if (m["name"] == "DUMMY0") {
      saw_dummy0 = true;
      EXPECT_EQ(w, "0 0 1920 1040 ");
    } else if (m["name"] == "DUMMY1") {
      EXPECT_EQ(w, "1920 0 3200 1024 ");
    }
  }
  EXPECT_TRUE(saw_dummy0);

  // The anchor moves it to DUMMY1's corner and both engines hear of it.
  ASSERT_TRUE(call("overlay", "setOverlayAnchor", {{"anchor", "topLeft"}, {"view", "scratchpad"}}));
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return (at = absoluteCorner(xorg.display(), overlay)) == std::pair{1920, 0}; }));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] {
    return count("overlay", "overlayGeometryCommitted") == 1 && count("main", "overlayGeometryCommitted") == 1;
  })) << diagnosis();
  for (const QJsonObject& r : records()) {
    if (r["method"] != "overlayGeometryCommitted") continue;
    const QJsonObject map = r["arguments"].toObject();
    EXPECT_EQ(map["monitorId"], "DUMMY1") << r["engine"].toString().toStdString();
    EXPECT_EQ(map["dx"].toDouble(), 0.0);
    EXPECT_EQ(map["dy"].toDouble(), 0.0);
    EXPECT_EQ(map["anchor"], "topLeft");
  }

  // Dragged onto DUMMY0, the scratchpad stays above the work area's
  // bottom (1040); the pill may reach the monitor's (1080).
  runner::text_automation::XTestPointer pointer(xorg.display().toStdString());
  ASSERT_TRUE(pointer.connected());
  for (const char* view : {"scratchpad", "pill"}) {
    const std::optional<std::pair<int, int>> from = absoluteCorner(xorg.display(), overlay);
    ASSERT_TRUE(from);
    const int commits = count("main", "overlayGeometryCommitted");
    ASSERT_TRUE(pointer.moveTo(from->first + 30, from->second + 30));
    ASSERT_TRUE(pointer.setButton(true));
    ASSERT_TRUE(call("overlay", "startDrag", {{"view", view}}));
    ASSERT_TRUE(pointer.moveTo(600, 1075));
    const bool moved = uiruntime::testing::waitUntil([&] { return (at = absoluteCorner(xorg.display(), overlay)) != from; });
    ASSERT_TRUE(pointer.setButton(false));
    ASSERT_TRUE(moved) << view;
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("main", "overlayGeometryCommitted") > commits; }))
        << view;
    at = absoluteCorner(xorg.display(), overlay);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->second + 100, std::string(view) == "pill" ? 1080 : 1040) << view;
    EXPECT_LT(at->first + 300, 1920) << view;
  }

  // With DUMMY1 off the same placement lands on DUMMY0's work area,
  // whose bottom is the root's 1040: 1920 - 310, 1040 - 120. Qt learns of
  // the change from RandR; the reply names the monitor used.
  ASSERT_TRUE(xorg.run("xrandr", {"--output", "DUMMY1", "--off"}));
  const QJsonObject placement{{"anchor", "bottomRight"}, {"dx", 10}, {"dy", 20}, {"monitorId", "DUMMY1"}};
  std::optional<QJsonObject> placed;
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] {
    placed = call("overlay", "setOverlayPosition", placement);
    return placed && (*placed)["value"].toObject()["monitorId"] == "DUMMY0";
  })) << (placed ? QJsonDocument(*placed).toJson().toStdString() : diagnosis());
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return (at = absoluteCorner(xorg.display(), overlay)) == std::pair{1610, 920}; }))
      << (at ? std::to_string(at->first) + "," + std::to_string(at->second) : std::string("unread"));
}

}  // namespace
