/*
 * Turns an optional profile name into system prompt text. The name is first reduced to one of two
 * known profiles, then looked up through the source's load function, so the choice of prompt does
 * not depend on where prompts are stored. An empty optional from load starts the fallback to the
 * default, while an exception from it passes straight to the caller.
 */
#include "corvane/postedit/prompt_loader.h"

#include <fstream>
#include <iterator>

#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/records/record_json.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger instance("corvane.prompt_loader");
  return instance;
}

}  // namespace

// Trimming runs on code points, hence the trip through UTF-32. An absent profile is read as "" and
// ends at the default; " macro " becomes "sealed_local".
std::string normalize_prompt_profile(std::optional<std::string_view> profile) {
  std::string name = base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(profile.value_or(""))));
  if (name == "document_background" || name == "macro") name = "sealed_local";
  if (name == "owned_cleanup" || name == "sealed_local") return name;
  return std::string(kDefaultPromptProfile);
}

std::optional<std::string> load_prompt_from_json(const std::filesystem::path& dir, std::string_view profile) {
  const std::string file_name = std::string(profile) + ".json";
  const std::filesystem::path path = dir / file_name;
  // The error_code overload makes a failed lookup read as "no such prompt" instead of throwing a
  // filesystem error.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  // Checked before reading, so an oversized file is never loaded; exactly 1048576 bytes still
  // passes.
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kPromptFileLimit) throw PromptFileError("Prompt file " + file_name + " is over 1 MiB");
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that failed to open has its fail bit set without the end-of-file bit, so it stops
  // here instead of being parsed as empty text.
  if (!in.good() && !in.eof()) throw PromptFileError("Prompt file " + file_name + " could not be read");
  if (!base::is_valid_utf8(text)) throw PromptFileError("Prompt file " + file_name + " is not valid UTF-8");
  base::JsonParseError parse_error;
  const base::Json value = base::parse_outside_json(text, parse_error);
  if (value.is_discarded()) throw PromptFileError("Prompt file " + file_name + ": " + parse_error.message);
  const base::Json* prompt = record_json::member(value, "system_prompt");
  if (!prompt) {
    throw PromptFileError("Prompt file " + file_name + " must be a JSON object with a 'system_prompt' key");
  }
  // Taken with get, since dump would add quotes and escapes to a string.
  if (prompt->is_string()) return prompt->get<std::string>();
  // An empty string is still a found prompt, so it does not trigger the fallback.
  if (!record_json::truthy(*prompt)) return std::string();
  return prompt->dump();
}

PromptSource json_prompt_source(std::filesystem::path dir) {
  // The closure owns its directory path, so the source can outlive the caller's.
  return {"json", [dir = std::move(dir)](std::string_view profile) { return load_prompt_from_json(dir, profile); }};
}

std::string load_document_post_edit_system_prompt(std::optional<std::string_view> profile,
                                                  const PromptSource& source) {
  const std::string resolved = normalize_prompt_profile(profile);
  if (std::optional<std::string> prompt = source.load(resolved)) {
    logger().info("Loaded post-edit prompt profile={} (source={}, chars={})", resolved, source.label,
                  base::utf8_to_u32(*prompt).size());
    return *prompt;
  }
  logger().warning("Prompt profile '{}' not found (source={}) - falling back to {}", resolved, source.label,
                   kDefaultPromptProfile);
  // The default was just tried, so a second lookup is pointless; only "owned_cleanup" can reach
  // the fallback load below.
  if (resolved == kDefaultPromptProfile) {
    throw PromptNotFoundError("Default prompt profile '" + std::string(kDefaultPromptProfile) + "' not found in " +
                              source.label + " source");
  }
  std::optional<std::string> fallback = source.load(kDefaultPromptProfile);
  if (!fallback) {
    throw PromptNotFoundError("Fallback prompt profile '" + std::string(kDefaultPromptProfile) + "' not found in " +
                              source.label + " source");
  }
  logger().info("Loaded fallback post-edit prompt profile={} (source={})", kDefaultPromptProfile, source.label);
  return *fallback;
}

}  // namespace corvane
