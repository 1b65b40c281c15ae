#include "corvane/postedit/bpe_settings.h"

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/http/reply_text.h"
#include "corvane/postedit/vestrel_detail.h"

namespace corvane {

using vestrel_detail::logger;
using vestrel_detail::stripped;

namespace {

std::string trimmed(const std::optional<std::string>& value) { return value ? stripped(*value) : std::string(); }

std::string_view kind_name(const base::Json& value) {
  if (value.is_array()) return "array";
  if (value.is_string()) return "text";
  if (value.is_boolean()) return "boolean";
  if (value.is_null()) return "null";
  if (value.is_number_float()) return "real number";
  return "whole number";
}

std::optional<base::Json> read_overrides(const std::string& text) {
  if (text.empty()) return std::nullopt;
  base::Json value;
  try {
    value = read_reply_json(text);
  } catch (const ReplyDecodeError& error) {
    logger().warning("[VESTREL_CLIENT] {} contains invalid JSON \u2014 ignoring overrides for this session. error={}",
                     BPE_OVERRIDES_ENV, error.what());
    return std::nullopt;
  }
  if (!value.is_object()) {
    logger().warning("[VESTREL_CLIENT] {} must decode to a JSON object, got {} \u2014 ignoring overrides.",
                     BPE_OVERRIDES_ENV, kind_name(value));
    return std::nullopt;
  }
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

bool bpe_truthy(std::string_view value) {
  std::string folded = stripped(value);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded == "1" || folded == "true" || folded == "yes";
}

BpeSettings read_bpe_settings(const EnvLookup& getenv) {
  BpeSettings settings;
  settings.profile = trimmed(getenv("BPE_PROFILE"));
  settings.overrides = read_overrides(trimmed(getenv(BPE_OVERRIDES_ENV)));
  if (std::string prompt = trimmed(getenv(BPE_SYSTEM_PROMPT_ENV)); !prompt.empty()) {
    settings.system_prompt_default = std::move(prompt);
  }
  settings.disable_structure_hints = bpe_truthy(getenv(BPE_DISABLE_STRUCTURE_HINTS_ENV).value_or(""));
  if (settings.system_prompt_default) {
    logger().info("[VESTREL_CLIENT] Using BPE_SYSTEM_PROMPT default ({} chars)",
                  base::utf8_to_u32(*settings.system_prompt_default).size());
  }
  if (settings.disable_structure_hints) {
    logger().info(
        "[VESTREL_CLIENT] BPE_DISABLE_STRUCTURE_HINTS=1 \u2014 structure_hints will be dropped from every request");
  }
  return settings;
}

}  // namespace corvane
