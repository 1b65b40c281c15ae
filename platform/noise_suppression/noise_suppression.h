#pragma once
// The noise-suppression kit as the engine's noise canceller calls it: a
// one-time global initialisation with a log callback, a version query, and a
// 16-bit session created from an input rate, a frame duration, an output
// rate and a model file, then run once per fixed frame with a suppression
// level 0..100.
//
// The Linux kit runs WebRTC's noise suppressor. Its model file is a small
// settings file (see read_model_settings), so a missing or broken model
// fails the session's creation as a real model would.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::noise_suppression {

enum class LogLevel { trace, debug, info, warn, error, off };

// "Trace", "Debug", "Info", "Warn", "Error", "Off".
std::string_view level_name(LogLevel level);

using LogCallback = std::function<void(std::string_view message, LogLevel level)>;

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

struct SessionConfig {
  int input_sample_rate = 16000;  // Hz
  int input_frame_duration_ms = 10;
  int output_sample_rate = 16000;  // Hz
  std::filesystem::path model_path;
};

// Any failure of the kit: initialisation, a refused session, a frame call.
class KitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Session {
 public:
  virtual ~Session() = default;
  // One frame of exactly the configured length; gives the cleaned frame of
  // the same length. Throws KitError.
  virtual std::vector<std::int16_t> process(std::span<const std::int16_t> frame, int suppression_level) = 0;
};

class Kit {
 public:
  virtual ~Kit() = default;
  // Throws KitError on failure; may be called again after a failure.
  virtual void global_init(const std::string& working_path, LogCallback log, LogLevel min_level) = 0;
  virtual Version version() const = 0;
  // Throws KitError when the model cannot be loaded or the configuration is
  // refused.
  virtual std::shared_ptr<Session> create_session(const SessionConfig& config) = 0;
};

// The process's kit (WebRTC noise suppression on Linux).
std::shared_ptr<Kit> system_kit();

// The model file: "key = value" lines, '#' comments and blank lines
// ignored. It must hold "format = noise-suppression-settings" and
// "version = 1". Throws KitError when the file cannot be read or is not one.
std::map<std::string, std::string> read_model_settings(const std::filesystem::path& path);

}  // namespace platform::noise_suppression
