/*
 * Checks the rules that decide whether a slice of dictated text waits, runs as a command or is
 * dropped. The first two tests take the word helpers by themselves: the cut in front of an indexed
 * word, and the signs of a range that goes on or lacks its end. The others use a rig that gives
 * the holds a commit counter and a tail word shared by pointer, so the effect of a commit can be
 * read back.
 */
#include "corvane/intake/sync_slice_holds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "corvane/intake/command_hold_rules.h"
#include "corvane/tests/fakes/buffer_timers_rig.h"

namespace corvane {
namespace {

using base::u32_to_utf8;

TEST(SyncSliceWords, SplitInFrontOfTheIndexedWord) {
  struct Case {
    std::u32string text;
    std::ptrdiff_t index;
    std::u32string before;
    std::u32string from;
  };
  // An index of zero or less puts the whole text behind the cut, and one past the last word puts
  // it all in front. Blanks and marks before the word stay in front, so the two parts joined give
  // the text again.
  const Case cases[] = {
      {U"abc def", 0, U"", U"abc def"},
      {U"abc def", -1, U"", U"abc def"},
      {U"abc def", 1, U"abc ", U"def"},
      {U"abc def", 2, U"abc def", U""},
      {U"Patient has pain select the", 3, U"Patient has pain ", U"select the"},
      // Accented letters belong to their word, as in the hold index's view.
      {U"Beh\u00e7et select the", 1, U"Beh\u00e7et ", U"select the"},
      {U"na\u00efve caf\u00e9 select", 2, U"na\u00efve caf\u00e9 ", U"select"},
      // Punctuation separates words without being one.
      {U"pain, then\u2014select the", 2, U"pain, then\u2014", U"select the"},
  };
  for (const Case& c : cases) {
    const auto [before, from] = split_at_word_index(c.text, c.index);
    EXPECT_EQ(u32_to_utf8(before), u32_to_utf8(c.before)) << u32_to_utf8(c.text) << " @" << c.index;
    EXPECT_EQ(u32_to_utf8(from), u32_to_utf8(c.from)) << u32_to_utf8(c.text) << " @" << c.index;
  }
  // Accents are folded here but capitals stay, and the underscore holds "select_the" together as
  // one word.
  EXPECT_EQ(sync_command_words(U"Beh\u00e7et, select_the."), (std::vector<std::u32string>{U"Behcet", U"select_the"}));
}

TEST(SyncSliceWords, RangeJoinersAndMissingEnds) {
  struct Case {
    std::u32string text;
    bool continues;  // as a new slice
    bool missing_end;  // as the buffer
  };
  // The two questions differ: "to" alone can carry a range on, but as the buffer it has no
  // "select" whose end could be lacking. "tomorrow" fails because the whole word counts, not its
  // opening letters.
  const Case cases[] = {
      {U"through the chest", true, false},
      {U"  Thru.", true, false},
      {U"to", true, false},
      {U"tomorrow", false, false},
      {U"the patient", false, false},
      {U"select pain through", false, true},
      {U"select pain to", false, true},
      {U"select", false, false},
      {U"select pain", false, false},
      {U"select pain through the chest", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sync_token_continues_select_range(c.text), c.continues) << u32_to_utf8(c.text);
    EXPECT_EQ(sync_select_range_missing_end(c.text), c.missing_end) << u32_to_utf8(c.text);
  }
}

struct HoldsRig : test::BufferTimersRig {
  HoldsRig()
      : BufferTimersRig(Options{.seed_from_registry = true}),
        holds(SyncSliceHolds::Setup{
            .manager = &manager,
            .detector = &detector,
            .starters = [this] { return holdback_starter_tuples(*registry); },
            .commit = [this](BoundaryKind) { ++commits; },
            .last_command_tail_word = &tail_word,
        }) {}
  void accept(InjectCommit) override {}

  // Declared ahead of holds, which is built with its address and destroyed first, so the pointer
  // stays valid for as long as holds exists.
  std::optional<std::string> tail_word;
  int commits = 0;
  SyncSliceHolds holds;
};

TEST(SyncSliceHolds, WhatFormsWhatRunsAndWhatIsDropped) {
  struct Case {
    std::u32string text;
    std::optional<std::size_t> index;
    bool awaiting_range;
    bool executable;
    bool drop;
    bool wait;
  };
  // In these rows a text waits when an optional range is still open or when it would be dropped,
  // and nothing executable is dropped. "select pain" can run yet may grow into "select pain
  // through the chest"; "select pain through" cannot run without its end. An index alone does not
  // mean waiting: "select that" has index 0 and does not wait.
  const Case cases[] = {
      {U"select", 0, false, false, true, true},
      {U"select pain", 0, true, true, false, true},
      {U"Select pain.", 0, true, true, false, true},
      {U"select that", 0, false, true, false, false},
      {U"select next word", 0, false, true, false, false},
      {U"select next two words", 0, true, true, false, true},
      {U"select pain through", 0, false, false, true, true},
      {U"select pain through the chest", 0, false, true, false, false},
      {U"Patient has pain select the", 3, true, true, false, true},
      {U"Beh\u00e7et select the", 1, true, true, false, true},
      // More than eight words after it: no starter, but a range lacking its
      // end still begins at the "select".
      {U"select a b c d e f g h i through", 0, false, false, true, true},
      {U"go to the end", std::nullopt, false, true, false, false},
      {U"delete the line", 0, false, true, false, false},
      {U"the patient is stable", std::nullopt, false, false, false, false},
      {U"", std::nullopt, false, false, false, false},
  };
  HoldsRig rig;
  for (const Case& c : cases) {
    const std::string name = u32_to_utf8(c.text);
    EXPECT_EQ(rig.holds.hold_word_index(c.text), c.index) << name;
    EXPECT_EQ(rig.holds.select_awaiting_optional_range(c.text), c.awaiting_range) << name;
    EXPECT_EQ(rig.holds.parameterized_is_executable(c.text), c.executable) << name;
    EXPECT_EQ(rig.holds.should_drop_held_command(c.text), c.drop) << name;
    EXPECT_EQ(rig.holds.should_wait(c.text), c.wait) << name;
  }
}

TEST(SyncSliceHolds, OnlyACompleteCommandLeavesATailWordForTheEchoRule) {
  struct Case {
    std::u32string committed;
    std::optional<std::string> tail;
    std::u32string slice;
    bool echo;
  };
  const Case cases[] = {
      {U"new paragraph", "paragraph", U"Paragraph.", true},
      {U"new paragraph", "paragraph", U"paragraph two", false},
      {U"select pain", std::nullopt, U"pain", false},
  };
  for (const Case& c : cases) {
    HoldsRig rig;
    // The leftover value shows that the commit replaces or clears the word: after "select pain",
    // which may still take a range, none remains.
    rig.tail_word = "stale";
    rig.holds.commit_parameterized_or_text(c.committed);
    EXPECT_EQ(rig.commits, 1) << u32_to_utf8(c.committed);
    EXPECT_EQ(rig.tail_word, c.tail) << u32_to_utf8(c.committed);
    // This reads the tail word left by the commit above. "Paragraph." matches despite its capital
    // and full stop, while "paragraph two" has a further word and is no echo.
    EXPECT_EQ(rig.holds.is_command_last_word_echo(c.slice), c.echo) << u32_to_utf8(c.slice);
  }
}

}  // namespace
}  // namespace corvane
