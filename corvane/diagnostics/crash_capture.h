#pragma once
// Crash events and breadcrumbs made from what the engine logs and from an
// exception that ends the process. C++ failures carry no stack frames, and
// their texts sit inside log messages, so the withholding is done here as
// well: a failure's message is kept only when a reportable logger logs a
// failure type whose texts the engine writes itself. A record made while
// any other failure is being handled keeps only its template, whatever the
// line made of the message (quoted, clipped, wrapped in another text), and
// its failure gets "<redacted>" and the type. Breadcrumbs never carry
// failure text.
//
// A failure logged after its `catch` is no failure here: such lines are
// written through base::log::Logger::log_failure, and lines that quote
// dictated text outside any failure use a sensitive logger (crash_scrub.h).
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

// A warning's breadcrumb ("category" the logger): its text, or while a
// failure is handled the text without the failure's message, or only the
// template when that failure's text is not reportable.
base::Json log_breadcrumb(std::string_view logger, std::string_view templ, std::string_view text,
                          const std::optional<FailureInfo>& failure);
// An error's event: the template beside the text (only the template while a
// failure whose text is not reportable is handled), and the failure when
// the record was made while handling one.
base::Json log_event(std::string_view logger, base::log::Level level, std::string_view templ, std::string_view text,
                     const std::optional<FailureInfo>& failure);
// The event of an exception that escaped and ends the process.
base::Json terminate_event(const std::optional<FailureInfo>& failure);

// The logging integration: warnings become breadcrumbs, errors and above
// events. Records made on the reporter's own thread are left alone.
std::shared_ptr<spdlog::sinks::sink> crash_log_sink(CrashReporter& reporter);

}  // namespace corvane
