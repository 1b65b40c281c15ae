#pragma once
// A scripted noise-suppression kit: records its global initialisations and
// the sessions asked for, can refuse either, and gives sessions whose frame
// call halves every sample (so a test can tell cleaned audio from raw) and
// fails on the frame calls a test names. Thread-safe.
#include <mutex>
#include <optional>
#include <set>

#include "platform/noise_suppression/noise_suppression.h"

namespace platform::noise_suppression {

class FakeKit final : public Kit {
 public:
  // The next global_init, or the next create_session, throws this message.
  void fail_global_init(std::string message);
  void fail_create(std::string message);
  // The frame calls numbered here (1 = the first of any session of this
  // kit) throw KitError.
  void fail_frame_calls(std::set<std::int64_t> numbers);

  int global_init_count() const;
  std::int64_t frame_calls() const;
  std::vector<SessionConfig> created() const;
  std::vector<int> levels_seen() const;  // suppression level of every frame call
  // The log callback handed to the last global_init.
  LogCallback log_callback() const;

  void global_init(const std::string& working_path, LogCallback log, LogLevel min_level) override;
  Version version() const override { return {9, 8, 7}; }
  std::shared_ptr<Session> create_session(const SessionConfig& config) override;

 private:
  class FakeSession;
  std::vector<std::int16_t> run_frame(std::span<const std::int16_t> frame, std::size_t frame_samples, int level);

  mutable std::mutex mutex_;
  std::optional<std::string> fail_global_init_;
  std::optional<std::string> fail_create_;
  std::set<std::int64_t> failing_frames_;
  int global_init_count_ = 0;
  std::int64_t frame_calls_ = 0;
  std::vector<SessionConfig> created_;
  std::vector<int> levels_;
  LogCallback log_;
};

}  // namespace platform::noise_suppression
