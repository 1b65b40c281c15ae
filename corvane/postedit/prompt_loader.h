#pragma once
// The system prompt of a post-edit profile, read afresh on each call from
// one source: the profile's JSON prompt file ("json"). A profile missing
// from the source falls back to the default one; a broken file is an
// error, never a fallback. Blocking file I/O: not for the event loop.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kDefaultPromptProfile = "sealed_local";
inline constexpr std::size_t kPromptFileLimit = 1024 * 1024;

// Neither the profile nor the default has a prompt in the source.
class PromptNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A prompt that exists but cannot be used: not UTF-8, over 1 MiB, not
// JSON, or not an object with "system_prompt".
class PromptFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A source: its label for logs and errors, and the prompt of one resolved
// profile, or nothing when the source has none.
struct PromptSource {
  std::string label;
  std::function<std::optional<std::string>(std::string_view profile)> load;
};

// Trimmed, aliases "document_background" and "macro" read as
// "sealed_local"; anything but "owned_cleanup" and "sealed_local" resolves
// to the default. Case-sensitive.
std::string normalize_prompt_profile(std::optional<std::string_view> profile);

// `dir`/<profile>.json: nothing when the file does not exist; its
// "system_prompt" (a text unchanged, a false-like value as "", another
// value as its JSON text); PromptFileError otherwise.
std::optional<std::string> load_prompt_from_json(const std::filesystem::path& dir, std::string_view profile);

// The prompt files in `dir`, labelled "json".
PromptSource json_prompt_source(std::filesystem::path dir);

// The resolved profile's prompt, or the default's after a warning.
std::string load_document_post_edit_system_prompt(std::optional<std::string_view> profile,
                                                  const PromptSource& source);

}  // namespace corvane
