/*
 * Checks where a single mark goes at the end of a text, and what that does to a commit. Two tables
 * drive the placer for closing marks, which sit on the last word, and the placer for joiners,
 * which stand one space behind it. Their rows also go through the dispatcher, which must reach the
 * same result from the mark alone. The last tests apply a mark to a commit, whose texts, character
 * count and spoken positions must stay in step.
 */
#include "corvane/cutmarks/cut_mark_placement.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>

#include "base/utf.h"
#include "corvane/cutmarks/cut_mark_verdict.h"

namespace corvane {
namespace {

struct PlacementCase {
  const char32_t* text;
  std::set<std::int64_t> spoken;
  char32_t mark;
  const char* action;
  const char32_t* result;
  // Where the mark stands in the result. Present for kept too, since the caller has to tag that
  // mark as spoken; absent for already_voiced and unplaceable.
  std::optional<std::int64_t> index;
};

// Rows have no names, so a failure is labelled by its text and mark, turned into UTF-8 to be
// readable.
std::string where(const PlacementCase& c) {
  return base::u32_to_utf8(c.text) + " <- " + base::u32_to_utf8(std::u32string(1, c.mark));
}

void expect_placement(const TrailingMarkPlacement& got, const PlacementCase& c) {
  EXPECT_EQ(got.action, c.action) << where(c);
  EXPECT_EQ(got.text, c.result) << where(c);
  EXPECT_EQ(got.mark_index, c.index) << where(c);
}

// An unspoken closing mark gives way to the new one, while a spoken one stays. Trailing blanks and
// line breaks remain behind the mark: in "line\n" the period goes to index 4, not onto the new
// line. A closing quote may carry a mark, at index 11 in the quoted row, but a trailing joiner may
// not.
TEST(CutMarkPlacement, ClosingMarkSitsOnTheLastWordInFrontOfTrailingWhitespace) {
  const std::array<PlacementCase, 12> cases = {{
      {U"chills", {}, U'.', "inserted", U"chills.", 6},
      {U"chills,", {}, U'.', "replaced", U"chills.", 6},
      {U"chills.", {}, U'.', "kept", U"chills.", 6},
      {U"chills.", {6}, U',', "already_voiced", U"chills.", std::nullopt},
      {U"chills.  ", {}, U',', "replaced", U"chills,  ", 6},
      {U"Is it?", {}, U'.', "replaced", U"Is it.", 5},
      {U"said \"word\"", {}, U'.', "inserted", U"said \"word\".", 11},
      {U"dose 5", {}, U'.', "inserted", U"dose 5.", 6},
      {U"line\n", {}, U'.', "inserted", U"line.\n", 4},
      {U"follow -", {}, U'.', "unplaceable", U"follow -", std::nullopt},
      {U"", {}, U'.', "unplaceable", U"", std::nullopt},
      {U"   ", {}, U'.', "unplaceable", U"   ", std::nullopt},
  }};
  for (const PlacementCase& c : cases) {
    expect_placement(place_trailing_mark(c.text, c.spoken, c.mark), c);
    // The dispatcher gives what the closing-mark placer gives.
    expect_placement(place_cut_mark(c.text, c.spoken, std::u32string(1, c.mark)), c);
  }
}

// "follow." loses its period and gets a space and the joiner, at index 7. A spoken period stays,
// which moves the joiner to 8. After a line break the joiner comes directly, with no space, and
// the unspoken period in front of the break is left alone. A dash already attached to the word is
// kept at 6 without respacing. With no word to follow, as in "see (" or ".", nothing is placed.
TEST(CutMarkPlacement, JoinerFollowsTheLastWordAfterOneSpace) {
  const std::array<PlacementCase, 13> cases = {{
      {U"follow.", {}, U'-', "replaced", U"follow -", 7},
      {U"follow", {}, U'-', "inserted", U"follow -", 7},
      {U"follow .", {}, U'-', "replaced", U"follow -", 7},
      {U"follow -", {}, U'-', "kept", U"follow -", 7},
      {U"follow -", {7}, U'-', "already_voiced", U"follow -", std::nullopt},
      {U"follow -", {}, U'\u2014', "replaced", U"follow \u2014", 7},
      {U"follow\u2014", {}, U'\u2014', "kept", U"follow\u2014", 6},
      {U"follow.", {6}, U'-', "inserted", U"follow. -", 8},
      {U"follow, ", {}, U'\u2014', "replaced", U"follow \u2014 ", 7},
      {U"follow\n", {}, U'-', "inserted", U"follow\n-", 7},
      {U"follow.\n", {}, U'-', "inserted", U"follow.\n-", 8},
      {U"see (", {}, U'-', "unplaceable", U"see (", std::nullopt},
      {U".", {}, U'-', "unplaceable", U".", std::nullopt},
  }};
  for (const PlacementCase& c : cases) {
    expect_placement(place_joiner_mark(c.text, c.spoken, c.mark), c);
    expect_placement(place_cut_mark(c.text, c.spoken, std::u32string(1, c.mark)), c);
  }
}

TEST(CutMarkPlacement, OnlyTheEightMarksArePlaceable) {
  for (const std::u32string mark : {U"...", U"a", U"", U"\u2013"}) {
    const TrailingMarkPlacement got = place_cut_mark(U"chills", {}, mark);
    EXPECT_EQ(got.action, "unplaceable") << base::u32_to_utf8(mark);
    EXPECT_EQ(got.text, U"chills");
    EXPECT_FALSE(got.mark_index);
  }
}

// Anything but a single known mark is labelled other, even two periods. Outcome names must match
// exactly, so "matched" does not pass for "match".
TEST(CutMarkVerdict, MarksAreLabelledByName) {
  EXPECT_EQ(mark_label(U"."), "period");
  EXPECT_EQ(mark_label(U"\u2014"), "em_dash");
  EXPECT_EQ(mark_label(U"?"), "question_mark");
  EXPECT_EQ(mark_label(U"a"), "other");
  EXPECT_EQ(mark_label(U"\u2013"), "other");
  EXPECT_EQ(mark_label(U".."), "other");
  EXPECT_TRUE(is_cut_mark_outcome("literal_mark"));
  EXPECT_FALSE(is_cut_mark_outcome("matched"));
}

InjectCommit commit_with(std::u32string text, std::set<std::int64_t> spoken = {}) {
  InjectCommit commit;
  commit.final_text = text;
  // Counts code points, since the text is UTF-32, and is read before the text is moved away.
  commit.char_count = static_cast<std::int64_t>(text.size());
  commit.formatted = FormattedText{std::move(text), std::move(spoken), {}};
  return commit;
}

// Without formatted text there is no telling which characters were spoken. The copy taken
// beforehand shows that a refusal changes no field.
TEST(ApplyTrailingMark, CommitWithoutProvenanceIsLeftAlone) {
  InjectCommit bare;
  bare.final_text = U"chills";
  const InjectCommit bare_before = bare;
  EXPECT_EQ(apply_trailing_mark(bare, U"."), "unplaceable");
  EXPECT_EQ(bare, bare_before);

  // Formatted text that no longer matches the final text says nothing
  // about the marks the commit ends on.
  InjectCommit drifted = commit_with(U"chills");
  drifted.final_text = U"chills and fever";
  const InjectCommit drifted_before = drifted;
  EXPECT_EQ(apply_trailing_mark(drifted, U"."), "unplaceable");
  EXPECT_EQ(drifted, drifted_before);
}

// The text already ends on the right mark, so its index 6 joins the existing position 0 and
// nothing else changes.
TEST(ApplyTrailingMark, KeptOnlyTagsTheMarkSpoken) {
  InjectCommit commit = commit_with(U"chills.", {0});
  EXPECT_EQ(apply_trailing_mark(commit, U"."), "kept");
  EXPECT_EQ(commit.final_text, U"chills.");
  EXPECT_EQ(commit.formatted->command_positions, (std::set<std::int64_t>{0, 6}));
}

TEST(ApplyTrailingMark, PlacedMarkRewritesTextCountsAndProvenanceTogether) {
  struct Case {
    const char32_t* text;
    std::set<std::int64_t> spoken;
    const char* action;
    const char32_t* result;
    std::set<std::int64_t> positions;
  };
  // Inserting raises the count of "chills" from 6 to 7, while replacing the comma leaves it at 7.
  // In the last row the old position 5 now belongs to the period, and the line break moves to 6.
  const std::array<Case, 3> cases = {{
      {U"chills", {}, "inserted", U"chills.", {6}},
      {U"chills,", {}, "replaced", U"chills.", {6}},
      // The voiced line break keeps its character behind the new mark.
      {U"daily\n", {5}, "inserted", U"daily.\n", {5, 6}},
  }};
  for (const Case& c : cases) {
    InjectCommit commit = commit_with(c.text, c.spoken);
    EXPECT_EQ(apply_trailing_mark(commit, U"."), c.action);
    EXPECT_EQ(commit.final_text, c.result);
    EXPECT_EQ(commit.char_count, static_cast<std::int64_t>(commit.final_text.size()));
    ASSERT_TRUE(commit.formatted);
    EXPECT_EQ(commit.formatted->text, c.result);
    EXPECT_EQ(commit.formatted->command_positions, c.positions) << base::u32_to_utf8(c.text);
    // Must hold for the last row as well, where a line break follows the mark.
    EXPECT_TRUE(commit.formatted->trailing_punct_is_command());
  }
}

// Position 6 tags the period as spoken, so the comma from the cut loses and the commit stays equal
// to its copy.
TEST(ApplyTrailingMark, SpokenMarkOfAnotherKindStays) {
  InjectCommit commit = commit_with(U"chills.", {6});
  const InjectCommit before = commit;
  EXPECT_EQ(apply_trailing_mark(commit, U","), "already_voiced");
  EXPECT_EQ(commit, before);
}

}  // namespace
}  // namespace corvane
