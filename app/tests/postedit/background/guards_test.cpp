// The nine guards over a reply's placed edits, and the mapping that trims
// their line-break edges.
#include "app/postedit/background/guards.h"

#include <gtest/gtest.h>

#include "app/postedit/background/counters.h"
#include "app/postedit/background/post_edit_log.h"
#include "app/postedit/background/structural_guards.h"

namespace app {
namespace {

FocusedTextInfo read(const Text& text) { return FocusedTextInfo({.text = text, .isTextField = true}); }

// An edit of `expected` at its first occurrence in `live`.
RangeEdit at(const Text& live, const Text& expected, const Text& replacement, std::size_t from = 0) {
  const auto start = static_cast<std::int64_t>(live.find(expected, from));
  return RangeEdit{.start = start,
                   .end = start + static_cast<std::int64_t>(expected.size()),
                   .replacement = replacement,
                   .expectedText = expected};
}

TEST(GuardMappingTest, LineBreakEdgesStayAndReplacementsAreFlattened) {
  const RangeEdit edit = rangeEditFor(LiveEdit{.start = 10, .end = 16, .expected = U"word\n\n", .replacement = U"words\n\n"});
  EXPECT_EQ(edit.start, 10);
  EXPECT_EQ(edit.end, 14);
  EXPECT_EQ(edit.expectedText, U"word");
  EXPECT_EQ(edit.replacement, U"words ");
  EXPECT_EQ(flattenReplacement(U"\na\r\n\nb\n"), U"a b ");
  EXPECT_EQ(flattenReplacement(U"plain"), U"plain");
  const RangeEdit breaks = rangeEditFor(LiveEdit{.start = 0, .end = 2, .expected = U"\n\n", .replacement = U""});
  EXPECT_EQ(breaks.start, 2);
  EXPECT_EQ(breaks.end, 2);
}

class GuardChainTest : public ::testing::Test {
 protected:
  PostEditCounters counters;
  std::vector<std::string> info;
  PostEditLog log{.infoSink = [this](std::string_view line) { info.emplace_back(line); }};
  FlipFlopMemory memory;
  PostEditGuardChain chain{counters, log, memory};

  // Which slot of the tally dropped the edit; none when it survives.
  std::optional<std::string> verdict(const Text& live, const RangeEdit& edit, GuardInputs inputs = {}) {
    if (inputs.targetText.empty()) inputs.targetText = live;
    const auto result = chain.run({edit}, inputs, read(live), 0);
    for (std::size_t i = 0; i < result.tally.drops.size(); ++i) {
      if (result.tally.drops[i] > 0) return PostEditGuardTally::kNames[i];
    }
    return std::nullopt;
  }
};

TEST_F(GuardChainTest, EachGuardDropsItsDamage) {
  struct Case {
    const char* name;
    Text live;
    RangeEdit edit;
    GuardInputs inputs;
    std::optional<std::string> dropped;
  };
  const Text plan = U"Stable.\n\nPlan: rest";
  const Text heading = U"Intro\nAssessment: fine";
  const Text caps = U"see the ABC score";
  const GuardInputs capsSpan{.protectedSpans = {{8, 11, "caps_mode"}}};
  const Text command = U"insert new line here";
  const GuardInputs commandSpan{.commandSpans = {{7, 8}}};
  const Case cases[] = {
      {"line break inside the expected text", U"one\ntwo", RangeEdit{0, 7, U"one two", U"one\ntwo"}, {},
       "structural_newline"},
      {"insertion into the blank line before a header", plan, RangeEdit{8, 8, U"x", U""}, {}, "structural_newline"},
      {"space before a heading colon", heading, at(heading, U"Assessment:", U"Assessment :"), {}, "heading"},
      {"heading colon removed", heading, at(heading, U"Assessment:", U"Assessment"), {}, "heading"},
      {"invented list marker", U"take aspirin", at(U"take aspirin", U"take aspirin", U"1. take aspirin"), {},
       "list_marker"},
      {"whitespace only change passes the marker guard", U"a  b", at(U"a  b", U"a  b", U"a b"), {}, std::nullopt},
      {"space before a comma", U"yes, no", at(U"yes, no", U"yes,", U"yes ,"), {}, "whitespace"},
      {"double space between words", U"one two", at(U"one two", U" ", U"  "), {}, "whitespace"},
      {"command span kept", command, at(command, U"new line", U"new line x"), commandSpan, std::nullopt},
      {"command span lost", command, at(command, U"new line", U"newline"), commandSpan, "command_protected"},
      {"placeholder kept", U"Dear [name] ok", at(U"Dear [name] ok", U"Dear [name]", U"Hello [name]"), {},
       std::nullopt},
      {"placeholder lost", U"Dear [name] ok", at(U"Dear [name] ok", U"[name]", U"name"), {}, "placeholder_damage"},
      {"unbalanced braces", U"a {{b c", at(U"a {{b c", U"{{b", U"b"), {}, "placeholder_damage"},
      {"caps kept", caps, at(caps, U"ABC", U"ABC"), capsSpan, std::nullopt},
      {"caps digits", caps, at(caps, U"ABC", U"123"), capsSpan, std::nullopt},
      {"caps broken", caps, at(caps, U"ABC", U"Abc"), capsSpan, "caps_protected"},
      {"insertion inside caps", caps, RangeEdit{9, 9, U"x", U""}, capsSpan, "caps_protected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(c.live, c.edit, c.inputs), c.dropped);
  }
}

TEST_F(GuardChainTest, SentenceStartDecapitalisationFollowsTheTextBefore) {
  struct Case {
    Text live;
    Text expected;
    Text replacement;
    bool dropped;
  };
  const Case cases[] = {
      {U"done. The end", U"The", U"the", true},
      {U"done.\nThe end", U"The", U"the", true},
      {U"done.\r\nThe end", U"The", U"the", false},
      {U"done.\n\nThe end", U"The", U"the", false},
      {U"done. (The end)", U"(The end)", U"(the end)", false},
      {U"done. And so", U"And", U"and", false},
      {U"one. The end", U". The", U"; the", false},
      {U"one x. And so", U"x. And so", U"x. and so", true},
      {U"mid The end", U"The", U"the", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.live));
    const std::optional<std::string> got = verdict(c.live, at(c.live, c.expected, c.replacement));
    EXPECT_EQ(got == std::optional<std::string>("decap"), c.dropped) << got.value_or("passed");
  }
}

TEST_F(GuardChainTest, AnEditUndoingARecentOneIsSuppressed) {
  memory.remember(RangeEdit{4, 7, U"the", U"teh"});
  EXPECT_EQ(verdict(U"see the end", at(U"see the end", U"the", U"teh")), "flip_flop");
  EXPECT_EQ(info.back(),
            "Skipping oscillating edit: \"\u20393 chars\u203a\" -> \"\u20393 chars\u203a\" reverts recent "
            "\"\u20393 chars\u203a\" -> \"\u20393 chars\u203a\" (dispatchId=, reason=oscillation_guard)");
  EXPECT_EQ(verdict(U"see The end", at(U"see The end", U"The", U"the")), std::nullopt);
  for (int i = 0; i < 16; ++i) memory.remember(RangeEdit{100, 101, U"a", U"b"});
  EXPECT_EQ(memory.entries().size(), 16U);
  EXPECT_EQ(verdict(U"see the end", at(U"see the end", U"the", U"teh")), std::nullopt);  // pushed out
}

TEST_F(GuardChainTest, AGuardThatLeavesNothingStopsTheChainAndTheSummaryCountsIt) {
  const auto result = chain.run({at(U"take aspirin", U"take aspirin", U"1. take aspirin")},
                                {.dispatchId = "bpe_1", .targetText = U"take aspirin"}, read(U"take aspirin"), 0);
  EXPECT_TRUE(result.survivors.empty());
  EXPECT_EQ(info, std::vector<std::string>{"Skipping invented numbered-list marker edit: \"\u203912 chars\u203a\" -> "
                                           "\"\u203915 chars\u203a\" (dispatchId=bpe_1)"});
  EXPECT_EQ(result.tally.summary("bpe_1", "invalidEditRange"),
            "BPE dispatch summary: dispatchId=bpe_1, kept=0/1, drops={structural_newline=0, heading=0, "
            "list_marker=1, whitespace=0, command_protected=0, placeholder_damage=0, decap=0, flip_flop=0, "
            "caps_protected=0}, applier_pre_apply_drop=invalidEditRange");
  EXPECT_EQ(counters.get("invented_numbered_list_marker_blocked"), 1);
}

TEST(StructuralHelpersTest, LabelsLineBreaksAndWindows) {
  EXPECT_TRUE(isHeadingLabel(Text(48, U'a')));
  EXPECT_FALSE(isHeadingLabel(Text(49, U'a')));
  EXPECT_FALSE(isHeadingLabel(U"a b c d e f g h i j"));  // nine runs
  EXPECT_EQ(countLineBreaks(U"a\r\nb\nc\rd"), 3);
  PostEditCounters counters;
  const FocusedTextInfo windowed(
      {.text = U"0123456789", .isTextField = true, .windowed = true, .textSliceStartOffset = 100});
  EXPECT_FALSE(isStructuralNewlineCollapse(RangeEdit{105, 115, U"x", U"56789"}, windowed, counters));
  EXPECT_EQ(counters.get("structural_guard_partial_window_overlap"), 1);
}

}  // namespace
}  // namespace app
