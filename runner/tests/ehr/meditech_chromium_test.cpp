// The bridge with real Chromium (headless) on the test page of
// tests/support/meditech_page/, served on loopback with its origin allowed:
// the page says hello and reports focus, writes made without waiting land in
// order in the focused field (read back through DevTools), focus moves the
// control id, and Chromium's end takes the link down.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/support/meditech_app_side.h"
#include "runner/tests/support/meditech_page_server.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;
using runner::testing::InvokeInto;
using runner::testing::MeditechAppSide;
using runner::testing::MeditechPageServer;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::waitUntil;

// Calls the page's JavaScript through the DevTools protocol.
class DevTools {
 public:
  bool connect(const QString& profile) {
    int port = 0;
    waitUntil([&] {
      QFile file(profile + "/DevToolsActivePort");
      if (!file.open(QIODevice::ReadOnly)) return false;
      port = file.readLine().trimmed().toInt();
      return port > 0;
    });
    if (port == 0) return false;
    QNetworkAccessManager network;
    QString target;
    waitUntil([&] {
      std::unique_ptr<QNetworkReply> reply(
          network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)))));
      waitUntil([&] { return reply->isFinished(); });
      for (const QJsonValue entry : QJsonDocument::fromJson(reply->readAll()).array()) {
        if (entry["type"].toString() == "page") target = entry["webSocketDebuggerUrl"].toString();
      }
      return !target.isEmpty();
    });
    if (target.isEmpty()) return false;
    socket_.open(QUrl(target));
    return waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; });
  }

  std::optional<std::string> evaluate(const std::string& expression) {
    const int id = next_id_++;
    const QJsonObject message{{"id", id},
                              {"method", "Runtime.evaluate"},
                              {"params", QJsonObject{{"expression", QString::fromStdString("String(" + expression + ")")},
                                                     {"returnByValue", true}}}};
    std::optional<std::string> result;
    bool answered = false;
    const auto connection = QObject::connect(&socket_, &QWebSocket::textMessageReceived, [&](const QString& text) {
      const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
      if (reply["id"].toInt() != id) return;
      answered = true;
      if (!reply["result"].toObject().contains("exceptionDetails")) {
        result = reply["result"].toObject()["result"].toObject()["value"].toString().toStdString();
      }
    });
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    waitUntil([&] { return answered; });
    QObject::disconnect(connection);
    return result;
  }

 private:
  QWebSocket socket_;
  int next_id_ = 1;
};

class MeditechInChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("chromium").isEmpty()) GTEST_SKIP() << "no chromium";
    ASSERT_TRUE(page_.loaded());
    ws_port_ = app_.start({page_.origin()});
    ASSERT_GT(ws_port_, 0);
  }
  void TearDown() override {
    // Asked to end, so that its helpers end with it before the profile goes.
    if (chromium_.state() != QProcess::NotRunning) {
      chromium_.terminate();
      if (!chromium_.waitForFinished(10000)) {
        chromium_.kill();
        chromium_.waitForFinished(10000);
      }
    }
    app_.shutdown();
  }

  void openPage(int ws_port) {
    chromium_.setProcessChannelMode(QProcess::MergedChannels);
    chromium_.start("chromium", {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                 "--password-store=basic", "--user-data-dir=" + profile_.path(),
                                 "--remote-debugging-port=0",
                                 page_.url(ws_port).toString()});
  }

  MeditechPageServer page_;
  QTemporaryDir profile_;
  QProcess chromium_;
  MeditechAppSide app_;
  int ws_port_ = 0;
};

TEST_F(MeditechInChromium, WritesLandInOrderInTheFocusedFieldAndFocusMovesTheControl) {
  openPage(ws_port_);
  ASSERT_TRUE(app_.waitAppCall("onMeditechConnectionChanged",
                          ChannelMap{{"connected", true},
                                     {"extensionVersion", 1},
                                     {"extensionIdentity", R"({"browser":"Chromium","build":"test-page"})"}}))
      << chromium_.readAll().toStdString();
  ASSERT_TRUE(app_.waitAppCall("onMeditechFocusChanged",
                          ChannelMap{{"focused", true}, {"controlId", "note-a"}, {"reason", "user_input"}}));

  std::vector<std::optional<MethodResult>> answers(10);
  std::vector<QCoro::Task<void>> writes;
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    const std::string word = "w" + std::to_string(i) + " ";
    writes.push_back(InvokeInto(app_.app_side, "meditechWrite",
                                ChannelValue(ChannelMap{{"controlId", "note-a"},
                                                        {"point", static_cast<std::int32_t>(expected.size())},
                                                        {"extent", 0},
                                                        {"text", word}}),
                                answers[i]));
    expected += word;
  }
  ASSERT_TRUE(waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); }); }, 30s));
  for (const auto& answer : answers) EXPECT_EQ(answer, MethodResult::success(ChannelValue(true)));

  DevTools devtools;
  ASSERT_TRUE(devtools.connect(profile_.path()));
  EXPECT_EQ(devtools.evaluate("document.getElementById('note-a').value"), expected);
  EXPECT_EQ(app_.call("meditechRead", ChannelValue(ChannelMap{{"controlId", "note-a"}})),
            MethodResult::success(ChannelValue(expected)));

  devtools.evaluate("document.getElementById('note-b').focus()");
  ASSERT_TRUE(app_.waitAppCall("onMeditechFocusChanged",
                          ChannelMap{{"focused", true}, {"controlId", "note-b"}, {"reason", "user_input"}}));
  EXPECT_EQ(app_.call("meditechGetCurrentControl", ChannelValue()), MethodResult::success(ChannelValue("note-b")));

  chromium_.terminate();
  chromium_.waitForFinished(10000);
  EXPECT_TRUE(app_.waitAppCall("onMeditechConnectionChanged", ChannelMap{{"connected", false}, {"extensionVersion", 0}}));
}

// A page of another origin is refused at the upgrade and never asked.
TEST_F(MeditechInChromium, APageOfAnotherOriginIsRefused) {
  openPage(app_.start({"http://127.0.0.1:1"}));
  EXPECT_TRUE(waitUntil([&] { return app_.log.contains("handshake: upgrade refused"); }, 30s));
  EXPECT_EQ(app_.call("meditechIsConnected", ChannelValue()), MethodResult::success(ChannelValue(false)));
  EXPECT_TRUE(app_.app_calls.empty());
}

}  // namespace
