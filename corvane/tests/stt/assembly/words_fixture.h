#pragma once
// Word lists written as their words separated by spaces, and readable
// failure messages for them.
#include <optional>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "corvane/stt/assembly/command_words.h"

namespace corvane::test {

inline assembly::Words words(std::string_view spaced) { return assembly::split_words(base::utf8_to_u32(spaced)); }
inline std::u32string u32(std::string_view utf8) { return base::utf8_to_u32(utf8); }
inline std::string utf8(std::u32string_view text) { return base::u32_to_utf8(text); }
inline std::string shown(const assembly::Words& list) { return "'" + utf8(assembly::join_words(list)) + "'"; }
inline std::string shown(const std::optional<assembly::Words>& list) { return list ? shown(*list) : "none"; }
inline std::string shown(const std::optional<std::u32string>& text) { return text ? "'" + utf8(*text) + "'" : "none"; }

}  // namespace corvane::test
