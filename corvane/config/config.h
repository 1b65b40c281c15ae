#pragma once
// Environment knob readers. Every tuning value that the environment may
// override is read at its point of use through one of these, with the
// caller's own name, default and bounds. There is no registry and no cache:
// each call reads the process environment once. An unusable value falls back
// to the caller's default without a message, except a real that is not
// finite, which is refused with one warning. This unit depends on nothing
// else in the engine, so any component may use it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::env {
class Environment;
}

namespace corvane {

// The value exactly as set (not trimmed; an empty value stays empty), or
// `default_value` when the variable is unset.
std::string env_str(std::string_view name, std::string_view default_value);

// "1", "true", "yes", "y", "on" -> true; "0", "false", "no", "n", "off" ->
// false (trimmed, any letter case); anything else, or unset -> default.
bool env_bool(std::string_view name, bool default_value = false);

// A whole number (see parse_int_text), then clamped: a value not greater
// than `min_value` becomes `min_value`, then a value not less than
// `max_value` becomes `max_value`. The default is returned unclamped.
std::int64_t env_int(std::string_view name, std::int64_t default_value,
                     std::optional<std::int64_t> min_value = std::nullopt,
                     std::optional<std::int64_t> max_value = std::nullopt);

// A real (see parse_float_text), clamped like env_int. A value that is not
// finite (nan, an infinity, a number too large for a double) gives the
// default and one warning: no bound makes sense of it, and a knob left at
// NaN would silently break whatever it tunes.
double env_float(std::string_view name, double default_value, std::optional<double> min_value = std::nullopt,
                 std::optional<double> max_value = std::nullopt);

// The same four readers over a given environment instead of the process's.
std::string env_str(const platform::env::Environment& env, std::string_view name, std::string_view default_value);
bool env_bool(const platform::env::Environment& env, std::string_view name, bool default_value = false);
std::int64_t env_int(const platform::env::Environment& env, std::string_view name, std::int64_t default_value,
                     std::optional<std::int64_t> min_value = std::nullopt,
                     std::optional<std::int64_t> max_value = std::nullopt);
double env_float(const platform::env::Environment& env, std::string_view name, double default_value,
                 std::optional<double> min_value = std::nullopt, std::optional<double> max_value = std::nullopt);

// The switch grammar of env_bool: "1", "true", "yes", "y", "on" -> true;
// "0", "false", "no", "n", "off" -> false (trimmed, any letter case);
// anything else -> none.
std::optional<bool> parse_bool_text(std::string_view text);

// The number grammar shared by the knob readers and the launch settings.
// Surrounding white space is allowed.
//
// Whole numbers: optional sign, ASCII decimal digits, single underscores
// between digits, leading zeros allowed. Numbers of any size are accepted; a
// value outside 64 bits saturates to the nearest 64-bit value, which the
// clamping of env_int then maps to the bound on that side.
std::optional<std::int64_t> parse_int_text(std::string_view text);

// Reals: optional sign, digits with an optional decimal point and fraction
// (either side may be empty, not both), an optional exponent (e/E, optional
// sign, digits), single underscores between digits; or inf, infinity, nan in
// any letter case with an optional sign. Too large a value is an infinity.
std::optional<double> parse_float_text(std::string_view text);

// `utf8` without its leading and trailing white space (the engine's
// whitespace set); the bytes in between are untouched.
std::string_view strip_whitespace(std::string_view utf8);

}  // namespace corvane
