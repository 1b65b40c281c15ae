#include "base/rewrite_trail.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/regex.h"

namespace {

using base::MatchingBlock;
using base::Replacement;
using base::RewriteTrail;
using Blocks = std::vector<MatchingBlock>;

// A replacement with the text it puts in.
struct Put {
  std::size_t start, end;
  std::u32string text;
};

// Applies `puts` (ascending, disjoint) to `text` and to `origin`, which holds
// for each character of `text` the index it had in the first text (or -1
// for a character some replacement wrote).
std::u32string apply(const std::u32string& text, const std::vector<Put>& puts, std::vector<long>& origin) {
  std::u32string out;
  std::vector<long> out_origin;
  std::size_t last = 0;
  for (const Put& p : puts) {
    out.append(text, last, p.start - last);
    out_origin.insert(out_origin.end(), origin.begin() + static_cast<long>(last), origin.begin() + static_cast<long>(p.start));
    out += p.text;
    out_origin.insert(out_origin.end(), p.text.size(), -1);
    last = p.end;
  }
  out.append(text, last);
  out_origin.insert(out_origin.end(), origin.begin() + static_cast<long>(last), origin.end());
  origin = out_origin;
  return out;
}

std::vector<Replacement> replacements_of(const std::vector<Put>& puts) {
  std::vector<Replacement> out;
  for (const Put& p : puts) out.push_back(Replacement{p.start, p.end, p.text.size()});
  return out;
}

// The blocks of characters that came through from the first text side by
// side: the runs of `origin` that count up by one.
Blocks untouched_runs(const std::vector<long>& origin) {
  Blocks out;
  for (std::size_t i = 0; i < origin.size(); ++i) {
    if (origin[i] < 0) continue;
    const auto a = static_cast<std::size_t>(origin[i]);
    if (!out.empty() && out.back().a + out.back().size == a && out.back().b + out.back().size == i) {
      ++out.back().size;
    } else {
      out.push_back(MatchingBlock{a, i, 1});
    }
  }
  return out;
}

// Touching blocks on one diagonal read as one (a trail may keep a block cut
// where an empty insertion fell).
Blocks joined(const Blocks& blocks) {
  Blocks out;
  for (const MatchingBlock& m : blocks) {
    if (!out.empty() && out.back().a + out.back().size == m.a && out.back().b + out.back().size == m.b) {
      out.back().size += m.size;
    } else {
      out.push_back(m);
    }
  }
  return out;
}

// Chains of rewrites with replacements of every shape: insertions at the
// start, inside and at the end, deletions, replacements that touch end to
// start, replacements of the whole text, texts rewritten down to nothing.
TEST(RewriteTrail, KeepsExactlyTheCharactersNoReplacementTouched) {
  std::mt19937 rng(31);
  for (int round = 0; round < 2000; ++round) {
    std::u32string text(rng() % 40, U'a');
    for (auto& c : text) c = static_cast<char32_t>(U'a' + rng() % 26);
    const std::u32string first = text;
    std::vector<long> origin(text.size());
    for (std::size_t i = 0; i < origin.size(); ++i) origin[i] = static_cast<long>(i);
    RewriteTrail trail(text.size());
    for (int rewrite = 0; rewrite < 1 + static_cast<int>(rng() % 5); ++rewrite) {
      std::vector<Put> puts;
      std::size_t at = 0;
      while (at <= text.size() && rng() % 3 != 0) {
        const std::size_t start = at + rng() % (text.size() - at + 1) / 2;
        const std::size_t end = start + rng() % (text.size() - start + 1) % 4;
        std::u32string put(rng() % 3, U'X');
        puts.push_back(Put{start, end, put});
        at = end + (rng() % 2);
      }
      const std::size_t before = text.size();
      text = apply(text, puts, origin);
      trail.rewrite(before, replacements_of(puts));
    }
    ASSERT_TRUE(trail.intact()) << "round " << round;
    ASSERT_EQ(trail.size(), text.size()) << "round " << round;
    ASSERT_EQ(joined(trail.kept()), untouched_runs(origin)) << "round " << round;
    for (const MatchingBlock& m : trail.kept()) {
      ASSERT_EQ(first.substr(m.a, m.size), text.substr(m.b, m.size)) << "round " << round;
    }
  }
}

TEST(RewriteTrail, ARewriteOfAnotherLengthBreaksIt) {
  RewriteTrail trail(10);
  trail.rewrite(10, std::vector<Replacement>{{2, 4, 1}});
  EXPECT_TRUE(trail.intact());
  EXPECT_EQ(trail.size(), 9u);
  EXPECT_EQ(trail.kept(), (Blocks{{0, 0, 2}, {4, 3, 6}}));
  trail.rewrite(10, std::vector<Replacement>{{0, 1, 0}});
  EXPECT_FALSE(trail.intact());
  EXPECT_TRUE(trail.kept().empty());
  trail.rewrite(9, {});
  EXPECT_FALSE(trail.intact());
}

// Every replace call of a Regex reports, templates and functions, in place
// or not, where matches may start or anywhere; replacements that put back
// what they matched, calls made from inside a replacement function and
// calls outside the recording report nothing.
TEST(RewriteTrail, RegexReplaceCallsReportTheirReplacements) {
  const base::Regex word(U"[a-z]+");
  const base::Regex vowel(U"[aeiou]");
  const std::u32string text = U"ab cd ef";
  struct Row {
    const char* name;
    std::function<std::u32string(const std::u32string&)> rewrite;
    Blocks kept;
  };
  const std::vector<Row> rows = {
      {"template", [&](const std::u32string& t) { return word.replace(t, U"<\\0>"); }, {{2, 4, 1}, {5, 9, 1}}},
      {"function", [&](const std::u32string& t) { return word.replace(t, [](const base::Match& m) {
         return m.str() == U"cd" ? std::u32string(m.str()) : std::u32string(U"x");
       }); },
       {{2, 1, 4}}},
      {"in place",
       [&](const std::u32string& t) {
         std::u32string out = t;
         word.replace_in_place(out, U"w");
         return out;
       },
       {{2, 1, 1}, {5, 3, 1}}},
      {"at starts",
       [&](const std::u32string& t) {
         std::u32string out = t;
         word.replace_in_place_at_starts(out, {3}, U"");
         return out;
       },
       {{0, 0, 3}, {5, 3, 3}}},
      {"function at starts",
       [&](const std::u32string& t) {
         return word.replace_at_starts(t, {0, 6}, [](const base::Match&) { return std::u32string(U"q"); });
       },
       {{2, 1, 4}}},
      {"nested call inside the function",
       [&](const std::u32string& t) {
         return word.replace(t, [&](const base::Match& m) { return vowel.replace(m.str(), U""); });
       },
       {{2, 1, 4}}},
  };
  for (const Row& row : rows) {
    RewriteTrail trail(text.size());
    std::u32string out;
    {
      RewriteTrail::Recording recording(trail);
      out = row.rewrite(text);
    }
    ASSERT_TRUE(trail.intact()) << row.name;
    EXPECT_EQ(trail.size(), out.size()) << row.name;
    EXPECT_EQ(joined(trail.kept()), row.kept) << row.name;
    for (const MatchingBlock& m : trail.kept()) EXPECT_EQ(text.substr(m.a, m.size), out.substr(m.b, m.size)) << row.name;
  }
  RewriteTrail untouched(text.size());
  word.replace(text, U"z");
  EXPECT_EQ(untouched.kept(), (Blocks{{0, 0, text.size()}}));
}

// A hand-written rewrite notes itself; from inside a replacement function
// its text is not the trail's, and nothing is noted.
TEST(RewriteTrail, NotesOutsideReplaceCallsOnly) {
  const base::Regex word(U"[a-z]+");
  RewriteTrail trail(5);
  {
    RewriteTrail::Recording recording(trail);
    EXPECT_TRUE(RewriteTrail::recording());
    RewriteTrail::note(5, std::vector<Replacement>{{0, 1, 2}});
    word.replace(std::u32string(U"abc"), [](const base::Match& m) {
      EXPECT_FALSE(RewriteTrail::recording());
      RewriteTrail::note(3, std::vector<Replacement>{{0, 3, 0}});
      return std::u32string(m.str());
    });
  }
  EXPECT_FALSE(RewriteTrail::recording());
  EXPECT_TRUE(trail.intact());
  EXPECT_EQ(trail.size(), 6u);
  EXPECT_EQ(trail.kept(), (Blocks{{1, 2, 4}}));
}

}  // namespace
