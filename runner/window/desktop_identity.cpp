#include "runner/window/desktop_identity.h"

#include <QGuiApplication>
#include <QString>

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

}  // namespace runner
