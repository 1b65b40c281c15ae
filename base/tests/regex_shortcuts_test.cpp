/*
 * Checks two shortcuts of Regex, a literal that a match has to contain and an ASCII spelling of
 * digit escapes, first as text and then by their effect. The table tests call required_literal and
 * ascii_digit_form directly, where an empty result means that the shortcut does not apply. The
 * equivalence tests build two Regex objects for one meaning, one open to the shortcut and one
 * spelled to avoid it, and compare them through all_spans and expect_same_searches. A separate
 * test takes escape_literal through a full match.
 */
#include "base/regex_shortcuts.h"

#include <gtest/gtest.h>

#include <array>

#include "base/regex.h"
#include "base/utf.h"

namespace {

using base::Match;
using base::Regex;
using base::RegexFlags;
using base::Span;
using base::detail::ascii_digit_form;
using base::detail::escape_literal;
using base::detail::required_literal;

// Shared by two tables: literal holds the required text in one and the whole rewritten pattern in
// the other.
struct LiteralCase {
  std::u32string_view pattern;
  std::u32string_view literal;
};

TEST(RegexShortcuts, RequiredLiteralIsOnlyWhatEveryMatchConsumes) {
  // Where several runs qualify, the longest is expected, as "colo" over "r" in colou?r. On a tie
  // the first wins: "abc" over "def".
  constexpr std::array<LiteralCase, 25> cases{{
      {U"(\\d+(?:\\.\\d+)?)\\s+percent\\b", U"percent"},
      {U"(\\d+)\\s+per\\ cent\\b", U"per cent"},
      {U"\\bmcg/kg\\s+per", U"mcg/kg"},
      {U"abc+d", U"ab"},        // a quantified letter is not required
      {U"colou?r", U"colo"},
      {U"ab{2}cde", U"cde"},
      {U"ab{x}cd", U"x}cd"},    // a brace that counts nothing is text
      {U"x*?abcd", U"abcd"},
      {U"a|bcdef", U""},        // top-level alternation
      {U"(?:a|b)cdef", U"cdef"},
      {U"(?i)percent", U""},    // inline options
      {U"(?i:per)cent", U""},
      {U"(*UCP)abc", U""},
      {U"\\Qabc\\E", U""},
      {U"\\pLabcd", U"abcd"},   // one-letter property
      {U"\\p{Lu}abc", U"abc"},
      {U"\\x41bcd", U""},       // the escape's digits are never taken as text
      {U"\\x{41}bcd", U"bcd"},
      {U"\\1abc", U""},
      {U"[abc]defg", U"defg"},
      {U"[]a)]xyz[^]q]", U"xyz"},
      {U"[[:alpha:]]+ over ", U" over "},
      {U"(?<!\\d)(?=x)end(?#c)", U""},  // a comment group is not read
      {U"abc(?<=c)def", U"abc"},
      {U"(?:x(*ACCEPT))yzw", U""},  // the match may end inside the group
  }};
  for (const LiteralCase& c : cases) {
    EXPECT_EQ(base::u32_to_utf8(required_literal(c.pattern, false)), base::u32_to_utf8(c.literal))
        << base::u32_to_utf8(c.pattern);
  }
  // This pattern has no space in it, so the empty result shows that the mode alone turns the
  // literal off.
  EXPECT_EQ(required_literal(U"percent", true), U"") << "extended mode reads spaces otherwise";
}

TEST(RegexShortcuts, EscapedLiteralMatchesItself) {
  const std::u32string text = U"a.b*c\\d(e) f\u00e9\u212a\t";
  const Regex re(escape_literal(text));
  ASSERT_TRUE(re.full_match(text));
  // Differs from the text only at the dot, which an unescaped pattern would let match the X.
  EXPECT_FALSE(re.full_match(U"aXb*c\\d(e) f\u00e9\u212a\t"));
}

// The pattern inside a non-capturing group has the same matches and groups
// but nothing to read at its top level, so it runs without the shortcut.
std::vector<Span> all_spans(const Regex& re, std::u32string_view subject) {
  std::vector<Span> out;
  for (const Match& m : re.find_all(subject)) {
    // Group 0 is the whole match. Unset groups are pushed too, so a group that took part on one
    // side only shows up as a difference.
    for (std::size_t g = 0; g < m.size(); ++g) out.push_back(m.span(g));
  }
  return out;
}

// Searches from every position, and matches anchored there, agree.
void expect_same_searches(const Regex& a, const Regex& b, std::u32string_view subject, const std::string& label) {
  // The end position is included, since an empty match can still start there.
  for (std::size_t pos = 0; pos <= subject.size(); ++pos) {
    const auto found = a.search(subject, pos);
    const auto expected = b.search(subject, pos);
    // A fatal failure returns from this helper only, before expected could be read while empty;
    // the caller goes on to its next case.
    ASSERT_EQ(found.has_value(), expected.has_value()) << label << " from " << pos;
    if (found) {
      EXPECT_EQ(found->span(), expected->span()) << label << " from " << pos;
    }
    EXPECT_EQ(a.match_at(subject, pos).has_value(), b.match_at(subject, pos).has_value()) << label << " at " << pos;
  }
}

TEST(RegexShortcuts, RequiredLiteralNeverChangesAMatch) {
  struct Case {
    std::u32string_view pattern;
    RegexFlags flags;
    std::u32string_view subject;
  };
  const std::u32string bad_unit(1, static_cast<char32_t>(0xD800));
  const std::u32string with_bad_unit = U"5 " + bad_unit + U" 50 percent";
  // Some rows have matches that do not simply span the literal: \K reports 2 to 5 for the first
  // abcde, and (*ACCEPT) matches the lone x although yzw never occurs.
  const std::array<Case, 10> cases{{
      {U"(\\d+)\\s+percent\\b", RegexFlags::case_insensitive, U"5 PERCENT, 6 percent and 7 per cent"},
      {U"(\\d+)\\s+percent\\b", RegexFlags::case_insensitive, U"no number here"},
      {U"kelvin", RegexFlags::case_insensitive, U"300 \u212aELVIN"},         // Kelvin sign folds to k
      {U"bless", RegexFlags::case_insensitive, U"BLE\u017fS you"},           // long s folds to s
      {U"caf\u00e9s?", RegexFlags::case_insensitive, U"CAF\u00c9S and caf\u00e9"},
      {U"(?<=over )there", RegexFlags::none, U"over there, not here there"},
      {U"(\\d+) percent", RegexFlags::none, with_bad_unit},
      {U"\\bover\\b", RegexFlags::none, U"overt over-the over"},
      {U"ab\\Kcde", RegexFlags::none, U"abcde xcde abcde"},
      {U"(?:x(*ACCEPT))yzw", RegexFlags::none, U"x and x y"},
  }};
  for (const Case& c : cases) {
    const Regex gated(c.pattern, c.flags);
    // This comparison rests on required_literal not reading inside groups. If it learned to, both
    // sides would take the shortcut and agree even when wrong.
    const Regex plain(U"(?:" + std::u32string(c.pattern) + U")", c.flags);
    const std::string label = base::u32_to_utf8(c.pattern);
    EXPECT_EQ(all_spans(gated, c.subject), all_spans(plain, c.subject)) << label;
    EXPECT_EQ(gated.replace(c.subject, U"<\\0>"), plain.replace(c.subject, U"<\\0>")) << label;
    expect_same_searches(gated, plain, c.subject, label);
  }
}

TEST(RegexShortcuts, AsciiDigitFormRewritesOnlyDigitEscapes) {
  // A class that cannot be rewritten gives up the whole pattern: putting 0-9 into [a-\d] would
  // spell the backward range a-0.
  constexpr std::array<LiteralCase, 12> cases{{
      {U"(\\d+)\\s*x\\D", U"([0-9]+)\\s*x[^0-9]"},
      {U"[\\d.,]+", U"[0-9.,]+"},
      {U"[^\\d]", U"[^0-9]"},
      {U"[]\\d]", U"[]0-9]"},                  // a leading ] is a member
      {U"[[:alpha:]\\d]", U"[[:alpha:]0-9]"},
      {U"[-\\d]", U"[-0-9]"},
      {U"\\\\d", U""},                         // an escaped backslash, then d
      {U"no digits", U""},
      {U"[\\D]", U""},                          // not spelled as a member
      {U"[a-\\d]", U""},
      {U"[\\d-z]", U""},
      {U"\\Q\\d\\E", U""},
  }};
  for (const LiteralCase& c : cases) {
    EXPECT_EQ(base::u32_to_utf8(ascii_digit_form(c.pattern)), base::u32_to_utf8(c.literal))
        << base::u32_to_utf8(c.pattern);
  }
}

// \p{Nd} is what \d means with Unicode properties, and is never rewritten.
TEST(RegexShortcuts, AsciiDigitFormNeverChangesAMatch) {
  struct Case {
    std::u32string_view digit_escapes;
    std::u32string_view properties;
  };
  constexpr std::array<Case, 4> patterns{{
      {U"(?<!\\d)(\\d{1,3})\\s+over\\s+(\\d+)(?!\\d)", U"(?<!\\p{Nd})(\\p{Nd}{1,3})\\s+over\\s+(\\p{Nd}+)(?!\\p{Nd})"},
      {U"\\b\\d+\\b", U"\\b\\p{Nd}+\\b"},
      {U"[\\d.]+-\\D", U"[\\p{Nd}.]+-\\P{Nd}"},
      {U"^\\d", U"^\\p{Nd}"},
  }};
  // ASCII digits only, an Arabic-Indic three, a fullwidth one.
  constexpr std::array<std::u32string_view, 4> subjects{
      U"12 over 80, 7.5-x and 1234 over 5", U"12 over \u0668\u0660 and 3-y", U"\uff11\uff12 over 8 then 9-z",
      U"\u0663"};
  for (const Case& c : patterns) {
    const Regex rewritten(c.digit_escapes);
    const Regex reference(c.properties);
    // The subjects with other digits catch an ASCII form used where it does not fit: "12 over"
    // followed by two Arabic-Indic digits matches the first pattern only if \d takes them. In
    // "1234 over 5" that pattern finds nothing, as the look-behind bars a start after the 1.
    for (const std::u32string_view subject : subjects) {
      const std::string label = base::u32_to_utf8(c.digit_escapes) + " on " + base::u32_to_utf8(subject);
      EXPECT_EQ(all_spans(rewritten, subject), all_spans(reference, subject)) << label;
      expect_same_searches(rewritten, reference, subject, label);
      // The one-digit subject lets ^\d succeed here; on the longer ones it has to fail on both
      // sides.
      EXPECT_EQ(rewritten.full_match(subject).has_value(), reference.full_match(subject).has_value()) << label;
    }
  }
}

}  // namespace
