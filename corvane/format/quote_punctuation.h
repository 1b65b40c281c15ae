#pragma once
// Seating the double quotes that spoken commands put into a chunk against
// the words they quote, and reconciling them with the punctuation the
// recogniser wrote around them: dictating "was quote fizzing, close quote"
// arrives as `was ", fizzing, "` and leaves as `was "fizzing"`.
//
// Whether a quote opens or closes comes from its trigger (the closing-quote
// positions), never from quote parity: a quotation often opens in one commit
// and closes in a later one. A period or comma just outside a closing quote
// moves inside it (American convention). Pure.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace corvane {

// The marks the recogniser puts next to a spoken quote.
inline constexpr std::u32string_view QUOTE_ADJACENT_STT_MARKS = U".,;:!?";
// After these an opening quote gets no space of its own.
inline constexpr std::u32string_view NO_SPACE_BEFORE_OPEN_QUOTE = U" \t\n\r([{";
inline constexpr std::u32string_view BRACKET_CLOSERS = U")]}";
inline constexpr std::u32string_view MARKS_MOVED_INSIDE_CLOSING_QUOTE = U".,";

struct QuoteNormalized {
  std::u32string text;
  std::set<std::int64_t> command_positions;
};

// Only a '"' at a command position is a command quote; one in
// `closing_quotes` closes, any other opens. Without a command quote the input
// comes back unchanged, positions outside the text included.
QuoteNormalized normalize_quote_punctuation(std::u32string_view text, const std::set<std::int64_t>& cmd_positions,
                                            const std::set<std::int64_t>& closing_quotes = {});

}  // namespace corvane
