#pragma once
// Named loggers over spdlog. Every engine module has one logger named by its
// dotted path ("corvane.text_provenance"); all loggers share the sinks that
// the program installs at start-up (base/log_sinks.h). spdlog stays out of
// this header so that it can be included everywhere.
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

namespace spdlog {
class logger;
}

namespace base::log {

enum class Level { debug, info, warning, error, critical };

// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL".
std::string_view level_name(Level level);

class Logger {
 public:
  // Finds or creates the logger of that name; cheap to copy.
  explicit Logger(std::string_view name);

  const std::string& name() const;
  bool enabled(Level level) const;
  void write(Level level, std::string_view message) const;
  // The same, with the developer-written template the message was made
  // from; a sink reads it through record_template() (log_sinks.h).
  void write(Level level, std::string_view message, std::string_view templ) const;

  template <class... A>
  void log(Level level, fmt::format_string<A...> f, A&&... args) const {
    if (!enabled(level)) return;
    const fmt::string_view templ = f;
    write(level, fmt::format(f, std::forward<A>(args)...), std::string_view(templ.data(), templ.size()));
  }
  // The same, written while `failure` is being handled (it is rethrown and
  // caught around the write): a sink then knows the record's failure as it
  // would inside the `catch`, for a failure kept past its handler (a task's
  // outcome, a failure copied out of a coroutine's `catch`). Without a
  // failure, an ordinary record.
  template <class... A>
  void log_failure(Level level, const std::exception_ptr& failure, fmt::format_string<A...> f, A&&... args) const {
    if (!enabled(level)) return;
    const fmt::string_view templ = f;
    write_handling(failure, level, fmt::format(f, std::forward<A>(args)...), std::string_view(templ.data(), templ.size()));
  }
  template <class... A>
  void debug(fmt::format_string<A...> f, A&&... args) const { log(Level::debug, f, std::forward<A>(args)...); }
  template <class... A>
  void info(fmt::format_string<A...> f, A&&... args) const { log(Level::info, f, std::forward<A>(args)...); }
  template <class... A>
  void warning(fmt::format_string<A...> f, A&&... args) const { log(Level::warning, f, std::forward<A>(args)...); }
  template <class... A>
  void error(fmt::format_string<A...> f, A&&... args) const { log(Level::error, f, std::forward<A>(args)...); }
  template <class... A>
  void critical(fmt::format_string<A...> f, A&&... args) const { log(Level::critical, f, std::forward<A>(args)...); }

 private:
  void write_handling(const std::exception_ptr& failure, Level level, std::string_view message,
                      std::string_view templ) const;

  std::shared_ptr<spdlog::logger> impl_;
};

// Lowest level that reaches the sinks, for every logger (default: info).
void set_threshold(Level level);
Level threshold();

// Flushes every sink.
void flush_all();

// One written log record, as a test sees it.
struct Record {
  std::string logger;
  Level level = Level::info;
  std::string message;
  bool operator==(const Record&) const = default;
};

// While alive, records every line written by any logger (at the current
// threshold). For tests; captures nest.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::vector<Record> records() const;
  // Messages only, optionally only those of one logger.
  std::vector<std::string> messages(std::string_view logger = {}) const;
  void clear();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace base::log
