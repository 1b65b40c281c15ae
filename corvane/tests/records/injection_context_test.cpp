// The caret-context record and its word-window and setting helpers.
#include "corvane/records/injection_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

InjectionContext before_only(std::u32string before, std::string source = "caret") {
  return InjectionContext(std::move(before), U"", std::move(source), "ambiguous");
}

TEST(InjectionContextWords, TailAndHeadWindowsKeepWhatSurroundsTheKeptWords) {
  struct Case {
    std::u32string text;
    int limit;
    std::u32string tail;
    std::u32string head;
  };
  const Case cases[] = {
      {U"  alpha beta gamma", 2, U"beta gamma", U"  alpha beta"},
      {U"  alpha beta gamma", 5, U"alpha beta gamma", U"  alpha beta gamma"},
      {U"alpha beta\n", 1, U"beta\n", U"alpha"},
      {U"\n\nnext line of text", 2, U"of text", U"\n\nnext line"},
      {U"\n", 3, U"\n", U"\n"},
      {U"Plan\n1. ", 1, U"1. ", U"Plan"},
      {U"a\u00a0b\u2003c", 2, U"b\u2003c", U"a\u00a0b"},
      {U"alpha beta", 0, U"", U""},
      {U"alpha beta", -3, U"", U""},
      {U"", 4, U"", U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tail_words(c.text, c.limit), c.tail) << u8(c.text) << " limit " << c.limit;
    EXPECT_EQ(head_words(c.text, c.limit), c.head) << u8(c.text) << " limit " << c.limit;
  }
}

TEST(InjectionContextWords, TailMatchingIgnoresCaseAndSpacing) {
  EXPECT_EQ(normalized_for_tail_match(U"  Blood\tpressure \n is STABLE. "), U"blood pressure is stable.");
  EXPECT_EQ(normalized_for_tail_match(U" \n "), U"");
}

TEST(InjectionContextWords, WordLimitSettingsClampAndNeverThrow) {
  struct Case {
    std::optional<std::string> value;
    int expected;
  };
  const Case cases[] = {
      {std::nullopt, 70},
      {"", 70},
      {"   ", 70},
      {"abc", 70},
      {"12.5", 70},
      {"+", 70},
      {" 12 ", 12},
      {"+7", 7},
      {"-5", 0},
      {"999", 400},
      {"400", 400},
      {"0", 0},
      {"123456789012345678901234567890", 400},
      {"-123456789012345678901234567890", 0},
  };
  for (const Case& c : cases) {
    const auto view = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    EXPECT_EQ(context_words_setting(view, 70), c.expected) << c.value.value_or("<unset>");
  }
  platform::env::ScopedEnv env{{std::string(ENV_MAX_WORDS_BEFORE), " 12 "}, {std::string(ENV_MAX_WORDS_AFTER), "x"}};
  EXPECT_EQ(env_int(ENV_MAX_WORDS_BEFORE, DEFAULT_MAX_WORDS_BEFORE), 12);
  EXPECT_EQ(env_int(ENV_MAX_WORDS_AFTER, DEFAULT_MAX_WORDS_AFTER), 40);
}

TEST(InjectionContext, EmptinessAndContinuation) {
  EXPECT_TRUE(InjectionContext().is_empty());
  EXPECT_TRUE(before_only(U"   ").is_empty());
  EXPECT_EQ(before_only(U"   ").render(), U"");
  struct Case {
    std::u32string after;
    bool continues;
  };
  const Case cases[] = {
      {U" with bridging", true}, {U" With", false}, {U" 5 mg", false},
      {U"   ", false},           {U"\nand", true},  {U" \"quoted", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InjectionContext(U"x", c.after, "caret", "ambiguous").continues_after_insertion(), c.continues)
        << u8(c.after);
  }
}

TEST(InjectionContext, InsertionStartsASentenceAfterALineAListMarkerOrAStop) {
  struct Case {
    std::u32string before;
    std::string source;
    bool starts;
  };
  const Case cases[] = {
      {U"", "caret", true},
      {U"", "none", false},
      {U"  ", "mixed", true},
      {U"Assessment:", "caret", false},
      {U"Assessment:\n  ", "caret", true},
      {U"Plan\n2.", "caret", true},
      {U"Plan\n- ", "caret", true},
      {U"Plan\n\u2022", "caret", true},
      {U"Plan\n3)", "caret", true},
      {U"the dose was (5 mg.)", "caret", true},
      {U"she said \"fine.\"", "caret", true},
      {U"History of", "caret", false},
      {U")", "caret", true},
      {U"Really?  ", "caret", true},
      {U"for 2 weeks,", "caret", false},
  };
  for (const Case& c : cases) {
    const InjectionContext context = before_only(c.before, c.source);
    EXPECT_EQ(context.insertion_starts_sentence(), c.starts) << u8(c.before);
    EXPECT_EQ(context.insertion_starts_sentence(true), c.starts) << u8(c.before) << " (verbatim)";
  }
}

TEST(InjectionContext, RenderMarksTheInsertionPoint) {
  struct Case {
    std::u32string before;
    std::u32string after;
    std::u32string rendered;
  };
  const Case cases[] = {
      {U"The patient is a 45 year old", U" with bridging fibrosis",
       U"The patient is a 45 year old [[INSERT HERE]] with bridging fibrosis"},
      {U"Plan:\n", U"", U"Plan:\n[[INSERT HERE]]"},
      {U"first\n", U"\nsecond", U"first\n[[INSERT HERE]]\nsecond"},
      {U"word   ", U"   next", U"word [[INSERT HERE]] next"},
      {U"", U"Allergies: none", U"[[INSERT HERE]] Allergies: none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InjectionContext(c.before, c.after, "caret", "ambiguous").render(), c.rendered) << u8(c.before);
  }
}

TEST(InjectionContext, TheJoinWindowKeepsTheClauseEdge) {
  std::u32string before;
  std::u32string after;
  for (int i = 0; i < 100; ++i) {
    before += U"b" + base::utf8_to_u32(std::to_string(i)) + U" ";
    after += U" a" + base::utf8_to_u32(std::to_string(i));
  }
  const InjectionContext clipped = InjectionContext(before, after, "mixed", "own_tail").clipped_for_join();
  EXPECT_EQ(clipped.text_before().substr(0, 4), U"b85 ");
  EXPECT_EQ(clipped.text_after(), U" a0 a1 a2 a3 a4 a5");
  EXPECT_EQ(clipped.source(), "mixed");
  EXPECT_EQ(clipped.boundary(), "own_tail");
  EXPECT_FALSE(clipped.is_ambiguous_boundary());
  EXPECT_TRUE(InjectionContext(U"x", U"", "caret", "ambiguous").is_ambiguous_boundary());
  EXPECT_EQ(NullInjectionContextProvider().context_for_commit(), InjectionContext());
}

}  // namespace
}  // namespace corvane
