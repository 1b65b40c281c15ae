#pragma once
// A log sink for tests that records, with each line, the type of the
// failure being handled on the writing thread when the line was written
// ("" when none was): what a crash-report sink learns of a line.
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "base/demangle.h"
#include "base/log_sinks.h"

namespace base::test {

struct HandledLine {
  std::string message;
  std::string failure_type;
};

class HandledFailureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<HandledLine> lines() {
    std::lock_guard lock(this->mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    HandledLine line{std::string(msg.payload.data(), msg.payload.size()), {}};
    if (const std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        line.failure_type = demangled_name(typeid(e));
      } catch (...) {
        line.failure_type = "unknown";
      }
    }
    lines_.push_back(std::move(line));
  }
  void flush_() override {}

 private:
  std::vector<HandledLine> lines_;
};

// Installs the sink while alive.
class ScopedHandledFailureSink {
 public:
  ScopedHandledFailureSink() { log::add_sink(sink_); }
  ~ScopedHandledFailureSink() { log::remove_sink(sink_); }
  ScopedHandledFailureSink(const ScopedHandledFailureSink&) = delete;
  ScopedHandledFailureSink& operator=(const ScopedHandledFailureSink&) = delete;
  std::vector<HandledLine> lines() { return sink_->lines(); }

 private:
  std::shared_ptr<HandledFailureSink> sink_ = std::make_shared<HandledFailureSink>();
};

}  // namespace base::test
