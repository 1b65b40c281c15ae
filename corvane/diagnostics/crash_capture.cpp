/*
 * Converts log records and escaping exceptions into JSON for the crash reporter, deciding on the
 * way how much of a failure's text may go along. The sink receives each record, looks up the
 * exception being handled on the current thread, and passes both to the breadcrumb or event
 * builder. Those builders ask `failure_text_reportable` whether the message may stay. The
 * terminate event follows the same rule but has no logger or record behind it.
 */
#include "corvane/diagnostics/crash_capture.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <typeinfo>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include "base/demangle.h"
#include "base/json.h"
#include "base/log_sinks.h"
#include "corvane/diagnostics/crash_reporter.h"
#include "corvane/diagnostics/crash_scrub.h"

namespace corvane {
namespace {

// Failure types whose messages the engine or the system writes from fixed
// texts and error codes, never from a value it was handling.
constexpr std::array<std::string_view, 5> kReportableFailureTypes = {
    "corvane::PipelineStartupError", "corvane::SocketRequestError", "corvane::FileNotFoundError",
    "std::system_error", "boost::system::system_error",
};

// `text` with every copy of `message` replaced.
std::string without(std::string_view text, std::string_view message) {
  std::string out(text);
  // An empty message would be found at every position, and the loop would insert replacements
  // without end.
  if (message.empty()) return out;
  for (std::size_t at = out.find(message); at != std::string::npos; at = out.find(message, at)) {
    out.replace(at, message.size(), REDACTED_FAILURE_TEXT);
    // The search resumes behind the replacement; a message that occurs inside the replacement text
    // would otherwise be found again forever.
    at += REDACTED_FAILURE_TEXT.size();
  }
  return out;
}

// What a record made without a template may keep of itself: nothing.
std::string template_of(std::string_view templ) {
  return templ.empty() ? std::string(REDACTED_FAILURE_TEXT) : std::string(templ);
}

// Critical is sent as "fatal", the level the terminate event uses too; a value outside the listed
// levels falls back to "error".
std::string_view level_text(base::log::Level level) {
  switch (level) {
    case base::log::Level::debug: return "debug";
    case base::log::Level::info: return "info";
    case base::log::Level::warning: return "warning";
    case base::log::Level::error: return "error";
    case base::log::Level::critical: return "fatal";
  }
  return "error";
}

double unix_time_s() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A null `mechanism` leaves that key out, as for logged failures; a given one marks the exception
// as unhandled.
base::Json exception_values(const FailureInfo& failure, bool keep_message, const char* mechanism) {
  base::Json entry = {{"type", failure.type},
                      {"value", keep_message ? failure.message : std::string(REDACTED_FAILURE_TEXT)}};
  if (mechanism) entry["mechanism"] = {{"type", mechanism}, {"handled", false}};
  return base::Json{{"values", base::Json::array({std::move(entry)})}};
}

// With the null mutex the base class takes no lock around `sink_it_`. The sink holds a plain
// reference, so the reporter must outlive it.
class CrashLogSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  explicit CrashLogSink(CrashReporter& reporter) : reporter_(reporter) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const base::log::Level level = base::log::from_spdlog_level(msg.level);
    // Records from the sender thread are dropped because a failed send that logs an error would
    // otherwise create another event to send.
    if (level < base::log::Level::warning || reporter_.on_sender_thread()) return;
    const std::string_view logger(msg.logger_name.data(), msg.logger_name.size());
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (level == base::log::Level::warning) {
      // The name test first: a sensitive logger's warning costs no copy.
      if (carries_sensitive_text(logger)) return;
      reporter_.add_breadcrumb(log_breadcrumb(logger, base::log::record_template(), text, current_failure()));
      return;
    }
    // `current_failure` sees only this thread's exception, so the sink has to run synchronously
    // inside the logging call; on a background logging thread the failure would be missed and the
    // full text sent.
    reporter_.capture_event(log_event(logger, level, base::log::record_template(), text, current_failure()));
  }
  void flush_() override {}

 private:
  CrashReporter& reporter_;
};

}  // namespace

// The type comes from the C++ runtime, and the rethrow serves only to reach what(). An exception
// not derived from std::exception keeps an empty message: a thrown int gives type "int" and no
// text.
std::optional<FailureInfo> current_failure() {
  const std::exception_ptr error = std::current_exception();
  if (!error) return std::nullopt;
  const std::type_info* type = abi::__cxa_current_exception_type();
  FailureInfo failure;
  failure.type = type ? base::demangled_name(*type) : "unknown";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    failure.message = e.what();
  } catch (...) {
  }
  return failure;
}

// The logger test overrides the type list. Types are compared by exact name, so derived classes do
// not qualify: std::filesystem::filesystem_error, whose text can contain paths, is withheld
// although it derives from std::system_error.
bool failure_text_reportable(std::string_view logger, const FailureInfo& failure) {
  if (carries_sensitive_text(logger)) return false;
  for (std::string_view type : kReportableFailureTypes) {
    if (failure.type == type) return true;
  }
  return false;
}

// For the template "load failed: {}" and the text "load failed: disk full", a reportable failure
// with the message "disk full" leaves "load failed: " plus the redaction text. If the failure is
// not reportable, the template itself is sent.
base::Json log_breadcrumb(std::string_view logger, std::string_view templ, std::string_view text,
                          const std::optional<FailureInfo>& failure) {
  std::string message(text);
  if (failure) {
    message = failure_text_reportable(logger, *failure) ? without(text, failure->message) : template_of(templ);
  }
  return base::Json{{"type", "log"},
                    {"category", logger},
                    {"level", "warning"},
                    {"message", std::move(message)},
                    {"timestamp", unix_time_s()}};
}

// Unlike a breadcrumb, an event keeps a reportable failure's message, both in "formatted" and in
// the exception entry. Without a failure, an empty template is replaced by the text, so "message"
// still says something.
base::Json log_event(std::string_view logger, base::log::Level level, std::string_view templ, std::string_view text,
                     const std::optional<FailureInfo>& failure) {
  const bool keep = failure && failure_text_reportable(logger, *failure);
  base::Json entry = {{"message", templ.empty() ? std::string(text) : std::string(templ)}};
  if (!failure || keep) {
    entry["formatted"] = std::string(text);
  } else {
    // The line may carry the message in any form: only what the developer
    // wrote goes.
    entry["message"] = template_of(templ);
  }
  base::Json event = {{"level", level_text(level)}, {"logger", logger}, {"logentry", std::move(entry)}};
  if (failure) event["exception"] = exception_values(*failure, keep, nullptr);
  return event;
}

base::Json terminate_event(const std::optional<FailureInfo>& failure) {
  base::Json event = {{"level", "fatal"}};
  const FailureInfo unknown{"std::terminate", "terminate called without an active exception"};
  const FailureInfo& shown = failure ? *failure : unknown;
  event["exception"] = exception_values(shown, !failure || failure_text_reportable("", shown), "terminate");
  return event;
}

std::shared_ptr<spdlog::sinks::sink> crash_log_sink(CrashReporter& reporter) {
  return std::make_shared<CrashLogSink>(reporter);
}

}  // namespace corvane
