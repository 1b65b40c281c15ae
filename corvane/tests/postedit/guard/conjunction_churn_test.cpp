/*
 * Covers edits that add, drop or swap a leading or joining conjunction, and the narrower question
 * of when dropping one at a sentence start is acceptable. The first test checks word recognition
 * at an offset and then whole-text churn. The second places a segment inside a longer target,
 * because the verdict depends on what stands before it there or in the context.
 */
#include "corvane/postedit/guard/conjunction_churn.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::guard {
namespace {

TEST(ConjunctionChurn, LeadingConjunctionAndChurn) {
  EXPECT_TRUE(is_leading_conjunction(U"And the", 0));
  EXPECT_TRUE(is_leading_conjunction(U"  but", 2));
  EXPECT_TRUE(is_leading_conjunction(U"or.", 0));
  EXPECT_TRUE(is_leading_conjunction(U"BUT", 0));
  // The word must end where the conjunction does, and the offset must be its first letter. An
  // offset beyond the text gives false instead of failing.
  EXPECT_FALSE(is_leading_conjunction(U"Andrew", 0));
  EXPECT_FALSE(is_leading_conjunction(U"and", 1));
  EXPECT_FALSE(is_leading_conjunction(U"x", 5));

  struct Case {
    std::u32string old_text, new_text;
    bool expected;
  };
  // Churn means the texts agree once conjunctions are set aside. Changing case alone is not churn,
  // nor is reducing "and and" to "and", which mends a repeat. "so" is not in the vocabulary, and
  // "pain" to "pains" changes another word.
  const std::array<Case, 9> cases{{
      {U"and the patient", U"the patient", true},
      {U"pain or swelling", U"pain and swelling", true},
      {U"and the", U"but the", true},
      {U"or", U"", true},
      {U"and and the", U"and the", false},
      {U"the patient", U"the patient.", false},
      {U"And", U"and", false},
      {U"so the", U"the", false},
      {U"and the pain", U"the pains", false},
  }};
  for (const Case& c : cases) EXPECT_EQ(is_conjunction_only_churn(c.old_text, c.new_text), c.expected);
}

TEST(ConjunctionChurn, SafeLeadingCleanup) {
  struct Case {
    const char* name;
    std::u32string old_segment, replacement, before, context;
    bool expected;
  };
  // A full stop, a semicolon or a blank line before the segment permits the cleanup; a comma, a
  // single line feed or an empty start does not. The replacement must keep the remaining words and
  // may not open with another conjunction.
  const std::array<Case, 8> cases{{
      {"after a full stop", U"And the pain", U"The pain", U"Stable. ", U"", true},
      {"after a blank line", U"And the pain", U"The pain", U"Stable.\n\n", U"", true},
      {"after a comma", U"and the pain", U"the pain", U"Stable, ", U"", false},
      {"a line feed alone", U"And the pain", U"The pain", U"Stable\n", U"", false},
      {"start of the document", U"And the pain", U"The pain", U"", U"", false},
      {"the context before", U"And the pain", U"The pain", U"", U"Afebrile; ", true},
      {"the conjunction alone", U"And", U"The", U"Stable. ", U"", false},
      {"another conjunction", U"And the", U"but the", U"Stable. ", U"", false},
  }};
  for (const Case& c : cases) {
    // Text follows the segment so that its end differs from the target's end.
    const std::u32string target = c.before + c.old_segment + U" resolved.";
    EXPECT_EQ(is_safe_leading_conjunction_cleanup(c.old_segment, c.replacement, target,
                                                  static_cast<std::int64_t>(c.before.size()), c.context),
              c.expected)
        << c.name;
  }
  EXPECT_FALSE(is_safe_leading_conjunction_cleanup(U"And the pain", U"The pains", U"Stable. And the pain", 8, U""));
}

}  // namespace
}  // namespace corvane::guard
