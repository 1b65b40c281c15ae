#include "runner/text_automation/foreground/default_browser.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "runner/log/native_log.h"

namespace runner::text_automation {

namespace {

constexpr int kQueryBoundMs = 2000;

std::vector<std::filesystem::path> DataFolders() {
  std::vector<std::filesystem::path> folders;
  const char* home = std::getenv("HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && *data_home != '\0') {
    folders.emplace_back(data_home);
  } else if (home != nullptr && *home != '\0') {
    folders.push_back(std::filesystem::path(home) / ".local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
  std::stringstream parts(list);
  for (std::string part; std::getline(parts, part, ':');) {
    if (!part.empty()) folders.emplace_back(part);
  }
  return folders;
}

std::string DefaultHttpsHandler() {
  QProcess query;
  query.start("xdg-mime", {"query", "default", "x-scheme-handler/https"});
  if (!query.waitForFinished(kQueryBoundMs) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
    query.kill();
    query.waitForFinished(kQueryBoundMs);
    return {};
  }
  return QString::fromUtf8(query.readAllStandardOutput()).trimmed().toStdString();
}

}  // namespace

std::optional<std::vector<std::string>> DesktopEntryCommand(std::string_view entry) {
  std::string_view exec;
  bool in_entry_group = false;
  while (!entry.empty()) {
    const std::size_t end = entry.find('\n');
    std::string_view line = entry.substr(0, end);
    entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with('[')) {
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    if (in_entry_group && line.starts_with("Exec=")) {
      exec = line.substr(5);
      break;
    }
  }
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == '\\' && i + 1 < exec.size()) {
      word.push_back(exec[++i]);
      in_word = true;
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '%' && i + 1 < exec.size()) {
      // A field code stands for what the launcher would pass: nothing here.
      if (exec[++i] == '%') word.push_back('%');
      in_word = in_word || exec[i] == '%';
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  if (words.empty() || words.front().empty()) return std::nullopt;
  return words;
}

std::filesystem::path FindDesktopEntry(const std::string& id, const std::vector<std::filesystem::path>& data_folders) {
  // A desktop id is a file name, never a path.
  if (id.empty() || id.find('/') != std::string::npos || !id.ends_with(".desktop")) return {};
  for (const std::filesystem::path& folder : data_folders) {
    const std::filesystem::path candidate = folder / "applications" / id;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

bool OpenDefaultBrowserWindow(NativeLog& log) {
  const std::string id = DefaultHttpsHandler();
  const std::filesystem::path entry_file = FindDesktopEntry(id, DataFolders());
  if (entry_file.empty()) {
    log.NativeLogPrintf("[UIAutomation] openDefaultBrowserWindow: no https handler found");
    return false;
  }
  std::ifstream in(entry_file);
  std::stringstream contents;
  contents << in.rdbuf();
  const std::optional<std::vector<std::string>> command = DesktopEntryCommand(contents.str());
  if (!command) {
    log.NativeLogPrintf("[UIAutomation] openDefaultBrowserWindow: the handler's entry has no command");
    return false;
  }
  QStringList arguments;
  for (std::size_t i = 1; i < command->size(); ++i) arguments << QString::fromStdString((*command)[i]);
  const bool started = QProcess::startDetached(QString::fromStdString(command->front()), arguments);
  log.NativeLogPrintf("[UIAutomation] openDefaultBrowserWindow: %s started=%d", id.c_str(), started ? 1 : 0);
  return started;
}

}  // namespace runner::text_automation
