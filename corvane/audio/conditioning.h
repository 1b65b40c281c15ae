#pragma once
// Audio conditioning as the engine builds it: the speech leveller's settings,
// where the noise-cancellation model lives, and the noise canceller.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"

namespace corvane::audio {

// Settings of the automatic gain control the microphone levels speech with.
struct AgcSettings {
  double target_rms = 0.1;  // -20 dBFS
  double max_gain = 32.0;   // +30 dB
  double attack_ms = 80.0;
  double release_ms = 300.0;
  double level_ms = 1200.0;
  double noise_floor = 0.0005;
  double speech_ratio = 3.0;
  double peak_ceiling = 0.89;
  std::int64_t sample_rate = 16000;
  std::int64_t chunk_size = 512;
  std::int64_t log_every_n = 1000;

  bool operator==(const AgcSettings&) const = default;
};

inline constexpr std::string_view KRISP_DEFAULT_MODEL_FILENAME = "krisp-viva-tel-v2.kef";

// Where the noise-cancellation model file is, and where that came from.
struct KrispModelResolution {
  std::filesystem::path path = {};
  bool exists = false;
  std::string source = {};  // "default", "env_relative" or "env_absolute"
  std::string raw = {};     // the setting, trimmed
  std::filesystem::path base_dir = {};

  // "model_missing" when the file does not exist, else nothing.
  std::optional<std::string> failure_reason() const;
  // {model_path, model_exists, model_source, model_raw, model_base_dir}.
  base::Json as_log_fields() const;

  bool operator==(const KrispModelResolution&) const = default;
};

// A blank setting gives `base_dir`/models/krisp-viva-tel-v2.kef; a relative
// one is joined to `base_dir` as written (never taken from the working
// folder); an absolute one as written. `base_dir` is made absolute and
// canonical first (links and ".." resolved, as far as it exists); an empty
// one is the engine's folder (engine_base_dir). `exists` is true for a
// regular file.
KrispModelResolution resolve_krisp_model_path(std::string_view raw, const std::filesystem::path& base_dir = {});

struct KrispSettings {
  std::filesystem::path model_path = {};
  std::int64_t sample_rate = 16000;
  std::int64_t frame_duration_ms = 20;  // the kit supports 10, 15, 20, 30, 32
  std::int64_t suppression_level = 100;  // 0..100

  bool operator==(const KrispSettings&) const = default;
};

// Where a chunk of audio comes from. Each source has its own frame
// accumulator and its own kit session, so a capture running beside a phone
// session never splices its samples into the phone's frames.
enum class NoiseSource { capture, phone };

// The noise canceller of captured and phone audio.
class NoiseCanceller {
 public:
  virtual ~NoiseCanceller() = default;
  // Clears the frame accumulators and the usage counters for a new session.
  virtual void reset() = 0;
  // The session's statistics map.
  virtual base::Json stats() const = 0;
  // One PCM block of captured audio, suppressed: the cleaned samples of every
  // frame it completed, empty when it only filled the accumulator.
  virtual std::vector<std::int16_t> process(std::span<const std::int16_t> pcm) = 0;
  // The same for a block from `source`. A canceller without per-source
  // state treats every source as the capture.
  virtual std::vector<std::int16_t> process_source(NoiseSource source, std::span<const std::int16_t> pcm) {
    (void)source;
    return process(pcm);
  }
  // What the accumulator of `source` still holds, padded with zeros to a
  // whole frame and cleaned; empty when it holds nothing (as for a canceller
  // that keeps nothing back).
  virtual std::vector<std::int16_t> flush(NoiseSource source = NoiseSource::capture) {
    (void)source;
    return {};
  }
};

// Builds the canceller; throws when the kit or its model cannot be set up.
using NoiseCancellerFactory = std::function<std::unique_ptr<NoiseCanceller>(const KrispSettings&)>;

}  // namespace corvane::audio
