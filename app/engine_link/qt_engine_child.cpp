#include <unistd.h>

#include <memory>

#include <QProcess>
#include <QProcessEnvironment>

#include "app/engine_link/engine_child.h"
#include "app/engine_link/one_shot.h"

namespace app {

namespace {

class QtEngineChild final : public EngineChild, public std::enable_shared_from_this<QtEngineChild> {
 public:
  explicit QtEngineChild(EngineChildEvents events) : process_(new QProcess), events_(std::move(events)) {}
  ~QtEngineChild() override {
    QObject::disconnect(process_, nullptr, nullptr, nullptr);
    if (process_->state() != QProcess::NotRunning) {
      process_->kill();
      process_->waitForFinished(2000);
    }
    process_->deleteLater();
  }

  QProcess& process() { return *process_; }
  void connectOutput() {
    QObject::connect(process_, &QProcess::readyReadStandardOutput, process_, [this] { readOutput(); });
    QObject::connect(process_, &QProcess::readyReadStandardError, process_, [this] { readErrors(); });
    QObject::connect(process_, &QProcess::finished, process_, [this](int code, QProcess::ExitStatus status) {
      // The handlers may drop the last owner of this child: it stays until
      // they are done.
      const std::shared_ptr<QtEngineChild> self = shared_from_this();
      const EngineChildEvents events = events_;
      readOutput();
      readErrors();
      exit_code_ = status == QProcess::CrashExit ? 128 + code : code;
      if (events.exited) events.exited(*exit_code_);
    });
  }

  std::int64_t pid() const override { return pid_; }
  void setPid(std::int64_t pid) { pid_ = pid; }
  void terminate() override {
    if (process_->state() != QProcess::NotRunning) process_->terminate();
  }
  void kill() override {
    if (process_->state() != QProcess::NotRunning) process_->kill();
  }
  std::optional<std::int64_t> exitCode() const override { return exit_code_; }

 private:
  void readOutput() {
    const QByteArray bytes = process_->readAllStandardOutput();
    if (!bytes.isEmpty() && events_.standardOutput) events_.standardOutput(std::string_view(bytes.data(), bytes.size()));
  }
  void readErrors() {
    const QByteArray bytes = process_->readAllStandardError();
    if (!bytes.isEmpty() && events_.standardError) events_.standardError(std::string_view(bytes.data(), bytes.size()));
  }

  QProcess* process_;
  EngineChildEvents events_;
  std::int64_t pid_ = 0;
  std::optional<std::int64_t> exit_code_;
};

}  // namespace

EnvironmentEntries currentProcessEnvironment() {
  EnvironmentEntries entries;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& name : system.keys()) {
    entries.emplace_back(name.toStdString(), system.value(name).toStdString());
  }
  return entries;
}

QCoro::Task<EngineChildLauncher::Started> QtEngineChildLauncher::start(const EngineLaunchSpec& spec,
                                                                       const EnvironmentEntries& environment,
                                                                       EngineChildEvents events) {
  auto child = std::make_shared<QtEngineChild>(std::move(events));
  QProcess& process = child->process();
  QProcessEnvironment env;
  for (const auto& [name, value] : environment) env.insert(QString::fromStdString(name), QString::fromStdString(value));
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(QString::fromStdString(spec.workingDirectory.string()));
  // Its own process group, so that a kill of the group ends its helpers too.
  process.setChildProcessModifier([] { ::setsid(); });
  QStringList arguments;
  for (const std::string& argument : spec.arguments) arguments << QString::fromStdString(argument);

  OneShot<std::optional<std::string>> started;
  QObject::connect(&process, &QProcess::started, &process, [started] { started.set(std::nullopt); });
  QObject::connect(&process, &QProcess::errorOccurred, &process, [started, &process](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) started.set(process.errorString().toStdString());
  });
  process.start(QString::fromStdString(spec.executable.string()), arguments);
  // The start is known once the child has exec'd or failed to, which takes
  // no longer than the fork. Waiting for it here, rather than for the
  // event loop's notice, leaves no start suspended when the loop ends
  // first, as it can on a loaded machine when the window closes early.
  process.waitForStarted(-1);
  auto waiter = started.wait();
  const std::optional<std::string> error = co_await waiter;
  QObject::disconnect(&process, &QProcess::started, nullptr, nullptr);
  QObject::disconnect(&process, &QProcess::errorOccurred, nullptr, nullptr);
  if (error) co_return *error;
  child->setPid(process.processId());
  child->connectOutput();
  co_return std::shared_ptr<EngineChild>(std::move(child));
}

}  // namespace app
