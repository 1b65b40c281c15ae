#pragma once
// US thousands grouping of long numbers in dictated text, the last step of
// chunk formatting.
//
// Five to eight integer digits get commas ("100000" -> "100,000"); four or
// fewer lose any comma the recogniser wrote (BNP "1,090" -> "1090"); nine or
// more (phone numbers, NPIs) pass through as spoken. Identifiers are never
// grouped: a leading zero, a letter or "#" glued to the front, or a code or
// record label before the number ("CPT 99213", "MRN: 12345678"). The label
// may sit at the end of the already-injected text when the chunk opens with
// the number. Pure functions, safe on any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// `text` with every number regrouped. `preceding_text` (the injected text
// that ends right before `text`) only feeds the label test.
std::u32string format_thousands_separators(std::u32string_view text, std::u32string_view preceding_text = {});

// The index in `grouped` of each index of `original` that survives the
// grouping, in the order of `indices`; a removed comma and an index outside
// the text are dropped. Equal texts return `indices` unchanged.
std::vector<std::int64_t> remap_indices_after_thousands_grouping(std::u32string_view original,
                                                                 std::u32string_view grouped,
                                                                 const std::vector<std::int64_t>& indices);

}  // namespace corvane
