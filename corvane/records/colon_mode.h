#pragma once
// How a session treats the anatomical word that the colon command shares
// ("colon" the organ or ":" the mark).
#include <optional>
#include <string_view>

namespace corvane {

enum class ColonCommandMode { STANDARD, EXPLICIT };

// "standard" / "explicit".
std::string_view wire_value(ColonCommandMode mode);
// Exact match of a wire value; anything else (other case included) is absent.
std::optional<ColonCommandMode> parse_colon_command_mode(std::string_view wire);

}  // namespace corvane
