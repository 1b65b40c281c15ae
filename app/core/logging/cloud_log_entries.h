#pragma once
// How a record of the module's logging facility becomes the parts of a
// cloud log entry: its severity, the message with personal data scrubbed,
// the allow-listed labels (a failure signature that groups like failures
// among them) and the payload; and the de-duplication of repeated warnings
// and errors. Pure functions except the deduper, which keeps its window per
// key.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/core/logging/console_logger.h"
#include "app/core/logging/log_record.h"
#include "base/json.h"

namespace app {

// The labels a record may carry into its entry, in this order.
inline constexpr std::array<std::string_view, 17> kLogLabelAllowList = {
    "failure_signature", "failure_type", "code",   "tag",   "surface", "ehr",   "datasource", "trigger",      "audio_device",
    "os_version",        "operation",    "entity", "reason", "stage",  "phase", "source",     "status_class"};
inline constexpr std::size_t kMaxLogLabelChars = 64;
inline constexpr std::size_t kMaxFailureTextChars = 80;
inline constexpr std::size_t kStackTraceLines = 10;

// The severity class of a numeric level: below 500 trace, below 800 debug,
// below 900 info, below 1000 warning, below 1200 error, else fatal.
ConsoleLevel severityClassOf(int level);
// The entry's severity of a class: "DEBUG" (trace and debug), "INFO",
// "WARNING", "ERROR", "CRITICAL".
std::string_view cloudSeverityOf(ConsoleLevel severity);

// A failure text made stable across occurrences: lower case, a leading tag
// or console prefix dropped, paths, UUIDs, ids, hexadecimal runs and
// numbers replaced by words, everything else joined by "_"; at most 80
// characters, "unknown" when nothing is left.
std::string normalizeFailureText(std::string_view text);
// The class name of what `error` holds, without its namespaces
// ("HttpError", "runtime_error"); "" for none.
std::string errorTypeName(const std::exception_ptr& error);
// The code when it is not blank, else the failure code of an app Failure,
// else "unclassified" without an error, else the error's type name in
// snake case; normalised.
std::string failureSignatureOf(const std::optional<std::string>& code, const std::exception_ptr& error);
// The allow-listed labels (a JSON object of texts), each scrubbed, trimmed,
// dropped when empty and cut to 64 characters.
base::Json filterLogLabels(const base::Json& labels);
// A structured message's data value for the payload, texts scrubbed.
base::Json scrubLogValue(const LogValue& value);

struct CloudLogParts {
  std::string message;
  base::Json labels = base::Json::object();
  base::Json payload = base::Json::object();
};

// The entry parts of one record. Labels only for levels 900 and above;
// "failure_detail" (for an unclassified failure) is normalised from the
// scrubbed text, so no personal data reaches the payload through it.
// Throws base::RegexError when a text defeats the matcher.
CloudLogParts buildCloudLogParts(const std::exception_ptr& error, int level, std::string_view loggerName,
                                 std::string_view recordMessage, const StructuredLogMessage* structured,
                                 const std::optional<std::string>& stackTrace);

// Limits repeats of one failure: at most 10 entries per key in a 5 s
// window; the count suppressed in a window is reported with the key's
// first entry after it. At most 256 keys, the one whose window started
// first (the first added among equals) making room.
class FailureDeduper {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  static constexpr std::chrono::seconds kWindow{5};
  static constexpr int kMaxPerWindow = 10;
  static constexpr std::size_t kMaxKeys = 256;

  struct Verdict {
    bool allowed = true;
    int suppressed = 0;
  };

  Verdict check(const std::string& key, TimePoint now);
  std::size_t keyCount() const { return slots_.size(); }

 private:
  struct Slot {
    TimePoint windowStart;
    int countInWindow = 0;
    int suppressedInWindow = 0;
    std::uint64_t added = 0;
  };

  std::unordered_map<std::string, Slot> slots_;
  std::uint64_t nextAdded_ = 0;
};

}  // namespace app
