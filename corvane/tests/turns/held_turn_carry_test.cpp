/*
 * Checks how words held back at the end of one turn are moved to the next. One helper strips the
 * carried words from the end of a text and another puts them in front of a text. The two token
 * functions apply these to both the final and the streamed text of an SttToken, and keep the
 * retracted word indices pointing at the same words.
 */
#include "corvane/turns/held_turn_carry.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "base/utf.h"

namespace corvane {
namespace {

// Null stands for an absent text, which the helpers must keep apart from an empty one. Stripping
// "Select" from "select" gives "", while an absent text stays absent.
std::optional<std::u32string> text(const char* t) {
  if (t == nullptr) return std::nullopt;
  return base::utf8_to_u32(t);
}

TEST(HeldTurnCarry, StripCarriedTail) {
  struct Case {
    const char* name;
    const char* text;
    const char* carried;
    const char* stripped;
  };
  // Words are compared by key from the end, so "per." matches "per" and leaves "Take 5 mg". The
  // kept words are joined again with single spaces, but only when something was stripped. A lone
  // "." is a word without a key, so it shields the "per" before it.
  const std::array cases{
      Case{"a closing mark", "Take 5 mg per.", "per", "Take 5 mg"},
      Case{"words after the carried ones", "Take 5 mg per day.", "per", "Take 5 mg per day."},
      Case{"two words", "Then go to.", "go to", "Then"},
      Case{"fewer words than keys", "go to", "go to end", "go to"},
      Case{"every word", "select", "Select", ""},
      Case{"spacing is not kept", "Take\n5  mg per", "per", "Take 5 mg"},
      Case{"a mark standing alone", "Take 5 mg per .", "per", "Take 5 mg per ."},
      Case{"a carried text without keys", "Take 5 mg .", " . ", "Take 5 mg ."},
      Case{"an empty carried text", "Take per", "", "Take per"},
      Case{"nothing to strip from", nullptr, "per", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_carried_tail(text(c.text), base::utf8_to_u32(c.carried)), text(c.stripped)) << c.name;
}

TEST(HeldTurnCarry, PrependCarriedText) {
  struct Case {
    const char* text;
    const char* carried;
    const char* result;
  };
  // The carried text is trimmed before it is joined with one space. The text's own leading space
  // stays, so " labs " after "per" gives two spaces, while its trailing space goes.
  const std::array cases{
      Case{"labs", " per ", "per labs"}, Case{"", "per", "per"},     Case{nullptr, "per", nullptr},
      Case{"labs", " \t ", "labs"},      Case{" labs ", "per", "per  labs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prepend_carried_text(text(c.text), base::utf8_to_u32(c.carried)), text(c.result))
        << (c.text ? c.text : "(none)") << " + " << c.carried;
  }
}

SttToken held_token(const char* final_text, const char* streamed) {
  SttToken token;
  token.turn_order = 4;
  token.turn_text = text(final_text);
  token.streamed_turn_text = text(streamed);
  token.retracted_streamed_word_indices = {1};
  return token;
}

TEST(HeldTurnCarry, HeldTurnToken) {
  const SttToken token = held_token("Take 5 mg per.", "take 5 mg per");
  // With the flag false the token comes back whole, even though its texts end in the carried word.
  const SttToken untouched = held_turn_token(token, U"per", false);
  EXPECT_EQ(untouched.token_id, token.token_id);
  EXPECT_EQ(untouched.turn_text, token.turn_text);
  EXPECT_EQ(untouched.streamed_turn_text, token.streamed_turn_text);

  const SttToken trimmed = held_turn_token(token, U"per", true);
  EXPECT_EQ(trimmed.token_id, token.token_id);
  EXPECT_EQ(trimmed.turn_order, 4);
  EXPECT_EQ(trimmed.turn_text, U"Take 5 mg");
  EXPECT_EQ(trimmed.streamed_turn_text, U"take 5 mg");
  // Words leave from the end only, so the index of an earlier word still fits and needs no shift.
  EXPECT_EQ(trimmed.retracted_streamed_word_indices, token.retracted_streamed_word_indices);

  // The final already lost the words; the streamed text still has them.
  const SttToken one_side = held_turn_token(held_token("Take 5 mg.", "take 5 mg per"), U"per", true);
  EXPECT_EQ(one_side.turn_text, U"Take 5 mg.");
  EXPECT_EQ(one_side.streamed_turn_text, U"take 5 mg");
}

TEST(HeldTurnCarry, NextTurnToken) {
  SttToken token = held_token("Labs today.", "labs today");
  // Two carried words push each index up by two, so {0, 3} becomes {2, 5}.
  token.retracted_streamed_word_indices = {0, 3};
  const SttToken next = next_turn_token(token, U"go to");
  EXPECT_EQ(next.token_id, token.token_id);
  EXPECT_EQ(next.turn_text, U"go to Labs today.");
  EXPECT_EQ(next.streamed_turn_text, U"go to labs today");
  EXPECT_EQ(next.retracted_streamed_word_indices, (std::set<std::int64_t>{2, 5}));

  // Raw words count, punctuation-only ones included.
  EXPECT_EQ(next_turn_token(token, U"per .").retracted_streamed_word_indices, (std::set<std::int64_t>{2, 5}));
  // No words are added, so the indices must not move either.
  const SttToken blank = next_turn_token(token, U"");
  EXPECT_EQ(blank.turn_text, token.turn_text);
  EXPECT_EQ(blank.retracted_streamed_word_indices, token.retracted_streamed_word_indices);

  SttToken absent;
  // The largest index cannot be raised by one without overflow, so it is dropped, and 1 becomes 2.
  // The shift happens even though the token has no text to prepend to.
  absent.retracted_streamed_word_indices = {std::numeric_limits<std::int64_t>::max(), 1};
  const SttToken shifted = next_turn_token(absent, U"per");
  EXPECT_EQ(shifted.turn_text, std::nullopt);
  EXPECT_EQ(shifted.streamed_turn_text, std::nullopt);
  EXPECT_EQ(shifted.retracted_streamed_word_indices, (std::set<std::int64_t>{2}));
}

}  // namespace
}  // namespace corvane
