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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "runner/tests/fakes/fake_logind.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "runner/text_automation/x11/xtest_pointer.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::testing::GtkPart;
using runner::testing::kDesktopDeadline;
using runner::testing::TestDesktop;

class ProgramOverlayOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new TestDesktop();
    // The program reads the session's lock from logind on its system bus:
    // here the run's own bus, where the test serves logind.
    logind_ = new runner::testing::FakeLogind(QDBusConnection::sessionBus(), true);
  }
  static void TearDownTestSuite() {
    delete logind_;
    logind_ = nullptr;
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(desktop_->ready()) << desktop_->problem();
    ASSERT_TRUE(logind_->registered) << "the fake logind owns org.freedesktop.login1 on the run's bus";
    logind_->session.locked_hint = false;
    ASSERT_TRUE(display_.connected());
    ASSERT_TRUE(folders_.valid() && install_.isValid());
    const QString folder = install_.path();
    ASSERT_TRUE(QDir().mkpath(folder + "/data") && QFile::copy(RUNNER_PROGRAM, folder + "/ovelin_dareduziv") &&
                QFile::link(RUNNER_OVERLAY_TEST_MODULE, folder + "/data/libapp.so"));
    script_ = folder + "/script.jsonl";
    record_ = folder + "/record.jsonl";
    QFile(script_).open(QIODevice::WriteOnly);
    QProcessEnvironment environment = folders_.environment();
    environment.insert("OVERLAY_TEST_SCRIPT", script_);
    environment.insert("OVERLAY_TEST_RECORD", record_);
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    program_ = std::make_unique<runner::testing::HostProgram>(folder + "/ovelin_dareduziv", QStringList{},
                                                              environment, folder);
  }

  // One call for the module to play: from the main engine, or as the
  // overlay engine on its actions channel.
  void play(const char* engine, const char* method, const QJsonObject& arguments = {}) {
    QFile file(script_);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QJsonDocument(QJsonObject{{"engine", engine}, {"method", method}, {"arguments", arguments}})
                   .toJson(QJsonDocument::Compact) +
               "\n");
  }

  std::vector<QJsonObject> records() const {
    std::vector<QJsonObject> out;
    QFile file(record_);
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.trimmed().isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
    }
    return out;
  }
  int count(const QString& engine, const QString& method) const {
    int n = 0;
    for (const QJsonObject& r : records()) n += r["engine"] == engine && r["method"] == method ? 1 : 0;
    return n;
  }
  // Plays the call and waits for its answer; the answer's result.
  std::optional<QJsonObject> call(const char* engine, const char* method, const QJsonObject& arguments = {}) {
    const int before = answers(method);
    play(engine, method, arguments);
    if (!uiruntime::testing::waitUntil([&] { return answers(method) > before || !program_->running(); },
                                       kDesktopDeadline)) {
      return std::nullopt;
    }
    for (auto r = records(); !r.empty(); r.pop_back()) {
      if (r.back()["answered"] == method) return r.back()["result"].toObject();
    }
    return std::nullopt;
  }
  int answers(const char* method) const {
    int n = 0;
    for (const QJsonObject& r : records()) n += r["answered"] == method ? 1 : 0;
    return n;
  }
  std::optional<std::uint32_t> overlayWindow() const {
    for (const QJsonObject& r : records()) {
      if (r["engine"] == "overlay" && r.contains("window")) return r["window"].toString().toUInt();
    }
    return std::nullopt;
  }
  // The window of the title, once the window manager holds it active.
  std::optional<std::uint32_t> activeWindowTitled(const std::string& title) {
    std::optional<std::uint32_t> window;
    uiruntime::testing::waitUntil([&] {
      window = display_.findWindow(title);
      return window && TestDesktop::activeWindow() == window;
    });
    if (!window || TestDesktop::activeWindow() != window) return std::nullopt;
    return window;
  }
  void screenshot(const QString& name) {
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
    display_.grab(display_.root()).save(QString(RUNNER_ARTIFACTS_DIR "/") + name);
  }
  std::string diagnosis() const { return program_->ending() + "\n" + program_->err().toStdString(); }

  static TestDesktop* desktop_;
  static runner::testing::FakeLogind* logind_;
  runner::testing::XDisplay display_;
  runner::testing::UserFolders folders_;
  QTemporaryDir install_;
  QString script_;
  QString record_;
  std::unique_ptr<runner::testing::HostProgram> program_;
};

TestDesktop* ProgramOverlayOnX::desktop_ = nullptr;
runner::testing::FakeLogind* ProgramOverlayOnX::logind_ = nullptr;

const QJsonObject kOverlayAt{{"x", 700}, {"y", 600}, {"width", 320}, {"height", 120}};

TEST_F(ProgramOverlayOnX, TheKeyboardStaysWithTheEntryUntilTheOverlayAsksAndComesBackAtTheRelease) {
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
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "bootstrapOverlay") >= 1; })) << diagnosis();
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

TEST_F(ProgramOverlayOnX, APopupsOutsideClicksAreReportedAndAShowWhileLockedWaitsForTheUnlock) {
  ASSERT_TRUE(call("main", "createOverlayEngine", kOverlayAt)) << diagnosis();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return overlayWindow().has_value(); }));
  const std::uint32_t overlay = *overlayWindow();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return display_.isViewable(overlay); }));
  ASSERT_TRUE(call("overlay", "setContentInsets", {{"left", 20}, {"top", 20}, {"right", 20}, {"bottom", 20}}));
  ASSERT_TRUE(call("overlay", "setOverlayPopupOpen", {{"open", true}}));
  runner::text_automation::XTestPointer pointer;
  // Inside the content: not outside. In the transparent margin: outside.
  ASSERT_EQ(pointer.clickAndReturn(860, 660, 860, 660), 4);
  ASSERT_EQ(pointer.clickAndReturn(705, 605, 705, 605), 4);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "overlayClickedOutside") >= 1; }))
      << diagnosis();
  ASSERT_TRUE(call("main", "updateOverlayAmplitude", {{"amplitude", 0.25}}));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "updateAmplitude") == 1; }));
  EXPECT_EQ(count("overlay", "overlayClickedOutside"), 1);
  // Closed, the popup hears of no more clicks.
  ASSERT_TRUE(call("overlay", "setOverlayPopupOpen", {{"open", false}}));
  ASSERT_EQ(pointer.clickAndReturn(705, 605, 705, 605), 4);
  ASSERT_TRUE(call("main", "updateOverlayAmplitude", {{"amplitude", 0.5}}));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return count("overlay", "updateAmplitude") == 2; }));
  EXPECT_EQ(count("overlay", "overlayClickedOutside"), 1);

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

}  // namespace
