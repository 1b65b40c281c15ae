#pragma once
// A crash-report sender for tests: records each envelope, answers with
// scripted replies (the last one repeats) and can hold every send until the
// test releases it.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/diagnostics/crash_reporter.h"

namespace corvane::test {

// The event inside an envelope.
inline base::Json event_of(const std::string& envelope) {
  const std::size_t second = envelope.find('\n', envelope.find('\n') + 1);
  return base::Json::parse(envelope.substr(second + 1));
}

class ScriptedSender final : public EnvelopeSender {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> envelopes;
    std::vector<HttpResponse> replies{HttpResponse{200}};
    bool hold = false;
    int entered = 0;
  };
  explicit ScriptedSender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  HttpResponse send(const std::string& envelope) override {
    std::unique_lock lock(shared_->mutex);
    ++shared_->entered;
    shared_->changed.notify_all();
    shared_->changed.wait(lock, [&] { return !shared_->hold; });
    shared_->envelopes.push_back(envelope);
    shared_->changed.notify_all();
    const std::size_t index = std::min(shared_->envelopes.size(), shared_->replies.size()) - 1;
    return shared_->replies[index];
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace corvane::test
