/*
 * Checks how tracked character positions survive a change of the text they point into, and which
 * of them may be sent. remap_text_positions aligns old and new text by per-character case foldings
 * and sorts each tracked index into moved or dropped. rewrite_commit_text applies this to a
 * commit's command and ambiguous sets and updates its text, counts and formatted copy along with
 * them. commit_wire_positions then reads that formatted copy against the final text, so both must
 * have been changed together. Tables of named cases give exact results, and seeded random rewrites
 * compare the remap with a plain computation of the same answer.
 */
#include <array>
#include <cctype>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/matching_blocks.h"
#include "base/rewrite_trail.h"
#include "corvane/records/models.h"
#include "corvane/records/text_provenance.h"

namespace corvane {
namespace {

using Positions = std::set<std::int64_t>;

// positions is a vector, not a set, so that a case can pass duplicates. moved holds indices into
// new_text, while dropped holds indices into old_text, including those that were out of range from
// the start.
struct RemapCase {
  const char* name;
  std::u32string old_text;
  std::vector<std::int64_t> positions;
  std::u32string new_text;
  Positions moved;
  Positions dropped;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RemapCase. Failures then show the case name instead of a dump of the struct.
void PrintTo(const RemapCase& c, std::ostream* os) { *os << c.name; }

// In insertion_in_front_shifts five characters go in front, so 5 and 12 become 10 and 17. The two
// block cases fix the choice when text repeats. For "no. no." to "no." both halves fit equally
// well and the earlier one wins, so 6 is dropped. For "yes. yes." to "yes yes." the five-character
// block " yes." is longest and is matched first, which moves 8 to 7 and leaves the mark at 3
// without a partner.
const std::array<RemapCase, 23> kRemapCases{{
    {"no_positions", U"a, b", {}, U"x", {}, {}},
    {"no_positions_empty_texts", U"", {}, U"", {}, {}},
    {"recased_text_keeps_position", U"a, b", {1}, U"A, B", {1}, {}},
    {"insertion_in_front_shifts", U"Hello, world.", {5, 12}, U"Well hello, world.", {10, 17}, {}},
    {"insertion_behind_keeps", U"Hello, world.", {5, 12}, U"Hello, world. Next", {5, 12}, {}},
    {"deletion_in_front_shifts", U"Well hello, world.", {10, 17}, U"hello, world.", {5, 12}, {}},
    {"replaced_mark_dropped", U"a, b", {1}, U"a; b", {}, {1}},
    {"deleted_mark_dropped", U"a, b", {1}, U"a b", {}, {1}},
    {"earlier_equal_block_wins", U"no. no.", {2, 6}, U"no.", {2}, {6}},
    {"longer_block_wins", U"yes. yes.", {3, 8}, U"yes yes.", {7}, {3}},
    {"out_of_range_both_sides", U"abcd", {-1, 4}, U"abcd", {}, {-1, 4}},
    {"out_of_range_mixed_with_moved", U"a, b", {1, 99}, U"x a, b", {3}, {99}},
    {"empty_new_text_drops_all", U"a, b.", {1, 4}, U"", {}, {1, 4}},
    {"empty_old_text_drops_all", U"", {0, 2}, U"a, b", {}, {0, 2}},
    {"duplicates_count_once", U"a, b", {1, 1, 1}, U"A, B", {1}, {}},
    {"replaced_word_and_mark_between_marks",
     U"Pain, mild. Plan: rest.", {4, 10, 16, 22}, U"Pain, severe; plan: rest.", {4, 18, 24}, {10}},
    {"replaced_word_keeps_following_mark",
     U"Pain, mild. Plan: rest.", {4, 10, 16, 22}, U"Pain, severe. Plan: rest.", {4, 12, 18, 24}, {}},
    // "ss" faces the sharp s: its folding is "ss", but as one key it matches
    // only a character with the same folding.
    {"sharp_s_matches_only_sharp_s", U"Stra\u00DFe.", {4, 6}, U"STRASSE.", {7}, {4}},
    {"sharp_s_recased_to_capital_sharp_s", U"Stra\u00DFe.", {4, 6}, U"STRA\u1E9EE.", {4, 6}, {}},
    {"non_ascii_recasing", U"\u00C9t\u00E9: ok", {3}, U"\u00E9T\u00C9: OK", {3}, {}},
    {"line_break_moves_with_text", U"Item one\nItem two", {8}, U"- Item one\n- Item two", {10}, {}},
    {"mark_never_transferred_to_other_mark", U"x. y", {1}, U"x! y", {}, {1}},
    {"astral_characters_count_as_one", U"\U0001F600, ok", {1}, U"\U0001F600\U0001F600, ok", {2}, {}},
}};

class RemapTextPositionsTest : public ::testing::TestWithParam<RemapCase> {};

TEST_P(RemapTextPositionsTest, MovesSurvivorsAndDropsTheRest) {
  const RemapCase& c = GetParam();
  const PositionRemap remap = remap_text_positions(c.old_text, c.positions, c.new_text);
  EXPECT_EQ(remap.positions, c.moved);
  EXPECT_EQ(remap.dropped, c.dropped);
  EXPECT_EQ(remap.lost_any(), !c.dropped.empty());
  // Every distinct tracked index ends in exactly one set.
  const Positions distinct(c.positions.begin(), c.positions.end());
  // The sizes add up only if no index is lost, none lands in both sets and no two survivors meet
  // at one new index. Duplicates in the input count once: {1, 1, 1} is a single tracked index.
  EXPECT_EQ(remap.positions.size() + remap.dropped.size(), distinct.size());
  for (std::int64_t d : remap.dropped) EXPECT_TRUE(distinct.count(d)) << d;
}

// The remap does not say which old index a new one came from, so this checks that the key at each
// new index is among the tracked keys. The exact indices are checked against the table in the case
// before.
TEST_P(RemapTextPositionsTest, MovedIndexPointsAtTheSameCharacterIgnoringCase) {
  const RemapCase& c = GetParam();
  const PositionRemap remap = remap_text_positions(c.old_text, c.positions, c.new_text);
  const auto old_keys = alignment_keys(c.old_text);
  const auto new_keys = alignment_keys(c.new_text);
  std::set<std::u32string> tracked_keys;
  for (std::int64_t p : c.positions) {
    // The table holds indices such as -1 and 99, so the range has to be checked before old_keys is
    // read.
    if (p >= 0 && p < static_cast<std::int64_t>(old_keys.size())) tracked_keys.insert(old_keys[p]);
  }
  for (std::int64_t p : remap.positions) {
    ASSERT_LT(p, static_cast<std::int64_t>(new_keys.size()));
    EXPECT_TRUE(tracked_keys.count(new_keys[p])) << p;
  }
}

// This function takes a set and returns the survivors only. A caller that needs to know what was
// dropped has to use remap_text_positions.
TEST_P(RemapTextPositionsTest, RemapCommandPositionsIsThePositionsPart) {
  const RemapCase& c = GetParam();
  const Positions positions(c.positions.begin(), c.positions.end());
  EXPECT_EQ(remap_command_positions(c.old_text, positions, c.new_text), c.moved);
}

// The case name becomes part of the test name, so names must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RemapTextPositionsTest, ::testing::ValuesIn(kRemapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemapCommandPositionsTest, CommaFollowsRecasingAndIsLostWhenRemoved) {
  EXPECT_EQ(remap_command_positions(U"a, b", {1}, U"A, B"), (Positions{1}));
  EXPECT_EQ(remap_command_positions(U"a, b", {1}, U"a b"), Positions{});
}

// The remap against the alignment it is defined by: matching blocks of the
// two texts' per-character folding keys. Generated edits mix characters
// whose folding is longer than one character, folds shared by several
// characters, astral characters and values that are no scalar values.
TEST(RemapTextPositionsTest, AgreesWithMatchingBlocksOfTheAlignmentKeys) {
  // Several pieces fold to the same key: U+212A and k, the two sigmas, U+017F and S. "ss" is two
  // characters with one key each, while U+00DF is one character whose single key is "ss". The last
  // piece lies one past U+10FFFF, the highest code point.
  const std::vector<std::u32string> pieces = {U"a", U"B", U"ss", U"\u00df", U"\u1e9e", U"\ufb01", U"fi",
                                              U"\u017f", U"S", U"\u212a", U"k", U"\u03c3", U"\u03c2",
                                              U"\U0001F600", U", ", U". ", U" ", U"\xd800", U"\x110000"};
  // The seed is fixed and the standard defines the output of std::mt19937, so the rounds repeat on
  // each run. Adding or removing a draw changes the cases that follow it.
  std::mt19937 rng(31);
  auto text = [&](std::size_t n) {
    std::u32string out;
    while (out.size() < n) out += pieces[rng() % pieces.size()];
    return out;
  };
  for (int round = 0; round < 60; ++round) {
    const std::u32string old_text = text(20 + rng() % 300);
    std::u32string new_text = old_text;
    // An edit can empty the text, and the modulo below would then divide by zero, hence the second
    // condition.
    for (int e = 0; e < 6 && !new_text.empty(); ++e) {
      const std::size_t at = rng() % new_text.size();
      if (rng() % 2 == 0) {
        new_text.erase(at, 1 + rng() % 4);
      } else {
        new_text.insert(at, pieces[rng() % pieces.size()]);
      }
    }
    Positions positions;
    for (std::size_t i = 0; i < old_text.size(); i += 1 + rng() % 5) positions.insert(static_cast<std::int64_t>(i));

    // The expected set is built straight from the blocks. An index inside a block keeps its
    // distance from the block's start: with a = 4, size = 5 and b = 3, old index 8 goes to 3 + (8
    // - 4) = 7. An index outside the blocks adds nothing.
    const auto blocks = base::matching_blocks(alignment_keys(old_text), alignment_keys(new_text));
    Positions expected;
    for (std::int64_t p : positions) {
      const auto i = static_cast<std::size_t>(p);
      for (const auto& b : blocks) {
        if (i >= b.a && i < b.a + b.size) expected.insert(static_cast<std::int64_t>(b.b + (i - b.a)));
      }
    }
    ASSERT_EQ(remap_command_positions(old_text, positions, new_text), expected) << "round " << round;
  }
}

// Given the stretches a rewrite left as they were, the remap is the same,
// moved and dropped alike: rewrites of long texts (long enough that the
// alignment searches common runs) that re-case letters, replace and delete
// pieces, insert a copy of an earlier sentence, and kept blocks that do not
// hold (shifted by one).
TEST(RemapTextPositionsTest, KeptStretchesGiveTheSameRemap) {
  const std::vector<std::u32string> pieces = {U"the patient ", U"reports ", U"pain", U", ", U". ", U"\u00df",
                                              U"ss", U"\u212a", U"k", U"120/80 ", U"\n", U"\U0001F600"};
  std::mt19937 rng(8);
  for (int round = 0; round < 60; ++round) {
    std::u32string old_text;
    while (old_text.size() < 300 + rng() % 3000) old_text += pieces[rng() % pieces.size()];
    std::u32string text = old_text;
    base::RewriteTrail trail(text.size());
    // The limit is drawn again on each pass. The first pass always runs and a fifth never does, so
    // a text gets one to four rewrites.
    for (int rewrite = 0; rewrite < 1 + static_cast<int>(rng() % 4); ++rewrite) {
      std::vector<base::Replacement> replacements;
      std::u32string next;
      std::size_t last = 0;
      while (last < text.size()) {
        // Walks forward through the text so that the replacements come out in ascending order
        // without overlap. The loop condition leaves at least one character, so the modulo is
        // never zero. A replaced range is at most seven characters long, and an empty one is an
        // insertion.
        const std::size_t start = last + rng() % std::min<std::size_t>(text.size() - last, 400);
        const std::size_t end = std::min(text.size(), start + rng() % 8);
        std::u32string put;
        switch (rng() % 4) {
          case 0: put = pieces[rng() % pieces.size()]; break;
          // The mask keeps the argument within the range std::toupper accepts. It also means that
          // a non-ASCII character is not re-cased but replaced by another one: U+00DF becomes
          // 0x5F, an underscore.
          case 1:
            for (std::size_t i = start; i < end; ++i) put += static_cast<char32_t>(std::toupper(static_cast<int>(text[i] & 0x7f)));
            break;
          case 2: put = old_text.substr(rng() % old_text.size(), 40); break;
          default: break;
        }
        next.append(text, last, start - last);
        next += put;
        // start and end are offsets into the text before this rewrite; only the third value
        // describes the new text.
        replacements.push_back(base::Replacement{start, end, put.size()});
        // After an insertion the walk steps over one character, which is then copied to next by
        // hand. Without that step the following insertion could fall on the same offset.
        last = end == start ? end + 1 : end;
        if (last > text.size()) break;
        if (end == start) next += text[start];
      }
      next.append(text, std::min(last, text.size()));
      // The trail needs the length from before the rewrite, so this call has to come before text
      // is replaced by next.
      trail.rewrite(text.size(), replacements);
      text = next;
    }
    ASSERT_TRUE(trail.intact());
    ASSERT_EQ(trail.size(), text.size()) << "round " << round;
    Positions positions;
    for (std::size_t i = 0; i < old_text.size(); i += 1 + rng() % 9) positions.insert(static_cast<std::int64_t>(i));
    const PositionRemap expected = remap_text_positions(old_text, positions, text);
    ASSERT_EQ(remap_text_positions(old_text, positions, text, trail.kept()), expected) << "round " << round;
    std::vector<base::MatchingBlock> shifted = trail.kept();
    // Moves each block one character along in the new text, so that it may pair unlike characters
    // or run past the end. The result must stay the same, which means the remap cannot take the
    // kept blocks on trust.
    for (auto& block : shifted) block.b += 1;
    ASSERT_EQ(remap_text_positions(old_text, positions, text, shifted), expected) << "round " << round;
  }
}

// Five characters give five keys although their foldings hold seven characters. Index i in the
// keys is therefore index i in the text, which the remap depends on; folding the text as a whole
// would shift the positions behind U+00DF.
TEST(AlignmentKeysTest, OneFullCaseFoldingPerCharacter) {
  const auto keys = alignment_keys(U"A\u00DF\u0130\u03A3x");
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0], U"a");
  EXPECT_EQ(keys[1], U"ss");
  EXPECT_EQ(keys[2], U"i\u0307");
  EXPECT_EQ(keys[3], U"\u03C3");
  EXPECT_EQ(keys[4], U"x");
  EXPECT_TRUE(alignment_keys(U"").empty());
}

// ---------------------------------------------------------------------------
// rewrite_commit_text

class RewriteCommitTextTest : public ::testing::Test {
 protected:
  // Dropped positions are logged at debug level, so the threshold has to be lowered before the
  // rewrite runs. TearDown sets info outright and does not restore an earlier value.
  void SetUp() override { base::log::set_threshold(base::log::Level::debug); }
  void TearDown() override { base::log::set_threshold(base::log::Level::info); }

  // Builds a commit whose final and formatted text agree. The counts of 999 are wrong for the
  // texts used here, so a rewrite that failed to update them would show.
  static InjectCommit commit_with(std::u32string text, Positions command, Positions ambiguous,
                                  Positions closing = {}) {
    InjectCommit commit;
    commit.commit_id = "k_0badcafe";
    // This has to copy: text is moved into the formatted copy further down.
    commit.final_text = text;
    commit.char_count = 999;
    commit.word_count = 999;
    commit.ambiguous_command_positions = std::move(ambiguous);
    commit.formatted = FormattedText{std::move(text), std::move(command), std::move(closing)};
    return commit;
  }
};

// The returned remap covers the command set alone; the ambiguous set is remapped on the side, here
// from 5 to 10. Closing quote positions are not carried over but cleared. The new text has 5 + 13
// = 18 characters.
TEST_F(RewriteCommitTextTest, MovesBothSetsAndUpdatesCountsAndFormattedText) {
  InjectCommit commit = commit_with(U"Hello, world.", {5, 12}, {5}, {12});
  base::log::Capture capture;
  const PositionRemap remap = rewrite_commit_text(commit, U"Well hello, world.", "spellcheck");
  EXPECT_EQ(remap, (PositionRemap{{10, 17}, {}}));
  EXPECT_EQ(commit.final_text, U"Well hello, world.");
  EXPECT_EQ(commit.char_count, 18);
  EXPECT_EQ(commit.word_count, 3);
  EXPECT_EQ(commit.ambiguous_command_positions, (Positions{10}));
  ASSERT_TRUE(commit.formatted);
  EXPECT_EQ(commit.formatted->text, U"Well hello, world.");
  EXPECT_EQ(commit.formatted->command_positions, (Positions{10, 17}));
  EXPECT_TRUE(commit.formatted->closing_quote_positions.empty());
  EXPECT_TRUE(capture.messages("corvane.text_provenance").empty());
}

// Both sets share one log record. The period moves from 7 to 5, while the comma at 1 and the
// semicolon at 4 are gone. Index 20 was never inside the text and is reported as dropped as well,
// but only the log tells of losses from the ambiguous set.
TEST_F(RewriteCommitTextTest, LogsDroppedIndicesOfBothSetsAtDebug) {
  InjectCommit commit = commit_with(U"a, b; c.", {1, 4, 7}, {4, 20});
  base::log::Capture capture;
  const PositionRemap remap = rewrite_commit_text(commit, U"a b c.", "pre_inject");
  EXPECT_EQ(remap, (PositionRemap{{5}, {1, 4}}));
  EXPECT_TRUE(commit.ambiguous_command_positions.empty());
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].logger, "corvane.text_provenance");
  EXPECT_EQ(records[0].level, base::log::Level::debug);
  EXPECT_EQ(records[0].message,
            "provenance dropped at pre_inject for commit=k_0badcafe: command=[1, 4] ambiguous=[4, 20]");
}

TEST_F(RewriteCommitTextTest, EmptyListIsWrittenAsBracketsWhenOnlyOneSetLost) {
  InjectCommit commit = commit_with(U"a, b", {}, {1});
  base::log::Capture capture;
  rewrite_commit_text(commit, U"a b", "post_process");
  EXPECT_EQ(capture.messages("corvane.text_provenance"),
            (std::vector<std::string>{
                "provenance dropped at post_process for commit=k_0badcafe: command=[] ambiguous=[1]"}));
}

// With unchanged text the stored indices are not checked, so 40 and -3 stay although the text has
// six characters. Extras are still checked against the new length, the counts are still brought up
// to date, and the closing quotes are still cleared.
TEST_F(RewriteCommitTextTest, SameTextKeepsSetsUncheckedAndAddsInRangeExtras) {
  InjectCommit commit = commit_with(U"a, b c", {1, 40}, {-3, 1}, {1});
  base::log::Capture capture;
  const PositionRemap remap = rewrite_commit_text(commit, U"a, b c", "hop", {3, 5, 6, -1});
  EXPECT_EQ(remap, (PositionRemap{{1, 40}, {}}));
  EXPECT_EQ(commit.char_count, 6);
  EXPECT_EQ(commit.word_count, 3);
  EXPECT_EQ(commit.ambiguous_command_positions, (Positions{-3, 1}));
  ASSERT_TRUE(commit.formatted);
  // 6 is the length of the new text and is discarded with -1.
  EXPECT_EQ(commit.formatted->command_positions, (Positions{1, 3, 5, 40}));
  EXPECT_TRUE(commit.formatted->closing_quote_positions.empty());
  EXPECT_TRUE(capture.records().empty());
}

// Extras are indices into the new text. The comma moves from 1 to 3, so the extra 3 meets it and
// adds nothing, while 4 is new and shows up in the formatted copy only.
TEST_F(RewriteCommitTextTest, ExtrasNeverReachTheReturnedRemapOrTheAmbiguousSet) {
  InjectCommit commit = commit_with(U"a, b", {1}, {1});
  const std::vector<std::int64_t> extras{3, 4};
  const PositionRemap remap = rewrite_commit_text(commit, U"x a, b.", "restore", extras);
  EXPECT_EQ(remap.positions, (Positions{3}));
  EXPECT_EQ(commit.ambiguous_command_positions, (Positions{3}));
  EXPECT_EQ(commit.formatted->command_positions, (Positions{3, 4}));
}

// Without a formatted copy there is no command set: the remap comes back empty and the extras go
// nowhere. The ambiguous set lives on the commit itself and still moves by the three characters of
// "So ".
TEST_F(RewriteCommitTextTest, WithoutFormattedTextStaysAbsentAndStillRemapsAmbiguous) {
  InjectCommit commit;
  commit.commit_id = "k_00000001";
  commit.final_text = U"a, b";
  commit.ambiguous_command_positions = {1, 3};
  const PositionRemap remap = rewrite_commit_text(commit, U"So a, b", "list_prefix", {0, 1});
  EXPECT_EQ(remap, PositionRemap{});
  EXPECT_FALSE(commit.formatted.has_value());
  EXPECT_EQ(commit.ambiguous_command_positions, (Positions{4, 6}));
  EXPECT_EQ(commit.final_text, U"So a, b");
  EXPECT_EQ(commit.char_count, 7);
  EXPECT_EQ(commit.word_count, 3);
}

// U+3000 separates words and U+200B does not, so "one" and "two" count as one word and "three" as
// the second. The space in front and the line break at the end add no word, but both are among the
// 15 characters.
TEST_F(RewriteCommitTextTest, WordCountUsesTheEngineWhitespaceSet) {
  InjectCommit commit = commit_with(U"x", {}, {});
  rewrite_commit_text(commit, U"\u00A0one\u200Btwo\u3000three\n", "spacing");
  EXPECT_EQ(commit.word_count, 2);
  EXPECT_EQ(commit.char_count, 15);
}

TEST_F(RewriteCommitTextTest, NewTextMayBeTheCommitsOwnText) {
  InjectCommit commit = commit_with(U"a, b", {1}, {});
  // The argument is the very field that the call writes to, so the result must not depend on when
  // the new text is read.
  rewrite_commit_text(commit, commit.final_text, "noop");
  EXPECT_EQ(commit.final_text, U"a, b");
  EXPECT_EQ(commit.formatted->text, U"a, b");
  EXPECT_EQ(commit.formatted->command_positions, (Positions{1}));
}

TEST_F(RewriteCommitTextTest, NoLogLineBelowDebug) {
  base::log::set_threshold(base::log::Level::info);
  InjectCommit commit = commit_with(U"a, b", {1}, {});
  base::log::Capture capture;
  rewrite_commit_text(commit, U"a b", "spellcheck");
  EXPECT_TRUE(capture.records().empty());
}

// ---------------------------------------------------------------------------
// Wire positions

struct WireCase {
  const char* name;
  std::u32string text;
  std::vector<std::int64_t> positions;
  // Expected indices in ascending order without duplicates, whatever the order of the input.
  std::vector<std::int64_t> kept;
  // Empty when the positions are accepted, even if none of them is kept.
  std::string_view reason;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

// An index that does not fit the text rejects the whole list: in a text of 15 characters, 15 takes
// the valid 8 and 14 down with it. An index that fits but points at nothing actionable is only
// left out. A spelled-out mark counts if no letter, digit or underscore follows it; what stands
// before is not looked at, so index 4 of "semicolon." is kept.
const std::array<WireCase, 13> kWireCases{{
    {"marks_kept", U"Findings: none.", {8, 14}, {8, 14}, ""},
    {"index_equal_to_length_rejects_all", U"Findings: none.", {8, 14, 15}, {}, REJECT_OUT_OF_RANGE},
    {"negative_index_rejects_all", U"a.", {1, 1, -1}, {}, REJECT_OUT_OF_RANGE},
    {"line_break_left_out", U"a\nb", {1}, {}, ""},
    {"mark_words_any_case_and_at_end", U"say Colon, then period", {4, 9, 16}, {4, 9, 16}, ""},
    {"word_continues_with_letter", U"colons", {0}, {}, ""},
    {"word_continues_with_underscore", U"colon_x", {0}, {}, ""},
    {"word_continues_with_digit", U"colon2", {0}, {}, ""},
    {"word_continues_with_non_ascii_letter", U"colon\u00E9", {0}, {}, ""},
    {"word_inside_longer_word_still_matches_at_index", U"semicolon.", {4}, {4}, ""},
    {"brackets_left_out", U"a (b)", {2, 4}, {}, ""},
    {"no_positions", U"a.", {}, {}, ""},
    {"all_six_marks_duplicates_once", U";,.!:?x", {5, 0, 1, 2, 3, 4, 6, 0}, {0, 1, 2, 3, 4, 5}, ""},
}};

class SelectWirePositionsTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(SelectWirePositionsTest, KeepsActionableIndicesOrRejects) {
  const WireCase& c = GetParam();
  const WirePositions wire = select_wire_positions(c.text, c.positions);
  EXPECT_EQ(wire.positions, c.kept);
  EXPECT_EQ(wire.rejected_reason, c.reason);
  // An empty list can mean that nothing was actionable or that the input was refused, and
  // is_rejected tells the two apart.
  EXPECT_EQ(wire.is_rejected(), !c.reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectWirePositionsTest, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommitWirePositionsTest, DecidesFromFormattedAndFinalText) {
  InjectCommit commit;
  commit.final_text = U"Findings: none.";
  EXPECT_EQ(commit_wire_positions(commit), WirePositions{});

  // The texts differ, but there is no position that could point to the wrong place, so this is not
  // a rejection.
  commit.formatted = FormattedText{U"other text", {}, {}};
  EXPECT_EQ(commit_wire_positions(commit), WirePositions{});

  // 99 is also out of range, yet the reason given is the differing text, so the texts are compared
  // before the range is checked.
  commit.formatted = FormattedText{U"other text", {0, 99}, {}};
  EXPECT_EQ(commit_wire_positions(commit),
            (WirePositions{{}, std::string(REJECT_TEXT_OUT_OF_SYNC)}));

  // Index 0 is a letter that starts no mark word and is left out without affecting 8 and 14.
  commit.formatted = FormattedText{U"Findings: none.", {0, 8, 14}, {}};
  EXPECT_EQ(commit_wire_positions(commit), (WirePositions{{8, 14}, ""}));

  commit.formatted = FormattedText{U"Findings: none.", {8, 15}, {}};
  EXPECT_EQ(commit_wire_positions(commit), (WirePositions{{}, std::string(REJECT_OUT_OF_RANGE)}));
}

TEST(CommitWirePositionsTest, RewriteKeepsTheCommitSendable) {
  InjectCommit commit;
  commit.final_text = U"pain, mild";
  commit.formatted = FormattedText{U"pain, mild", {4}, {}};
  // The extra 10 is the new period and is valid only in the new text, which has 11 characters. The
  // rewrite sets the final and the formatted text to the same value, so the positions are not
  // refused as out of sync.
  rewrite_commit_text(commit, U"Pain, mild.", "post_process", {10});
  EXPECT_EQ(commit_wire_positions(commit), (WirePositions{{4, 10}, ""}));
}

}  // namespace
}  // namespace corvane
