#include "corvane/stt/assembly/config_frame.h"

#include <exception>
#include <set>

#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/config/config.h"

namespace corvane::assembly {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt");
  return log;
}

std::string_view on_off(bool value) { return value ? "on" : "off"; }

}  // namespace

AssemblySettings AssemblySettings::from_environment() {
  AssemblySettings settings;
  const std::string model = std::string(strip_whitespace(env_str("ASSEMBLY_STT_MODEL", "")));
  if (!model.empty()) settings.model = model;
  settings.use_medical_mode = env_bool("ASSEMBLY_USE_MEDICAL_MODE", true);
  settings.debug_partials = env_bool("U3PRO_DEBUG_PARTIALS", false);
  settings.turn_replace_enabled = env_bool("U3PRO_TURN_REPLACE_ENABLED", false);
  settings.text_dedup_enabled = env_bool("U3PRO_TEXT_DEDUP_ENABLED", false);
  return settings;
}

void log_stream_config(std::string_view log_prefix, const AssemblySettings& settings) {
  logger().info(
      "{} U3-Pro stream config: model={} medical_mode={} final_text_cursor=positional text_dedup={} "
      "turn_reconcile_available={} debug_shape={}",
      log_prefix, settings.model, base::bool_text(settings.use_medical_mode), on_off(settings.text_dedup_enabled),
      on_off(settings.turn_replace_enabled), on_off(settings.debug_partials));
}

std::vector<std::string> dedupe_keyterm_phrases(std::span<const std::string> phrases) {
  std::vector<std::string> out;
  std::set<std::u32string> seen;
  for (const auto& phrase : phrases) {
    const std::string_view trimmed = strip_whitespace(phrase);
    if (trimmed.empty()) continue;
    if (!seen.insert(base::unicode::to_lower(base::utf8_to_u32(trimmed))).second) continue;
    out.emplace_back(trimmed);
  }
  return out;
}

std::optional<base::Json> commit_spellcheck_entry(std::string_view log_prefix, const CommitSpellcheckBuilder& builder) {
  if (!builder) return std::nullopt;
  try {
    std::optional<base::Json> entry = builder();
    if (entry && entry->is_null()) return std::nullopt;
    return entry;
  } catch (...) {
    logger().warning("{} commit_spellcheck payload failed; finals use /spellcheck\n{}", log_prefix,
                     base::describe_failure(std::current_exception()));
    return std::nullopt;
  }
}

base::Json assembly_config_frame(const AssemblyConfigFrameValues& values, const SttConfigFrameBase& base) {
  base::Json frame = base::Json::object();
  frame["model"] = values.model;
  frame["sample_rate"] = base.sample_rate_hz;
  frame["mode"] = ASSEMBLY_MODE;
  frame["use_medical_mode"] = values.use_medical_mode;
  frame["client_source"] = STT_CLIENT_SOURCE;
  frame["capabilities"] = stt_client_capabilities(base.warm_segments_requested);
  if (!base.session_id.empty()) frame["session_id"] = base.session_id;
  if (values.prompt) frame["prompt"] = *values.prompt;
  if (values.agent_context) frame["agent_context"] = *values.agent_context;
  if (!values.keyterms.empty()) frame["keyterms"] = values.keyterms;
  frame["voice_commands"] = base::Json::array();
  for (const auto& phrase : values.voice_commands) frame["voice_commands"].push_back(phrase);
  if (!base.build_channel.empty()) frame["build_channel"] = base.build_channel;
  if (values.commit_spellcheck) frame[std::string(SPELLCHECK_CONFIG_KEY)] = *values.commit_spellcheck;
  return frame;
}

}  // namespace corvane::assembly
