#include "updater/layout/program_version.h"

namespace ovelin::updater {

std::optional<AppVersion> ProgramVersionIn(std::string_view bytes) {
  const auto at = bytes.find(kProgramVersionTag);
  if (at == std::string_view::npos || bytes.find(kProgramVersionTag, at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view rest = bytes.substr(at + kProgramVersionTag.size());
  const auto end = rest.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  return ParseVersionUtf8(rest.substr(0, end));
}

}  // namespace ovelin::updater
