#pragma once
// Crash events and breadcrumbs made from what the engine logs and from an
// exception that ends the process. C++ failures carry no stack frames, and
// their texts sit inside log messages, so the withholding is done here as
// well: a failure's message is kept only when a reportable logger logs a
// failure type whose texts the engine writes itself; otherwise the event
// gets "<redacted>" and the type, and the message is cut out of the logged
// text. Breadcrumbs never carry failure text.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "base/log.h"

namespace spdlog::sinks {
class sink;
}

namespace corvane {

class CrashReporter;

struct FailureInfo {
  std::string type;     // demangled
  std::string message;  // what()
};

// The failure being handled on this thread, when there is one.
std::optional<FailureInfo> current_failure();

// Whether `failure` may be sent with its message when `logger` logs it.
bool failure_text_reportable(std::string_view logger, const FailureInfo& failure);

// A warning's breadcrumb ("category" the logger).
base::Json log_breadcrumb(std::string_view logger, std::string_view text, const std::optional<FailureInfo>& failure);
// An error's event: the template beside the text, and the failure when
// the record was made while handling one.
base::Json log_event(std::string_view logger, base::log::Level level, std::string_view templ, std::string_view text,
                     const std::optional<FailureInfo>& failure);
// The event of an exception that escaped and ends the process.
base::Json terminate_event(const std::optional<FailureInfo>& failure);

// The logging integration: warnings become breadcrumbs, errors and above
// events. Records made on the reporter's own thread are left alone.
std::shared_ptr<spdlog::sinks::sink> crash_log_sink(CrashReporter& reporter);

}  // namespace corvane
