#pragma once
// Whether an edit puts a measurement unit after a number or takes one away,
// and the one removal that is a repair: a decimal split around a letter
// fragment before its unit, written as one decimal. Pure.
#include <set>
#include <string>
#include <string_view>

namespace corvane::guard {

// Each lenient unit hit (a digit and a unit name) with its white space
// removed: "5 cm" gives "5cm".
std::set<std::u32string> measurement_unit_lenient_tokens(std::u32string_view text);

// A unit of the old text is missing from the new one under both the strict
// and the lenient scan.
bool drops_measurement_unit(std::u32string_view old_text, std::u32string_view new_text);

// A unit of the new text is missing from the old one under either scan.
bool adds_measurement_unit(std::u32string_view old_text, std::u32string_view new_text);

// "4 lb.7 kg" to "4.7 kg": a corrupted decimal before a unit in the old
// text, a clean one in the new, and the same digit runs in both.
bool is_corrupted_decimal_unit_repair(std::u32string_view old_text, std::u32string_view new_text);

}  // namespace corvane::guard
