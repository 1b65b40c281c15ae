/*
 * Maps the two colon modes to their wire texts and back. Unknown text yields no mode, while a
 * value outside the enumerators is written as "standard".
 */
#include "corvane/records/colon_mode.h"

namespace corvane {

std::string_view wire_value(ColonCommandMode mode) {
  switch (mode) {
    case ColonCommandMode::STANDARD:
      return "standard";
    case ColonCommandMode::EXPLICIT:
      return "explicit";
  }
  return "standard";
}

std::optional<ColonCommandMode> parse_colon_command_mode(std::string_view wire) {
  if (wire == "standard") return ColonCommandMode::STANDARD;
  if (wire == "explicit") return ColonCommandMode::EXPLICIT;
  return std::nullopt;
}

}  // namespace corvane
