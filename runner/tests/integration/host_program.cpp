#include "runner/tests/integration/host_program.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <fstream>
#include <sstream>
#include <string>

#include "devproxy/app_endpoints.h"
#include "uiruntime/tests/support/test_renderer.h"

namespace runner::testing {

namespace {

// The fields of /proc/PID/stat after the program's name, which is in
// parentheses and may hold anything; empty when the process is gone.
std::vector<std::string> statFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return {};
  std::istringstream rest(line.substr(name_end + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Counted from the pid as the first: the third field is the state, the
// fourth the parent, the 22nd the start time.
constexpr std::size_t kStateField = 0;
constexpr std::size_t kParentField = 1;
constexpr std::size_t kStartTimeField = 19;

pid_t parentOf(pid_t pid) {
  const std::vector<std::string> fields = statFields(pid);
  return fields.size() > kParentField ? static_cast<pid_t>(std::stol(fields[kParentField])) : 0;
}

}  // namespace

std::vector<ProcessIdentity> descendantsOf(pid_t pid) {
  // Every process's parent, read once.
  std::multimap<pid_t, ProcessIdentity> children;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const pid_t id = static_cast<pid_t>(entry.toInt(&number));
    if (!number) continue;
    const std::vector<std::string> fields = statFields(id);
    if (fields.size() <= kStartTimeField) continue;
    children.emplace(static_cast<pid_t>(std::stol(fields[kParentField])),
                     ProcessIdentity{id, std::stoull(fields[kStartTimeField])});
  }
  std::vector<ProcessIdentity> found;
  std::vector<pid_t> pending{pid};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second.pid);
    }
  }
  return found;
}

bool stillRunning(const ProcessIdentity& process) {
  const std::vector<std::string> fields = statFields(process.pid);
  if (fields.size() <= kStartTimeField) return false;
  if (std::stoull(fields[kStartTimeField]) != process.start_time) return false;
  return fields[kStateField] != "Z" && fields[kStateField] != "X";
}

QString executableOf(pid_t pid) {
  return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}

std::string endedBySignal(int number) {
  const char* name = ::strsignal(number);
  return "ended by signal " + std::to_string(number) + " (" + (name != nullptr ? name : "unknown") + ")";
}

bool waitUntilGone(const std::vector<ProcessIdentity>& processes, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return std::none_of(processes.begin(), processes.end(), stillRunning); }, timeout);
}

UserFolders::UserFolders() { valid_ = root_.isValid() && make(); }

UserFolders::UserFolders(const QString& kept) : root_(QString()), kept_(QDir(kept).absolutePath()) {
  root_.remove();
  valid_ = make();
}

bool UserFolders::make() {
  for (const char* folder : {"runtime", "state", "data", "config", "cache", "tmp"}) {
    if (!QDir().mkpath(path(folder))) return false;
  }
  return ::chmod(QFile::encodeName(path("runtime")).constData(), 0700) == 0;
}

QProcessEnvironment UserFolders::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", path("runtime"));
  environment.insert("XDG_STATE_HOME", path("state"));
  environment.insert("XDG_DATA_HOME", path("data"));
  environment.insert("XDG_CONFIG_HOME", path("config"));
  environment.insert("XDG_CACHE_HOME", path("cache"));
  environment.insert("TMPDIR", path("tmp"));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  // The native log's debug lines too (each channel call, each read): the
  // tests follow the program by them.
  environment.insert("OVELIN_NATIVE_DEBUG", "1");
  // A user's program picks no renderer: Qt Quick's default one draws (on
  // Xvfb that is OpenGL through Mesa's software rasteriser, on its own
  // render thread); a sanitizer build draws with the software one.
  if (uiruntime::testing::kDrawsWithTheDefaultRenderer) {
    environment.remove("QT_QUICK_BACKEND");
  } else {
    environment.insert("QT_QUICK_BACKEND", "software");
  }
  // Under the address sanitizer: whole allocation stacks, so that a leak
  // the program reports names its owner past Qt's own frames.
  const QString asan = environment.value("ASAN_OPTIONS");
  environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "fast_unwind_on_malloc=0");
  return environment;
}

int unusedListenPort() {
  int low = 32768;
  int high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  // Below the ephemeral range, above the ports services are known by; past
  // its top when it starts too low for that.
  const bool below = low > 11000;
  const int first = below ? 10000 : high + 1;
  const int last = below ? low - 1 : 65535;
  if (first > last) return 0;
  std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> ports(first, last);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = ports(pick);
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) return port;
  }
  return 0;
}

bool writeDevelopmentProxySecrets(const QString& folder, const QJsonObject& more) {
  QJsonObject secrets = more;
  secrets.insert("ANON_USER_HASH_KEY", QString::fromLatin1(corvane::tools::kAnonymousTestKey.data(),
                                                           static_cast<qsizetype>(corvane::tools::kAnonymousTestKey.size())));
  QFile file(folder + "/secrets.json");
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(QJsonDocument(secrets).toJson(QJsonDocument::Compact)) > 0 && file.flush();
}

namespace {

// The build's program as this test process's own copy: a link to it in a
// folder laid out as the build's (the module's folder, the engine's version
// file and the engine's build folder beside it, linked), with the
// development proxy's key in a secrets.json beside it. One for the whole
// process, so that every start runs the same program file.
// The copies share one folder laid out as the build's runner folder: the
// program, or another program file of that folder (the handheld-microphone
// form), with the build's data and engine beside it.
QString ownCopyOfTheBuiltProgram(const QString& built_program) {
  static const QTemporaryDir folder;
  static const bool laid_out = [] {
    if (!folder.isValid()) return false;
    const QDir build_runner = QFileInfo(RUNNER_PROGRAM).absoluteDir();
    const QString runner = folder.filePath("runner");
    if (!QDir().mkpath(runner)) return false;
    for (const char* beside : {"data", "engine"}) {
      if (!QFile::link(build_runner.filePath(beside), runner + "/" + beside)) return false;
    }
    QDir build_root = build_runner;
    if (!build_root.cdUp() || !QFile::link(build_root.filePath("corvane"), folder.filePath("corvane"))) return false;
    return writeDevelopmentProxySecrets(runner);
  }();
  static std::map<QString, QString> copies;
  if (!laid_out) return QString();
  const QFileInfo built(built_program);
  if (const auto made = copies.find(built.absoluteFilePath()); made != copies.end()) return made->second;
  const QString copy = folder.filePath("runner") + "/" + built.fileName();
  // A hard link where the two folders share a file system, else a copy.
  if (::link(QFile::encodeName(built.absoluteFilePath()).constData(), QFile::encodeName(copy).constData()) != 0 &&
      !QFile::copy(built.absoluteFilePath(), copy)) {
    return QString();
  }
  copies.emplace(built.absoluteFilePath(), copy);
  return copy;
}

}  // namespace

QString builtProgramCopy() { return ownCopyOfTheBuiltProgram(QStringLiteral(RUNNER_PROGRAM)); }

std::unique_ptr<HostProgram> startBuiltProgram(const QProcessEnvironment& environment, const QStringList& arguments,
                                               const QString& built_program) {
  const QString built = built_program.isEmpty() ? QStringLiteral(RUNNER_PROGRAM) : built_program;
  return std::make_unique<HostProgram>(ownCopyOfTheBuiltProgram(built), arguments, environment, RUNNER_SOURCE_DIR);
}

ProgramInstall::ProgramInstall(const QString& folder) : folder_(folder) {
  // The build's assets beside its module (the tray icon) come along.
  const QString assets = QFileInfo(QStringLiteral(RUNNER_APP_MODULE)).absolutePath() + "/skein_assets";
  valid_ = QDir().mkpath(folder_ + "/data") && QFile::copy(RUNNER_PROGRAM, program()) &&
           QFile::link(RUNNER_APP_MODULE, folder_ + "/data/libapp.so") &&
           QFile::link(assets, folder_ + "/data/skein_assets") && writeDevelopmentProxySecrets(folder_);
}

bool ProgramInstall::linkEngine() {
  return QDir().mkpath(folder_ + "/engine") && QFile::link(RUNNER_ENGINE, enginePath());
}

std::unique_ptr<HostProgram> ProgramInstall::start(const QProcessEnvironment& environment,
                                                   const QString& working_directory,
                                                   const QStringList& arguments) const {
  return std::make_unique<HostProgram>(program(), arguments, environment, working_directory);
}

LaunchedProgram::LaunchedProgram(const QString& root, const QStringList& arguments,
                                 const QProcessEnvironment& environment, const QString& working_directory,
                                 bool follow_relaunches) {
  if (!output_folder_.isValid()) {
    problem_ = "no folder for the program's output";
    return;
  }
  out_file_.setFileName(output_folder_.filePath("out"));
  err_file_.setFileName(output_folder_.filePath("err"));
  // Only while the launcher runs, unless the program may start it again:
  // orphans of this process's other children are left to the system.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    problem_ = "this process cannot adopt the launcher's child";
    return;
  }
  subreaper_ = true;
  QProcess launcher;
  launcher.setProcessEnvironment(environment);
  launcher.setWorkingDirectory(working_directory);
  launcher.setStandardOutputFile(out_file_.fileName());
  launcher.setStandardErrorFile(err_file_.fileName());
  launcher.start(root + "/ovelin_dareduziv", arguments);
  const bool ended = waitUntil([&] { return launcher.state() == QProcess::NotRunning; });
  if (!ended) {
    launcher.kill();
    launcher.waitForFinished(static_cast<int>(uiruntime::testing::kEventDeadline.count()));
  }
  if (!follow_relaunches) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    subreaper_ = false;
  }
  out_file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  err_file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);

  // The launcher's children are this process's now; the program is the one
  // running a version folder's program.
  versions_ = QFileInfo(root).canonicalFilePath() + "/app/";
  const std::vector<pid_t> programs = adoptedFrom(versions_);
  if (!ended) {
    problem_ = "the launcher did not end";
  } else if (launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0) {
    problem_ = launcher.error() == QProcess::FailedToStart
                   ? "no launcher could be started: " + launcher.errorString().toStdString()
                   : "the launcher ended with status " + std::to_string(launcher.exitCode());
  } else {
    problem_ = takeOne(programs, versions_);
  }
  if (!problem_.empty()) launcher_output_ = out() + err();
  if (!programs.empty() && current_.pid == 0) takeOne(programs, versions_);
}

LaunchedProgram::~LaunchedProgram() {
  failOnQmlFaults();
  if (running()) {
    ::kill(current_.pid, SIGKILL);
    waitUntil([&] { return !running(); }, uiruntime::testing::kEventDeadline);
  }
  if (subreaper_) ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}

std::vector<pid_t> LaunchedProgram::programsBelow(const QString& folder, bool children_only) const {
  std::vector<pid_t> programs;
  for (const ProcessIdentity& process : descendantsOf(::getpid())) {
    const QString program = executableOf(process.pid);
    if ((!children_only || parentOf(process.pid) == ::getpid()) && program.startsWith(folder) &&
        QFileInfo(program).fileName() == "ovelin_dareduziv") {
      programs.push_back(process.pid);
    }
  }
  return programs;
}

std::vector<pid_t> LaunchedProgram::adoptedFrom(const QString& folder) const { return programsBelow(folder, true); }

std::vector<pid_t> LaunchedProgram::programsFrom(const QString& version) const {
  return programsBelow(versions_ + version + "/", false);
}

std::string LaunchedProgram::takeOne(const std::vector<pid_t>& programs, const QString& folder) {
  if (programs.empty()) return "the launcher left no program from " + folder.toStdString();
  // Any program left is this process's to end.
  current_ = Adopted{.pid = programs.front(), .wait_status = std::nullopt, .lost = false};
  for (std::size_t i = 1; i < programs.size(); ++i) {
    ::kill(programs[i], SIGKILL);
    ::waitpid(programs[i], nullptr, 0);
  }
  if (programs.size() == 1) return {};
  return "the launcher left " + std::to_string(programs.size()) + " programs from " + folder.toStdString();
}

std::string LaunchedProgram::followRelaunch(const QString& version, std::chrono::milliseconds timeout) {
  const QString folder = versions_ + version + "/";
  std::vector<pid_t> adopted;
  waitUntil(
      [&] {
        adopted = adoptedFrom(folder);
        return !adopted.empty() && !running();
      },
      timeout);
  if (adopted.empty()) {
    return "no program from " + folder.toStdString() + " came to this process (the one before " + ending() + ")";
  }
  if (running()) return "the program before (pid " + std::to_string(current_.pid) + ") did not exit";
  previous_ = current_;
  return takeOne(adopted, folder);
}

bool LaunchedProgram::Adopted::reap() {
  if (wait_status || lost) return true;
  int status = 0;
  const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
  if (reaped == pid) {
    wait_status = status;
  } else if (reaped < 0 && errno != EINTR) {
    lost = true;
  }
  return wait_status || lost;
}

std::optional<int> LaunchedProgram::Adopted::exitCode() const {
  if (!wait_status || !WIFEXITED(*wait_status)) return std::nullopt;
  return WEXITSTATUS(*wait_status);
}

std::string LaunchedProgram::Adopted::ending() const {
  if (!wait_status && !lost) return "running";
  if (!wait_status) return "ended, its status unknown (not this process's child)";
  if (WIFSIGNALED(*wait_status)) return endedBySignal(WTERMSIG(*wait_status));
  if (!WIFEXITED(*wait_status)) return "ended by a signal";
  return "exited with status " + std::to_string(WEXITSTATUS(*wait_status));
}

bool LaunchedProgram::running() const { return current_.pid != 0 && !current_.reap(); }

std::optional<int> LaunchedProgram::exitCode(std::chrono::milliseconds timeout) {
  if (current_.pid == 0 || !waitUntil([&] { return !running(); }, timeout)) return std::nullopt;
  return current_.exitCode();
}

std::string LaunchedProgram::ending() const {
  if (current_.pid == 0) return "not started: " + problem_;
  running();
  return current_.ending();
}

void LaunchedProgram::signal(int number) {
  if (running()) ::kill(current_.pid, number);
}

const QByteArray& LaunchedProgram::grown(QFile& file, QByteArray& text) {
  if (file.isOpen()) text += file.readAll();
  return text;
}

}  // namespace runner::testing
