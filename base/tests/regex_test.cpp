#include "base/regex.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "base/scalar_pass.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace {

using base::Match;
using base::Regex;
using base::RegexError;
using base::RegexFlags;
using base::ScalarPass;
using base::Span;

std::vector<Span> spans_of(const std::vector<Match>& matches) {
  std::vector<Span> out;
  for (const Match& m : matches) out.push_back(m.span());
  return out;
}

std::vector<std::u32string> texts_of(const std::vector<Match>& matches) {
  std::vector<std::u32string> out;
  for (const Match& m : matches) out.emplace_back(m.str());
  return out;
}

TEST(RegexDialect, LookBehind) {
  const Regex re(U"(?<=Dr\\. )\\w+");
  const auto m = re.search(U"seen by Dr. N\u00FA\u00F1ez today");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(), U"N\u00FA\u00F1ez");
  EXPECT_EQ(m->span(), (Span{12, 17}));
  const Regex negative(U"(?<!\\d )mg");
  EXPECT_EQ(negative.search(U"5 mg, mg")->start(), 6u);
}

TEST(RegexDialect, WordClassAndBoundaryAreUnicodeAware) {
  const Regex word(U"\\w+");
  EXPECT_EQ(texts_of(word.find_all(U"Dr. M\u00FCller, \u00E9lodie \u4E2D\u6587")),
            (std::vector<std::u32string>{U"Dr", U"M\u00FCller", U"\u00E9lodie", U"\u4E2D\u6587"}));
  // Without Unicode properties \b would see a boundary after the é.
  const Regex cafe(U"\\bcaf\u00E9\\b");
  EXPECT_TRUE(cafe.contains(U"un caf\u00E9 noir"));
  EXPECT_FALSE(cafe.contains(U"des caf\u00E9s"));
  EXPECT_FALSE(Regex(U"\\b\u00E9").contains(U"caf\u00E9"));
}

TEST(RegexDialect, CaseInsensitiveUnicode) {
  const Regex re(U"\u00E9lodie", RegexFlags::case_insensitive);
  EXPECT_TRUE(re.full_match(U"\u00C9LODIE"));
  EXPECT_TRUE(re.full_match(U"\u00C9lodie"));
  EXPECT_FALSE(Regex(U"\u00E9lodie").contains(U"\u00C9lodie"));
  const Regex sigma(U"\u03C3", RegexFlags::case_insensitive);
  EXPECT_EQ(sigma.find_all(U"\u03A3\u03C3\u03C2").size(), 3u);
}

TEST(RegexDialect, FlagsChangeAnchorsDotAndLayout) {
  EXPECT_EQ(Regex(U"^\\w+").find_all(U"one\ntwo").size(), 1u);
  EXPECT_EQ(texts_of(Regex(U"^\\w+$", RegexFlags::multiline).find_all(U"one\ntwo")),
            (std::vector<std::u32string>{U"one", U"two"}));
  EXPECT_FALSE(Regex(U"a.b").contains(U"a\nb"));
  EXPECT_TRUE(Regex(U"a.b", RegexFlags::dot_all).contains(U"a\nb"));
  const Regex ext(U"(\\d+) \\s* mg  # dose", RegexFlags::extended | RegexFlags::case_insensitive);
  EXPECT_EQ(ext.search(U"take 50MG")->str(1), U"50");
}

TEST(RegexGroups, NamedAndNumberedSpans) {
  const Regex re(U"(?<dose>\\d+)\\s*(?<unit>mg|ml)(?<per>/day)?");
  EXPECT_EQ(re.group_count(), 3u);
  EXPECT_EQ(re.group_index("dose"), 1u);
  EXPECT_EQ(re.group_index("unit"), 2u);
  EXPECT_EQ(re.group_index("missing"), base::npos);

  const std::u32string text = U"\U0001F48A take 500 mg daily";
  const auto m = re.search(text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), 4u);
  EXPECT_EQ(m->span("dose"), (Span{7, 10}));  // the pill is one code point
  EXPECT_EQ(m->span(1), m->span("dose"));
  EXPECT_EQ(m->str("unit"), U"mg");
  EXPECT_EQ(m->span(), (Span{7, 13}));
  EXPECT_TRUE(m->matched("unit"));
  EXPECT_FALSE(m->matched("per"));
  EXPECT_FALSE(m->span("per").matched());
  EXPECT_EQ(m->str("per"), U"");
  EXPECT_FALSE(m->matched("missing"));
  EXPECT_FALSE(m->matched(9));
  EXPECT_THROW(m->span("missing"), std::out_of_range);
  EXPECT_THROW(m->span(9), std::out_of_range);
  EXPECT_EQ(m->subject(), text);
}

TEST(RegexGroups, MatchesStayValidAfterTheRegexIsMoved) {
  Regex re(U"(?<w>\\w+)");
  const std::u32string text = U"alpha";
  const auto m = re.search(text);
  Regex moved = std::move(re);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str("w"), U"alpha");
  EXPECT_EQ(moved.pattern(), U"(?<w>\\w+)");
}

TEST(RegexSearch, PosAndEndpos) {
  // Look-behind sees the text before pos.
  const Regex after_a(U"(?<=a)b");
  EXPECT_EQ(after_a.search(U"ab", 1)->span(), (Span{1, 2}));
  EXPECT_EQ(after_a.match_at(U"ab", 1)->span(), (Span{1, 2}));
  // ^ is the subject's start, not pos.
  EXPECT_FALSE(Regex(U"^b").search(U"ab", 1));
  // endpos bounds $ and the match itself; look-ahead cannot see past it.
  const Regex last_word(U"\\w+$");
  EXPECT_EQ(last_word.search(U"one two three", 0, 7)->str(), U"two");
  EXPECT_EQ(Regex(U"\\w+").search(U"abcdef", 1, 4)->span(), (Span{1, 4}));
  EXPECT_FALSE(Regex(U"c(?=d)").search(U"abcd", 0, 3));
  // Bounds past the end are clamped; pos past endpos finds nothing.
  EXPECT_EQ(Regex(U"").search(U"abc", 7)->span(), (Span{3, 3}));
  EXPECT_FALSE(Regex(U"").search(U"abcdef", 4, 2));
  EXPECT_FALSE(Regex(U"b").search(U"abc", 2));
}

TEST(RegexSearch, MatchAtAndFullMatchAnchoring) {
  const Regex digits(U"\\d+");
  EXPECT_EQ(digits.match_at(U"ab12c", 2)->span(), (Span{2, 4}));
  EXPECT_FALSE(digits.match_at(U"ab12c", 1));
  EXPECT_EQ(digits.match_at(U"ab1234", 2, 4)->str(), U"12");
  EXPECT_TRUE(digits.full_match(U"123"));
  EXPECT_FALSE(digits.full_match(U"123a"));
  EXPECT_FALSE(digits.full_match(U"a123"));
  // The whole-subject requirement makes the engine try the longer branch.
  const auto m = Regex(U"a|ab").full_match(U"ab");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->span(), (Span{0, 2}));
  EXPECT_TRUE(Regex(U"").full_match(U""));
}

TEST(RegexIteration, EmptyMatchesAdvanceLikeFinditer) {
  struct Case {
    const char32_t* pattern;
    const char32_t* subject;
    std::vector<Span> expected;
  };
  const std::array<Case, 5> cases{{
      {U"x*", U"axb", {{0, 0}, {1, 2}, {2, 2}, {3, 3}}},
      {U"\\b", U"ab c", {{0, 0}, {2, 2}, {3, 3}, {4, 4}}},
      {U"a*|b", U"b", {{0, 0}, {0, 1}, {1, 1}}},
      {U"x*", U"", {{0, 0}}},
      {U"\\w+", U"\U0001F600 \u00E9t\u00E9 ok", {{2, 5}, {6, 8}}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(base::u32_to_utf8(c.pattern));
    const Regex re(c.pattern);
    EXPECT_EQ(spans_of(re.find_all(c.subject)), c.expected);
    std::vector<Span> seen;
    re.for_each(c.subject, [&](const Match& m) { seen.push_back(m.span()); });
    EXPECT_EQ(seen, c.expected);
  }
}

TEST(RegexReplace, Template) {
  struct Case {
    const char32_t* pattern;
    const char32_t* subject;
    const char32_t* templ;
    const char32_t* expected;
  };
  const std::array<Case, 8> cases{{
      {U"(\\w+) (\\w+)", U"hello world", U"\\2 \\1", U"world hello"},
      {U"(?<n>\\d+) ?mg", U"5 mg and 10mg", U"\\g<n> milligrams", U"5 milligrams and 10 milligrams"},
      {U"(\\d)", U"a1b", U"[\\g<1>\\0]", U"a[11]b"},
      {U",", U"a,b", U"\\\\\\n\\t", U"a\\\n\tb"},
      // An unset group inserts nothing.
      {U"(a)|(b)", U"ab", U"[\\1\\2]", U"[a][b]"},
      // Empty matches are replaced too, also next to a non-empty one.
      {U"x*", U"abxd", U"-", U"-a-b--d-"},
      {U"(\u00E9)", U"caf\u00E9 \u00E9t\u00E9", U"<\\1>", U"caf<\u00E9> <\u00E9>t<\u00E9>"},
      {U"q", U"no match here", U"\\\\", U"no match here"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(base::u32_to_utf8(c.pattern));
    EXPECT_EQ(Regex(c.pattern).replace(c.subject, c.templ), c.expected);
  }
  // Two-digit group numbers.
  const Regex ten(U"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
  EXPECT_EQ(ten.replace(U"abcdefghij", U"\\10\\1"), U"ja");
  EXPECT_EQ(Regex(U"o").replace(U"foo boo", U"0", 2), U"f00 boo");
}

TEST(RegexReplace, BadTemplateThrowsEvenWithoutAMatch) {
  const Regex re(U"(?<w>\\w+)");
  for (const char32_t* templ : {U"\\q", U"\\2", U"\\g<nope>", U"\\g<2>", U"\\g<", U"\\g<>", U"\\g1", U"end\\"}) {
    SCOPED_TRACE(base::u32_to_utf8(templ));
    EXPECT_THROW(re.replace(U"words", templ), RegexError);
    EXPECT_THROW(re.replace(U"", templ), RegexError);
  }
}

TEST(RegexReplace, Callback) {
  const Regex re(U"\\b\\w");
  const auto capitalise = [](const Match& m) { return base::unicode::to_upper(m.str()); };
  EXPECT_EQ(re.replace(U"\u00E9lodie van der berg", capitalise), U"\u00C9lodie Van Der Berg");
  EXPECT_EQ(re.replace(U"one two three", capitalise, 2), U"One Two three");
  // The callback sees groups and may return text of any length.
  const Regex spoken(U"\\s*\\b(comma|period)\\b");
  const auto punct = [](const Match& m) { return std::u32string(m.str(1) == U"comma" ? U"," : U"."); };
  EXPECT_EQ(spoken.replace(U"no pain comma no fever period", punct), U"no pain, no fever.");
}

TEST(RegexReplace, InPlaceRewritesAsReplaceAndLeavesATextWithoutAMatchAlone) {
  struct Case {
    const char32_t* pattern;
    const char32_t* subject;
    const char32_t* templ;
    bool replaced;
  };
  const std::array<Case, 7> cases{{
      {U"(\\w+) (\\w+)", U"hello world", U"\\2 \\1", true},
      {U"(a)|(b)", U"ab", U"[\\1\\2]", true},
      {U"x*", U"abxd", U"-", true},
      // A match replaced by itself is still a replacement.
      {U"o", U"foo", U"o", true},
      {U"q", U"no match here", U"\\\\", false},
      {U"q", U"", U"x", false},
      {U"(\u00E9)", U"caf\u00E9 \u00E9t\u00E9", U"<\\1>", true},
  }};
  const auto bracket = [](const Match& m) { return U"<" + std::u32string(m.str()) + U">"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::u32_to_utf8(c.pattern));
    const Regex re(c.pattern);
    std::u32string by_template(c.subject);
    EXPECT_EQ(re.replace_in_place(by_template, c.templ), c.replaced);
    EXPECT_EQ(by_template, re.replace(c.subject, c.templ));
    std::u32string by_callback(c.subject);
    EXPECT_EQ(re.replace_in_place(by_callback, bracket), c.replaced);
    EXPECT_EQ(by_callback, re.replace(c.subject, bracket));
  }
  // The callback reads its groups from the text being rewritten; a subject
  // with values that are no scalar values is matched as replace matches it.
  std::u32string bad = U"a";
  bad.push_back(static_cast<char32_t>(0xD800));
  bad += U"b";
  const Regex any(U".");
  std::u32string in_place = bad;
  EXPECT_TRUE(any.replace_in_place(in_place, bracket));
  EXPECT_EQ(in_place, any.replace(bad, bracket));
  EXPECT_THROW(any.replace_in_place(in_place, U"\\q"), RegexError);
}

TEST(RegexReplace, AtStartsTriesOnlyThoseAndAgreesWithReplaceWhenTheyCoverEveryMatch) {
  struct Case {
    const char32_t* pattern;
    const char32_t* subject;
    std::vector<std::size_t> starts;
    const char32_t* expected;
  };
  const auto bracket = [](const Match& m) { return U"[" + std::u32string(m.str()) + U"]"; };
  const std::array<Case, 7> cases{{
      // Every position: the same as replace, look-behind and \b included.
      {U"(?<=a)b+|\\bc", U"abb cab c", {0, 1, 2, 3, 4, 5, 6, 7, 8}, U"a[bb] [c]a[b] [c]"},
      // Only the starts given are tried; a later start inside a match is
      // passed over.
      {U"b+", U"abbb b", {2, 5}, U"ab[bb] [b]"},
      {U"b+", U"abbb b", {1, 2, 5}, U"a[bbb] [b]"},
      // A match is anchored at its start, never found further on.
      {U"b", U"a b", {0}, U"a b"},
      // Past the end or none at all: the subject unchanged.
      {U"b", U"ab", {7}, U"ab"},
      {U"b", U"ab", {}, U"ab"},
      // Empty matches: not twice at one place, as replace steps.
      {U"x*", U"axb", {0, 1, 2, 3}, U"[]a[x][]b[]"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(base::u32_to_utf8(c.pattern) + " on " + base::u32_to_utf8(c.subject));
    const Regex re(c.pattern);
    EXPECT_EQ(re.replace_at_starts(c.subject, c.starts, bracket), c.expected);
    // for_each sees the same matches.
    std::u32string shown;
    std::size_t last = 0;
    const std::u32string_view subject = c.subject;
    re.for_each_at_starts(subject, c.starts, [&](const Match& m) {
      shown += subject.substr(last, m.start() - last);
      shown += bracket(m);
      last = m.end();
    });
    shown += subject.substr(last);
    EXPECT_EQ(shown, c.expected);
  }
  // Invalid code points read as U+FFFD, as everywhere.
  const std::u32string bad{U'a', static_cast<char32_t>(0xD800), U'b'};
  const Regex replacement_char(U"\\x{FFFD}b");
  EXPECT_EQ(replacement_char.replace_at_starts(bad, {1}, bracket), replacement_char.replace(bad, bracket));
}

TEST(RegexReplace, InPlaceAtStartsWithATemplateAgreesWithTheCallbackForm) {
  struct Case {
    const char32_t* pattern;
    const char32_t* subject;
    std::vector<std::size_t> starts;
  };
  const std::array<Case, 6> cases{{
      {U"(?<=a)(b+)|\\bc", U"abb cab c", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {U"b+", U"abbb b", {2, 5}},
      {U"b+", U"abbb b", {1, 2, 5}},
      {U"b", U"a b", {0}},
      {U"b", U"ab", {}},
      {U"x*", U"axb", {0, 1, 2, 3}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(base::u32_to_utf8(c.pattern) + " on " + base::u32_to_utf8(c.subject));
    const Regex re(c.pattern);
    const std::u32string expected =
        re.replace_at_starts(c.subject, c.starts, [](const Match& m) { return U"[" + std::u32string(m.str()) + U"]"; });
    std::u32string text = c.subject;
    EXPECT_EQ(re.replace_in_place_at_starts(text, c.starts, U"[\\0]"), expected != c.subject);
    EXPECT_EQ(text, expected);
  }
  // A bad template throws before anything is tried.
  std::u32string text = U"abc";
  EXPECT_THROW(Regex(U"b").replace_in_place_at_starts(text, {1}, U"\\9"), RegexError);
  EXPECT_EQ(text, U"abc");
}

TEST(RegexSplit, PiecesBetweenMatches) {
  const Regex comma(U"\\s*,\\s*");
  EXPECT_EQ(comma.split(U"a , b,c"), (std::vector<std::u32string>{U"a", U"b", U"c"}));
  EXPECT_EQ(comma.split(U", a,"), (std::vector<std::u32string>{U"", U"a", U""}));
  EXPECT_EQ(comma.split(U"none"), (std::vector<std::u32string>{U"none"}));
  EXPECT_EQ(comma.split(U""), (std::vector<std::u32string>{U""}));
}

TEST(RegexSubject, InvalidCodePointsAreMatchedAsReplacementChar) {
  const char32_t surrogate = 0xD800;
  const char32_t too_big = 0x110000;
  std::u32string text = U"ab";
  text += surrogate;
  text += U"cd";
  text += too_big;
  text += U"ef";
  const Regex word(U"\\w+");
  EXPECT_EQ(spans_of(word.find_all(text)), (std::vector<Span>{{0, 2}, {3, 5}, {6, 8}}));
  EXPECT_EQ(word.search(text, 2)->span(), (Span{3, 5}));
  EXPECT_EQ(word.match_at(text, 6)->str(), U"ef");
  const auto any = Regex(U".+").full_match(text);
  ASSERT_TRUE(any);
  EXPECT_EQ(any->str()[2], surrogate);  // group text is the original subject
  EXPECT_EQ(Regex(U"\uFFFD").find_all(text).size(), 2u);
  EXPECT_EQ(word.replace(text, U"w"), std::u32string(U"w") + surrogate + U"w" + too_big + U"w");
  EXPECT_EQ(Regex(U"[^\\w]").split(text).size(), 3u);
}

// A pass opens only over texts that are all scalar values; one that does
// not open leaves the subjects checked, so a surrogate is still matched as
// U+FFFD, and an open pass matches as the unchecked calls do.
TEST(RegexSubject, AScalarPassOpensOnlyOverScalarTexts) {
  const Regex word(U"\\w+");
  std::u32string bad = U"ab";
  bad += static_cast<char32_t>(0xD800);
  bad += U"cd";
  {
    const ScalarPass pass({U"fine", bad});
    EXPECT_FALSE(pass.open());
    EXPECT_EQ(spans_of(word.find_all(bad)), (std::vector<Span>{{0, 2}, {3, 5}}));
    EXPECT_EQ(word.search(bad, 2)->span(), (Span{3, 5}));
  }
  const std::u32string good = U"left arm, 3 days";
  const std::vector<Span> outside = spans_of(word.find_all(good));
  const ScalarPass pass({good});
  ASSERT_TRUE(pass.open());
  {
    const ScalarPass inner({good});
    EXPECT_TRUE(inner.open());
  }
  {
    // A nested pass over a failing text checks its subjects again.
    const ScalarPass inner({bad});
    EXPECT_FALSE(inner.open());
    EXPECT_EQ(spans_of(word.find_all(bad)), (std::vector<Span>{{0, 2}, {3, 5}}));
  }
  EXPECT_EQ(spans_of(word.find_all(good)), outside);
  EXPECT_EQ(word.replace(good, U"w"), U"w w, w w");
  EXPECT_EQ(word.search(good, 5)->str(), U"arm");
}

#ifndef NDEBUG
// Debug builds hold an open pass to its promise.
TEST(RegexSubjectDeathTest, ASubjectThatBreaksAnOpenPassStopsADebugBuild) {
  std::u32string bad = U"ab";
  bad += static_cast<char32_t>(0xDFFF);
  EXPECT_DEATH(
      {
        const ScalarPass pass({U"fine"});
        (void)Regex(U"\\w+").search(bad);
      },
      "not a scalar value");
}
#endif

// Each value at the edges of the surrogate block and of the code-point
// range, alone in a long subject (the check reads blocks of 16) at every
// offset of a block: only the values that are not scalars read as U+FFFD.
// A digit check beside it reads the digits outside ASCII (from U+0660).
TEST(RegexSubject, EveryValueAtTheEdgesOfTheScalarRangeIsJudgedAlikeAtAnyOffset) {
  struct Case {
    std::uint32_t value;
    bool scalar;
  };
  const std::array<Case, 13> cases{{{0xD7FF, true},
                                    {0xD800, false},
                                    {0xDBFF, false},
                                    {0xDC00, false},
                                    {0xDFFF, false},
                                    {0xE000, true},
                                    {0xFFFD, true},
                                    {0x10FFFF, true},
                                    {0x110000, false},
                                    {0x7FFFFFFF, false},
                                    {0x80000000, false},
                                    {0xFFFFFE60, false},
                                    {0xFFFFFFFF, false}}};
  const Regex replacement(U"\\x{FFFD}");
  for (const Case& c : cases) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::u32string text(40, U'a');
      text[at] = static_cast<char32_t>(c.value);
      const auto found = replacement.search(text);
      ASSERT_EQ(found.has_value(), !c.scalar || c.value == 0xFFFD) << std::hex << c.value << " at " << at;
      EXPECT_EQ(replacement.find_all(text).size(), found ? 1u : 0u) << std::hex << c.value << " at " << at;
    }
  }
  // \d takes Arabic-Indic digits (U+0660..) however they are placed, and
  // ASCII ones, and nothing just below U+0660.
  const Regex digit(U"\\d");
  for (const char32_t c : {U'\u0660', U'\u0669', U'\u06F0', U'\uFF10', U'5', U'\u065F'}) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::u32string text(40, U'a');
      text[at] = c;
      EXPECT_EQ(digit.find_all(text).size(), c == U'\u065F' ? 0u : 1u) << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

// The checks pass over long stretches at a time (64 code units, then
// blocks of 16): one value that is no scalar value, or one digit outside
// ASCII, is still seen at every offset of a subject several stretches long.
TEST(RegexSubject, OneValueAnywhereInASubjectOfSeveralStretchesIsSeen) {
  const Regex replacement(U"\\x{FFFD}");
  const Regex digit(U"\\d");
  constexpr std::size_t kLength = 200;
  for (const std::uint32_t value : {0xD7FFu, 0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
    const bool scalar = value == 0xD7FF;
    for (std::size_t at = 0; at < kLength; ++at) {
      std::u32string text(kLength, U'a');
      text[at] = static_cast<char32_t>(value);
      EXPECT_EQ(replacement.find_all(text).size(), scalar ? 0u : 1u) << std::hex << value << " at " << at;
      EXPECT_EQ(replacement.search(text).has_value(), !scalar) << std::hex << value << " at " << at;
    }
  }
  for (const char32_t c : {U'\u0660', U'\u065F'}) {
    for (std::size_t at = 0; at < kLength; ++at) {
      std::u32string text(kLength, U'a');
      text[at] = c;
      EXPECT_EQ(digit.find_all(text).size(), c == U'\u065F' ? 0u : 1u) << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

TEST(RegexCompile, BadPatternThrowsWithOffset) {
  for (const char32_t* pattern : {U"(abc", U"a{2,1}", U"[z-a]", U"(?<=a+)b", U"\\", U"(?<n>a)(?<n>b)", U"*"}) {
    SCOPED_TRACE(base::u32_to_utf8(pattern));
    try {
      Regex re(pattern);
      ADD_FAILURE() << "compiled";
    } catch (const RegexError& e) {
      EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
    }
  }
  std::u32string with_surrogate = U"a";
  with_surrogate += static_cast<char32_t>(0xDC00);
  EXPECT_THROW(Regex{with_surrogate}, RegexError);
  EXPECT_EQ(Regex::from_utf8("caf\xC3\xA9").pattern(), U"caf\u00E9");
}

TEST(RegexDialect, WhitespaceClassIsTheEngineWhitespaceSet) {
  std::u32string all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all += c;
  }
  std::vector<char32_t> expected;
  for (char32_t c : all) {
    if (base::unicode::is_whitespace(c)) expected.push_back(c);
  }
  std::vector<char32_t> found;
  Regex(base::kWhitespaceClass).for_each(all, [&](const Match& m) { found.push_back(m.str()[0]); });
  EXPECT_EQ(found, expected);
}

TEST(RegexThreads, OneStaticRegexMatchedFromManyThreads) {
  static const Regex re(U"(?<num>\\d+)\\s*(?<unit>mg|ml)\\b", RegexFlags::case_insensitive);
  std::vector<std::u32string> subjects;
  std::vector<std::u32string> expected;
  for (int i = 0; i < 16; ++i) {
    std::u32string s;
    std::u32string e;
    for (int j = 0; j <= i; ++j) {
      const std::u32string n = base::utf8_to_u32(std::to_string(i * 100 + j));
      s += U"caf\u00E9 " + n + (j % 2 ? U" MG" : U"ml") + U" \u00E9t\u00E9, ";
      e += n + U";";
    }
    subjects.push_back(s);
    expected.push_back(e);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const std::size_t k = static_cast<std::size_t>((t * 7 + round) % 16);
        std::u32string got;
        re.for_each(subjects[k], [&](const Match& m) { got += std::u32string(m.str("num")) + U";"; });
        if (got != expected[k]) ++failures;
        // Anchored forms are compiled on first use; race them too.
        if (!re.match_at(subjects[k], 5)) ++failures;
        if (re.full_match(subjects[k])) ++failures;
        const auto m = re.search(subjects[k], 1);
        if (!m || m->span("num").start != 5) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// What a pattern answers through every entry point, as one comparable text.
std::u32string answers(const Regex& re, std::u32string_view subject) {
  std::u32string out;
  const auto span_text = [&out](const std::optional<Match>& m) {
    out += m ? base::utf8_to_u32(std::to_string(m->start()) + "-" + std::to_string(m->end())) : U"none";
    out += U';';
  };
  span_text(re.search(subject));
  span_text(re.search(subject, 3));
  span_text(re.match_at(subject, 0));
  span_text(re.full_match(subject));
  for (const Match& m : re.find_all(subject)) span_text(m);
  out += re.replace(subject, U"<\\0>") + U';';
  for (const std::u32string& piece : re.split(subject)) out += piece + U'|';
  return out;
}

TEST(RegexDeferredJit, MatchesAsTheEagerlyCompiledPattern) {
  struct Case {
    std::u32string pattern;
    RegexFlags flags;
    std::u32string subject;
  };
  const std::array cases{
      // A word-bounded alternation, longest first, as the command phrases are.
      Case{U"\\b(go to end of line|go to|new line|next[^\\w\\s]?\\s+number)\\b", RegexFlags::case_insensitive,
           U"Go to end of line, then NEXT, number and go to new line"},
      // \\d has an ASCII-range form used where only ASCII digits occur.
      Case{U"(\\d+)\\s*mg", RegexFlags::none, U"take 20 mg then 5mg"},
      Case{U"(\\d+)\\s*mg", RegexFlags::none, U"take \u0662\u0660 mg then 5mg"},
      // Empty matches and a subject with a surrogate, matched as U+FFFD.
      Case{U"x*", RegexFlags::none, std::u32string(U"axb") + char32_t{0xD800} + U"x"},
      Case{U"^\\w+$", RegexFlags::multiline, U"one\ntwo words\nthree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::u32_to_utf8(c.pattern) + " on " + base::u32_to_utf8(c.subject));
    const Regex eager(c.pattern, c.flags);
    const std::u32string expected = answers(eager, c.subject);
    EXPECT_EQ(answers(Regex(c.pattern, c.flags | RegexFlags::deferred_jit), c.subject), expected);
    const Regex prepared(c.pattern, c.flags | RegexFlags::deferred_jit);
    prepared.prepare();
    prepared.prepare();
    EXPECT_EQ(answers(prepared, c.subject), expected);
  }
}

TEST(RegexDeferredJit, ABadPatternStillThrowsAtConstruction) {
  EXPECT_THROW(Regex(U"(unclosed", RegexFlags::deferred_jit), RegexError);
}

TEST(RegexThreads, ADeferredCompilationRacesMatchesOnOtherThreads) {
  const std::u32string subject = U"caf\u00E9 12 mg, go to the end, 7 ml and go to bed";
  const Regex reference(U"\\b(go to|\\d+\\s*(?:mg|ml))\\b");
  const std::u32string expected = answers(reference, subject);
  std::atomic<int> failures{0};
  // A fresh pattern each round, so that its first matches and its prepare()
  // start together.
  for (int round = 0; round < 20; ++round) {
    const Regex re(U"\\b(go to|\\d+\\s*(?:mg|ml))\\b", RegexFlags::deferred_jit);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        if (answers(re, subject) != expected) ++failures;
      });
    }
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      re.prepare();
    });
    go = true;
    for (std::thread& th : threads) th.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(RegexLongSubject, DeepBacktrackingOnLongTextDoesNotFail) {
  std::u32string text;
  // Far beyond what the JIT stack holds for this pattern; the match falls
  // back to the interpreter rather than failing.
  for (int i = 0; i < 50000; ++i) text += U"word \u00E9t\u00E9 ";
  const Regex re(U"^(?:(\\w+)\\s)*$");
  const auto m = re.search(text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(1), U"\u00E9t\u00E9");
}

}  // namespace
