#pragma once
// The engine's noise canceller over the noise-suppression kit: chunks of any
// length are cut into the kit's fixed frames, each whole frame is cleaned,
// and the part that does not fill a frame waits for the next chunk of the
// same source. Beside the audio it keeps one session's health figures
// (levels, silent output frames, time inside the kit) for the session
// report and writes a first-frame line and a periodic summary.
//
// A frame the kit fails on is passed through as captured rather than lost:
// the audio keeps flowing, the failure is counted in "frame_errors" and
// logged once per session.
//
// One lock guards the accumulators, the kit calls and the figures; the
// capture thread, the phone-audio worker and the loop (reset, stats) all
// take it.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/audio/conditioning.h"

namespace platform::env {
class Environment;
}
namespace platform::noise_suppression {
class Kit;
class Session;
enum class LogLevel;
}  // namespace platform::noise_suppression

namespace corvane::audio {

class KrispNC final : public NoiseCanceller {
 public:
  // Initialises the kit once per process (and again after a failed
  // attempt), checks the rate and frame duration, and opens one kit session
  // per source. `env` supplies KRISP_LOG_EVERY_N_FRAMES. Throws
  // std::invalid_argument for an unsupported rate or duration and the kit's
  // error when it cannot start or load the model.
  KrispNC(const KrispSettings& settings, std::shared_ptr<platform::noise_suppression::Kit> kit,
          const platform::env::Environment& env);
  ~KrispNC() override;
  KrispNC(const KrispNC&) = delete;
  KrispNC& operator=(const KrispNC&) = delete;

  void reset() override;
  base::Json stats() const override;
  std::vector<std::int16_t> process(std::span<const std::int16_t> pcm) override;
  std::vector<std::int16_t> process_source(NoiseSource source, std::span<const std::int16_t> pcm) override;
  std::vector<std::int16_t> flush(NoiseSource source = NoiseSource::capture) override;

  double processed_minutes() const;
  std::int64_t processed_samples() const;
  std::int64_t frame_size() const { return frame_size_; }
  std::int64_t log_every_n_frames() const { return log_every_n_frames_; }
  // Releases the kit sessions; later process and flush calls throw.
  // Safe to call more than once.
  void close();

  // The kit's log lines into the engine's log, by level.
  static void on_log(std::string_view message, platform::noise_suppression::LogLevel level);

 private:
  struct Channel {
    std::shared_ptr<platform::noise_suppression::Session> session;
    std::vector<std::int16_t> buffer;  // fewer than frame_size_ samples between calls
  };

  Channel& channel(NoiseSource source);
  // One frame through the kit, timed; a failing frame comes back as it went
  // in (counted, logged once).
  std::vector<std::int16_t> run_frame(Channel& channel, std::span<const std::int16_t> frame, bool timed);
  void emit_periodic_log() const;

  const std::int64_t suppression_level_;
  const std::int64_t frame_size_;
  const std::int64_t sample_rate_;
  const std::int64_t frame_duration_ms_;
  std::int64_t log_every_n_frames_ = 1;

  mutable std::mutex mutex_;
  std::array<Channel, 2> channels_;
  bool closed_ = false;
  std::int64_t samples_processed_ = 0;
  std::int64_t frames_processed_ = 0;
  double input_ms_sum_ = 0.0;
  double output_ms_sum_ = 0.0;
  std::int64_t all_zero_frames_total_ = 0;
  std::int64_t consecutive_all_zero_ = 0;
  std::int64_t max_all_zero_streak_ = 0;
  std::int64_t process_ns_total_ = 0;
  std::int64_t process_ns_max_ = 0;
  std::int64_t frame_errors_ = 0;
  bool first_output_logged_ = false;
  std::int64_t last_log_frame_ = 0;
};

}  // namespace corvane::audio
