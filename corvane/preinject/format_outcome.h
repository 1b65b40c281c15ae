#pragma once
// What one pass of the pre-inject hop gives back: the text to type and how
// it came about (the status vocabulary, the proxy's telemetry, the verdict
// positions of bare spoken marks). A plain record owned by the caller.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/postedit/pre_inject_client.h"

namespace corvane {

// The user speaks their own punctuation; automatic punctuation (only such
// a hop may prefix a join mark).
inline constexpr std::string_view MODE_VERBATIM = "verbatim";
inline constexpr std::string_view MODE_PUNCTUATED = "punctuated";

inline constexpr std::string_view STATUS_OK = "ok";
inline constexpr std::string_view STATUS_NOOP = "noop";
inline constexpr std::string_view STATUS_TIMEOUT = "timeout";
inline constexpr std::string_view STATUS_ERROR = "error";
inline constexpr std::string_view STATUS_UNSAFE = "unsafe";
inline constexpr std::string_view STATUS_MISALIGNED = "misaligned";
inline constexpr std::string_view STATUS_DISABLED = "disabled";
inline constexpr std::string_view STATUS_UNAVAILABLE = "unavailable";

// The statuses whose outcome carries the pre-model text.
inline constexpr std::array<std::string_view, 6> PASSTHROUGH_STATUSES = {
    STATUS_TIMEOUT, STATUS_ERROR, STATUS_UNSAFE, STATUS_MISALIGNED, STATUS_DISABLED, STATUS_UNAVAILABLE};
bool is_passthrough_status(std::string_view status);

struct FormatOutcome {
  std::u32string text;
  // For a pass-through: whether the local rules altered the text passed on.
  bool changed = false;
  // "vestrel_qwen", "disabled", or "sync" when rebuilt from a slice.
  std::string backend;
  std::string status;
  double latency_ms = 0.0;
  std::string error_detail = {};
  bool disable_verbatim = false;
  std::string user_message = {};
  std::optional<double> provider_latency_ms = {};
  std::optional<double> server_latency_ms = {};
  std::int64_t retries = 0;
  std::string retry_kind = {};
  std::string retry_outcome = {};
  bool spellcheck_ran = false;
  std::vector<PreInjectCorrection> spellcheck_corrections = {};
  double spellcheck_latency_ms = 0.0;
  // Indices into `text` of the marks or kept words ruled for bare spoken
  // "colon", "period" and "quote".
  std::vector<std::int64_t> ambiguous_command_positions = {};
  // The local rules' summary; pass-through only.
  std::string ambiguous_verdicts = {};
  // "https" or "socket"; empty when no answer arrived.
  std::string transport = {};

  // The proxy accepted a merged result ("ok" or "noop").
  bool is_model_formatted() const { return status == STATUS_OK || status == STATUS_NOOP; }
  bool operator==(const FormatOutcome&) const = default;
};

}  // namespace corvane
