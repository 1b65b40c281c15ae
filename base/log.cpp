/*
 * Keeps one spdlog logger per name and sends the records of all of them through one shared fan-out
 * sink. A Logger is a handle on an entry of a process-wide registry, so handles of the same name
 * share one spdlog logger, and a sink added later also reaches loggers made before it. The
 * threshold is stored in the registry and copied into each logger, where the level check happens.
 * A record's template travels beside it in a thread-local that is set just for the duration of the
 * write. Capture is one more sink on the fan-out, attached for its own lifetime.
 */
#include "base/log.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include "base/log_sinks.h"

namespace base::log {

spdlog::level::level_enum to_spdlog_level(Level level) {
  switch (level) {
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warning: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    case Level::critical: return spdlog::level::critical;
  }
  // Reached only by a value outside the enumerators, for instance one cast from an integer.
  return spdlog::level::info;
}

// Not an exact inverse of to_spdlog_level: trace folds into debug, and whatever lies above err,
// including spdlog's "off", reads as critical.
Level from_spdlog_level(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug: return Level::debug;
    case spdlog::level::info: return Level::info;
    case spdlog::level::warn: return Level::warning;
    case spdlog::level::err: return Level::error;
    default: return Level::critical;
  }
}

namespace {

// The one place loggers are kept: a name -> logger table and the shared sink
// that fans out to whatever the program installed.
struct Registry {
  // Guards `loggers` and `level`. The fan-out has a mutex of its own, so the sink functions below
  // do not take this one.
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout = std::make_shared<spdlog::sinks::dist_sink_mt>();
  // The threshold that new loggers start with; set_threshold keeps it in step with the existing
  // ones.
  spdlog::level::level_enum level = spdlog::level::info;

  static Registry& get() {
    static Registry* registry = new Registry();  // never destroyed: loggers outlive statics
    return *registry;
  }
};

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warning: return "WARNING";
    case Level::error: return "ERROR";
    case Level::critical: return "CRITICAL";
  }
  return "INFO";
}

Logger::Logger(std::string_view name) {
  auto& reg = Registry::get();
  // Held from the lookup through the insertion, so two threads asking for a new name at once end
  // up with the same logger.
  std::lock_guard lock(reg.mutex);
  auto it = reg.loggers.find(std::string(name));
  if (it == reg.loggers.end()) {
    auto logger = std::make_shared<spdlog::logger>(std::string(name), reg.fanout);
    // set_threshold reaches only loggers already in the table, so a new one has to take the
    // current level here.
    logger->set_level(reg.level);
    // Records of warning and above are flushed as they are written; lower ones wait for a later
    // flush.
    logger->flush_on(spdlog::level::warn);
    it = reg.loggers.emplace(std::string(name), std::move(logger)).first;
  }
  impl_ = it->second;
}

const std::string& Logger::name() const { return impl_->name(); }

bool Logger::enabled(Level level) const { return impl_->should_log(to_spdlog_level(level)); }

namespace {
// Set only while one record passes through the sinks, which spdlog calls on
// the writing thread. Initial-exec: the UI module that links this is loaded
// with dlopen, and LeakSanitizer's exit scan crashes on a loaded library's
// dynamic thread-local blocks; sixteen bytes fit glibc's static reserve.
[[gnu::tls_model("initial-exec")]] thread_local std::string_view t_record_template;
}  // namespace

void Logger::write(Level level, std::string_view message) const {
  impl_->log(to_spdlog_level(level), spdlog::string_view_t(message.data(), message.size()));
}

// The previous template is put back rather than cleared, so a sink that itself logs with a
// template does not lose that of the record it is handling. It is restored on an exception too, or
// later records on this thread would carry a stale template.
void Logger::write(Level level, std::string_view message, std::string_view templ) const {
  const std::string_view outer = t_record_template;
  t_record_template = templ;
  try {
    write(level, message);
  } catch (...) {
    t_record_template = outer;
    throw;
  }
  t_record_template = outer;
}

// Rethrowing makes `failure` the current exception during the write, so a sink can get it from
// std::current_exception(). The null test comes first because rethrowing a null exception_ptr is
// undefined.
void Logger::write_handling(const std::exception_ptr& failure, Level level, std::string_view message,
                            std::string_view templ) const {
  if (!failure) {
    write(level, message, templ);
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    write(level, message, templ);
  }
}

std::string_view record_template() { return t_record_template; }

void set_threshold(Level level) {
  auto& reg = Registry::get();
  std::lock_guard lock(reg.mutex);
  // Storing the level and updating the loggers under one lock leaves no gap in which a new logger
  // could start with the old level.
  reg.level = to_spdlog_level(level);
  for (auto& [name, logger] : reg.loggers) logger->set_level(reg.level);
}

Level threshold() {
  auto& reg = Registry::get();
  std::lock_guard lock(reg.mutex);
  return from_spdlog_level(reg.level);
}

void flush_all() { Registry::get().fanout->flush(); }

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) { Registry::get().fanout->add_sink(std::move(sink)); }

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { Registry::get().fanout->remove_sink(sink); }

void clear_sinks() { Registry::get().fanout->set_sinks({}); }

namespace {
// Keeps records in memory in the order they arrive. base_sink holds mutex_ while it calls
// sink_it_, so snapshot and reset take the same mutex, and sink_it_ must not lock it again.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<Record> snapshot() {
    std::lock_guard lock(this->mutex_);
    return records_;
  }
  void reset() {
    std::lock_guard lock(this->mutex_);
    records_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The message's name and payload are views valid only during this call, hence the copies into
    // strings.
    records_.push_back(Record{std::string(msg.logger_name.data(), msg.logger_name.size()), from_spdlog_level(msg.level),
                              std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<Record> records_;
};
}  // namespace

struct Capture::Impl {
  std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
};

Capture::Capture() : impl_(std::make_shared<Impl>()) { add_sink(impl_->sink); }

// Detaches the very sink the constructor added, matched by pointer; otherwise the fan-out would
// keep it alive and recording. Other captures stay attached.
Capture::~Capture() { remove_sink(impl_->sink); }

std::vector<Record> Capture::records() const { return impl_->sink->snapshot(); }

// Works on a snapshot, so records written meanwhile are not seen. An empty `logger` selects every
// record; otherwise the name must match in full, and a dotted parent name does not include its
// children.
std::vector<std::string> Capture::messages(std::string_view logger) const {
  std::vector<std::string> out;
  for (auto& r : records()) {
    if (logger.empty() || r.logger == logger) out.push_back(r.message);
  }
  return out;
}

void Capture::clear() { impl_->sink->reset(); }

}  // namespace base::log
