#pragma once
// Lenient readings of loosely typed values that arrive over the UI link
// (command fields, acknowledgements, post-edit payloads): every number from
// the app is read here. Every reader takes any JSON value and never throws.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json_fwd.h"

namespace corvane::command_values {

// False for null, false, 0, the empty text and empty lists and maps; true
// for everything else (the text "false" included).
bool truthy(const base::Json& value);

// A text as it is; any other value the way the engine's log lines print it:
// True/False, None, integers in decimal, reals in their shortest round-trip
// form, lists and maps with their items quoted.
std::string text_form(const base::Json& value);

// The quoted form the engine's log lines give a value: a text quoted as
// base::repr_text quotes it, any other value as text_form gives it.
std::string repr_form(const base::Json& value);

// The lenient integer conversion: an integer unchanged (saturated to 64
// bits), a boolean as 1 or 0, a finite real truncated toward zero (and
// saturated), a text holding an optionally signed run of decimal digits with
// whitespace around it as that number (saturated); anything else, among
// them null, lists, maps, non-finite reals, "2.5" and "", is absent.
std::optional<std::int64_t> try_coerce_int(const base::Json& value);
// try_coerce_int, 0 when absent.
std::int64_t coerce_int(const base::Json& value);

// The reading of a number the app sends: a JSON integer, a finite real
// truncated toward zero, or a text spelling an optionally signed decimal
// integer (whitespace around it allowed). Absent for null, booleans, lists,
// maps, other texts, and every value outside the signed 64-bit range: a
// value is never saturated into a plausible-looking one.
std::optional<std::int64_t> read_int(const base::Json& value);

// `value` truncated toward zero; absent when it is not finite or does not
// fit 64 bits.
std::optional<std::int64_t> whole_number(double value);

// A JSON number, or a text that reads as a decimal real number (whitespace
// around it allowed). Non-finite values (inf, nan, overflow) and everything
// else are absent.
std::optional<double> read_real(const base::Json& value);

}  // namespace corvane::command_values
