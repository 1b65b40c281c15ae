#pragma once
// The whole-turn provider client's settings and the configuration frame it
// sends first on every connection. Setters only store values; the frame is
// built anew for each connection, so a value set mid-session applies from the
// next one.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The frame values hold a JSON entry by value; only the client and its tests
// include this header.
#include "base/json.h"
#include "corvane/stt/stt_protocol.h"

namespace corvane::assembly {

inline constexpr std::string_view ASSEMBLY_DEFAULT_MODEL = "universal-3-5-pro";
inline constexpr std::string_view ASSEMBLY_MODE = "max_accuracy";
// The frame key of the commit-spellcheck opt-in.
inline constexpr std::string_view SPELLCHECK_CONFIG_KEY = "commit_spellcheck";

// Read from the environment each time a client is built.
struct AssemblySettings {
  std::string model = std::string(ASSEMBLY_DEFAULT_MODEL);  // ASSEMBLY_STT_MODEL, trimmed; blank gives the default
  bool use_medical_mode = true;                              // ASSEMBLY_USE_MEDICAL_MODE
  bool debug_partials = false;                               // U3PRO_DEBUG_PARTIALS
  bool turn_replace_enabled = false;                         // U3PRO_TURN_REPLACE_ENABLED
  bool text_dedup_enabled = false;                           // U3PRO_TEXT_DEDUP_ENABLED

  static AssemblySettings from_environment();
  bool operator==(const AssemblySettings&) const = default;
};

// The construction line "%s U3-Pro stream config: ...", once per client.
void log_stream_config(std::string_view log_prefix, const AssemblySettings& settings);

// Trimmed, blank entries skipped, the first spelling of each term (compared
// in lower case) kept in order of first appearance. No limit on count or
// length: fitting the provider's limit is the proxy's business.
std::vector<std::string> dedupe_keyterm_phrases(std::span<const std::string> phrases);

// The commit-spellcheck entry from the engine's payload builder: none
// without a builder or when it returns none (or JSON null); a builder that
// throws is logged as a warning and gives none, so the frame still goes out.
using CommitSpellcheckBuilder = std::function<std::optional<base::Json>()>;
std::optional<base::Json> commit_spellcheck_entry(std::string_view log_prefix, const CommitSpellcheckBuilder& builder);

// What the frame carries besides the base client's part.
struct AssemblyConfigFrameValues {
  std::string model = std::string(ASSEMBLY_DEFAULT_MODEL);
  bool use_medical_mode = true;
  std::optional<std::string> prompt = {};
  std::optional<std::string> agent_context = {};
  std::vector<std::string> keyterms = {};
  std::vector<std::string> voice_commands = {};
  std::optional<base::Json> commit_spellcheck = {};
};

// Keys in order: model, sample_rate, mode, use_medical_mode, client_source,
// capabilities, session_id (when not empty), prompt and agent_context (when
// set), keyterms (when not empty), voice_commands (always), build_channel
// (when not empty), commit_spellcheck (when present). Never failover_from.
base::Json assembly_config_frame(const AssemblyConfigFrameValues& values, const SttConfigFrameBase& base);

}  // namespace corvane::assembly
