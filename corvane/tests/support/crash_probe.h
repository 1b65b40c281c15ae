#pragma once
// The engine's real crash reporter and its log integration, installed while
// alive, posting to a recording sender: what a crash report would carry of
// the lines logged meanwhile.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/log_sinks.h"
#include "corvane/diagnostics/crash_capture.h"
#include "corvane/diagnostics/crash_reporter.h"
#include "corvane/tests/support/scripted_envelope_sender.h"

namespace corvane::test {

class CrashProbe {
 public:
  CrashProbe()
      : shared_(std::make_shared<ScriptedSender::Shared>()),
        reporter_(CrashScope{}, std::make_unique<ScriptedSender>(shared_)),
        sink_(crash_log_sink(reporter_)) {
    base::log::add_sink(sink_);
  }
  ~CrashProbe() { base::log::remove_sink(sink_); }
  CrashProbe(const CrashProbe&) = delete;
  CrashProbe& operator=(const CrashProbe&) = delete;

  // Every envelope sent so far, after one more event that carries the
  // breadcrumbs still held; empty when the sender did not finish within
  // the bound.
  std::vector<std::string> envelopes() {
    reporter_.capture_event(base::Json{{"level", "error"},
                                       {"logger", "corvane.crash_probe"},
                                       {"logentry", {{"message", "probe " + std::to_string(++closings_)}}}});
    if (!reporter_.flush(std::chrono::seconds(20))) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->envelopes;
  }

  // The envelopes that carry `text` anywhere.
  std::vector<std::string> carrying(std::string_view text) {
    std::vector<std::string> found;
    for (std::string& envelope : envelopes()) {
      if (envelope.find(text) != std::string::npos) found.push_back(std::move(envelope));
    }
    return found;
  }

  CrashReporter& reporter() { return reporter_; }

 private:
  std::shared_ptr<ScriptedSender::Shared> shared_;
  CrashReporter reporter_;
  std::shared_ptr<spdlog::sinks::sink> sink_;
  int closings_ = 0;
};

}  // namespace corvane::test
