#pragma once
// One run of the desktop program as a user starts it, its output collected
// as it comes, and the folders and display setting of such a start.
#include <sys/types.h>

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/support/qml_warnings.h"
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

// A process as the system knows it: its id and its start time, so that a
// later process given the same id is not taken for it.
struct ProcessIdentity {
  pid_t pid = 0;
  unsigned long long start_time = 0;
  bool operator==(const ProcessIdentity&) const = default;
};

// The processes below `pid` now: its children, theirs, and so on.
std::vector<ProcessIdentity> descendantsOf(pid_t pid);
// Whether the process still runs (one that ended but was not reaped yet has
// ended).
bool stillRunning(const ProcessIdentity& process);
// The program file the process runs, its links resolved; empty when it
// cannot be read.
QString executableOf(pid_t pid);
// Runs the event loop until none of `processes` runs (true) or `timeout`
// passes (false).
bool waitUntilGone(const std::vector<ProcessIdentity>& processes, std::chrono::milliseconds timeout = kHostDeadline);

// "ended by signal N (its name)".
std::string endedBySignal(int number);

// A started desktop program as a test watches it: its state, its output,
// its signals and the processes it started.
class RunningProgram {
 public:
  RunningProgram() = default;
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  virtual ~RunningProgram() = default;

  // The exit code once the program ended by itself; nullopt when it is still
  // running at the deadline or died of a signal.
  virtual std::optional<int> exitCode(std::chrono::milliseconds timeout = kHostDeadline) = 0;
  virtual bool running() const = 0;
  // How the program stands, for a failure's message: "running", "exited
  // with status N" or "ended by signal N (its name)" (a crash, a kill).
  virtual std::string ending() const = 0;
  virtual void signal(int number) = 0;
  virtual pid_t pid() const = 0;
  // The processes the program started that run now (its engine, say).
  std::vector<ProcessIdentity> descendants() const {
    return running() ? descendantsOf(pid()) : std::vector<ProcessIdentity>{};
  }
  virtual const QByteArray& out() const = 0;
  virtual const QByteArray& err() const = 0;

 protected:
  // A run that wrote a QML binding loop or an unknown property fails,
  // whatever its test looked at; each program's destructor asks.
  void failOnQmlFaults() const {
    const std::vector<std::string> faults = qmlFaultLines((out() + err()).toStdString());
    if (!faults.empty()) ADD_FAILURE() << "the program wrote QML faults:\n" << qmlFaultReport(faults);
  }
};

class HostProgram : public RunningProgram {
 public:
  HostProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
              const QString& working_directory) {
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(working_directory);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { out_ += process_.readAllStandardOutput(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { err_ += process_.readAllStandardError(); });
    process_.start(program, arguments);
  }
  ~HostProgram() override {
    failOnQmlFaults();
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(uiruntime::testing::kEventDeadline.count());
    }
  }

  bool waitForErr(const QByteArray& text, std::chrono::milliseconds timeout = kHostDeadline) {
    return waitFor(err_, text, timeout);
  }
  bool waitForOut(const QByteArray& text, std::chrono::milliseconds timeout = kHostDeadline) {
    return waitFor(out_, text, timeout);
  }
  std::optional<int> exitCode(std::chrono::milliseconds timeout = kHostDeadline) override {
    if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout)) {
      return std::nullopt;
    }
    if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_.exitCode();
  }
  bool running() const override { return process_.state() != QProcess::NotRunning; }
  std::string ending() const override {
    if (running()) return "running";
    // A crashed QProcess's exit code is the signal that ended it.
    if (process_.exitStatus() != QProcess::NormalExit) return endedBySignal(process_.exitCode());
    return "exited with status " + std::to_string(process_.exitCode());
  }
  // Nothing once the program ended: its pid reads 0 then, and a signal to
  // 0 goes to the test's own process group.
  void signal(int number) override {
    if (running()) ::kill(pid(), number);
  }
  pid_t pid() const override { return static_cast<pid_t>(process_.processId()); }

  const QByteArray& out() const override { return out_; }
  const QByteArray& err() const override { return err_; }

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
// the X display. Qt Quick draws with its default renderer there, as for a
// user: no renderer is chosen.
class UserFolders {
 public:
  UserFolders();
  // The folders below `kept`, made where missing and left there: a user who
  // comes back finds what the last run stored.
  explicit UserFolders(const QString& kept);
  bool valid() const { return valid_; }
  QString path(const QString& name) const { return kept_.isEmpty() ? root_.filePath(name) : kept_ + "/" + name; }
  QProcessEnvironment environment() const;
  // The program's application-support folder below the data folder.
  QString supportFolder() const { return path("data") + "/Ovelin/Ovelin Dareduziv"; }
  // The program's config folder below the config folder: its preferences.
  QString configFolder() const { return path("config") + "/Ovelin/Ovelin Dareduziv"; }

 private:
  bool make();

  QTemporaryDir root_;
  QString kept_;
  bool valid_ = false;
};

// A secrets.json in `folder` that holds `more` and the development proxy's
// test key, which the program signs its anonymous tokens with when its
// build has no key of its own (a build a user installs never has that one).
bool writeDevelopmentProxySecrets(const QString& folder, const QJsonObject& more = {});

// A loopback port no socket holds, for a program the test starts to listen
// on; 0 when none was found. It lies below the range the system hands out
// for a bind to port 0 and for outgoing connections: a port from there,
// free a moment ago, may be another process's by the time the program
// listens.
int unusedListenPort();

// The built program started as the README starts it, from the root of the
// source tree, in `environment`, but as the test's own copy: a link to the
// build's program file in a folder laid out as the build's, with the
// development proxy's key beside it (writeDevelopmentProxySecrets). It
// finds its module and its engine in the build it came from.
// `built_program` names another program file of the build's runner folder
// to start the same way (the handheld-microphone form); none: the program.
std::unique_ptr<HostProgram> startBuiltProgram(const QProcessEnvironment& environment,
                                               const QStringList& arguments = {},
                                               const QString& built_program = {});
// The path that copy runs from; empty when it could not be made.
QString builtProgramCopy();

// The program laid out in a folder of its own as an install lays it out: a
// copy of the program, the build's module linked as data/libapp.so and,
// when asked, an engine as engine/corvane. A copy finds no build tree, only
// what lies beside it.
class ProgramInstall {
 public:
  explicit ProgramInstall(const QString& folder);
  bool valid() const { return valid_; }
  const QString& folder() const { return folder_; }
  QString program() const { return folder_ + "/ovelin_dareduziv"; }
  // Where the program looks for its engine first.
  QString enginePath() const { return folder_ + "/engine/corvane"; }
  // The build's engine linked there.
  bool linkEngine();
  std::unique_ptr<HostProgram> start(const QProcessEnvironment& environment, const QString& working_directory,
                                     const QStringList& arguments = {}) const;

 private:
  QString folder_;
  bool valid_ = false;
};

// The program as an install starts it: the install root's launcher, which
// starts the version's program in a session of its own and ends. This
// process is a child subreaper while the launcher runs, so the program the
// launcher left becomes its child: it is waited for and its exit status read
// as any child's. The program's output goes to files (the launcher's pipes
// would close as the launcher ends) and is read from them as it comes.
//
// A program that may relaunch itself (it installs an update and starts the
// launcher again before it exits) is started with `follow_relaunches`: this
// process then stays a subreaper as long as the object lives, so that the
// program the new launcher leaves comes here too, and followRelaunch()
// takes it on.
class LaunchedProgram : public RunningProgram {
 public:
  LaunchedProgram(const QString& root, const QStringList& arguments, const QProcessEnvironment& environment,
                  const QString& working_directory, bool follow_relaunches = false);
  ~LaunchedProgram() override;

  // Empty once the launcher ended with status 0 and left exactly one
  // program from a version folder of the root; else what went wrong.
  const std::string& problem() const { return problem_; }
  // The launcher's output (empty unless it failed).
  const QByteArray& launcherOutput() const { return launcher_output_; }

  // The processes below this one that run ROOT/app/VERSION's program: a
  // relaunched program before it is adopted too.
  std::vector<pid_t> programsFrom(const QString& version) const;
  // Waits until the program ended and a program from ROOT/app/VERSION is
  // this process's child (the launcher that started it gone); that one is
  // the program from then on, and the ended one's ending is kept. Empty
  // once so; else what did not come.
  std::string followRelaunch(const QString& version, std::chrono::milliseconds timeout = kHostDeadline);
  // The program before the last relaunch: its id, exit code (nullopt when
  // it died of a signal or no status is known) and ending.
  pid_t previousPid() const { return previous_.pid; }
  std::optional<int> previousExitCode() const { return previous_.exitCode(); }
  std::string previousEnding() const { return previous_.ending(); }

  std::optional<int> exitCode(std::chrono::milliseconds timeout = kHostDeadline) override;
  bool running() const override;
  std::string ending() const override;
  void signal(int number) override;
  pid_t pid() const override { return current_.pid; }
  const QByteArray& out() const override { return grown(out_file_, out_); }
  const QByteArray& err() const override { return grown(err_file_, err_); }

 private:
  // One program this process adopted: reaped once it ended, its wait
  // status kept.
  struct Adopted {
    pid_t pid = 0;
    std::optional<int> wait_status;
    // Reaped by someone else: its status is not known.
    bool lost = false;
    // Whether it ended (reaping it then).
    bool reap();
    std::optional<int> exitCode() const;
    std::string ending() const;
  };
  // The processes below this one running a program from `folder` (a
  // version folder, or the root's app/); with `children_only`, those that
  // are this process's children.
  std::vector<pid_t> programsBelow(const QString& folder, bool children_only) const;
  std::vector<pid_t> adoptedFrom(const QString& folder) const;
  // The first of `programs` (adopted from `folder`) becomes the program,
  // the others are ended; empty when there was exactly one.
  std::string takeOne(const std::vector<pid_t>& programs, const QString& folder);
  // What came into `file` since the last look, appended to `text`.
  static const QByteArray& grown(QFile& file, QByteArray& text);

  QTemporaryDir output_folder_;
  // The root's version folders, "ROOT/app/" with the root's links resolved.
  QString versions_;
  bool subreaper_ = false;
  mutable Adopted current_;
  Adopted previous_;
  std::string problem_;
  QByteArray launcher_output_;
  mutable QFile out_file_;
  mutable QFile err_file_;
  mutable QByteArray out_;
  mutable QByteArray err_;
};

}  // namespace runner::testing
