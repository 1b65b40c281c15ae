// The same-line boundary joins and the quote reading that the seam steps
// ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "corvane/format/spoken_mark_context.h"
#include "corvane/commit/postprocess/same_line_boundary.h"

namespace corvane::postprocess {
namespace {

// The rows have no names, so a failing one is identified by both sides of its seam, converted to
// UTF-8 because gtest has no readable form for UTF-32 text.
std::string label(std::u32string_view a, std::u32string_view b) {
  return base::u32_to_utf8(a) + " | " + base::u32_to_utf8(b);
}

// The verdict depends on the end of the previous text and the head of the current one. The rows
// cover blank sides first, then marks, then the head word. A stop in the previous text is found
// through closing brackets, quotes and blanks, as in `rash.)" `, and a line break on either side
// makes a new sentence.
TEST(SameLineBoundary, GrammarAloneClassifiesTheSeam) {
  struct Case {
    const char32_t* previous;
    const char32_t* current;
    SameLineBoundary expected;
  };
  constexpr auto cont = SameLineBoundary::CONTINUE;
  constexpr auto fresh = SameLineBoundary::NEW_SENTENCE;
  // UNKNOWN is a result of its own: a capitalised head such as Advil, Coming or We fits both a
  // name in mid-sentence and a new start, so grammar gives no answer.
  constexpr auto open = SameLineBoundary::UNKNOWN;
  // The side a colon stands on matters: `Labs:` before the seam starts a new sentence, while `:
  // And` after it continues the old one.
  const std::vector<Case> cases{
      {U"", U" And", fresh},
      {U"rash\n ", U" And", fresh},
      {U"rash", U"  ", cont},
      {U"rash", U" \nAnd", fresh},
      {U"rash", U" . And", fresh},
      {U"rash.)\" ", U" And", fresh},
      {U"Labs:", U" Sodium", fresh},
      {U"rash", U", And", cont},
      {U"rash", U" and more", cont},
      {U"rash", U" MRI today", cont},
      {U"rash", U" I think", open},
      {U"rash", U" Which was", cont},
      {U"rash", U" We think", open},
      {U"rash", U" Advil", open},
      {U"rash", U" ? And", fresh},
      {U"rash", U"! And", fresh},
      {U"rash!", U" And", fresh},
      {U"rash?\"", U" And", fresh},
      {U"rash", U"; And", cont},
      {U"rash", U": And", cont},
      // A clause mark alone does not settle the seam.
      {U"rash;", U" Advil", open},
      {U"rash,", U" Advil", open},
      // Closing marks alone go on to the head.
      {U")\"", U" Advil", open},
      {U"rash", U" A", cont},
      {U"rash", U" Versus", cont},
      {U"rash", U" Coming", open},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_same_line_boundary(c.previous, c.current), c.expected) << label(c.previous, c.current);
  }
  // The string form is pinned apart from the enumerator, so renaming one without the other fails
  // here.
  EXPECT_EQ(wire_value(SameLineBoundary::NEW_SENTENCE), "new_sentence");
}

// Both functions skip leading blanks to reach the head word. Lowering needs the whole word with
// only its first letter capital, so AND and BUT keep their capitals and Butler is not taken for
// But. An opening bracket is skipped as well.
TEST(SameLineBoundary, ContinuationHeadsAreLoweredAndNewSentenceHeadsGetAPeriod) {
  EXPECT_EQ(lowercase_continuation_head(U" And more"), U" and more");
  EXPECT_EQ(lowercase_continuation_head(U" (Which was"), U" (which was");
  EXPECT_EQ(lowercase_continuation_head(U" AND more"), U" AND more");
  EXPECT_EQ(lowercase_continuation_head(U" Advil"), U" Advil");
  EXPECT_EQ(lowercase_continuation_head(U"But then"), U"but then");
  EXPECT_EQ(lowercase_continuation_head(U"  And so"), U"  and so");
  EXPECT_EQ(lowercase_continuation_head(U"BUT then"), U"BUT then");
  EXPECT_EQ(lowercase_continuation_head(U"Butler"), U"Butler");

  struct Case {
    const char32_t* previous;
    const char32_t* current;
    const char32_t* expected;
  };
  // A period is added only when the head opens a sentence and the previous text can end one. Tails
  // such as `with`, `by the`, `as` or `3-year-old` still expect a word, and a mark or line break
  // already at the seam blocks it. A missing blank is supplied, as in `. However`, and a lone `i`
  // is raised to `I`, but a lower-case `we` is left alone.
  const std::vector<Case> cases{
      {U"no rash", U" We will", U". We will"},
      {U"no rash", U" i think", U". I think"},
      {U"no rash", U"However", U". However"},
      {U"no rash", U" Advil", U" Advil"},
      {U"no rash", U" we will", U" we will"},
      {U"seen with", U" We will", U" We will"},
      {U"a 3-year-old", U" She is", U" She is"},
      {U"no rash.", U" We will", U" We will"},
      {U"no rash;", U" We will", U" We will"},
      {U"no rash\n", U"We will", U"We will"},
      {U"no rash", U"\nWe will", U"\nWe will"},
      {U"no rash", U" . We will", U" . We will"},
      {U"  ", U" We will", U" We will"},
      {U"chest pain", U"We discussed", U". We discussed"},
      {U"seen by the", U" We will", U" We will"},
      {U"seen as", U" We will", U" We will"},
      {U"a 45-year-old", U" We will", U" We will"},
      {U"chest pain", U" Patient came in", U" Patient came in"},
      {U"chest pain", U" I'm fine", U" I'm fine"},
      {U"chest pain:", U" We will", U" We will"},
      // A comma already marks the seam: a period behind it would type ",.".
      {U"no rash,", U" We will", U" We will"},
      {U"no rash, ", U"However", U"However"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ensure_period_before_new_sentence(c.previous, c.current), c.expected) << label(c.previous, c.current);
  }
}

// A straight quote looks the same at both ends, so its role follows from what precedes it. The
// context and the emitted text are read as one run: `he said ` plus `"stop` leaves a quotation
// open, so the next quote closes it. A finished pair or a line break clears that state.
TEST(QuoteContext, TheCurrentSentencesMarksDecideWhetherAQuoteCloses) {
  struct Case {
    const char32_t* context;
    const char32_t* emitted;
    const char32_t* remainder;
    bool closes;
  };
  const std::vector<Case> cases{
      {U"he said", U"", U"", false},
      {U"he said \"stop", U"", U"", true},
      {U"he said ", U"\"stop", U"", true},
      {U"he said \"stop\" and", U"", U"", false},
      {U"see (", U"", U"", false},
      {U"he said \"stop\n", U"", U"", false},
      // A stop ends the sentence; a title's period does not.
      {U"\"Fine. He left", U"", U"", false},
      {U"He saw Dr. \"Smith", U"", U"", true},
      // Right on a stop: the quotation the previous sentence left open.
      {U"\"I am fine.", U"", U"", true},
      // Further back, only a lone quote closes it.
      {U"\"I said. It is fine.", U"", U"", true},
      {U"\"I said. It is fine.", U"", U"she left", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_is_closing(c.context, c.emitted, c.remainder), c.closes) << base::u32_to_utf8(c.context);
  }
  // The second argument is the index of the period. A single capital counts as an abbreviation
  // before another initial or a lower-case word, but not in `vitamin A. The`, where the period at
  // 9 ends the sentence. An index past the end, or a period with nothing before it, gives false.
  EXPECT_TRUE(is_abbreviation_period(U"H.P. was", 1));
  EXPECT_TRUE(is_abbreviation_period(U"H. pylori", 1));
  EXPECT_FALSE(is_abbreviation_period(U"vitamin A. The", 9));
  EXPECT_TRUE(is_abbreviation_period(U"vs. x", 2));
  EXPECT_FALSE(is_abbreviation_period(U"x.", 5));
  EXPECT_FALSE(is_abbreviation_period(U".", 0));
}

}  // namespace
}  // namespace corvane::postprocess
