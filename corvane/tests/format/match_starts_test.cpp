// The clean-up and notation rules that search only where a scan says a
// match can start must find exactly what their patterns find searching
// everywhere: over dictated text and over random mixes of the characters the
// scans judge (whitespace of every kind, letters that fold to ASCII, digits
// of other scripts, marks, brackets, stage letters and prefixes).
#include <array>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/regex.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/format/notation/tnm.h"
#include "corvane/format/rules/disfluencies.h"
#include "corvane/format/rules/match_starts.h"
#include "corvane/format/rules/spacing.h"
#include "corvane/format/rules/stt_artifacts.h"
#include "corvane/format/rules/substitution.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

using rules::LocatedPattern;

std::vector<LocatedPattern> all_located_patterns() {
  std::vector<LocatedPattern> out = rules::spacing_located_patterns();
  for (const LocatedPattern& p : rules::stt_artifact_located_patterns()) out.push_back(p);
  for (const LocatedPattern& p : rules::disfluency_located_patterns()) out.push_back(p);
  out.push_back(LocatedPattern{&notation::tnm::in_text_pattern(), notation::tnm::in_text_starts});
  // The commit's pause periods reuse the scan for the word before a period.
  const base::Regex& pause_period = postprocess::postprocess_tables().IN_COMMIT_PAUSE_PERIOD_PATTERN;
  out.push_back(LocatedPattern{&pause_period, rules::starts_word_before_period});
  return out;
}

// Fragments that put each scan's mark next to what the scan walks back over.
const std::array<std::u32string_view, 60> kFragments{{
    U"a /b",      U"abc /def",     U"abc\u00a0/x",   U"x\u2003 /y",    U"caf\u00e9 /b",  U"ab\u212a. and",
    U"K\u017f. but", U"word. or",  U"Dr. And",       U"e.g. and",      U"9 . 5",         U"1. 1. 2.",
    U"\n 3. 3. x", U"ab12",        U"Ab\u0661\u0662", U"xy\u0663",      U"( , )",         U" ,\n",
    U"\t;\n",     U"a  b",         U" \t ",          U"[ x",           U"x )",           U"{  }",
    U"\\ x",      U"w \\ y",       U"\u3000/",       U"\u001c/",       U"\u0085,",       U" ,  )",
    U"ok ;  \n",  U"word /",       U"/",             U"\\",            U"ab.",           U"ABC  /z",
    U"x\u180e/y", U"12 .\u00a05",  U"\n1. 1. ",      U"pain. and then", U"b\u0131. or",  U"mm5 ",
    U"\u00a0\u00a0", U"(\t.",
    // Stages with and without prefixes, glued, spread and mis-cased.
    U"pT2 N0 M0", U"ypT1a N1mi M0", U"y c T3 N0", U"Tis N0", U"cT2N1M0", U"T 1 N0", U"T. 2 N0", U"rT1 N0 M1",
    U"xT2N0", U"\u017fT2N0", U"\u212aT1N0", U"free T4 ", U" r p  T2 N1", U"T2 T3 N0", U"yp  t1 n0", U"TX NX",
}};

constexpr std::u32string_view kLoose = U"aB zK\t\n.,;:/\\()[]{}!?1 \u00a0\u212a\u017f\u00e9\u0661\u2028TNMcpry0";

std::u32string random_mix(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(1, 24);
  std::uniform_int_distribution<std::size_t> fragment(0, kFragments.size() - 1);
  std::uniform_int_distribution<std::size_t> loose(0, kLoose.size() - 1);
  std::uniform_int_distribution<int> coin(0, 2);
  std::u32string out;
  for (int n = count(rng); n > 0; --n) {
    if (coin(rng) == 0) {
      out += kLoose[loose(rng)];
    } else {
      out += kFragments[fragment(rng)];
    }
  }
  return out;
}

void expect_same_matches(const LocatedPattern& located, const std::u32string& text) {
  // Brackets around every match show where each one starts and ends.
  const std::u32string searched = located.pattern->replace(text, U"<\\0>");
  std::u32string scanned = text;
  located.pattern->replace_in_place_at_starts(scanned, located.starts(scanned), U"<\\0>");
  ASSERT_EQ(base::u32_to_utf8(scanned), base::u32_to_utf8(searched))
      << "pattern " << base::u32_to_utf8(located.pattern->pattern()) << " on \"" << base::u32_to_utf8(text) << "\"";
}

std::vector<std::u32string> judged_texts() {
  std::vector<std::u32string> texts;
  for (const char32_t* text : {U"", U" ", U"/", U"\n", U"ab1"}) texts.emplace_back(text);
  for (const std::u32string_view fragment : kFragments) texts.emplace_back(fragment);
  for (const test::SeededDictation& d : test::seeded_dictations(41, 300)) texts.push_back(d.text);
  texts.push_back(test::dictated_text(16 * 1024));
  std::mt19937 rng(2041);
  for (int i = 0; i < 3000; ++i) texts.push_back(random_mix(rng));
  return texts;
}

TEST(LocatedRulePatterns, ScannedStartsFindWhatTheFullSearchFinds) {
  const std::vector<LocatedPattern> located = all_located_patterns();
  ASSERT_FALSE(located.empty());
  const std::vector<std::u32string> texts = judged_texts();
  for (const LocatedPattern& pattern : located) {
    for (const std::u32string& text : texts) {
      expect_same_matches(pattern, text);
      if (HasFatalFailure()) return;
    }
  }
}

// A rule passed over on a text without the marks it names must have no
// match there: each text is tried with those marks taken out.
TEST(MarkedRulePatterns, ATextWithoutTheNamedMarksHasNoMatch) {
  const std::vector<rules::MarkedPattern> marked = rules::spacing_marked_patterns();
  ASSERT_FALSE(marked.empty());
  const std::vector<std::u32string> texts = judged_texts();
  for (const rules::MarkedPattern& rule : marked) {
    for (const std::u32string& text : texts) {
      std::u32string without;
      for (const char32_t c : text) {
        if (rule.needs.find(c) == std::u32string_view::npos) without.push_back(c);
      }
      ASSERT_FALSE(rule.pattern->contains(without))
          << "pattern " << base::u32_to_utf8(rule.pattern->pattern()) << " on \"" << base::u32_to_utf8(without) << "\"";
    }
  }
}

// The census of a rule list is taken again after a rule rewrote the text,
// so a mark one rule writes is seen by the rules after it.
TEST(SubstitutionList, ARuleSeesTheMarkAnEarlierRuleWrote) {
  const std::array<rules::SubstitutionRule, 3> list = {{
      {base::Regex(U"\\?"), U"", nullptr, U"?"},
      {base::Regex(U"ab"), U"a:b"},
      {base::Regex(U":"), U";", nullptr, U":"},
  }};
  EXPECT_EQ(base::u32_to_utf8(rules::apply_substitutions(list, U"ab ab")), "a;b a;b");
  EXPECT_EQ(base::u32_to_utf8(rules::apply_substitutions(list, U"a?b ab")), "a;b a;b");
}

}  // namespace
}  // namespace corvane
