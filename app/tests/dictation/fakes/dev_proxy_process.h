#pragma once
// The development proxy as a child process on loopback, for tests of the
// app's backend clients: a one-word replay script of its own, a bearer
// token the proxy accepts, and the address of its HTTP endpoints once it
// printed them.
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

class DevProxyProcess {
 public:
  // `extra`: more of the proxy's arguments (its relay's faults, ...).
  explicit DevProxyProcess(std::string token, QStringList extra = {}) : token_(std::move(token)) {
    const std::string script = dir_.filePath("one.script").toStdString();
    std::ofstream(script) << "stretch\n420 hello\n";
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, &process_,
                     [this] { output_ += process_.readAll().toStdString(); });
    process_.start(APP_TEST_REPLAY_PROXY_PATH, QStringList{"--script", QString::fromStdString(script),
                                                           "--account-token", QString::fromStdString(token_)} +
                                                   extra);
    uiruntime::testing::waitUntil([this] {
      return output_.find(kMarker) != std::string::npos || process_.state() == QProcess::NotRunning;
    });
    if (const std::size_t at = output_.find(kMarker); at != std::string::npos) {
      const std::size_t from = at + std::string(kMarker).size();
      httpUrl_ = output_.substr(from, output_.find(' ', from) - from);
    }
  }
  ~DevProxyProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) process_.kill();
    }
  }
  DevProxyProcess(const DevProxyProcess&) = delete;
  DevProxyProcess& operator=(const DevProxyProcess&) = delete;

  // Empty when the proxy did not come up (its output says why).
  const std::string& httpUrl() const { return httpUrl_; }
  const std::string& token() const { return token_; }
  const std::string& output() const { return output_; }
  // "ws://127.0.0.1:<port>": the speech-cloud base the phone relay's path
  // goes after; empty when the proxy did not come up.
  std::string socketBaseUrl() const {
    return httpUrl_.rfind("http://", 0) == 0 ? "ws://" + httpUrl_.substr(7) : std::string();
  }

 private:
  static constexpr const char* kMarker = "proxy HTTP endpoints on ";

  std::string token_;
  QTemporaryDir dir_;
  QProcess process_;
  std::string output_;
  std::string httpUrl_;
};

}  // namespace app::test
