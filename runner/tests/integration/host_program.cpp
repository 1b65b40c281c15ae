#include "runner/tests/integration/host_program.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

namespace runner::testing {

UserFolders::UserFolders() {
  if (!root_.isValid()) return;
  for (const char* folder : {"runtime", "state", "data", "config", "cache", "tmp"}) {
    if (!QDir(root_.path()).mkdir(folder)) return;
  }
  valid_ = ::chmod(QFile::encodeName(path("runtime")).constData(), 0700) == 0;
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
  environment.insert("QT_QUICK_BACKEND", "software");
  // Under the address sanitizer: whole allocation stacks, so that a leak
  // the program reports names its owner past Qt's own frames.
  const QString asan = environment.value("ASAN_OPTIONS");
  environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "fast_unwind_on_malloc=0");
  return environment;
}

}  // namespace runner::testing
