#pragma once
// One run of the desktop program as a user starts it, its output collected
// as it comes, and the folders and display setting of such a start.
#include <sys/types.h>

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>

#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

// The bound of every wait on the program, its windows and the desktop it
// runs on: a hang guard, never a pace. The boot reads the credential store
// before the window shows; the store's daemon starts on the first call and,
// with no keyring unlocked, prompts until the prompt gives up, which takes
// some 45 s on its own. Under the sanitizers on a loaded machine the program
// also boots, draws under software rendering and tears down (the leak check
// walks whole allocation stacks) many times slower than on an idle one. A
// wait that is met ends at once.
inline constexpr std::chrono::milliseconds kHostDeadline{120000};

// Runs the event loop until `done` holds (true) or `timeout` passes (false).
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kHostDeadline) {
  return uiruntime::testing::waitUntil(done, timeout);
}

class HostProgram {
 public:
  HostProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
              const QString& working_directory) {
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(working_directory);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { out_ += process_.readAllStandardOutput(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { err_ += process_.readAllStandardError(); });
    process_.start(program, arguments);
  }
  ~HostProgram() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(uiruntime::testing::kEventDeadline.count());
    }
  }
  HostProgram(const HostProgram&) = delete;
  HostProgram& operator=(const HostProgram&) = delete;

  bool waitForErr(const QByteArray& text, std::chrono::milliseconds timeout = kHostDeadline) {
    return waitFor(err_, text, timeout);
  }
  bool waitForOut(const QByteArray& text, std::chrono::milliseconds timeout = kHostDeadline) {
    return waitFor(out_, text, timeout);
  }
  // The exit code once the program ended by itself; nullopt when it is still
  // running at the deadline or died of a signal.
  std::optional<int> exitCode(std::chrono::milliseconds timeout = kHostDeadline) {
    if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout)) {
      return std::nullopt;
    }
    if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_.exitCode();
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }

  const QByteArray& out() const { return out_; }
  const QByteArray& err() const { return err_; }

 private:
  bool waitFor(const QByteArray& stream, const QByteArray& text, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return stream.contains(text) || process_.state() == QProcess::NotRunning; }, timeout) &&
           stream.contains(text);
  }

  QProcess process_;
  QByteArray out_;
  QByteArray err_;
};

// The runtime, state, data, configuration, cache and temporary folders of
// one user, all new, and the environment that points the program at them on
// the X display.
class UserFolders {
 public:
  UserFolders();
  bool valid() const { return valid_; }
  QString path(const QString& name) const { return root_.filePath(name); }
  QProcessEnvironment environment() const;

 private:
  QTemporaryDir root_;
  bool valid_ = false;
};

}  // namespace runner::testing
