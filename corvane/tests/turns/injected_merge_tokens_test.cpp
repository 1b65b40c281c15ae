/*
 * Checks how text is cut into tokens and how the casing and edge marks of one word are carried
 * onto another. A token holds the whitespace before it, its visible text and a folded core used
 * for comparison. Casing shape and edge split are tested alone first, then together through
 * recase_like, which needs both. Each test runs a table through one step, converting UTF-8
 * literals to UTF-32 on the way in.
 */
#include "corvane/turns/injected_merge_tokens.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/unicode.h"
#include "base/utf.h"

namespace corvane::injected_merge {
namespace {

std::u32string u(const char* s) { return base::utf8_to_u32(s); }
std::string s8(std::u32string_view s) { return base::u32_to_utf8(s); }

// Each token as "sep|text|core".
std::vector<std::string> described(const Tokens& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) out.push_back(s8(t.sep) + "|" + s8(t.text) + "|" + s8(t.core));
  return out;
}

TEST(InjectedMergeTokens, Tokenize) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  // A mark standing alone joins a word instead of forming a token: the first word if none came
  // before, otherwise the previous one. So "x\n- y" yields the text "x\n-", with a line break
  // inside it. The core drops marks and folds case: "(5–10" gives "510", "ß" gives "ss", and "..."
  // gives an empty core.
  const std::array cases{
      Case{"", {}},
      Case{" \n\t", {}},
      Case{". Continue", {"|. Continue|continue"}},
      Case{"  . Continue", {"  |. Continue|continue"}},
      Case{"hematuria (", {"|hematuria (|hematuria"}},
      Case{"hematuria (5–10", {"|hematuria|hematuria", " |(5–10|510"}},
      Case{"Recent labs:  ", {"|Recent|recent", " |labs:|labs"}},
      Case{"...", {"|...|"}},
      Case{" . ,", {" |. ,|"}},
      Case{"a\u00A0b", {"|a|a", "\u00A0|b|b"}},
      Case{"a\u200Bb", {"|a\u200Bb|ab"}},
      Case{"Hello, O'Brien ß", {"|Hello,|hello", " |O'Brien|obrien", " |ß|ss"}},
      Case{"x\n- y", {"|x\n-|x", " |y|y"}},
  };
  for (const auto& c : cases) {
    const Tokens tokens = tokenize(u(c.text));
    EXPECT_EQ(described(tokens), c.tokens) << c.text;
    std::u32string rebuilt;
    // Joining sep and text restores the input except for its trailing whitespace, which belongs to
    // no token; leading whitespace survives in the first sep.
    for (const auto& t : tokens) rebuilt += t.sep + t.text;
    EXPECT_EQ(rebuilt, base::unicode::rstrip(u(c.text))) << c.text;
  }
}

TEST(InjectedMergeTokens, CasingShapes) {
  struct Case {
    const char* word;
    std::optional<CasingShape> shape;
  };
  // A lone capital such as "I" or the T of "T4" counts as title, not upper. Mixed casing, digits
  // alone and caseless scripts have no shape.
  const std::array cases{
      Case{"Hello", CasingShape::title}, Case{"T4", CasingShape::title},    Case{"3D", CasingShape::title},
      Case{"I'm", CasingShape::title},   Case{"I", CasingShape::title},     Case{"Ü", CasingShape::title},
      Case{"HELLO", CasingShape::upper}, Case{"ECOG", CasingShape::upper},  Case{"female", CasingShape::lower},
      Case{"it's", CasingShape::lower},  Case{"pH", std::nullopt},          Case{"mL", std::nullopt},
      Case{"eGFR", std::nullopt},        Case{"O'Brien", std::nullopt},     Case{"5–10", std::nullopt},
      Case{"中文", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(casing_shape(u(c.word)), c.shape) << c.word;

  EXPECT_EQ(s8(apply_shape(U"cerebex", CasingShape::title)), "Cerebex");
  // Title casing raises the first letter, not the first character, so the leading digit is passed
  // over.
  EXPECT_EQ(s8(apply_shape(U"3d", CasingShape::title)), "3D");
  EXPECT_EQ(s8(apply_shape(U"HELLO", CasingShape::title)), "Hello");
  // Upper-casing can lengthen a word, so its length must not be assumed unchanged.
  EXPECT_EQ(s8(apply_shape(u("ß"), CasingShape::upper)), "SS");
  EXPECT_EQ(s8(apply_shape(U"pH", std::nullopt)), "pH");
}

TEST(InjectedMergeTokens, EdgeSplit) {
  struct Case {
    const char* word;
    EdgeSplit split;
  };
  // A token of marks alone goes wholly into the first part, leaving the word and the trailing part
  // empty.
  const std::array cases{
      Case{"Dr.", {U"", U"Dr", U"."}},
      Case{"Labs:", {U"", U"Labs", U":"}},
      Case{"...", {U"...", U"", U""}},
      Case{"O'Brien", {U"", U"O'Brien", U""}},
      Case{"\"word.\"", {U"\"", U"word", U".\""}},
      Case{"", {U"", U"", U""}},
      // Accented letters at the edges are part of the word, and so is a
      // combining mark on its letter.
      Case{"Ü", {U"", U"Ü", U""}},
      Case{"café,", {U"", U"café", U","}},
      Case{"(émile", {U"(", U"émile", U""}},
      Case{"cafe\u0301.", {U"", U"cafe\u0301", U"."}},
  };
  for (const auto& c : cases) EXPECT_EQ(edge_split(u(c.word)), c.split) << c.word;
}

TEST(InjectedMergeTokens, RecaseLike) {
  struct Case {
    const char* new_word;
    const char* templ;
    // Each flag takes that edge from templ, even when templ has nothing there: "dr." like "Hello"
    // loses its period. With the flag off, new_word keeps its own marks.
    bool lead, trail;
    const char* result;
  };
  const std::array cases{
      Case{"labs", "Labs:", true, true, "Labs:"},
      Case{"labs", "Labs:", true, false, "Labs"},
      Case{"From,", "from", false, false, "from,"},
      Case{"dr.", "Hello", true, true, "Dr"},
      Case{"Smith", "pH", true, true, "Smith"},
      Case{"Emil", "émile,", true, true, "emil,"},
      Case{"cafe.", "Café", false, false, "Cafe."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s8(recase_like(u(c.new_word), u(c.templ), c.lead, c.trail)), c.result) << c.new_word << " like " << c.templ;
  }
}

TEST(InjectedMergeTokens, TurnOpenCasingArtifact) {
  struct Case {
    const char* live;
    const char* final_word;
    bool artifact;
  };
  // Only a title against lower difference on the same letters counts, in either direction and
  // ignoring edge marks.
  const std::array cases{
      Case{"from", "From", true},    Case{"From.", "from", true},   Case{"I", "i", true},
      Case{"HELLO", "hello", false}, Case{"Hello", "Hello", false}, Case{"5–10", "Five", false},
  };
  for (const auto& c : cases) EXPECT_EQ(turn_open_casing_artifact(u(c.live), u(c.final_word)), c.artifact) << c.live;
}

}  // namespace
}  // namespace corvane::injected_merge
