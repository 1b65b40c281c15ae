/*
 * Starts chromium as a child process and drives its page over a DevTools web socket. A constructor
 * only launches the process; waitReady() then finds the port, the page's target and its socket in
 * that order, and must succeed before evaluate() or closeTab() can work. Requests and replies are
 * JSON messages paired by ids from next_id_. The first step that fails leaves its reason in
 * problem_.
 */
#include "runner/tests/integration/chromium_page.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

ChromiumPage::ChromiumPage(const std::string& title, const std::string& html) : window_title_(title + " - Chromium") {
  QFile page(folder_.filePath("page.html"));
  if (!page.open(QIODevice::WriteOnly)) {
    // Chromium is not started then; waitReady() sees the reason and returns at once instead of
    // waiting for a port.
    problem_ = "the page could not be written";
    return;
  }
  page.write(QByteArray::fromStdString(html));
  page.close();
  // The scheme alone is enough to pick the target, and spares comparing two spellings of the same
  // path.
  address_prefix_ = "file:";
  launch(QUrl::fromLocalFile(folder_.filePath("page.html")), false, {});
}

ChromiumPage::ChromiumPage(const std::string& title, const QUrl& address, bool headless, const QStringList& extra)
    : window_title_(title + " - Chromium") {
  // The query and fragment are left out so that the target still matches when the page changes
  // them: /chat?id=1#top is looked for as /chat.
  address_prefix_ = address.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
  launch(address, headless, extra);
}

void ChromiumPage::launch(const QUrl& address, bool headless, const QStringList& extra) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  process_.setProcessEnvironment(environment);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // Without the basic password store a keyring prompt would take the focus.
  QStringList arguments{"--no-sandbox", "--password-store=basic", "--force-renderer-accessibility",
                        "--user-data-dir=" + folder_.filePath("profile"), "--no-first-run", "--disable-gpu",
                        "--no-default-browser-check", "--remote-debugging-port=0"};
  if (headless) arguments << "--headless=new";
  // start() does not wait; a chromium that cannot be started shows up in waitReady() as a missing
  // port.
  process_.start("chromium", arguments << extra << address.toString());
}

ChromiumPage::~ChromiumPage() {
  devtools_.close();
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    // The process must be gone before folder_ is destroyed, since that removes the profile
    // chromium writes to. It gets ten seconds to end by itself before it is killed.
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
}

bool ChromiumPage::waitReady() {
  if (!problem_.empty()) return false;
  const QString port_file = folder_.filePath("profile/DevToolsActivePort");
  int port = 0;
  if (!uiruntime::testing::waitUntil(
          [&] {
            QFile file(port_file);
            if (!file.open(QIODevice::ReadOnly)) return false;
            // The port is the file's first line. A file still empty reads as 0, which keeps the
            // wait going.
            port = file.readLine().trimmed().toInt();
            return port > 0;
          },
          kDesktopDeadline)) {
    problem_ = "chromium wrote no DevTools port";
    return false;
  }
  QNetworkAccessManager network;
  QString socket_url;
  uiruntime::testing::waitUntil(
      [&] {
        // Asked anew on each try, because the page's target can appear after the port does. An
        // unfinished or unreadable reply parses to an empty array and simply leads to the next
        // try.
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)))));
        uiruntime::testing::waitUntil([&] { return reply->isFinished(); }, kDesktopDeadline);
        for (const QJsonValue target : QJsonDocument::fromJson(reply->readAll()).array()) {
          const QJsonObject object = target.toObject();
          if (object["type"].toString() == "page" && object["url"].toString().startsWith(address_prefix_)) {
            socket_url = object["webSocketDebuggerUrl"].toString();
          }
        }
        return !socket_url.isEmpty();
      },
      kDesktopDeadline);
  // The address itself tells whether the wait succeeded, so its result is not needed.
  if (socket_url.isEmpty()) {
    problem_ = "the page is not among chromium's DevTools targets";
    return false;
  }
  devtools_.open(QUrl(socket_url));
  if (!uiruntime::testing::waitUntil([&] { return devtools_.state() == QAbstractSocket::ConnectedState; },
                                     kDesktopDeadline)) {
    problem_ = "DevTools did not connect";
    return false;
  }
  // evaluate() may give nullopt here, which never equals "complete", so a failed attempt is
  // repeated until the deadline.
  if (!uiruntime::testing::waitUntil([&] { return evaluate("document.readyState") == "complete"; },
                                     kDesktopDeadline)) {
    problem_ = "the page did not load";
    return false;
  }
  return true;
}

std::optional<std::string> ChromiumPage::evaluate(const std::string& expression) {
  const int id = next_id_++;
  // String() turns any value into text within the page: `1 + 1` comes back as "2" and `null` as
  // "null". The text must be a single expression; statements parted by semicolons do not parse
  // inside the call and give nullopt.
  QJsonObject params{{"expression", QString::fromStdString("String(" + expression + ")")}, {"returnByValue", true}};
  QJsonObject message{{"id", id}, {"method", "Runtime.evaluate"}, {"params", params}};
  std::optional<std::string> result;
  bool answered = false;
  const auto connection = QObject::connect(&devtools_, &QWebSocket::textMessageReceived, [&](const QString& text) {
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    // DevTools also sends events on this socket. They carry no id and read as 0, which no request
    // has, as ids start at 1.
    if (reply["id"].toInt() != id) return;
    answered = true;
    const QJsonObject value = reply["result"].toObject();
    if (value.contains("exceptionDetails")) return;
    result = value["result"].toObject()["value"].toString().toStdString();
  });
  devtools_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  uiruntime::testing::waitUntil([&] { return answered; }, kDesktopDeadline);
  // The handler refers to this call's locals, so it must be gone before they are.
  QObject::disconnect(connection);
  return result;
}

}  // namespace runner::testing

namespace runner::testing {

bool ChromiumPage::closeTab() {
  if (devtools_.state() != QAbstractSocket::ConnectedState) return false;
  const int id = next_id_++;
  const QJsonObject message{{"id", id}, {"method", "Page.close"}};
  bool answered = false;
  const auto connection = QObject::connect(&devtools_, &QWebSocket::textMessageReceived, [&](const QString& text) {
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    // Once set, the flag stays set, whatever messages follow the answer.
    answered = answered || (reply["id"].toInt() == id && !reply.contains("error"));
  });
  devtools_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  // The page's end may close DevTools' link before its answer comes.
  uiruntime::testing::waitUntil(
      [&] { return answered || devtools_.state() != QAbstractSocket::ConnectedState; }, kDesktopDeadline);
  QObject::disconnect(connection);
  // A link that dropped after the request counts as closed; a refusal with the link still up gives
  // false.
  return answered || devtools_.state() != QAbstractSocket::ConnectedState;
}

}  // namespace runner::testing
