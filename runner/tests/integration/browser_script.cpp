/*
 * Writes a shell script and talks with it through files in one folder, since the script runs in a
 * process of its own. The script leaves the opened address in `opened` and curl's status in
 * `done`; openedUrl() and curlStatus() read those files afresh at each call, so an empty answer
 * means "not yet" and a test polls. In the other direction release() writes to a named pipe that
 * exists only for a held script. The constructor reports failure through valid_ alone, so valid()
 * is asked before the script is used.
 */
#include "runner/tests/integration/browser_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace runner::testing {

namespace {

// nullopt means the file cannot be opened, usually because it is not there yet; an empty file
// gives an empty array instead.
std::optional<QByteArray> contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// Single-quoted for the shell (the folders the tests make hold no quote).
QString quoted(const QString& text) { return "'" + text + "'"; }

}  // namespace

BrowserScript::BrowserScript(const QString& folder, const QString& ca_file, Start start)
    : folder_(folder), held_(start == Start::held) {
  // Each early return leaves valid_ false. A quote in either path would end the script's
  // single-quoted words early, so such paths are refused.
  if (!QDir().mkpath(folder_) || folder_.contains('\'') || ca_file.contains('\'')) return;
  const QString release = folder_ + "/release";
  // mkfifo fails when the name is taken, so a held script needs a folder that holds no `release`
  // from an earlier one.
  if (held_ && ::mkfifo(QFile::encodeName(release).constData(), 0600) != 0) return;
  // Each mark appears whole (written aside, then renamed). A held script
  // waits on the release pipe, which the test writes a line to; the bound
  // only keeps an abandoned script from staying for ever.
  const QString script = QStringLiteral(
                             "#!/bin/sh\n"
                             "printf '%s\\n' \"$1\" > %1/url.part && mv %1/url.part %1/opened\n"
                             "if [ -p %2 ]; then timeout 600 sh -c 'read line < \"$0\"' %2; fi\n"
                             "curl --noproxy '*' --cacert %3 -sS -L -o %1/page \"$1\"\n"
                             "echo $? > %1/status.part && mv %1/status.part %1/done\n")
                             .arg(quoted(folder_), quoted(release), quoted(ca_file));
  QFile file(program());
  if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) return;
  file.close();
  // Runs after close(), so the text is on disk before the script counts as valid; the owner's
  // execute bit lets it be started by its path.
  valid_ = file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool BrowserScript::makeDefaultFor(const QString& config_home, const QString& data_home) const {
  if (!valid_ || !QDir().mkpath(data_home + "/applications")) return false;
  const QString entry = QStringLiteral("test-browser.desktop");
  QFile desktop(data_home + "/applications/" + entry);
  // arg() replaces only numbered markers: %1 becomes the script's path, while %u stays for the
  // desktop's launcher, which puts the address there.
  const QString desktop_text = QStringLiteral(
                                   "[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Test browser\n"
                                   "Exec=%1 %u\n"
                                   "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
                                   .arg(program());
  if (!desktop.open(QIODevice::WriteOnly) || desktop.write(desktop_text.toUtf8()) < 0) return false;
  desktop.close();
  QFile defaults(config_home + "/mimeapps.list");
  const QString defaults_text = QStringLiteral(
                                    "[Default Applications]\n"
                                    "x-scheme-handler/http=%1\n"
                                    "x-scheme-handler/https=%1\n")
                                    .arg(entry);
  if (!QDir().mkpath(config_home) || !defaults.open(QIODevice::WriteOnly) ||
      defaults.write(defaults_text.toUtf8()) < 0) {
    return false;
  }
  return true;
}

BrowserScript::~BrowserScript() {
  // Only a script that has started and not finished is let go; release() does not block, so the
  // destructor cannot hang on the pipe.
  if (held_ && openedUrl() && !curlStatus()) release();
}

std::optional<QString> BrowserScript::openedUrl() const {
  const std::optional<QByteArray> url = contents(folder_ + "/opened");
  if (!url) return std::nullopt;
  return QString::fromUtf8(url->trimmed());
}

bool BrowserScript::release() {
  // Opened without blocking: it fails while nobody reads the pipe.
  const int pipe = ::open(QFile::encodeName(folder_ + "/release").constData(), O_WRONLY | O_NONBLOCK);
  if (pipe < 0) return false;
  // The newline matters: the script's `read line` returns once it has a whole line.
  const bool written = ::write(pipe, "go\n", 3) == 3;
  ::close(pipe);
  return written;
}

std::optional<int> BrowserScript::curlStatus() const {
  const std::optional<QByteArray> status = contents(folder_ + "/done");
  if (!status) return std::nullopt;
  // toInt() gives 0 for text that is no number, which would look like curl's success; the flag
  // keeps the two apart.
  bool number = false;
  const int value = status->trimmed().toInt(&number);
  return number ? std::optional<int>(value) : std::nullopt;
}

}  // namespace runner::testing
