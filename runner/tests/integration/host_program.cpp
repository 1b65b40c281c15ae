#include "runner/tests/integration/host_program.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <fstream>
#include <sstream>
#include <string>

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

std::unique_ptr<HostProgram> startBuiltProgram(const QProcessEnvironment& environment, const QStringList& arguments) {
  return std::make_unique<HostProgram>(RUNNER_PROGRAM, arguments, environment, RUNNER_SOURCE_DIR);
}

ProgramInstall::ProgramInstall(const QString& folder) : folder_(folder) {
  valid_ = QDir().mkpath(folder_ + "/data") && QFile::copy(RUNNER_PROGRAM, program()) &&
           QFile::link(RUNNER_APP_MODULE, folder_ + "/data/libapp.so");
}

bool ProgramInstall::linkEngine() {
  return QDir().mkpath(folder_ + "/engine") && QFile::link(RUNNER_ENGINE, enginePath());
}

std::unique_ptr<HostProgram> ProgramInstall::start(const QProcessEnvironment& environment,
                                                   const QString& working_directory,
                                                   const QStringList& arguments) const {
  return std::make_unique<HostProgram>(program(), arguments, environment, working_directory);
}

}  // namespace runner::testing
