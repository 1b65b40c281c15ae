// Character edit scripts: prefix and suffix trimming, the alignment, the
// line anchors of large changes, coalescing and occurrence search.
#include "app/scratchpad/richtext/text_edits.h"

#include <gtest/gtest.h>

namespace app {
namespace {

Text repeat(char32_t c, std::size_t n) { return Text(n, c); }

Text applyEdits(TextView old, const std::vector<TextEdit>& edits) {
  Text out(old);
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    out.replace(static_cast<std::size_t>(edit->start), static_cast<std::size_t>(edit->end - edit->start), edit->text);
  }
  return out;
}

TEST(TextEdits, SmallChangesGiveTheHunksOfTheAlignment) {
  struct Row {
    const char* name;
    Text from;
    Text to;
    std::vector<TextEdit> edits;
  };
  const Row rows[] = {
      {"equal", U"abc", U"abc", {}},
      {"insertion into nothing", U"", U"x", {{0, 0, U"x"}}},
      {"deletion of all", U"abc", U"", {{0, 3, U""}}},
      {"one replaced", U"aXc", U"aYc", {{1, 2, U"Y"}}},
      {"the prefix takes the repeated characters", U"aa", U"aaa", {{2, 2, U"a"}}},
      {"nothing in common: one hunk", U"the cat sat", U"the dog sat", {{4, 7, U"dog"}}},
      {"two hunks around kept characters", U"abcdef", U"abXdeY", {{2, 3, U"X"}, {5, 6, U"Y"}}},
      {"code points, not units", U"a\U0001F600b", U"a\U0001F601b", {{1, 2, U"\U0001F601"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<TextEdit> edits = computeTextEdits(row.from, row.to);
    EXPECT_EQ(edits, row.edits);
    EXPECT_EQ(applyEdits(row.from, edits), row.to);
  }
}

TEST(TextEdits, LargeChangesAreCutAtALineThatOccursOnceInTheNewText) {
  // Middles of 601 and 501 characters: past the alignment's bound.
  const Text before = repeat(U'o', 299) + U"\n";
  const Text after = repeat(U'p', 293) + U"Q";
  const Text old = before + U"anchor\n" + after;
  const Text newBefore = repeat(U'n', 249) + U"\n";
  const Text newAfter = repeat(U'q', 243) + U"R";

  const Text unique = newBefore + U"anchor\n" + newAfter;
  const std::vector<TextEdit> cut = computeTextEdits(old, unique);
  EXPECT_EQ(cut, (std::vector<TextEdit>{{0, 299, repeat(U'n', 249)}, {307, 601, newAfter}}));
  EXPECT_EQ(applyEdits(old, cut), unique);

  const Text twice = newBefore + U"anchor\nanchor\n" + newAfter;
  EXPECT_EQ(computeTextEdits(old, twice), (std::vector<TextEdit>{{0, 601, twice}}));

  const Text noLines = repeat(U'o', 601);
  const Text other = repeat(U'n', 501);
  EXPECT_EQ(computeTextEdits(noLines, other), (std::vector<TextEdit>{{0, 601, other}}));
}

TEST(TextEdits, ALongNoteWithLocalEditsKeepsItsEditsLocal) {
  Text note;
  for (int line = 0; line < 400; ++line) {
    note += U"Line ";
    note += toText(std::to_string(line));
    note += U" of the note.\n";
  }
  Text changed = note;
  changed.replace(changed.find(U"Line 10 "), 4, U"Row");
  changed.replace(changed.find(U"Line 390 "), 4, U"Item");
  const std::vector<TextEdit> edits = computeTextEdits(note, changed);
  EXPECT_EQ(applyEdits(note, edits), changed);
  for (const TextEdit& edit : edits) EXPECT_LE(edit.end - edit.start, 4);
}

TEST(TextEdits, NeighboursCloserThanTheGapOnOneLineAreMerged) {
  const Text old = U"0123456789abcdefghijklmnopqrstuvwxyz";
  struct Row {
    const char* name;
    Text old;
    std::vector<TextEdit> edits;
    std::vector<TextEdit> merged;
  };
  const Row rows[] = {
      {"gap of 7", old, {{2, 3, U"x"}, {10, 12, U"y"}}, {{2, 12, U"x3456789y"}}},
      {"gap of 20", old, {{2, 3, U"x"}, {23, 24, U"y"}}, {{2, 24, U"x3456789abcdefghijklmy"}}},
      {"gap of 21", old, {{2, 3, U"x"}, {24, 25, U"y"}}, {{2, 3, U"x"}, {24, 25, U"y"}}},
      {"gap with a line break", U"0123\n56789ab", {{2, 3, U"x"}, {10, 12, U"y"}}, {{2, 3, U"x"}, {10, 12, U"y"}}},
      {"single", old, {{2, 3, U"x"}}, {{2, 3, U"x"}}},
      {"three in a row", old, {{0, 1, U"A"}, {2, 3, U"B"}, {4, 4, U"C"}}, {{0, 4, U"A1B3C"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(coalesceTextEdits(row.edits, row.old), row.merged);
  }
}

TEST(TextEdits, OccurrencesNearestAndUnique) {
  EXPECT_EQ(nearestOccurrence(U"abab", U"ab", 3), 2);
  EXPECT_EQ(nearestOccurrence(U"xaxa", U"a", 2), 1);  // a tie keeps the earlier
  EXPECT_EQ(nearestOccurrence(U"aaa", U"aa", 2), 1);  // overlapping ones count
  EXPECT_EQ(nearestOccurrence(U"abc", U"z", 1), -1);
  EXPECT_EQ(uniqueOccurrence(U"abc", U"b"), 1);
  EXPECT_EQ(uniqueOccurrence(U"abcab", U"ab"), -1);
  EXPECT_EQ(uniqueOccurrence(U"aaa", U"aa"), -1);
  EXPECT_EQ(uniqueOccurrence(U"abc", U""), -1);
  EXPECT_EQ(uniqueOccurrence(U"abc", U"z"), -1);
}

TEST(TextEdits, LineEndingsBecomeLf) {
  EXPECT_EQ(normalizeLineEndings(U"a\r\nb\rc\n\r\nd\r"), U"a\nb\nc\n\nd\n");
}

}  // namespace
}  // namespace app
