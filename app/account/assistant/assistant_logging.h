#pragma once
// The assistant's error lines: the message followed by the failure's text,
// with the failure itself (and so its trace) attached.
#include <exception>
#include <string>
#include <string_view>

#include "app/core/logging/logging_service.h"
#include "base/failure.h"

namespace app {

inline void logAssistantError(LoggingService& logging, std::string_view tag, const std::string& what,
                              std::exception_ptr error) {
  LogDetails details;
  details.error = error;
  logging.error(what + base::failure_message(error), tag, std::move(details));
}

inline void logAssistantError(LoggingService& logging, std::string_view tag, const std::string& line) {
  logging.error(line, tag, LogDetails());
}

}  // namespace app
