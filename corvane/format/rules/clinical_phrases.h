#pragma once
// The fixed set of clinical formats the chunk formatter writes before any
// voice command runs: blood pressure, the notation codes, grade, stage and
// class numerals, blood-gas and spirometry parameter casing, pH and A1c,
// squared units, dosing rates, numeric ranges and "N plus". Pure; any
// thread.
#include <string>
#include <string_view>

namespace corvane {

// The rules in their fixed order, each one substitution pass over the
// output of the one before. Each rule runs once, so of two "per" in a row
// only the first is joined ("10 milligrams per kilogram per day" -> "10
// mg/kg per day"); applying the step again can join the next.
std::u32string normalize_clinical_phrases(std::u32string_view text);

}  // namespace corvane
