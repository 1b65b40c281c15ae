#include "base/matching_blocks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/tests/support/matching_blocks_fixture.h"

namespace {

using base::MatchingBlock;
using Blocks = std::vector<MatchingBlock>;

// Straightforward reference: the same recursion, with the longest block of a
// box found by trying every start pair.
void reference_blocks(const std::u32string& a, const std::u32string& b, std::size_t alo, std::size_t ahi,
                      std::size_t blo, std::size_t bhi, Blocks& out) {
  MatchingBlock best{alo, blo, 0};
  for (std::size_t i = alo; i < ahi; ++i) {
    for (std::size_t j = blo; j < bhi; ++j) {
      std::size_t k = 0;
      while (i + k < ahi && j + k < bhi && a[i + k] == b[j + k]) ++k;
      if (k > best.size) best = MatchingBlock{i, j, k};
    }
  }
  if (best.size == 0) return;
  reference_blocks(a, b, alo, best.a, blo, best.b, out);
  out.push_back(best);
  reference_blocks(a, b, best.a + best.size, ahi, best.b + best.size, bhi, out);
}

Blocks reference_blocks(const std::u32string& a, const std::u32string& b) {
  Blocks out;
  reference_blocks(a, b, 0, a.size(), 0, b.size(), out);
  return out;
}

struct CharCase {
  const char* name;
  std::u32string a;
  std::u32string b;
  Blocks expected;
};

TEST(MatchingBlocks, CharacterCases) {
  const std::array cases{
      CharCase{"tie goes to the earliest block in a", U"no. no.", U"no.", {{0, 0, 3}}},
      CharCase{"longest first, then the box before it", U"yes. yes.", U"yes yes.", {{0, 0, 3}, {4, 3, 5}}},
      CharCase{"deletion splits the block", U"abxcd", U"abcd", {{0, 0, 2}, {3, 2, 2}}},
      CharCase{"both sides recurse", U"qabxcd", U"abycdf", {{1, 0, 2}, {4, 3, 2}}},
      CharCase{"reversal keeps one element", U"abcd", U"dcba", {{0, 3, 1}}},
      CharCase{"repeated element", U"aaa", U"aa", {{0, 0, 2}}},
      CharCase{"overlapping repeats", U"abab", U"baba", {{0, 1, 3}}},
      CharCase{"nothing in common", U"abc", U"xyz", {}},
      CharCase{"empty first", U"", U"abc", {}},
      CharCase{"empty second", U"abc", U"", {}},
      CharCase{"both empty", U"", U"", {}},
      CharCase{"identical", U"same", U"same", {{0, 0, 4}}},
      CharCase{"astral characters are single elements", U"a\U0001F600b", U"\U0001F600b", {{1, 0, 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::matching_blocks(c.a, c.b), c.expected) << c.name;
  }
}

TEST(MatchingBlocks, WordsThroughTheTemplate) {
  const std::vector<std::string> a{"the", "cat", "sat", "on", "the", "mat"};
  const std::vector<std::string> b{"a", "cat", "sat", "on", "the", "the", "mat"};
  EXPECT_EQ(base::matching_blocks(a, b), (Blocks{{1, 1, 4}, {5, 6, 1}}));

  const std::vector<std::string> c{"one", "two", "one", "two"};
  const std::vector<std::string> d{"two", "one"};
  EXPECT_EQ(base::matching_blocks(c, d), (Blocks{{1, 0, 2}}));
}

TEST(MatchingBlocks, IdsNeedNotBeDense) {
  const std::vector<std::uint32_t> a{4000000000u, 7, 4000000000u, 9};
  const std::vector<std::uint32_t> b{7, 4000000000u, 9};
  EXPECT_EQ(base::matching_blocks_of_ids(a, b), (Blocks{{1, 0, 3}}));
}

// Random texts over small alphabets produce many ties, repeats and nested
// boxes; the result must equal the reference's, be ordered, stay inside both
// texts, and never hold two blocks that touch end to start (there is nothing
// to merge).
TEST(MatchingBlocks, AgreesWithReferenceOnRandomTexts) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; ++round) {
    const int alphabet = 2 + round % 5;
    std::uniform_int_distribution<int> letter(0, alphabet - 1);
    std::uniform_int_distribution<int> length(0, 60);
    auto make = [&] {
      std::u32string s(static_cast<std::size_t>(length(rng)), U'a');
      for (auto& c : s) c = static_cast<char32_t>(U'a' + letter(rng));
      return s;
    };
    const std::u32string a = make();
    // Half the time b is an edit of a, so long blocks occur.
    std::u32string b = make();
    if (round % 2 == 0 && !a.empty()) {
      b = a;
      b.insert(b.size() / 2, U"xy");
      b.erase(0, std::min<std::size_t>(b.size(), 3));
    }
    const Blocks blocks = base::matching_blocks(a, b);
    ASSERT_EQ(blocks, reference_blocks(a, b)) << "round " << round;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
      const auto& m = blocks[n];
      ASSERT_GT(m.size, 0u);
      ASSERT_LE(m.a + m.size, a.size());
      ASSERT_LE(m.b + m.size, b.size());
      ASSERT_EQ(a.substr(m.a, m.size), b.substr(m.b, m.size));
      if (n > 0) {
        const auto& p = blocks[n - 1];
        ASSERT_LE(p.a + p.size, m.a);
        ASSERT_LE(p.b + p.size, m.b);
        ASSERT_FALSE(p.a + p.size == m.a && p.b + p.size == m.b) << "adjacent blocks in round " << round;
      }
    }
  }
}

// Dictated-like texts of a few hundred characters, edited in scattered
// places, make boxes large enough for the automaton search; its blocks and
// tie-breaks must be the reference's.
TEST(MatchingBlocks, LargeEditedTextsAgreeWithReference) {
  static const std::vector<std::u32string> words = {U"the ", U"patient ", U"pain ", U"120 ", U"over ", U"80 ",
                                                    U"comma ", U", ", U"period ", U". ", U"a", U"aa ", U"\n"};
  std::mt19937 rng(99);
  for (int round = 0; round < 24; ++round) {
    std::u32string a;
    const std::size_t length = 150 + rng() % 200;
    while (a.size() < length) a += words[rng() % words.size()];
    std::u32string b = a;
    const int edits = 1 + static_cast<int>(rng() % 12);
    for (int e = 0; e < edits && !b.empty(); ++e) {
      const std::size_t at = rng() % b.size();
      switch (rng() % 3) {
        case 0: b.erase(at, std::min<std::size_t>(b.size() - at, 1 + rng() % 6)); break;
        case 1: b.insert(at, words[rng() % words.size()]); break;
        default: b[at] = static_cast<char32_t>(U'a' + rng() % 3); break;
      }
    }
    if (round % 4 == 3) std::swap(a, b);
    ASSERT_EQ(base::matching_blocks(a, b), reference_blocks(a, b)) << "round " << round;
  }
  // Unrelated texts over two letters: many short blocks of equal length.
  for (int round = 0; round < 10; ++round) {
    std::u32string a(300 + rng() % 100, U'a');
    std::u32string b(300 + rng() % 100, U'a');
    for (auto& c : a) c = static_cast<char32_t>(U'a' + rng() % 2);
    for (auto& c : b) c = static_cast<char32_t>(U'a' + rng() % 2);
    ASSERT_EQ(base::matching_blocks(a, b), reference_blocks(a, b)) << "binary round " << round;
  }
}

// Texts made of a few passages repeated and moved about (a copied
// sentence, a pasted paragraph): long blocks of one length on several
// diagonals, blocks that cross the edges of the boxes their neighbours
// leave, and boxes with no long block at all. Long enough that blocks are
// taken from the texts' common runs rather than from passes over each box.
TEST(MatchingBlocks, RepeatedAndMovedPassagesAgreeWithReference) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 30; ++round) {
    std::vector<std::u32string> passages;
    for (int p = 0; p < 4; ++p) {
      std::u32string passage(8 + rng() % 60, U'a');
      for (auto& c : passage) c = static_cast<char32_t>(U'a' + rng() % (3 + round % 20));
      passages.push_back(passage);
    }
    auto text = [&](std::size_t length) {
      std::u32string out;
      while (out.size() < length) {
        out += passages[rng() % passages.size()];
        if (rng() % 3 == 0) out += static_cast<char32_t>(U'A' + rng() % 3);
      }
      return out.substr(0, length);
    };
    const std::u32string a = text(250 + rng() % 200);
    std::u32string b = a;
    if (round % 5 == 4) {
      b = text(250 + rng() % 200);
    } else {
      for (int e = 0; e < 1 + static_cast<int>(rng() % 8); ++e) {
        const std::size_t at = rng() % b.size();
        const std::size_t length = std::min<std::size_t>(b.size() - at, 1 + rng() % 80);
        const std::u32string moved = b.substr(at, length);
        b.erase(at, length);
        const std::size_t to = rng() % (b.size() + 1);
        b.insert(to, rng() % 2 ? moved : passages[rng() % passages.size()]);
      }
    }
    ASSERT_EQ(base::matching_blocks(a, b), reference_blocks(a, b)) << "round " << round;
  }
}

// Notes of up to 32 KB edited the ways the engine sees (scattered word
// edits, edits at nearly every sentence, one letter in every 211, a moved
// paragraph, a re-dictated passage), as characters, alignment keys and
// words, and small random sequences: every block, and every tie-break,
// must be the independent reference's.
TEST(MatchingBlocks, AgreesWithTheIndependentReferenceFixture) {
  const std::vector<base::test::MatchingBlocksCase> cases = base::test::read_matching_blocks_fixture();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    EXPECT_EQ(c.align(), c.expected) << c.kind << " case '" << c.name << "'";
  }
}

// Blocks holding every position of `a`, found with `known` as the caller's
// common runs.
Blocks hinted_blocks(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, Blocks known) {
  std::sort(known.begin(), known.end(), [](const MatchingBlock& l, const MatchingBlock& r) { return l.a < r.a; });
  std::vector<std::size_t> every(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) every[i] = i;
  return base::matching_blocks_of_ids(a, b, every, known);
}

std::vector<std::uint32_t> ids_of(std::u32string_view text) { return {text.begin(), text.end()}; }

// Common runs of every kind a caller could hand in: pieces of the blocks of
// the alignment, pieces of runs on other diagonals (a repeated passage seen
// at its other place), blocks that are not common (off by one, beyond the
// end, empty), in a random order of equal starts.
Blocks candidate_runs(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, const Blocks& expected,
                      std::mt19937& rng) {
  Blocks out;
  for (const MatchingBlock& m : expected) {
    if (rng() % 3 == 0) continue;
    const std::size_t skip = m.size > 1 ? rng() % (m.size / 2 + 1) : 0;
    out.push_back(MatchingBlock{m.a + skip, m.b + skip, m.size - skip - (m.size - skip > 1 ? rng() % 2 : 0)});
  }
  if (!a.empty() && !b.empty()) {
    for (int tries = 0; tries < 40; ++tries) {
      const std::size_t i = rng() % a.size();
      const std::size_t j = rng() % b.size();
      std::size_t k = 0;
      while (i + k < a.size() && j + k < b.size() && a[i + k] == b[j + k]) ++k;
      if (k > 0) out.push_back(MatchingBlock{i, j, 1 + rng() % k});
    }
    out.push_back(MatchingBlock{0, 1, std::min(a.size(), b.size() - 1)});
    out.push_back(MatchingBlock{a.size() - 1, b.size() - 1, 5});
    out.push_back(MatchingBlock{a.size() / 2, b.size() / 2, 0});
  }
  return out;
}

// The blocks do not depend on the runs a caller knows: with the reference
// fixture's cases, and with edited texts long enough that blocks come from
// common runs (several edits, a repeated passage whose copies are runs off
// the edit's diagonals, letters the edit only re-cased).
TEST(MatchingBlocks, KnownRunsLeaveTheBlocksAsTheyAre) {
  std::mt19937 rng(77);
  for (const auto& c : base::test::read_matching_blocks_fixture()) {
    if (c.kind == "words") continue;
    const std::vector<std::uint32_t> a = c.kind == "chars" ? ids_of(c.a_text) : c.a_ids;
    const std::vector<std::uint32_t> b = c.kind == "chars" ? ids_of(c.b_text) : c.b_ids;
    if (a.empty()) continue;
    EXPECT_EQ(hinted_blocks(a, b, candidate_runs(a, b, c.expected, rng)), c.expected)
        << c.kind << " case '" << c.name << "'";
    EXPECT_EQ(hinted_blocks(a, b, c.expected), c.expected) << c.kind << " case '" << c.name << "'";
  }
  const std::u32string passage = U"the patient reports chest pain radiating to the left arm. ";
  static const std::vector<std::u32string> words = {U"one ", U"two ", U", ", U". ", U"blood pressure ", U"\n",
                                                    U"denies ", U"fever ", U"120/80 ", U"mg "};
  for (int round = 0; round < 40; ++round) {
    std::u32string a;
    while (a.size() < 800 + rng() % 2000) a += rng() % 7 == 0 ? passage : words[rng() % words.size()];
    std::u32string b = a;
    Blocks kept{MatchingBlock{0, 0, a.size()}};
    // Edits from the end backwards, so that the kept blocks in front of
    // each edit stay where they are.
    std::size_t at = b.size();
    for (int e = 0; e < 1 + static_cast<int>(rng() % 30) && at > 10; ++e) {
      at -= 1 + rng() % std::min<std::size_t>(at - 1, 300);
      const std::size_t gone = std::min<std::size_t>(b.size() - at, rng() % 6);
      std::u32string put = rng() % 4 == 0 ? std::u32string() : words[rng() % words.size()];
      if (rng() % 5 == 0 && gone > 0) {
        put = b.substr(at, gone);
        for (auto& ch : put) ch = static_cast<char32_t>(std::toupper(static_cast<int>(ch)));
      }
      b.replace(at, gone, put);
      Blocks next;
      for (const MatchingBlock& k : kept) {
        if (k.b + k.size <= at) {
          next.push_back(k);
          continue;
        }
        if (k.b < at) next.push_back(MatchingBlock{k.a, k.b, at - k.b});
        const std::size_t from = std::max(k.b, at + gone);
        if (from < k.b + k.size) {
          next.push_back(MatchingBlock{k.a + (from - k.b), from - gone + put.size(), k.b + k.size - from});
        }
      }
      kept = next;
    }
    const std::vector<std::uint32_t> ia = ids_of(a);
    const std::vector<std::uint32_t> ib = ids_of(b);
    const Blocks expected = base::matching_blocks_of_ids(ia, ib);
    ASSERT_EQ(hinted_blocks(ia, ib, kept), expected) << "round " << round;
    ASSERT_EQ(hinted_blocks(ia, ib, candidate_runs(ia, ib, expected, rng)), expected) << "round " << round;
  }
}

using base::EditOpcode;
using base::EditTag;

TEST(MatchingBlocks, EditOpcodes) {
  struct Case {
    std::u32string a, b;
    std::vector<EditOpcode> opcodes;
  };
  const std::array cases{
      Case{U"abxcd", U"abcd", {{EditTag::equal, 0, 2, 0, 2}, {EditTag::delete_, 2, 3, 2, 2}, {EditTag::equal, 3, 5, 2, 4}}},
      Case{U"qabxcd",
           U"abycdf",
           {{EditTag::delete_, 0, 1, 0, 0},
            {EditTag::equal, 1, 3, 0, 2},
            {EditTag::replace, 3, 4, 2, 3},
            {EditTag::equal, 4, 6, 3, 5},
            {EditTag::insert, 6, 6, 5, 6}}},
      Case{U"abc", U"xyz", {{EditTag::replace, 0, 3, 0, 3}}},
      Case{U"", U"ab", {{EditTag::insert, 0, 0, 0, 2}}},
      Case{U"ab", U"", {{EditTag::delete_, 0, 2, 0, 0}}},
      Case{U"", U"", {}},
  };
  for (const auto& c : cases) {
    const auto blocks = base::matching_blocks(c.a, c.b);
    EXPECT_EQ(base::edit_opcodes(blocks, c.a.size(), c.b.size()), c.opcodes);
  }
}

// Applying the opcodes to the first text gives the second, and they cover
// both texts in order.
TEST(MatchingBlocks, OpcodesRebuildTheSecondText) {
  std::mt19937 rng(777);
  for (int round = 0; round < 300; ++round) {
    auto make = [&] {
      std::u32string s(rng() % 30, U'a');
      for (auto& c : s) c = static_cast<char32_t>(U'a' + rng() % 4);
      return s;
    };
    const std::u32string a = make();
    const std::u32string b = make();
    const auto opcodes = base::edit_opcodes(base::matching_blocks(a, b), a.size(), b.size());
    std::u32string rebuilt;
    std::size_t i = 0, j = 0;
    for (const auto& op : opcodes) {
      ASSERT_EQ(op.a_start, i);
      ASSERT_EQ(op.b_start, j);
      if (op.tag == EditTag::equal) {
        ASSERT_EQ(a.substr(op.a_start, op.a_end - op.a_start), b.substr(op.b_start, op.b_end - op.b_start));
      }
      if (op.tag != EditTag::delete_) rebuilt += b.substr(op.b_start, op.b_end - op.b_start);
      i = op.a_end;
      j = op.b_end;
    }
    ASSERT_EQ(i, a.size());
    ASSERT_EQ(j, b.size());
    ASSERT_EQ(rebuilt, b) << "round " << round;
  }
}

TEST(MatchingBlocks, Ratio) {
  EXPECT_DOUBLE_EQ(base::match_ratio(std::u32string(U"lactate"), std::u32string(U"lactase")), 12.0 / 14.0);
  EXPECT_DOUBLE_EQ(base::match_ratio(std::u32string(), std::u32string()), 1.0);
  EXPECT_DOUBLE_EQ(base::match_ratio(std::u32string(U"abc"), std::u32string(U"xyz")), 0.0);
  EXPECT_DOUBLE_EQ(base::match_ratio(std::u32string(U"abc"), std::u32string()), 0.0);
}

// From 200 elements of the second sequence on, an element found there more
// than (length / 100) + 1 times finds no block, but a block found through
// other elements grows over it. The expected blocks are those of Python's
// difflib with its automatic junk heuristic on.
TEST(MatchingBlocks, PopularElementsLeftOut) {
  const base::MatchOptions popular{.leave_out_popular = true};
  struct Case {
    const char* name;
    std::u32string a, b;
    Blocks with_rule;
  };
  const std::array cases{
      Case{"only popular elements", U"yxxxx", std::u32string(200, U'x'), {}},
      Case{"below 200 elements", U"yxxxx", std::u32string(199, U'x'), {{1, 0, 4}}},
      Case{"grown over popular ones", U"xxab", std::u32string(198, U'x') + U"ab", {{0, 196, 4}}},
      // With no block to grow, the empty one at the box's corner grows.
      Case{"grown from the corner", U"xxxx", std::u32string(200, U'x'), {{0, 0, 4}}},
      Case{"three of 200 is not popular", U"yxxx", U"xxx" + std::u32string(197, U'y'), {{1, 0, 3}}},
      Case{"four of 200 is", U"yxxxx", U"xxxx" + std::u32string(196, U'y'), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::matching_blocks(c.a, c.b, popular), c.with_rule) << c.name;
    EXPECT_FALSE(base::matching_blocks(c.a, c.b).empty()) << c.name;
  }
  // Blocks stay valid and ordered, and never touch.
  std::mt19937 rng(31);
  for (int round = 0; round < 60; ++round) {
    std::u32string a(150 + rng() % 150, U'a');
    std::u32string b(200 + rng() % 150, U'a');
    for (auto& ch : a) ch = static_cast<char32_t>(U'a' + (rng() % 3 == 0 ? rng() % 20 : 0));
    for (auto& ch : b) ch = static_cast<char32_t>(U'a' + (rng() % 3 == 0 ? rng() % 20 : 0));
    const Blocks blocks = base::matching_blocks(a, b, popular);
    for (std::size_t n = 0; n < blocks.size(); ++n) {
      const auto& m = blocks[n];
      ASSERT_GT(m.size, 0u);
      ASSERT_EQ(a.substr(m.a, m.size), b.substr(m.b, m.size));
      if (n > 0) {
        const auto& p = blocks[n - 1];
        ASSERT_LE(p.a + p.size, m.a);
        ASSERT_LE(p.b + p.size, m.b);
        ASSERT_FALSE(p.a + p.size == m.a && p.b + p.size == m.b);
      }
    }
  }
}

// Asked only for the blocks that hold some positions (as the position remap
// asks), the matcher gives each of those blocks exactly, and nothing that
// is not a block: over the fixture's key and character cases, with a few
// scattered positions, none, and every one.
TEST(MatchingBlocks, BlocksHoldingWantedPositionsAreTheFullResultsBlocks) {
  std::mt19937 rng(5);
  for (const auto& c : base::test::read_matching_blocks_fixture()) {
    if (c.kind == "words") continue;
    std::vector<std::uint32_t> a = c.a_ids;
    std::vector<std::uint32_t> b = c.b_ids;
    if (c.kind == "chars") {
      a.assign(c.a_text.begin(), c.a_text.end());
      b.assign(c.b_text.begin(), c.b_text.end());
    }
    if (a.empty()) continue;
    std::vector<std::vector<std::size_t>> position_sets(3);
    for (int k = 0; k < 5; ++k) position_sets[0].push_back(rng() % a.size());
    std::sort(position_sets[0].begin(), position_sets[0].end());
    for (std::size_t i = 0; i < a.size(); ++i) position_sets[2].push_back(i);
    for (const std::vector<std::size_t>& wanted : position_sets) {
      const Blocks pruned = base::matching_blocks_of_ids(a, b, wanted);
      for (const MatchingBlock& block : pruned) {
        EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), block), c.expected.end())
            << c.kind << " case '" << c.name << "': a block the full split does not make";
      }
      for (const std::size_t i : wanted) {
        const auto holds = [i](const MatchingBlock& block) { return block.a <= i && i < block.a + block.size; };
        const auto full = std::find_if(c.expected.begin(), c.expected.end(), holds);
        const auto found = std::find_if(pruned.begin(), pruned.end(), holds);
        ASSERT_EQ(full == c.expected.end(), found == pruned.end()) << c.kind << " case '" << c.name << "' at " << i;
        if (full != c.expected.end()) {
          EXPECT_EQ(*found, *full) << c.kind << " case '" << c.name << "' at " << i;
        }
      }
    }
  }
}

}  // namespace
