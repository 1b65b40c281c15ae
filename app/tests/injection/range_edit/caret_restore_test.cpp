#include "app/injection/range_edit/caret_restore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/injection/range_edit/range_edit_rig.h"

namespace app::test {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

std::int64_t lengthOf(const Text& text) { return static_cast<std::int64_t>(text.size()); }

FocusedTextInfo withSurface(FocusedTextInfo read, bool win32Edit) {
  FocusedTextInfoFields fields = read.fields();
  fields.win32Edit = win32Edit;
  fields.textPattern = !win32Edit;
  return FocusedTextInfo(std::move(fields));
}

// Writes the edit into the field as the host would and gives the input of
// the restore that follows it.
CaretRestoreInput afterEdit(RangeEditRig& rig, const RangeEdit& edit, CaretRestoreOptions options) {
  rig.field.replace(edit.start, edit.end, edit.replacement);
  const std::int64_t end = edit.start + lengthOf(edit.replacement);
  return CaretRestoreInput{.appliedEdits = {edit},
                           .refreshed = rig.readNow(),
                           .lo = 0,
                           .hi = lengthOf(rig.field.text()),
                           .editedRange = OffsetRange{edit.start, end},
                           .predictedEnd = end,
                           .options = std::move(options)};
}

CaretRestoreOutcome restore(RangeEditRig& rig, FocusedTextInfo baseline, CaretRestoreInput input) {
  CaretRestore caret(rig.selectionOver(std::move(baseline)));
  return runNow(caret.restoreCaretAfterEdits(std::move(input)));
}

struct MapRow {
  std::int64_t offset;
  std::int64_t mapped;
};

TEST(CaretMapping, OffsetsMoveWithTheEditsAndInsideAnEditGoToItsEnd) {
  const std::vector<RangeEdit> edits = {{.start = 10, .end = 20, .replacement = U"abc"},
                                        {.start = 30, .end = 30, .replacement = U"xy"}};
  const std::vector<MapRow> rows = {{5, 5}, {10, 10}, {15, 13}, {19, 13}, {20, 13}, {25, 18}, {30, 25}, {40, 35}};
  for (const MapRow& row : rows) EXPECT_EQ(mapThroughEdits(row.offset, edits), row.mapped) << row.offset;
  EXPECT_EQ(mapThroughEdits(OffsetRange{12, 25}, edits), (OffsetRange{13, 18}));
  EXPECT_EQ(caretRestoreModeName(CaretRestoreMode::auto_), "CaretRestoreMode.auto");
  EXPECT_EQ(caretRestoreModeName(CaretRestoreMode::preferLive), "CaretRestoreMode.preferLive");
}

struct DriftRow {
  std::int64_t live;
  bool restored;
};

TEST(CaretRestoreModes, PreferLiveKeepsTheLiveCaretWithinTheWin32Cap) {
  for (const DriftRow& row : {DriftRow{30, false}, DriftRow{28, true}}) {
    RangeEditRig rig(Text(200, U'a'));
    const FocusedTextInfo baseline = withSurface(rig.readNow(), true);
    CaretRestoreInput input = afterEdit(rig, {.start = 0, .end = 5, .replacement = U"bbbbb", .expectedText = U"aaaaa"},
                                        {.caret = 100, .caretRestoreMode = CaretRestoreMode::preferLive});
    rig.field.placeCaret(row.live);
    input.refreshed = rig.readNow();
    const CaretRestoreOutcome outcome = restore(rig, baseline, std::move(input));
    EXPECT_FALSE(outcome.verificationFailed);
    EXPECT_EQ(outcome.caret, row.restored ? 100 : row.live) << row.live;
    EXPECT_EQ(rig.callCount("setSelection"), row.restored ? 1u : 0u) << row.live;
  }
}

struct EndpointRow {
  const char* label;
  std::int64_t caret;  // before the edit
  std::int64_t ends;
};

// "occured" lengthened by one, the host's caret left at the replacement's
// end (11): a caret that stood one or two characters after the word moves
// on with it as one further after does.
TEST(CaretRestoreModes, PreferLiveMovesAHostCaretLeftAtTheReplacementEnd) {
  const Text text = U"It occured at rest.";
  for (const EndpointRow& row : {EndpointRow{"right after the word", 10, 11}, EndpointRow{"after its space", 11, 12},
                                 EndpointRow{"two after the word", 12, 13}, EndpointRow{"three after the word", 13, 14}}) {
    SCOPED_TRACE(row.label);
    RangeEditRig rig(text);
    rig.field.placeCaret(row.caret);
    const FocusedTextInfo baseline = rig.readNow();
    CaretRestoreInput input =
        afterEdit(rig, {.start = 3, .end = 10, .replacement = U"occurred", .expectedText = U"occured"},
                  {.caret = row.caret, .caretRestoreMode = CaretRestoreMode::preferLive});
    rig.field.placeCaret(11);
    input.refreshed = rig.readNow();
    const CaretRestoreOutcome outcome = restore(rig, baseline, std::move(input));
    EXPECT_FALSE(outcome.verificationFailed);
    EXPECT_EQ(outcome.caret, row.ends);
    EXPECT_EQ(rig.field.caret(), row.ends);
  }
}

TEST(CaretRestoreModes, AForcedCaretInsideAnUntouchedWordFallsBackToTheEditEnd) {
  const Text text = U"Edited words here and untouched wordy text";
  RangeEditRig rig(text);
  rig.field.select(0, 6);
  const FocusedTextInfo baseline = rig.readNow();
  const auto midWord = static_cast<std::int64_t>(text.find(U"untouched")) + 3;
  CaretRestoreInput input =
      afterEdit(rig, {.start = 0, .end = 6, .replacement = U"Changed", .expectedText = U"Edited"},
                {.caret = midWord, .caretRestoreMode = CaretRestoreMode::forcePredicted});
  const CaretRestoreOutcome outcome = restore(rig, baseline, std::move(input));
  EXPECT_FALSE(outcome.verificationFailed);
  EXPECT_EQ(outcome.caret, 7);
  EXPECT_EQ(rig.field.caret(), 7);
  EXPECT_TRUE(rig.tags.path.contains("forced_predicted_mid_token_clamped"));
}

struct EditEndRow {
  CaretRestoreMode mode;
  bool keepsLive;
};

TEST(CaretRestoreModes, ALiveCaretAtTheEditEndIsKeptOverAJumpPastABlankLine) {
  for (const EditEndRow& row : {EditEndRow{CaretRestoreMode::forcePredicted, true},
                                EditEndRow{CaretRestoreMode::forcePredictedUnlessLiveAdvanced, false}}) {
    const Text text = U"Old note.\n\nSecond paragraph here.";
    RangeEditRig rig(text);
    rig.field.select(0, 3);
    const FocusedTextInfo baseline = rig.readNow();
    const auto here = static_cast<std::int64_t>(text.find(U"here"));
    CaretRestoreInput input = afterEdit(rig, {.start = 0, .end = 3, .replacement = U"Fresh", .expectedText = U"Old"},
                                        {.caret = here, .caretRestoreMode = row.mode});
    rig.field.placeCaret(5);
    input.refreshed = rig.readNow();
    const CaretRestoreOutcome outcome = restore(rig, baseline, std::move(input));
    EXPECT_FALSE(outcome.verificationFailed);
    EXPECT_EQ(outcome.caret, row.keepsLive ? 5 : here + 2) << caretRestoreModeName(row.mode);
    EXPECT_EQ(rig.tags.path.contains("forced_predicted_rejected_live_at_edit_end"), row.keepsLive);
  }
}

TEST(CaretRestoreVerification, ASelectionAfterTheRestoreFailsAndCollapsesAtTheLiveCaret) {
  RangeEditRig rig(U"Some text to edit and more.");
  const FocusedTextInfo baseline = rig.readNow();
  CaretRestoreInput input = afterEdit(rig, {.start = 0, .end = 4, .replacement = U"Any", .expectedText = U"Some"},
                                      {.caret = 10, .verifyCaretRestore = true});
  rig.field.placeCaret(3);
  input.refreshed = rig.readNow();
  rig.host.fail("moveCaretTo", {.after = [](FakeField& field) { field.select(9, 13); }});
  const CaretRestoreOutcome outcome = restore(rig, baseline, std::move(input));
  EXPECT_TRUE(outcome.verificationFailed);
  EXPECT_EQ(outcome.caret, 3);
  EXPECT_EQ(rig.field.selectionStart(), 3);
  EXPECT_EQ(rig.field.selectionEnd(), 3);
  EXPECT_TRUE(rig.tags.path.contains("caret_rollback_to_live"));
  EXPECT_TRUE(rig.logged(LogLevel::warning, "caret restore verification failed (expected=9, actual=9"));
}

TEST(CaretRestoreVerification, ACaretOutsideTheTextIsClampedIntoIt) {
  RangeEditRig rig(U"Short text.");
  const FocusedTextInfo baseline = rig.readNow();
  CaretRestoreInput input =
      afterEdit(rig, {.start = 0, .end = 5, .replacement = U"Brief", .expectedText = U"Short"},
                {.caret = 9000, .verifyCaretRestore = true});
  rig.field.placeCaret(2);
  input.refreshed = rig.readNow();
  const CaretRestoreOutcome outcome = restore(rig, baseline, std::move(input));
  EXPECT_FALSE(outcome.verificationFailed);
  EXPECT_EQ(outcome.caret, lengthOf(rig.field.text()));
  EXPECT_EQ(rig.field.caret(), lengthOf(rig.field.text()));
}

struct SpotRow {
  const char* name;
  std::int64_t position;
  std::int64_t actual;
  bool corrected;
};

TEST(RiskyCaretSpotCheck, NextToPunctuationNoDriftElsewhereOne) {
  const Text text = U"alpha, beta gamma delta";
  for (const SpotRow& row : {SpotRow{"after a comma", 6, 7, true}, SpotRow{"between words", 12, 13, false},
                             SpotRow{"two off between words", 12, 14, true}}) {
    RangeEditRig rig(text);
    rig.field.placeCaret(row.actual);
    CaretRestore caret(rig.selection());
    const auto answer = runNow(caret.riskyCaretSpotCheck(std::nullopt, row.position, rig.readNow()));
    ASSERT_TRUE(answer.has_value()) << row.name;
    EXPECT_EQ(rig.callCount("setSelection"), row.corrected ? 1u : 0u) << row.name;
    EXPECT_EQ((*answer)->caret, row.corrected ? row.position : row.actual) << row.name;
  }
}

}  // namespace
}  // namespace app::test
