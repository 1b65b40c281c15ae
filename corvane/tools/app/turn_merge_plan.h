#pragma once
// The app's full-turn merge, for the scripted client: the final text of a
// turn planned over the live slice its commits typed, keeping the slice's
// leading separators, trailing whitespace and line breaks, and refused when
// too few of the live words survive in the final.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::tools {

// A run of letters, marks and digits, joined through single apostrophes;
// `key` is its lower case without the apostrophes.
struct WordToken {
  std::size_t start = 0;
  std::size_t end = 0;
  std::u32string text;
  std::u32string key;
};
std::vector<WordToken> tokenize_words(std::u32string_view text);

// Live words inside equal runs of the word diff, and both word counts.
struct AnchorStats {
  std::size_t anchored = 0;
  std::size_t existing = 0;
  std::size_t final = 0;
  // "anchored=2 existing=10 final=12"
  std::string as_text() const;
};
AnchorStats anchor_stats_for(std::u32string_view live, std::u32string_view final_text);

// At least 6 live words of which under a fifth (of the longer side) are
// anchored.
bool turn_is_unanchored(const AnchorStats& stats);

inline constexpr std::string_view kUnanchoredRefusal = "reconcile_skipped_unanchored";
struct Refusal {
  std::string code;
};
// The refusal, or the text to write over the live slice.
std::variant<Refusal, std::u32string> plan_full_turn_replacement(std::u32string_view live,
                                                                  std::u32string_view final_text);

// The final written with the live slice's separators and line breaks.
std::u32string merge_final_into_live_slice(std::u32string_view live, std::u32string_view final_text);
// The live slice's line breaks put back between the same words of `merged`.
std::u32string restore_live_line_breaks(std::u32string_view live, std::u32string merged);
bool tokens_loosely_equal(std::u32string_view x, std::u32string_view y);

}  // namespace corvane::tools
