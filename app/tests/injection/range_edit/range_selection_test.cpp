#include "app/injection/range_edit/range_selection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/injection/range_edit/range_edit_rig.h"

namespace app::test {
namespace {

using Surface = FakeUiAutomationHost::Surface;
using namespace std::chrono_literals;

FocusedTextInfo readOf(Text text, std::int64_t selectionStart, std::int64_t selectionEnd,
                       std::optional<Text> native = std::nullopt, std::int64_t sliceStart = 0) {
  FocusedTextInfoFields fields;
  fields.text = std::move(text);
  fields.selectionStart = selectionStart;
  fields.selectionEnd = selectionEnd;
  fields.caret = selectionEnd;
  fields.nativeSelectedText = std::move(native);
  fields.textPattern = true;
  fields.windowed = sliceStart > 0;
  fields.textSliceStartOffset = sliceStart;
  return FocusedTextInfo(std::move(fields));
}

TEST(ComparisonNormaliser, DropsInvisibleMarksUnifiesBreaksAndMapsBackIntoTheRead) {
  const NormalisedText normalised = normaliseWithOffsets(U"a\u200Bb\r\nc");
  EXPECT_EQ(normalised.text, U"ab\nc");
  EXPECT_EQ(normalised.offsets, (std::vector<std::int64_t>{0, 1, 3, 5, 6}));
  EXPECT_EQ(offsetMapAt(normalised.offsets, -4), 0);
  EXPECT_EQ(offsetMapAt(normalised.offsets, 99), 6);
  EXPECT_EQ(normaliseCollapsed(U"  a \r\n\t b\u200B\u00A0c "), U"a b c");
}

struct TextsEqualRow {
  std::optional<Text> actual;
  Text expected;
  bool equal;
};

TEST(ComparisonNormaliser, TextsEqualIgnoresWhatEditorsAddButNotWords) {
  const std::vector<TextsEqualRow> rows = {
      {U"dose 20\r\nmg", U"dose 20\nmg", true},
      {U"see \uFFFC image", U"see  image", true},
      // A no-break space is another character: the check fails closed.
      {U"a\u00A0b", U"a b", false},
      {U"line\u2029next", U"line\nnext", true},
      {U"hello\n\n", U"hello", true},
      {U"\n", U"", false},
      {U"hello", U"help", false},
      {std::nullopt, U"x", false},
  };
  for (const TextsEqualRow& row : rows) {
    EXPECT_EQ(textsEqual(row.actual, row.expected), row.equal) << toUtf8(row.actual.value_or(U"<none>"));
  }
}

struct SelectionRow {
  const char* name;
  FocusedTextInfo read;
  RangeEdit edit;
  std::int64_t tolerance;
  std::optional<OffsetRange> askedFor;
  bool matches;
};

TEST(SelectionMatches, AcceptsOnlyTheAskedTextAtOrNearTheAskedRange) {
  const Text text = U"ab\u200B\u200Bcat and dog";
  const RangeEdit cat{.start = 2, .end = 5, .expectedText = U"cat"};
  // The same word 40 characters on: another occurrence, not the edit's.
  const Text far = U"the first line of text, then a pause and the second";
  const RangeEdit firstThe{.start = 0, .end = 3, .expectedText = U"the"};
  const std::vector<SelectionRow> rows = {
      {"ends two off, read text equal", readOf(text, 4, 7), cat, 24, {}, true},
      {"ends two off, read text equal, no tolerance", readOf(text, 4, 7), cat, 0, {}, false},
      {"ends two off, native text equal, no tolerance", readOf(text, 4, 7, U"cat"), cat, 0, {}, true},
      {"native text with a list number", readOf(U"2. hello", 0, 8, U"2. hello"),
       RangeEdit{.start = 0, .end = 5, .expectedText = U"hello"}, 0, {}, true},
      {"collapsed", readOf(text, 2, 2, U"cat"), cat, 24, {}, false},
      {"reversed", readOf(text, 5, 2, U"cat"), cat, 0, {}, true},
      {"another occurrence far off", readOf(far, 41, 44, U"the"), firstThe, 0, {}, false},
      {"another occurrence far off, wide tolerance", readOf(far, 41, 44, U"the"), firstThe, 24, {}, false},
      {"a recovery's match there", readOf(far, 41, 44, U"the"), firstThe, 0, OffsetRange{41, 44}, true},
      {"nothing expected", readOf(text, 9, 12, U"dog"), RangeEdit{.start = 2, .end = 5}, 0, {}, false},
  };
  for (const SelectionRow& row : rows) {
    EXPECT_EQ(selectionMatches(row.edit, row.read, row.tolerance, row.askedFor), row.matches) << row.name;
  }
  const RangeEdit catThere{.start = 4, .end = 7, .expectedText = U"cat"};
  EXPECT_TRUE(exactSelectionMatches(catThere, readOf(text, 4, 7)));
  EXPECT_FALSE(exactSelectionMatches(cat, readOf(text, 4, 7, U"cat")));
}

struct NearbyRow {
  const char* name;
  FocusedTextInfo read;
  std::int64_t start;
  Text needle;
  std::int64_t maxDistance;
  std::optional<NearbyMatch> match;
};

TEST(NearbyNormalisedMatch, FindsTheUniqueNearestOccurrenceInDocumentOffsets) {
  const std::vector<NearbyRow> rows = {
      {"nearest wins", readOf(U"the cat saw the dog", 0, 0), 8, U"the", 24, NearbyMatch{12, 15, 4}},
      {"equal distances", readOf(U"the x the", 0, 0), 3, U"the", 24, std::nullopt},
      {"too far", readOf(U"the cat saw the dog", 0, 0), 8, U"the", 3, std::nullopt},
      {"absent", readOf(U"the cat", 0, 0), 0, U"dog", 24, std::nullopt},
      {"empty needle", readOf(U"the cat", 0, 0), 0, U"\u200B", 24, std::nullopt},
      {"windowed read with hidden marks", readOf(U"\uFFFCab\r\ncd ef", 0, 0, std::nullopt, 100), 104, U"b\ncd", 24,
       NearbyMatch{102, 107, 1}},
      {"start past the read, clamped to its end", readOf(U"one two", 0, 0, std::nullopt, 50), 9000, U"one", 24,
       NearbyMatch{50, 53, 7}},
  };
  for (const NearbyRow& row : rows) {
    EXPECT_EQ(nearbyNormalisedMatch(row.start, row.needle, row.read, row.maxDistance), row.match) << row.name;
  }
}

TEST(SelectionShape, ShiftShortStructuredAndTags) {
  const RangeEdit hello{.start = 10, .end = 21, .expectedText = U"hello world"};
  const Text text = U"0123456789hello world and more";
  EXPECT_EQ(detectSelectionShift(hello, readOf(text, 16, 21, U"world")), 6);
  EXPECT_EQ(detectSelectionShift(hello, readOf(text, 19, 21, U"ld")), 0);
  EXPECT_EQ(detectSelectionShift(hello, readOf(text, 40, 45, U"world")), 0);

  for (const char32_t* expected : {U"12/05", U" 20 ", U"10:30", U"+2.5"}) {
    EXPECT_TRUE(isShortStructured(RangeEdit{.expectedText = expected})) << toUtf8(expected);
  }
  for (const char32_t* expected : {U"abc", U"1234567890123", U"./", U"", U"12 05"}) {
    EXPECT_FALSE(isShortStructured(RangeEdit{.expectedText = expected})) << toUtf8(expected);
  }

  EXPECT_EQ(strategyTags(SelectionByTextResult({.selected = true,
                                                .strategy = SelectionByTextStrategy::wordWindowMarker,
                                                .windowWidened = true,
                                                .exactTextVerified = false})),
            (std::vector<std::string>{"text_selection_strategy_word_window_marker", "text_selection_window_widened",
                                      "text_selection_not_exact"}));
}

// The ladder over the fake host. Short structured selections wait on the
// fake clock: it is advanced until the selection answers.
bool selected(RangeEditRig& rig, const RangeEdit& edit) {
  Running<bool> running(rig.selection().selectRange(edit));
  for (int step = 0; step < 10 && !running.done(); ++step) rig.scheduler.advance(RangeSelection::kStabilityWait);
  if (!running.done()) throw std::logic_error("the selection did not answer");
  return running.result();
}

struct RefusalRow {
  const char* name;
  std::function<void(FakeUiAutomationHost&)> script;
  std::string logged;
};

TEST(RangeSelectionLadder, ADeterministicRefusalSkipsEveryRecovery) {
  const std::vector<RefusalRow> rows = {
      {"snap", [](FakeUiAutomationHost& host) { host.selectionSnaps = true; }, "(\"block-boundary snap\")"},
      {"mismatch",
       [](FakeUiAutomationHost& host) {
         host.platformError("setSelection", "SELECTION_MISMATCH", "selection text mismatch: saw 4 chars");
       },
       "(\"selection text mismatch\")"},
      {"long, no colon",
       [](FakeUiAutomationHost& host) {
         host.platformError("setSelection", "SELECTION_MISMATCH", "selection text mismatch " + std::string(300, 'x'));
       },
       "(\"selection text mismatch xxxx"},
  };
  for (const RefusalRow& row : rows) {
    RangeEditRig rig(U"Patient reports a mild headache today.", Surface::browser);
    row.script(rig.host);
    const std::size_t readsBefore = rig.callCount("getFocusedTextInfo");
    EXPECT_FALSE(selected(rig, editAt(rig.field.text(), U"mild headache"))) << row.name;
    EXPECT_EQ(rig.callCount("setSelectionByText"), 0u) << row.name;
    EXPECT_EQ(rig.callCount("getFocusedTextInfo"), readsBefore) << row.name;
    EXPECT_TRUE(rig.logged(LogLevel::warning, row.logged)) << row.name;
    for (const std::string& line : rig.lines(LogLevel::warning)) {
      EXPECT_LT(line.size(), 300u) << row.name;
      EXPECT_EQ(line.find("saw 4"), std::string::npos) << row.name;
    }
  }
}

TEST(RangeSelectionLadder, AShortStructuredSelectionCountsOnlyWhenStillThereAfterTheWait) {
  RangeEditRig rig(U"Next visit 12/05 at noon.", Surface::browser);
  const RangeEdit date = editAt(rig.field.text(), U"12/05");
  {
    Running<bool> running(rig.selection().selectRange(date));
    const std::size_t reads = rig.callCount("getFocusedTextInfo");
    EXPECT_FALSE(running.done());
    rig.scheduler.advance(RangeSelection::kStabilityWait - 1ms);
    EXPECT_FALSE(running.done());
    rig.scheduler.advance(1ms);
    ASSERT_TRUE(running.done());
    EXPECT_TRUE(running.result());
    EXPECT_EQ(rig.callCount("getFocusedTextInfo"), reads + 1);
  }
  {
    // No search to fall back on.
    for (int i = 0; i < 6; ++i) rig.host.falseReply("setSelectionByText");
    Running<bool> running(rig.selection().selectRange(date));
    ASSERT_FALSE(running.done());
    // The host moved the selection while it settled, and selects nothing
    // any more.
    rig.field.select(0, 4);
    rig.host.selectionClaimedOnly = true;
    for (int step = 0; step < 10 && !running.done(); ++step) rig.scheduler.advance(RangeSelection::kStabilityWait);
    ASSERT_TRUE(running.done());
    EXPECT_FALSE(running.result());
    EXPECT_TRUE(rig.logged(LogLevel::warning, "short structured selection was not stable"));
  }
}

struct OtherOccurrenceRow {
  Text word;
};

// A browser host that lands its selections 30 characters late puts them on
// the next occurrence of the word: that selection must never count, or the
// replacement overwrites the wrong words.
TEST(RangeSelectionLadder, ASelectionOfTheSameWordElsewhereNeverCounts) {
  for (const Text& word : {Text(U"the"), Text(U"2")}) {
    const Text text = Text(U"Plan: continue ") + word + U" dose as before; please check again in " + word + U" weeks on.";
    RangeEditRig rig(text, Surface::browser);
    const RangeEdit edit = editAt(text, word);
    const auto other = static_cast<std::int64_t>(text.find(word, static_cast<std::size_t>(edit.end)));
    rig.host.browserSelectionLate = other - edit.start;
    const bool answer = selected(rig, edit);
    if (answer) {
      EXPECT_EQ(rig.field.selectionStart(), edit.start) << toUtf8(word);
      EXPECT_EQ(rig.field.selectionEnd(), edit.end) << toUtf8(word);
    }
  }
}

TEST(RangeSelectionLadder, ASelectionTheHostOnlyClaimedIsCheckedAndRecoveredOrRefused) {
  {
    RangeEditRig rig(U"Start aspirin daily with food.", Surface::browser);
    rig.host.selectionClaimedOnly = true;
    const RangeEdit edit = editAt(rig.field.text(), U"aspirin daily");
    EXPECT_TRUE(selected(rig, edit));
    EXPECT_EQ(rig.field.selectionStart(), edit.start);
    EXPECT_EQ(rig.field.selectionEnd(), edit.end);
  }
  {
    RangeEditRig rig(U"Start aspirin daily with food.", Surface::browser);
    rig.host.selectionClaimedOnly = true;
    for (int i = 0; i < 6; ++i) {
      rig.host.fail("setSelectionByText",
                    {.reply = uiruntime::ChannelValue(uiruntime::ChannelMap{{"selected", uiruntime::ChannelValue(false)},
                                                                            {"strategy", uiruntime::ChannelValue("none")}})});
    }
    EXPECT_FALSE(selected(rig, editAt(rig.field.text(), U"aspirin daily")));
    EXPECT_TRUE(rig.tags.risk.contains("browser_exact_text_selection_unverified"));
  }
}

TEST(RangeSelectionLadder, ABrowserSelectionLandingLateIsShiftedBack) {
  RangeEditRig rig(U"Assessment: hello world and then some more words", Surface::browser);
  rig.host.browserSelectionLate = 6;
  // The host's search claims to select and leaves the late selection.
  for (int i = 0; i < 6; ++i) {
    rig.host.fail("setSelectionByText",
                  {.reply = uiruntime::ChannelValue(uiruntime::ChannelMap{
                       {"selected", uiruntime::ChannelValue(true)},
                       {"strategy", uiruntime::ChannelValue("browser_find_text")},
                       {"exactTextVerified", uiruntime::ChannelValue(true)}})});
  }
  const RangeEdit edit = editAt(rig.field.text(), U"hello world");
  EXPECT_TRUE(selected(rig, edit));
  EXPECT_EQ(rig.field.selectionStart(), edit.start);
  EXPECT_TRUE(rig.logged(LogLevel::warning, "recovered shifted browser selection (shift=6"));
}

TEST(RangeSelectionLadder, TextSelectionRepliesThatAreNotMapsFallBackToVerification) {
  RangeEditRig rig(U"History of asthma since childhood.");
  rig.host.fail("setSelectionByText", {.reply = uiruntime::ChannelValue("selected")});
  const RangeEdit edit = editAt(rig.field.text(), U"asthma");
  EXPECT_TRUE(selected(rig, edit));
  EXPECT_EQ(rig.field.selectionStart(), edit.start);
  EXPECT_TRUE(rig.tags.risk.contains("text_selection_false"));
  EXPECT_TRUE(rig.tags.risky);
  EXPECT_TRUE(rig.logged(LogLevel::warning, "detail=invalid_platform_payload"));
  for (const std::string& line : rig.lines(LogLevel::warning)) {
    EXPECT_EQ(line.find("asthma"), std::string::npos) << line;
  }
}

TEST(RangeSelectionLadder, APureInsertionNeverVerifies) {
  RangeEditRig rig(U"Plain text here.", Surface::browser);
  EXPECT_FALSE(selected(rig, RangeEdit{.start = 5, .end = 5, .replacement = U"x"}));
}

}  // namespace
}  // namespace app::test
