#include "runner/window/desktop_identity.h"

#include <QGuiApplication>
#include <QString>

#include <vector>

#include "base/ascii.h"
#include "platform/instance/update_in_progress.h"

namespace runner {

std::string BuildAppUserModelId(std::string_view program_id) {
  constexpr std::size_t kMaxLength = 128;
  std::string id = "Ovelin.";
  for (char c : program_id) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_';
    if (kept) id += c;
  }
  if (id.size() > kMaxLength) id.resize(kMaxLength);
  return id;
}

void ApplyProcessAppUserModelId(std::string_view program_id) {
  QGuiApplication::setDesktopFileName(QString::fromStdString(BuildAppUserModelId(program_id)));
}

std::string StableLauncherPath(std::string_view program_path) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= program_path.size(); ++i) {
    if (i == program_path.size() || program_path[i] == '/' || program_path[i] == '\\') {
      parts.push_back(program_path.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  const std::size_t n = parts.size();
  if (n < 4 || parts[n - 1].empty() || !platform::IsVersionText(parts[n - 2]) ||
      !base::equals_ascii_ignoring_case(parts[n - 3], "app")) {
    return std::string(program_path);
  }
  std::string stable;
  for (std::size_t i = 0; i + 3 < n; ++i) {
    stable += parts[i];
    stable += '/';
  }
  stable += parts[n - 1];
  return stable;
}

}  // namespace runner
