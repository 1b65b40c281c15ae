/*
 * Turns each logging call into a LogEntry and appends it to one vector, so call order is kept
 * across levels. The string_view arguments are copied into owned strings, so an entry stays valid
 * after the caller's buffers are gone. Tests read the vector through a reference or through
 * filtered copies, and call clear() to leave earlier steps out of a check.
 */
#pragma once
// An AppLogger that keeps every entry, for tests to read in order.
#include <string>
#include <vector>

#include "app/store/db/app_logger.h"

namespace app::test {

// The overrides fill this by position, so a field added anywhere but at the end shifts the values
// after it.
struct LogEntry {
  enum class Level { debug, info, warning, error };
  Level level = Level::info;
  std::string message;
  std::string tag;
  std::string code;
  LogData data;
  std::string errorText;
  // A structured warning's or error's data (its context is in `data`).
  LogValues values{};
};

class CapturingLogger final : public AppLogger {
 public:
  void debug(std::string_view message, std::string_view tag) override {
    entries_.push_back({LogEntry::Level::debug, std::string(message), std::string(tag), {}, {}, {}});
  }
  void info(std::string_view message, std::string_view tag) override {
    entries_.push_back({LogEntry::Level::info, std::string(message), std::string(tag), {}, {}, {}});
  }
  void warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code,
               std::exception_ptr error) override {
    // A missing code is stored as an empty string, so an entry does not tell the two apart.
    entries_.push_back({LogEntry::Level::warning, std::string(message), std::string(tag),
                        code ? std::string(*code) : std::string(), {}, errorText(error)});
  }
  void warning(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
               const LogValues& data) override {
    // The empty braces fill `errorText`, which this overload has no error for; without them `data`
    // would land in the wrong field.
    entries_.push_back({LogEntry::Level::warning, std::string(message), std::string(tag), std::string(code), context,
                        {}, data});
  }
  void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& data,
             std::exception_ptr error) override {
    entries_.push_back(
        {LogEntry::Level::error, std::string(message), std::string(tag), std::string(code), data, errorText(error)});
  }
  void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
             const LogValues& data, std::exception_ptr error) override {
    entries_.push_back({LogEntry::Level::error, std::string(message), std::string(tag), std::string(code), context,
                        errorText(error), data});
  }

  // The reference follows later logging and clear(); at() and messages() return copies that do
  // not.
  const std::vector<LogEntry>& entries() const { return entries_; }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const LogEntry& entry : entries_) out.push_back(entry.message);
    return out;
  }
  std::vector<LogEntry> at(LogEntry::Level level) const {
    std::vector<LogEntry> out;
    for (const LogEntry& entry : entries_) {
      if (entry.level == level) out.push_back(entry);
    }
    return out;
  }
  void clear() { entries_.clear(); }

 private:
  std::vector<LogEntry> entries_;
};

}  // namespace app::test
