#pragma once
// The four evaluation settings of the proxy client, read once from the
// environment when the client is built, with their warnings and info lines.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace corvane {

inline constexpr std::string_view BPE_PROFILE_BODY_FIELD = "bpe_profile";
inline constexpr std::string_view BPE_CLIENT_SOURCE_BODY_FIELD = "client_source";
inline constexpr std::string_view BPE_CLIENT_SOURCE = "ovelin_dareduziv";
inline constexpr std::string_view BPE_OVERRIDES_ENV = "BPE_OVERRIDES_JSON";
inline constexpr std::string_view BPE_SYSTEM_PROMPT_ENV = "BPE_SYSTEM_PROMPT";
inline constexpr std::string_view BPE_DISABLE_STRUCTURE_HINTS_ENV = "BPE_DISABLE_STRUCTURE_HINTS";

struct BpeSettings {
  std::string profile = {};                              // empty: not set
  std::optional<base::Json> overrides = {};              // an object, never empty
  std::optional<std::string> system_prompt_default = {};  // never empty
  bool disable_structure_hints = false;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// Never fails: invalid or non-object overrides are a warning and none.
BpeSettings read_bpe_settings(const EnvLookup& getenv);

// "1", "true" or "yes" after trimming and lower-casing.
bool bpe_truthy(std::string_view value);

}  // namespace corvane
