#pragma once
// How a microphone start went: the stable identity of one capture target
// (MicDeviceRef), one device of the open queue (MicOpenCandidate), one step
// of the open sequence (MicOpenAttempt) and the outcome of one start
// (MicOpenSummary). Summaries are logged once per start outcome as one line
// that operators read, so the map form keeps field order and leaves absent
// fields out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"

namespace corvane::audio {

struct MicDeviceRef {
  std::optional<std::int64_t> portaudio_index = {};  // absent for the system default
  std::string host_api = {};                         // "default" for the system default
  std::string canonical_name = {};
  std::optional<std::string> windows_endpoint_id = {};
  std::optional<std::string> device_ref = {};

  bool operator==(const MicDeviceRef&) const = default;
};

struct MicOpenCandidate {
  std::optional<std::int64_t> device_index = {};  // absent: the system default input
  std::string fallback_reason = {};               // empty for the requested device
  std::string host_api = {};
  std::string canonical_name = {};
  bool allow_low_cv_pass = false;
  bool skinny_wasapi_ladder = false;

  bool operator==(const MicOpenCandidate&) const = default;
};

// The two outcomes of a step; written "ok" and "fail".
enum class AttemptResult { ok, fail };
// Whether the user saw the outcome; written "none" and "error".
enum class UserVisible { none, error };

struct MicOpenAttempt {
  std::string attempt_id = {};
  std::optional<std::int64_t> device_index = {};
  std::string host_api = {};  // or "native_wasapi"
  std::optional<std::string> endpoint_id = {};
  std::int64_t rate_hz = 0;
  AttemptResult result = AttemptResult::fail;
  std::optional<std::string> err = {};
  std::int64_t elapsed_ms = 0;

  bool operator==(const MicOpenAttempt&) const = default;
};

struct MicOpenSummary {
  std::string attempt_id = {};
  std::string chosen_host = {};
  std::optional<std::int64_t> chosen_device_index = {};
  std::vector<MicOpenAttempt> attempts = {};
  std::int64_t total_ms = 0;
  bool warm_resume = false;
  std::string fallback = {};
  UserVisible user_visible = UserVisible::none;

  bool operator==(const MicOpenSummary&) const = default;
};

// Map forms: fields in declaration order, absent fields left out.
void to_json(base::Json& json, const MicDeviceRef& value);
void to_json(base::Json& json, const MicOpenCandidate& value);
void to_json(base::Json& json, const MicOpenAttempt& value);
void to_json(base::Json& json, const MicOpenSummary& value);

// A map form on one line: {'key': value, ...}, lists in brackets, texts in
// single quotes, booleans as True or False.
std::string render_map_line(const base::Json& map);
// "mic_open_summary {...}", the text of the summary's info line.
std::string summary_log_text(const MicOpenSummary& summary);

}  // namespace corvane::audio
