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
// one is taken from `base_dir` (never from the working folder); an absolute
// one as written. `exists` is true for a regular file.
KrispModelResolution resolve_krisp_model_path(std::string_view raw, const std::filesystem::path& base_dir);

struct KrispSettings {
  std::filesystem::path model_path = {};
  std::int64_t sample_rate = 16000;
  std::int64_t frame_duration_ms = 20;  // the kit supports 10, 15, 20, 30, 32
  std::int64_t suppression_level = 100;  // 0..100

  bool operator==(const KrispSettings&) const = default;
};

// The noise canceller of captured and phone audio.
class NoiseCanceller {
 public:
  virtual ~NoiseCanceller() = default;
  // Clears the frame accumulator and the usage counters for a new session.
  virtual void reset() = 0;
  // The session's statistics map.
  virtual base::Json stats() const = 0;
  // One PCM block, suppressed.
  virtual std::vector<std::int16_t> process(std::span<const std::int16_t> pcm) = 0;
};

// Builds the canceller; throws when the kit or its model cannot be set up.
using NoiseCancellerFactory = std::function<std::unique_ptr<NoiseCanceller>(const KrispSettings&)>;

// The kit of the noise canceller is not part of this build: always throws
// std::runtime_error, so an engine that asks for noise cancellation runs
// without it and reports why.
std::unique_ptr<NoiseCanceller> make_krisp_nc(const KrispSettings& settings);

}  // namespace corvane::audio
