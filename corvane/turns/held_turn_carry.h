#pragma once
// Words a command hold kept back at a turn's end ("per", "select") land in
// the next turn's first commit, or are dropped with the hold. Either way the
// held turn's transcripts still end with them while its injected range does
// not, and the next turn's range starts with them while its transcripts do
// not. A reconcile replaces a range with its transcript, so these functions
// move the carried words between the two turns' transcripts (the final and
// the streamed one) before the merge; the next turn's retracted positions
// move with the words they index. Pure, on the event loop.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/records/models.h"

namespace corvane {

// The turn whose end a command hold kept open, and the buffer text when the
// hold began.
struct HeldTurnCarry {
  SttToken held_token = {};
  std::u32string carried_text = {};
};

// The comparison keys of a text's words: folded letters and digits, the
// punctuation-only words left out.
std::vector<std::u32string> carry_comparison_keys(std::u32string_view text);

// `text` without its last words when they are exactly the carried words
// (under the comparison keys); the kept words are joined by single spaces.
// Anything else, and a carried text without keys, leaves `text` as it is.
std::optional<std::u32string> strip_carried_tail(const std::optional<std::u32string>& text,
                                                 std::u32string_view carried_text);
// The trimmed carried text, a space and `text`, trimmed; a blank carried
// text leaves `text` as it is.
std::optional<std::u32string> prepend_carried_text(const std::optional<std::u32string>& text,
                                                   std::u32string_view carried_text);

// The held turn's token: with `trim`, both transcripts lose the carried
// tail independently; without, the token as it is.
SttToken held_turn_token(const SttToken& token, std::u32string_view carried_text, bool trim);
// The next turn's token: both transcripts gain the carried words in front
// and every retracted position moves past them.
SttToken next_turn_token(const SttToken& token, std::u32string_view carried_text);

}  // namespace corvane
