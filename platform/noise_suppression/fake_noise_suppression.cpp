#include "platform/noise_suppression/fake_noise_suppression.h"

#include <utility>

namespace platform::noise_suppression {

class FakeKit::FakeSession final : public Session {
 public:
  FakeSession(FakeKit& kit, std::size_t frame_samples) : kit_(kit), frame_samples_(frame_samples) {}
  std::vector<std::int16_t> process(std::span<const std::int16_t> frame, int suppression_level) override {
    return kit_.run_frame(frame, frame_samples_, suppression_level);
  }

 private:
  FakeKit& kit_;
  std::size_t frame_samples_;
};

void FakeKit::fail_global_init(std::string message) {
  std::lock_guard lock(mutex_);
  fail_global_init_ = std::move(message);
}

void FakeKit::fail_create(std::string message) {
  std::lock_guard lock(mutex_);
  fail_create_ = std::move(message);
}

void FakeKit::fail_frame_calls(std::set<std::int64_t> numbers) {
  std::lock_guard lock(mutex_);
  failing_frames_ = std::move(numbers);
}

int FakeKit::global_init_count() const {
  std::lock_guard lock(mutex_);
  return global_init_count_;
}

std::int64_t FakeKit::frame_calls() const {
  std::lock_guard lock(mutex_);
  return frame_calls_;
}

std::vector<SessionConfig> FakeKit::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::vector<int> FakeKit::levels_seen() const {
  std::lock_guard lock(mutex_);
  return levels_;
}

LogCallback FakeKit::log_callback() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeKit::global_init(const std::string&, LogCallback log, LogLevel) {
  std::lock_guard lock(mutex_);
  ++global_init_count_;
  if (fail_global_init_) {
    const std::string message = *std::exchange(fail_global_init_, std::nullopt);
    throw KitError(message);
  }
  log_ = std::move(log);
}

std::shared_ptr<Session> FakeKit::create_session(const SessionConfig& config) {
  std::lock_guard lock(mutex_);
  if (fail_create_) {
    const std::string message = *std::exchange(fail_create_, std::nullopt);
    throw KitError(message);
  }
  created_.push_back(config);
  const auto frame_samples = static_cast<std::size_t>(config.input_sample_rate) *
                             static_cast<std::size_t>(config.input_frame_duration_ms) / 1000;
  return std::make_shared<FakeSession>(*this, frame_samples);
}

std::vector<std::int16_t> FakeKit::run_frame(std::span<const std::int16_t> frame, std::size_t frame_samples,
                                             int level) {
  std::lock_guard lock(mutex_);
  const std::int64_t number = ++frame_calls_;
  levels_.push_back(level);
  if (frame.size() != frame_samples) throw KitError("frame of the wrong length");
  if (failing_frames_.contains(number)) throw KitError("scripted failure of frame call " + std::to_string(number));
  std::vector<std::int16_t> out(frame.begin(), frame.end());
  for (std::int16_t& sample : out) sample = static_cast<std::int16_t>(sample / 2);
  return out;
}

}  // namespace platform::noise_suppression
