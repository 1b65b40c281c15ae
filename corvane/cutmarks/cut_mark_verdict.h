#pragma once
// The cut-mark vocabulary the engine shares with the proxy's shadow stream:
// the verdict outcomes, the marks that may be placed at a forced cut and
// the telemetry name of each mark. Fixed at compile time; any thread.
#include <array>
#include <string_view>

namespace corvane {

inline constexpr std::string_view OUTCOME_MATCH = "match";
inline constexpr std::string_view OUTCOME_NO_MARK = "no_mark";
inline constexpr std::string_view OUTCOME_NO_ANCHOR = "no_anchor";
inline constexpr std::string_view OUTCOME_NO_WORDS = "no_words";
inline constexpr std::string_view OUTCOME_UNCOVERED = "uncovered";
inline constexpr std::string_view OUTCOME_LITERAL_MARK = "literal_mark";

inline constexpr std::array<std::string_view, 6> CUT_MARK_OUTCOMES = {
    OUTCOME_MATCH, OUTCOME_NO_MARK, OUTCOME_NO_ANCHOR, OUTCOME_NO_WORDS, OUTCOME_UNCOVERED, OUTCOME_LITERAL_MARK};

// The closing marks, which sit on the last word.
inline constexpr std::u32string_view TRAILING_MARKS = U".,;:!?";
// The joiners, which follow the last word after one space.
inline constexpr std::u32string_view JOINER_MARKS = U"-\u2014";

// Per-mark counters are keyed by these names, never by the character.
struct MarkLabel {
  char32_t mark;
  std::string_view label;
};
inline constexpr std::array<MarkLabel, 8> MARK_LABELS = {{
    {U'.', "period"},
    {U',', "comma"},
    {U';', "semicolon"},
    {U':', "colon"},
    {U'!', "exclamation_mark"},
    {U'?', "question_mark"},
    {U'-', "hyphen"},
    {U'\u2014', "em_dash"},
}};
inline constexpr std::string_view UNLABELLED_MARK = "other";

bool is_cut_mark_outcome(std::string_view outcome);
bool is_trailing_mark(char32_t c);
bool is_joiner_mark(char32_t c);
// One character of the closing marks or the joiners.
bool is_placeable_cut_mark(std::u32string_view mark);
// The mark's label, else "other" (several characters and the empty text
// included).
std::string_view mark_label(std::u32string_view mark);

}  // namespace corvane
