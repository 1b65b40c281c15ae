// The program's EHR bridges end to end: the real program with the overlay
// test module as its module, whose main engine calls the bridges' channels
// as the user-interface module would. The remote-session channels reach the
// bridge's stand-in in the user's runtime folder; in its session mode the
// stand-in carries their commits, selections, keys and reads out on a GTK
// field of the test desktop over the accessibility bus. The MEDITECH
// channel's server takes the test page in Chromium, served on loopback
// with its origin allowed by the program's settings.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <signal.h>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/module_program_on_x.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/support/fake_remote_bridge.h"
#include "runner/tests/support/meditech_page_server.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::testing::GtkPart;
using runner::testing::kDesktopDeadline;
using uiruntime::testing::waitUntil;

constexpr const char* kCitrix = "com.ovelin/citrix";
constexpr const char* kMeditech = "com.ovelin/meditech";

std::string text(const QJsonObject& json) { return QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString(); }

class ProgramEhrBridgesOnX : public runner::testing::ModuleProgramOnX {
 protected:
  std::string bridgeSocket() const { return folders_.path("runtime").toStdString() + "/OvelinDareduziv"; }

  // The stand-in program in session mode on the bridge's socket.
  std::unique_ptr<runner::testing::LineProgram> startSessionBridge() {
    auto bridge = std::make_unique<runner::testing::LineProgram>();
    bridge->start(RUNNER_FAKE_REMOTE_BRIDGE, {"--session", QString::fromStdString(bridgeSocket())});
    if (!bridge->waitForLine("Listening on")) return nullptr;
    return bridge;
  }

  // The answer's value of a call on the remote-session channel.
  QJsonValue citrix(const char* method, const QJsonObject& arguments = {}) {
    const std::optional<QJsonObject> answer = call("main", method, arguments, kCitrix);
    if (!answer) return QJsonValue(QJsonValue::Undefined);
    return (*answer)["kind"] == "success" ? (*answer)["value"] : QJsonValue(*answer);
  }
  QJsonValue meditech(const char* method, const QJsonObject& arguments = {}) {
    const std::optional<QJsonObject> answer = call("main", method, arguments, kMeditech);
    if (!answer) return QJsonValue(QJsonValue::Undefined);
    return (*answer)["kind"] == "success" ? (*answer)["value"] : QJsonValue(*answer);
  }

  // Starts the program with its MEDITECH server on a free port, taking
  // pages of `origin`; the port, from its "Listening on" line.
  int startWithMeditech(const QString& origin) {
    if (!writeHostSettings(QJsonObject{{"MEDITECH_WS_PORT", 0}, {"MEDITECH_EXTENSION_ORIGINS", QJsonArray{origin}}})) {
      return 0;
    }
    start();
    if (!program_->waitForErr("Listening on ws://127.0.0.1:", kDesktopDeadline)) return 0;
    // The whole line, once its end has come too.
    const QRegularExpression line("Listening on ws://127\\.0\\.0\\.1:(\\d+)\\n");
    QRegularExpressionMatch match;
    waitUntil([&] {
      match = line.match(QString::fromUtf8(program_->err()));
      return match.hasMatch();
    }, kDesktopDeadline);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
  }
  // The calls the program made on the MEDITECH channel's `method`, their
  // arguments.
  std::vector<QJsonObject> meditechEvents(const QString& method) const {
    std::vector<QJsonObject> out;
    for (const QJsonObject& record : records()) {
      if (record["channel"] == kMeditech && record["method"] == method) out.push_back(record["arguments"].toObject());
    }
    return out;
  }
  bool waitForMeditechEvent(const QString& method, const QJsonObject& arguments) {
    return waitUntil([&] {
      for (const QJsonObject& event : meditechEvents(method)) {
        bool matches = true;
        for (auto it = arguments.begin(); it != arguments.end(); ++it) matches = matches && event[it.key()] == *it;
        if (matches) return true;
      }
      return false;
    }, kDesktopDeadline);
  }
};

// The program's remote-session channels, registered with its main window,
// reach a bridge that listens in the user's runtime folder; the bridge going
// away is told to the module once.
TEST_F(ProgramEhrBridgesOnX, TheRemoteSessionChannelsReachTheBridge) {
  auto bridge = std::make_unique<runner::testing::FakeRemoteBridge>(
      bridgeSocket(), std::vector<std::string>{"{\"type\":\"READY\",\"version\":\"stand-in 1\"}"});
  start();
  const std::optional<QJsonObject> connected = call("main", "connect", {}, kCitrix);
  ASSERT_TRUE(connected) << diagnosis();
  EXPECT_EQ((*connected)["value"], true) << text(*connected);
  for (int i = 0; i < 10; ++i) {
    const std::optional<QJsonObject> committed =
        call("main", "commitText", QJsonObject{{"text", QString("part %1 ").arg(i)}}, kCitrix);
    ASSERT_TRUE(committed) << diagnosis();
    EXPECT_EQ((*committed)["value"], true) << text(*committed);
  }
  const auto commits = bridge->requests("COMMIT_TEXT");
  ASSERT_EQ(commits.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_NE(commits[i].body.find("\"part " + std::to_string(i) + " \""), std::string::npos) << commits[i].body;
  }
  const std::optional<QJsonObject> meditech = call("main", "meditechIsConnected", {}, "com.ovelin/meditech_citrix");
  ASSERT_TRUE(meditech) << diagnosis();
  ASSERT_EQ(bridge->requests("MEDITECH_IS_CONNECTED").size(), 1u);

  bridge.reset();
  const std::optional<QJsonObject> after = call("main", "commitText", QJsonObject{{"text", "x"}}, kCitrix);
  ASSERT_TRUE(after) << diagnosis();
  EXPECT_EQ((*after)["value"], false) << text(*after);
  ASSERT_TRUE(waitUntil([&] { return count("main", "onConnectionLost") == 1; })) << diagnosis();
  EXPECT_GE(count("main", "onConnectionInfo"), 1);
}

// The stand-in in session mode with a GTK entry focused: ten commits sent
// without waiting land in the entry in order; a selection then a commit
// replaces the selected text; a key press reaches the entry; the windowed
// focus read returns the entry's slice around the caret. Killing the
// stand-in is told once; the next commit, to a bridge started again,
// reconnects and is told as a new connection.
TEST_F(ProgramEhrBridgesOnX, TheSessionBridgeWritesIntoTheFocusedGtkField) {
  std::unique_ptr<runner::testing::LineProgram> bridge = startSessionBridge();
  ASSERT_TRUE(bridge) << "the stand-in did not start";
  start();
  runner::testing::GtkField field("gtk_field in the remote session", "", "");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_TRUE(activeWindowTitled(field.title()));
  ASSERT_EQ(citrix("connect"), true) << diagnosis();
  // The field's program registers on the accessibility bus a moment after
  // its window shows.
  ASSERT_TRUE(waitUntil([&] { return citrix("getFocusInfo").toObject()["isTextField"] == true; }, kDesktopDeadline))
      << text(citrix("getFocusInfo").toObject());

  std::string expected;
  for (int i = 0; i < 10; ++i) {
    const std::string part = "part " + std::to_string(i) + " ";
    play("main", "commitText", QJsonObject{{"text", QString::fromStdString(part)}}, kCitrix, false);
    expected += part;
  }
  ASSERT_TRUE(waitUntil([&] { return answers("commitText") == 10 || !program_->running(); }, kDesktopDeadline))
      << diagnosis();
  for (const QJsonObject& record : records()) {
    if (record["answered"] == "commitText") {
      EXPECT_EQ(record["result"].toObject()["value"], true) << text(record);
    }
  }
  EXPECT_EQ(field.text(GtkPart::Entry), expected);
  const QJsonObject whole = citrix("getFocusInfo").toObject();
  EXPECT_EQ(whole["text"].toString().toStdString(), expected) << text(whole);
  EXPECT_EQ(whole["caretPosition"], static_cast<int>(expected.size())) << text(whole);
  EXPECT_EQ(whole["isTextWindowed"], false) << text(whole);

  // "part 3" selected and replaced.
  const int at = static_cast<int>(expected.find("part 3"));
  ASSERT_EQ(citrix("setSelection", QJsonObject{{"start", at}, {"end", at + 6}}), true);
  EXPECT_EQ(field.selection(GtkPart::Entry), std::make_pair(at, at + 6));
  ASSERT_EQ(citrix("commitText", QJsonObject{{"text", "third"}}), true);
  expected.replace(static_cast<std::size_t>(at), 6, "third");
  EXPECT_EQ(field.text(GtkPart::Entry), expected);

  // Backspace twice, after "third".
  ASSERT_EQ(citrix("simulateKeyPress", QJsonObject{{"vkCode", 8}, {"count", 2}}), true);
  expected.erase(static_cast<std::size_t>(at) + 3, 2);
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::Entry) == expected; }, kDesktopDeadline))
      << field.text(GtkPart::Entry).value_or("(none)");

  // Four characters on each side of the caret, after "thi".
  const int caret = at + 3;
  const QJsonObject window =
      citrix("getFocusInfo", QJsonObject{{"windowBeforeChars", 4}, {"windowAfterChars", 4}}).toObject();
  EXPECT_EQ(window["isTextWindowed"], true) << text(window);
  EXPECT_EQ(window["text"].toString().toStdString(), expected.substr(static_cast<std::size_t>(caret) - 4, 8))
      << text(window);
  EXPECT_EQ(window["textSliceStartOffset"], caret - 4) << text(window);
  EXPECT_EQ(window["caretPosition"], caret) << text(window);
  EXPECT_EQ(window["textWindowClippedStart"], true) << text(window);
  EXPECT_EQ(window["textWindowClippedEnd"], true) << text(window);

  const int infos = count("main", "onConnectionInfo");
  EXPECT_GE(infos, 1);
  ASSERT_EQ(::kill(static_cast<pid_t>(bridge->pid()), SIGKILL), 0);
  ASSERT_TRUE(waitUntil([&] { return !bridge->running(); }, kDesktopDeadline));
  EXPECT_NE(citrix("commitText", QJsonObject{{"text", "lost"}}), true);
  ASSERT_TRUE(waitUntil([&] { return count("main", "onConnectionLost") >= 1; }, kDesktopDeadline)) << diagnosis();
  EXPECT_EQ(field.text(GtkPart::Entry), expected);

  bridge = startSessionBridge();
  ASSERT_TRUE(bridge) << "the stand-in did not start again";
  ASSERT_EQ(citrix("commitText", QJsonObject{{"text", "back"}}), true) << diagnosis();
  EXPECT_TRUE(waitUntil([&] { return count("main", "onConnectionInfo") > infos; }, kDesktopDeadline)) << diagnosis();
  expected.insert(static_cast<std::size_t>(caret), "back");
  EXPECT_EQ(field.text(GtkPart::Entry), expected);
  EXPECT_EQ(count("main", "onConnectionLost"), 1);
  // Ended as a user ends it, so that it leaves no socket behind.
  ASSERT_EQ(::kill(static_cast<pid_t>(bridge->pid()), SIGTERM), 0);
  EXPECT_TRUE(waitUntil([&] { return !bridge->running(); }, kDesktopDeadline));
}

// Chromium on the test desktop opens the test page, which says hello and
// reports the focus of its first field. Ten writes sent without waiting
// land there in order (its text read through DevTools) and read back; the
// other field focused moves the control; closing the tab ends the link.
TEST_F(ProgramEhrBridgesOnX, MeditechWritesLandInOrderInTheFocusedFieldOfThePage) {
  ASSERT_FALSE(QStandardPaths::findExecutable("chromium").isEmpty()) << "no chromium: scripts/install-deps.sh installs it";
  runner::testing::MeditechPageServer server(QStringLiteral(RUNNER_MEDITECH_PAGE));
  ASSERT_TRUE(server.loaded());
  const int ws_port = startWithMeditech(server.origin());
  ASSERT_GT(ws_port, 0) << diagnosis();
  // The module listens on the channel before the page comes.
  ASSERT_EQ(meditech("meditechIsConnected"), false) << diagnosis();

  runner::testing::ChromiumPage page("MEDITECH test page", QUrl(server.address(ws_port)));
  ASSERT_TRUE(page.waitReady()) << page.problem();
  ASSERT_TRUE(waitForMeditechEvent("onMeditechConnectionChanged",
                                   QJsonObject{{"connected", true}, {"extensionVersion", 1}}))
      << diagnosis();
  ASSERT_TRUE(waitForMeditechEvent("onMeditechFocusChanged", QJsonObject{{"focused", true}, {"controlId", "note-a"}}))
      << diagnosis();
  EXPECT_EQ(meditech("meditechIsConnected"), true);

  std::string expected;
  for (int i = 0; i < 10; ++i) {
    const std::string word = "w" + std::to_string(i) + " ";
    play("main", "meditechWrite",
         QJsonObject{{"controlId", "note-a"},
                     {"point", static_cast<int>(expected.size())},
                     {"extent", 0},
                     {"text", QString::fromStdString(word)}},
         kMeditech, false);
    expected += word;
  }
  ASSERT_TRUE(waitUntil([&] { return answers("meditechWrite") == 10 || !program_->running(); }, kDesktopDeadline))
      << diagnosis();
  for (const QJsonObject& record : records()) {
    if (record["answered"] == "meditechWrite") {
      EXPECT_EQ(record["result"].toObject()["value"], true) << text(record);
    }
  }
  EXPECT_EQ(page.evaluate("document.getElementById('note-a').value"), expected);
  EXPECT_EQ(meditech("meditechRead", QJsonObject{{"controlId", "note-a"}}), QString::fromStdString(expected));

  page.evaluate("document.getElementById('note-b').focus()");
  ASSERT_TRUE(waitForMeditechEvent("onMeditechFocusChanged", QJsonObject{{"focused", true}, {"controlId", "note-b"}}))
      << diagnosis();
  EXPECT_EQ(meditech("meditechGetCurrentControl"), "note-b");

  ASSERT_TRUE(page.closeTab());
  EXPECT_TRUE(waitForMeditechEvent("onMeditechConnectionChanged", QJsonObject{{"connected", false}})) << diagnosis();
  EXPECT_EQ(meditech("meditechIsConnected"), false);
}

// A page whose origin the settings do not name is refused at the upgrade:
// its socket closes unopened and the module hears of no connection.
TEST_F(ProgramEhrBridgesOnX, AMeditechPageOfAnotherOriginIsRefused) {
  ASSERT_FALSE(QStandardPaths::findExecutable("chromium").isEmpty()) << "no chromium: scripts/install-deps.sh installs it";
  runner::testing::MeditechPageServer server(QStringLiteral(RUNNER_MEDITECH_PAGE));
  ASSERT_TRUE(server.loaded());
  const int ws_port = startWithMeditech("http://127.0.0.1:1");
  ASSERT_GT(ws_port, 0) << diagnosis();
  ASSERT_EQ(meditech("meditechIsConnected"), false) << diagnosis();

  runner::testing::ChromiumPage page("MEDITECH test page", QUrl(server.address(ws_port)));
  ASSERT_TRUE(page.waitReady()) << page.problem();
  ASSERT_TRUE(program_->waitForErr("handshake: upgrade refused", kDesktopDeadline)) << diagnosis();
  EXPECT_TRUE(waitUntil([&] { return page.evaluate("socket.readyState") == "3"; }, kDesktopDeadline));
  EXPECT_EQ(meditech("meditechIsConnected"), false);
  EXPECT_TRUE(meditechEvents("onMeditechConnectionChanged").empty());
  EXPECT_TRUE(meditechEvents("onMeditechFocusChanged").empty());
}

}  // namespace
