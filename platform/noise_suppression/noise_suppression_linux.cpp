// WebRTC's noise suppressor behind the kit interface. It works on 10 ms
// blocks only, so a session of another frame length carries the remainder
// of each frame to the next call and answers from an output queue that
// starts with just enough silence to always hold a whole frame: a fixed
// latency of at most one block, and none for frames of whole blocks.
#include <algorithm>
#include <deque>
#include <mutex>
#include <map>
#include <numeric>
#include <optional>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include "platform/noise_suppression/noise_suppression.h"

namespace platform::noise_suppression {

namespace {

constexpr int kBlockMs = 10;

webrtc::NoiseSuppression::Level webrtc_level(int suppression_level) {
  if (suppression_level <= 25) return webrtc::NoiseSuppression::kLow;
  if (suppression_level <= 50) return webrtc::NoiseSuppression::kModerate;
  if (suppression_level <= 75) return webrtc::NoiseSuppression::kHigh;
  return webrtc::NoiseSuppression::kVeryHigh;
}

class WebRtcSession final : public Session {
 public:
  WebRtcSession(const SessionConfig& config, bool high_pass_filter)
      : rate_(config.input_sample_rate),
        frame_samples_(static_cast<std::size_t>(config.input_sample_rate) *
                       static_cast<std::size_t>(config.input_frame_duration_ms) / 1000),
        block_samples_(static_cast<std::size_t>(config.input_sample_rate) * kBlockMs / 1000),
        apm_(webrtc::AudioProcessing::Create()) {
    if (!apm_) throw KitError("the noise suppressor could not be created");
    if (apm_->noise_suppression()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        apm_->high_pass_filter()->Enable(high_pass_filter) != webrtc::AudioProcessing::kNoError) {
      throw KitError("the noise suppressor refused its settings");
    }
    if (frame_samples_ % block_samples_ != 0) {
      pending_out_.assign(block_samples_ - std::gcd(frame_samples_, block_samples_), 0);
    }
  }

  std::vector<std::int16_t> process(std::span<const std::int16_t> frame, int suppression_level) override {
    if (frame.size() != frame_samples_) {
      throw KitError("frame of " + std::to_string(frame.size()) + " samples; the session takes " +
                     std::to_string(frame_samples_));
    }
    // Level 0 leaves the audio as it is.
    if (suppression_level <= 0) return {frame.begin(), frame.end()};
    std::lock_guard lock(mutex_);
    const webrtc::NoiseSuppression::Level level = webrtc_level(suppression_level);
    if (!level_ || *level_ != level) {
      if (apm_->noise_suppression()->set_level(level) != webrtc::AudioProcessing::kNoError) {
        throw KitError("the noise suppressor refused level " + std::to_string(suppression_level));
      }
      level_ = level;
    }
    // Worked on a copy, so a failing block leaves the session as it was.
    std::vector<std::int16_t> input = carry_;
    input.insert(input.end(), frame.begin(), frame.end());
    std::vector<std::int16_t> cleaned;
    std::size_t used = 0;
    for (; input.size() - used >= block_samples_; used += block_samples_) {
      block_.UpdateFrame(0, 0, input.data() + used, block_samples_, rate_, webrtc::AudioFrame::kNormalSpeech,
                         webrtc::AudioFrame::kVadUnknown, 1);
      const int error = apm_->ProcessStream(&block_);
      if (error != webrtc::AudioProcessing::kNoError) {
        throw KitError("the noise suppressor failed on a frame (error " + std::to_string(error) + ")");
      }
      cleaned.insert(cleaned.end(), block_.data_, block_.data_ + block_samples_);
    }
    carry_.assign(input.begin() + static_cast<std::ptrdiff_t>(used), input.end());
    pending_out_.insert(pending_out_.end(), cleaned.begin(), cleaned.end());
    const auto frame_end = pending_out_.begin() + static_cast<std::ptrdiff_t>(frame_samples_);
    std::vector<std::int16_t> out(pending_out_.begin(), frame_end);
    pending_out_.erase(pending_out_.begin(), frame_end);
    return out;
  }

 private:
  const int rate_;
  const std::size_t frame_samples_;
  const std::size_t block_samples_;
  std::unique_ptr<webrtc::AudioProcessing> apm_;
  std::mutex mutex_;  // one frame call at a time
  std::optional<webrtc::NoiseSuppression::Level> level_;
  std::vector<std::int16_t> carry_;
  std::deque<std::int16_t> pending_out_;
  webrtc::AudioFrame block_;
};

class WebRtcKit final : public Kit {
 public:
  // WebRTC's suppressor keeps no global state and writes no log lines.
  void global_init(const std::string&, LogCallback, LogLevel) override {}

  Version version() const override { return {0, 3, 0}; }

  std::shared_ptr<Session> create_session(const SessionConfig& config) override {
    const std::map<std::string, std::string> settings = read_model_settings(config.model_path);
    const int rate = config.input_sample_rate;
    if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000) {
      throw KitError("the noise suppressor does not run at " + std::to_string(rate) + " Hz");
    }
    if (config.output_sample_rate != rate) throw KitError("the noise suppressor does not resample");
    const int frame_ms = config.input_frame_duration_ms;
    if (frame_ms != 10 && frame_ms != 15 && frame_ms != 20 && frame_ms != 30 && frame_ms != 32) {
      throw KitError("the noise suppressor does not take " + std::to_string(frame_ms) + " ms frames");
    }
    const auto high_pass = settings.find("high_pass_filter");
    bool high_pass_filter = false;
    if (high_pass != settings.end()) {
      if (high_pass->second != "on" && high_pass->second != "off") {
        throw KitError("high_pass_filter must be on or off in " + config.model_path.string());
      }
      high_pass_filter = high_pass->second == "on";
    }
    return std::make_shared<WebRtcSession>(config, high_pass_filter);
  }
};

}  // namespace

std::shared_ptr<Kit> system_kit() {
  static const std::shared_ptr<Kit> kit = std::make_shared<WebRtcKit>();
  return kit;
}

}  // namespace platform::noise_suppression
