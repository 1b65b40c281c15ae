#include "app/injection/reconcile/word_diff.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

std::vector<Text> keysOf(std::initializer_list<const char32_t*> words) {
  std::vector<Text> out;
  for (const char32_t* w : words) out.emplace_back(w);
  return out;
}

// "equal 0-2/0-2 replace 2-3/2-4": kind, live range, final range.
std::string describe(const std::vector<WordDiffOp>& ops) {
  std::string out;
  for (const WordDiffOp& op : ops) {
    if (!out.empty()) out += ' ';
    out += memberName(op->kind);
    out += ' ' + std::to_string(op->aStart) + '-' + std::to_string(op->aEnd) + '/' + std::to_string(op->bStart) +
           '-' + std::to_string(op->bEnd);
  }
  return out;
}

std::vector<Text> distinctKeys(std::size_t count, const char32_t* prefix) {
  std::vector<Text> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back(prefix + toText(std::to_string(i)));
  return keys;
}

struct TokenCase {
  const char32_t* text;
  std::vector<Text> words;
  std::vector<Text> keys;
};

TEST(TokenizeWords, CutsWordsAndTheirComparisonKeys) {
  const TokenCase cases[] = {
      {U"Don't", {U"Don't"}, {U"dont"}},
      {U"don\u2019t", {U"don\u2019t"}, {U"dont"}},
      {U"e.g.", {U"e", U"g"}, {U"e", U"g"}},
      {U"120/80", {U"120", U"80"}, {U"120", U"80"}},
      {U"\u2014", {}, {}},
      {U"Fever, fevers", {U"Fever", U"fevers"}, {U"fever", U"fevers"}},
      {U"rock'n'roll ''quoted''", {U"rock'n'roll", U"quoted"}, {U"rocknroll", U"quoted"}},
      {U"cafe\u0301 \u00C9T\u00C9", {U"cafe\u0301", U"\u00C9T\u00C9"}, {U"cafe\u0301", U"\u00E9t\u00E9"}},
  };
  for (const TokenCase& c : cases) {
    const std::vector<WordToken> tokens = tokenizeWords(c.text);
    std::vector<Text> words;
    for (const WordToken& token : tokens) words.push_back(token->text);
    EXPECT_EQ(words, c.words) << toUtf8(c.text);
    EXPECT_EQ(wordKeys(tokens), c.keys) << toUtf8(c.text);
  }
}

TEST(TokenizeWords, OffsetsAreCodePointsOfTheInput) {
  const std::vector<WordToken> tokens = tokenizeWords(U"\U0001F600 ab, cd");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0]->start, 2);
  EXPECT_EQ(tokens[0]->end, 4);
  EXPECT_EQ(tokens[1]->start, 6);
  EXPECT_EQ(tokens[1]->end, 8);
}

struct DiffCase {
  std::vector<Text> live;
  std::vector<Text> final;
  std::string ops;
};

TEST(DiffWordKeys, CoversBothListsInOrder) {
  const DiffCase cases[] = {
      // On a tie the live word is passed over first.
      {keysOf({U"a", U"b"}), keysOf({U"b", U"a"}), "delete 0-1/0-0 equal 1-2/0-1 insert 2-2/1-2"},
      {keysOf({U"a", U"b", U"c"}), keysOf({U"a", U"b", U"c"}), "equal 0-3/0-3"},
      {keysOf({U"a", U"b", U"c"}), keysOf({U"a", U"x", U"y", U"c"}), "equal 0-1/0-1 replace 1-2/1-3 equal 2-3/3-4"},
      {keysOf({U"a", U"b", U"c"}), keysOf({U"a", U"c"}), "equal 0-1/0-1 delete 1-2/1-1 equal 2-3/1-2"},
      {keysOf({U"a"}), keysOf({U"x", U"a", U"y"}), "insert 0-0/0-1 equal 0-1/1-2 insert 1-1/2-3"},
      {keysOf({U"a", U"b"}), keysOf({U"c", U"d"}), "replace 0-2/0-2"},
      {{}, keysOf({U"a"}), "insert 0-0/0-1"},
      {keysOf({U"a"}), {}, "delete 0-1/0-0"},
      {{}, {}, ""},
      // Equal words are taken at once: the repeated "the" pairs with the first.
      {keysOf({U"the", U"the", U"patient"}), keysOf({U"the", U"patient"}),
       "equal 0-1/0-1 delete 1-2/1-1 equal 2-3/1-2"},
  };
  for (const DiffCase& c : cases) {
    EXPECT_EQ(describe(diffWordKeys(c.live, c.final)), c.ops);
  }
}

// A long turn is compared whole, whatever its length: one word changed in
// 1200 is one replacement between two equal runs.
TEST(DiffWordKeys, ALongTurnIsComparedWhole) {
  std::vector<Text> live = distinctKeys(1200, U"w");
  std::vector<Text> final = live;
  final[700] = U"changed";
  EXPECT_EQ(describe(diffWordKeys(live, final)), "equal 0-700/0-700 replace 700-701/700-701 equal 701-1200/701-1200");
}

TEST(AnchorStats, CountsLiveWordsInsideEqualRuns) {
  const AnchorStats stats = anchorStatsFor(U"the patient has a fever", U"The patient has a mild fever.");
  EXPECT_EQ(stats->anchored, 5);
  EXPECT_EQ(stats->existing, 5);
  EXPECT_EQ(stats->final, 6);
  EXPECT_EQ(stats.toString(), "anchored=5 existing=5 final=6");
}

TEST(Normalisers, DropInvisiblesAndUnifyLineEndsWithTheirIndexMap) {
  const IndexMappedText stripped = stripInvisibleWithIndexMap(U"\uFFFCa\u200Bb\u2060\uFEFFc\u200F");
  EXPECT_EQ(stripped.text, U"abc");
  EXPECT_EQ(stripped.inputIndex, (std::vector<std::size_t>{1, 3, 6}));
  EXPECT_EQ(stripInvisibleCharacters(U"\u200Ewe\u200D saw"), U"we saw");

  const IndexMappedText normalised = normalizeWithIndexMap(U"a\r\nb\rc\u00A0d\u200Be");
  EXPECT_EQ(normalised.text, U"a\nb\nc de");
  EXPECT_EQ(normalised.inputIndex, (std::vector<std::size_t>{0, 2, 3, 4, 5, 6, 7, 9}));

  EXPECT_EQ(matchKey(U"dose 20 \t \u00A0"), U"dose 20");
  EXPECT_EQ(matchKey(U"dose 20\r\n"), U"dose 20\n");
  EXPECT_EQ(matchKey(U""), U"");
}

struct LooseCase {
  const char32_t* x;
  const char32_t* y;
  bool equal;
};

TEST(TokensLooselyEqual, IgnoresCasePunctuationAndExtensions) {
  const LooseCase cases[] = {
      {U"visit.", U"Visit", true},  {U"a", U"an", false},          {U"hypertension", U"hypertensive", false},
      {U"lab", U"labs", true},      {U"labs", U"lab", true},       {U"\u2014", U"\u2014", true},
      {U"\u2014", U"-", false},     {U"(20)", U"20", true},        {U"a.", U"A", true},
  };
  for (const LooseCase& c : cases) {
    EXPECT_EQ(tokensLooselyEqual(c.x, c.y), c.equal) << toUtf8(c.x) << " / " << toUtf8(c.y);
  }
}

}  // namespace
}  // namespace app
