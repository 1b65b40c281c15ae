/*
 * Runs a copy of the program with a substitute module and exchanges JSON objects with that module
 * over a local socket, one per line. The constructor lays out the folder, listens, and only then
 * starts the program; a failure on the way sets problem_ and leaves program_ null. waitConnected()
 * reports that failure or waits for the socket. After that callOn() sends a numbered request and
 * waits until read() has filed the reply under the same number.
 */
#include "runner/tests/integration/automation_probe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "runner/tests/integration/probe_codec.h"
#include "runner/tests/integration/test_desktop.h"

namespace runner::testing {

AutomationProbe::AutomationProbe() : AutomationProbe(RUNNER_PROGRAM, QProcessEnvironment()) {}

AutomationProbe::AutomationProbe(const QString& program, const QProcessEnvironment& extra) {
  if (!folders_.valid() || !install_.isValid()) {
    problem_ = "no folders";
    return;
  }
  const QString folder = install_.path();
  // Copy and link both refuse an existing target, so this relies on the temporary folder being
  // new.
  if (!QDir().mkpath(folder + "/data") || !QFile::copy(program, folder + "/ovelin_dareduziv") ||
      !QFile::link(RUNNER_PROBE_MODULE, folder + "/data/libapp.so")) {
    problem_ = "the program could not be laid out";
    return;
  }
  const QString socket_path = folder + "/probe.sock";
  if (!server_.listen(socket_path)) {
    problem_ = "the probe's socket could not listen";
    return;
  }
  QObject::connect(&server_, &QLocalServer::newConnection, [this] {
    // The socket is a child of server_, which deletes it; socket_ only borrows it.
    socket_ = server_.nextPendingConnection();
    QObject::connect(socket_, &QLocalSocket::readyRead, [this] { read(); });
  });
  QProcessEnvironment environment = folders_.environment();
  environment.insert("AUTOMATION_PROBE_SOCKET", socket_path);
  // Inserted last, so a variable in extra replaces one of the same name set above.
  environment.insert(extra);
  program_ = std::make_unique<HostProgram>(folder + "/ovelin_dareduziv", QStringList{}, environment, folder);
}

AutomationProbe::~AutomationProbe() = default;

bool AutomationProbe::waitConnected() {
  if (!problem_.empty()) return false;
  // The program's exit also ends the wait, so socket_ is tested again: a program that connected
  // and then ended still counts as connected.
  if (!uiruntime::testing::waitUntil([this] { return socket_ != nullptr || !program_->running(); }, kDesktopDeadline) ||
      socket_ == nullptr) {
    problem_ = "the program's module did not connect (" + program_->ending() + ")";
    return false;
  }
  return true;
}

void AutomationProbe::read() {
  pending_ += socket_->readAll();
  // A read may end in mid-line. With {"id":1}, a newline and {"id" pending, end is 8, nine bytes
  // are removed, and the last five wait for more data.
  for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
    const QJsonObject message = QJsonDocument::fromJson(pending_.left(end)).object();
    pending_.remove(0, end + 1);
    if (message.contains("event")) {
      events_.push_back(message["event"].toString().toStdString());
      event_arguments_.push_back(message["arguments"]);
      continue;
    }
    // A line that is not a JSON object gives id 0, which no request uses since next_id_ starts at
    // 1.
    const int id = message["id"].toInt();
    // An unanswered call is stored as nullopt, so its entry still ends the wait in callOn().
    replies_[id] = message["answered"].toBool()
                       ? std::optional<uiruntime::MethodResult>(probe::resultFromJson(message["result"].toObject()))
                       : std::nullopt;
  }
}

std::optional<uiruntime::MethodResult> AutomationProbe::call(const std::string& method,
                                                             uiruntime::ChannelValue argument) {
  return callOn("ui_automation", method, std::move(argument));
}

std::optional<uiruntime::MethodResult> AutomationProbe::probeCall(const std::string& method,
                                                                  uiruntime::ChannelValue argument) {
  return callOn("uia_probe", method, std::move(argument));
}

std::optional<uiruntime::MethodResult> AutomationProbe::callOn(const char* channel, const std::string& method,
                                                               uiruntime::ChannelValue argument) {
  if (socket_ == nullptr) return std::nullopt;
  const int id = next_id_++;
  const QJsonObject request{{"id", id},
                            {"channel", channel},
                            {"method", QString::fromStdString(method)},
                            {"arguments", probe::toJson(argument)}};
  socket_->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
  socket_->flush();
  uiruntime::testing::waitUntil([&] { return replies_.count(id) > 0 || !program_->running(); }, kDesktopDeadline);
  // A timeout or exit leaves no entry; a reply arriving later stays under its own id and cannot
  // answer another call.
  const auto found = replies_.find(id);
  if (found == replies_.end()) return std::nullopt;
  return found->second;
}

}  // namespace runner::testing
