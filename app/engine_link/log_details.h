#pragma once
// The optional parts of a warning or an error of the engine link's log
// lines, built without spelling out every member.
#include <optional>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"

namespace app {

inline LogDetails logDetails(std::optional<std::string> code = std::nullopt, LogData context = {},
                             LogValues data = {}) {
  LogDetails details;
  details.code = std::move(code);
  details.context = std::move(context);
  details.data = std::move(data);
  return details;
}

}  // namespace app
