/*
 * Checks when lower-casing the first letter of a segment would damage a sentence start, plus the
 * small letter-case helpers. The main table builds a target from the text before the segment and
 * the segment itself, so the start offset always equals the length of the former. The document
 * context is passed separately and is consulted when the target has nothing before the segment.
 * The helper checks call their functions directly on literals.
 */
#include "corvane/postedit/guard/casing_guards.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::guard {
namespace {

TEST(CasingGuards, SentenceStartDecapitalization) {
  struct Case {
    const char* name;
    std::u32string old_segment, replacement, before, context;
    bool expected;
  };
  // The scan backwards passes blanks, tabs and one line feed to find a full stop; a second break
  // or a no-break space stops it, and CR LF counts as two. A comma, a colon or no text at all
  // gives false. Segments that bring their own full stop, closed parentheticals and leading
  // conjunctions are exempt.
  const std::array<Case, 19> cases{{
      {"after a full stop", U"He", U"he", U"Vitals stable. ", U"", true},
      {"after a comma", U"He", U"he", U"Vitals stable, ", U"", false},
      {"after a label", U"He", U"he", U"Assessment: ", U"", false},
      {"at the start of the document", U"He", U"he", U"", U"", false},
      {"the context alone", U"He", U"he", U"", U"Vitals stable.", true},
      {"one line feed looked past", U"He", U"he", U"stable.\n", U"", true},
      {"two line feeds", U"He", U"he", U"stable.\n\n", U"", false},
      {"CR LF is two breaks", U"He", U"he", U"stable.\r\n", U"", false},
      {"blanks skipped", U"He", U"he", U"stable. \t ", U"", true},
      {"a no-break space ends the scan", U"He", U"he", U"stable.\u00a0", U"", false},
      {"upper-casing", U"he", U"He", U"stable. ", U"", false},
      {"another letter", U"He", U"she", U"stable. ", U"", false},
      {"no letter", U"12", U"13", U"stable. ", U"", false},
      {"full stop made a comma", U". He", U", he", U"stable", U"", false},
      {"full stop made a semicolon", U". He", U"; he", U"stable", U"", false},
      {"full stop kept", U". He", U". he", U"stable", U"", false},
      {"parenthetical", U"(He was seen)", U"(he was seen)", U"stable. ", U"", false},
      {"unclosed parenthesis", U"(He was seen", U"(he was seen", U"stable. ", U"", true},
      {"leading conjunction", U"And then", U"and then", U"stable. ", U"", false},
  }};
  for (const Case& c : cases) {
    const auto start = static_cast<std::int64_t>(c.before.size());
    const std::u32string target = c.before + c.old_segment;
    EXPECT_EQ(is_unsafe_sentence_start_decapitalization(c.old_segment, c.replacement, target, start, c.context),
              c.expected)
        << c.name;
  }
  // "Andrew" merely begins with the letters of "and", so the conjunction exemption must not apply
  // to it.
  EXPECT_TRUE(is_unsafe_sentence_start_decapitalization(U"Andrew", U"andrew", U"ok. Andrew", 4, U""));
  EXPECT_FALSE(is_unsafe_sentence_start_decapitalization(U"", U"he", U"ok. ", 4, U""));
  // A start past the target's end reads all of it.
  EXPECT_TRUE(is_unsafe_sentence_start_decapitalization(U"He", U"he", U"ok.", 99, U""));
}

TEST(CasingGuards, SmallerTests) {
  EXPECT_EQ(capitalize_first_alpha(U"  he said"), U"  He said");
  EXPECT_EQ(capitalize_first_alpha(U"(pain"), U"(Pain");
  EXPECT_EQ(capitalize_first_alpha(U"123"), U"123");
  // Upper-casing the sharp s yields two characters, so the result can be longer than the input and
  // offsets taken before the call may not fit it.
  EXPECT_EQ(capitalize_first_alpha(U"\u00dfx"), U"SSx");
  EXPECT_EQ(capitalize_first_alpha(U"\u00e9tat"), U"\u00c9tat");

  // The offset points at the first letter, here 2, after a quote and the bracket. The closing
  // bracket may be of another kind, "]" for "(", but the "}" row below is refused.
  EXPECT_TRUE(is_leading_parenthetical_qualifier(U"\"(Note] x", 2));
  EXPECT_FALSE(is_leading_parenthetical_qualifier(U"-(Note)", 2));
  EXPECT_FALSE(is_leading_parenthetical_qualifier(U"Note)", 0));
  EXPECT_FALSE(is_leading_parenthetical_qualifier(U"(Note}", 1));

  EXPECT_TRUE(starts_with_uppercase_alpha(U"1. Hypertension"));
  EXPECT_TRUE(starts_with_uppercase_alpha(U"(Plan"));
  EXPECT_FALSE(starts_with_uppercase_alpha(U"(plan"));
  EXPECT_FALSE(starts_with_uppercase_alpha(U"123"));

  EXPECT_FALSE(is_capitalization_only_change(U"He", U"He"));
  EXPECT_FALSE(is_capitalization_only_change(U"he ", U"He"));
  EXPECT_TRUE(is_capitalization_only_change(U"he", U"He"));
  // Only letters are compared, so the lost comma and added full stop do not matter; in the next
  // check "said" becomes "says" and the answer turns false.
  EXPECT_TRUE(has_alpha_case_change(U"he said, no", U"He said no."));
  EXPECT_FALSE(has_alpha_case_change(U"he said", U"He says"));
  EXPECT_EQ(alpha_signature(U"Pt's BP: 120/80"), U"PtsBP");
  // The signature keeps ASCII letters only, so the accented one is dropped.
  EXPECT_EQ(alpha_signature(U"caf\u00e9"), U"caf");
}

}  // namespace
}  // namespace corvane::guard
