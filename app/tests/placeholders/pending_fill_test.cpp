#include "app/placeholders/pending_fill.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/placeholders/macro_template.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

FocusedTextInfo read(Text text, std::int64_t sliceStart = 0, Text focusKey = U"f1") {
  return FocusedTextInfo({.text = std::move(text),
                          .focusKey = std::move(focusKey),
                          .windowed = sliceStart > 0,
                          .textSliceStartOffset = sliceStart});
}

PlaceholderSession typed(TextView macroText, std::int64_t anchor) {
  PlaceholderSessionFields fields = parseMacroTemplate(macroText, std::nullopt).fields();
  fields.anchorOffset = anchor;
  return PlaceholderSession(std::move(fields));
}

std::vector<std::string> spans(const PlaceholderSession& macro) {
  std::vector<std::string> out;
  for (const auto& shared : macro->placeholders) {
    const Placeholder& p = *shared;
    out.push_back(toUtf8(p->label) + "@" + std::to_string(p->start) + "-" + std::to_string(p->end) +
                  (p->filled ? "=" + toUtf8(p->filledText.value_or(U"")) : ""));
  }
  return out;
}

struct FillsFixture : ::testing::Test {
  test::RecordedLogging logging;
  PlaceholderFills fills{logging.service};

  // Records the marker `token` at document offset `start` of a read.
  void select(const FocusedTextInfo& info, std::int64_t start, const Text& token, const Text& label) {
    fills.recordPending(info->text, start + static_cast<std::int64_t>(token.size()), token, info->focusKey, label,
                        start, static_cast<std::int64_t>(info->text.size()), info->sliceBase());
  }
};

TEST_F(FillsFixture, AMarkerStillInTheFieldIsNoFillAndThePendingOneIsCleared) {
  const FocusedTextInfo before = read(U"Knee {{side}} pain");
  select(before, 5, U"{{side}}", U"side");
  EXPECT_EQ(fills.pending()->tailAnchor, U" pain");
  EXPECT_FALSE(fills.checkPendingFill(read(U"Knee {{side}} pain!"), std::nullopt).has_value());
  EXPECT_FALSE(fills.pending().has_value());
  EXPECT_TRUE(fills.filled().empty());
}

struct FillRow {
  const char* name;
  const char32_t* before;
  std::int64_t sliceBefore;
  const char32_t* after;
  std::int64_t sliceAfter;
  // What the fill holds; "" for none.
  const char32_t* filled;
};

class DictatedFill : public FillsFixture, public ::testing::WithParamInterface<FillRow> {};

TEST_P(DictatedFill, IsTheStretchFromTheMarkerToTheTailAnchor) {
  const FillRow& row = GetParam();
  const FocusedTextInfo before = read(row.before, row.sliceBefore);
  const auto marker = TextView(row.before).find(U"{{x}}");
  select(before, row.sliceBefore + static_cast<std::int64_t>(marker), U"{{x}}", U"x");
  fills.checkPendingFill(read(row.after, row.sliceAfter), std::nullopt);
  if (*row.filled == U'\0') {
    EXPECT_TRUE(fills.filled().empty());
    return;
  }
  ASSERT_EQ(fills.filled().size(), 1u);
  EXPECT_EQ(toUtf8(fills.filled()[0].filledText), toUtf8(row.filled));
  EXPECT_EQ(fills.filled()[0].end - fills.filled()[0].start, static_cast<std::int64_t>(Text(row.filled).size()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DictatedFill,
    ::testing::Values(FillRow{"UpToTheTailAnchor", U"Knee {{x}} pain", 0, U"Knee left side pain", 0, U"left side"},
                      // The marker ended the read: the fill ends where the end moved.
                      FillRow{"EmptyTailAnchor", U"Knee {{x}}", 0, U"Knee left", 0, U"left"},
                      FillRow{"TailAnchorAfterAParagraphBreak", U"Knee {{x}}\n\nPlan", 0, U"Knee left\n\nPlan", 0,
                              U"left\n\n"},
                      FillRow{"WindowedReads", U"Knee {{x}} pain", 500, U"Knee right pain", 500, U"right"},
                      FillRow{"MarkerBeforeTheNewRead", U"Knee {{x}} pain", 0, U"pain", 20, U""},
                      FillRow{"DeletedMarker", U"Knee {{x}} pain", 0, U"Knee  pain", 0, U""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FillsFixture, AFillThatGrowsTheTextMovesLaterPlaceholdersAndLaterFills) {
  // "{{x}}" (5) filled by dictation with 12 characters: +7.
  const PlaceholderSession macro = typed(U"A {{x}} B {{y}} C {{z}}", 100);
  fills.recordFilled({.start = 115, .end = 118, .name = U"y", .filledText = U"old"}, 0);
  fills.recordFilled({.start = 90, .end = 95, .name = U"w", .filledText = U"early"}, 0);
  const FocusedTextInfo before = read(U"A {{x}} B {{y}} C {{z}}", 100);
  select(before, 102, U"{{x}}", U"x");
  const auto changed = fills.checkPendingFill(read(U"A twelve chars B {{y}} C {{z}}", 100), macro);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(spans(*changed), (std::vector<std::string>{"x@2-14=twelve chars", "y@17-22", "z@25-30"}));
  ASSERT_EQ(fills.filled().size(), 3u);
  EXPECT_EQ(fills.filled()[0].start, 122);
  EXPECT_EQ(fills.filled()[1].start, 90);
  EXPECT_EQ(fills.filled()[2].start, 102);
  EXPECT_EQ(fills.filled()[2].end, 114);
}

struct ToleranceRow {
  const char* name;
  std::int64_t drift;
  bool found;
};

class FillByNameTolerance : public ::testing::TestWithParam<ToleranceRow> {};

TEST_P(FillByNameTolerance, CountsTheLineBreaksBeforeThePlaceholderPlusTwo) {
  test::RecordedLogging logging;
  // One line break before {{x}} (at 9): tolerance 3.
  const PlaceholderSession macro = typed(U"Line one\n{{x}} end", 0);
  const std::int64_t start = 9 + GetParam().drift;
  const auto changed = applyFillToTrackedMacro(macro, start, 5, U"val", Text(U"x"), logging.service);
  EXPECT_EQ(changed.has_value(), GetParam().found);
  if (GetParam().found) {
    EXPECT_EQ(spans(*changed), (std::vector<std::string>{"x@9-12=val"}));
    EXPECT_EQ(logging.messages("Placeholder", LogLevel::fine),
              (std::vector<std::string>{"Placeholder \u2039" "1 char\u203a matched by name; offset drifted by " +
                                        std::to_string(-GetParam().drift)}));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FillByNameTolerance,
                         ::testing::Values(ToleranceRow{"ThreeAway", 3, true},
                                           ToleranceRow{"FourAway", 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindPlaceholderIndex, WithoutANameOnlyTheExactStartCounts) {
  const PlaceholderSession macro = typed(U"{{a}} {{b}}", 0);
  EXPECT_EQ(findPlaceholderIndex(macro, 6, std::nullopt), 1);
  EXPECT_EQ(findPlaceholderIndex(macro, 7, std::nullopt), -1);
  EXPECT_EQ(findPlaceholderIndex(macro, 7, Text(U"b")), 1);
  EXPECT_EQ(findPlaceholderIndex(macro, 7, Text(U"a")), -1);
}

TEST_F(FillsFixture, TheEleventhFillPushesOutTheOldestAndAnEmptyOneIsNeverKept) {
  for (int i = 0; i < 11; ++i) {
    fills.recordFilled({.start = i * 10, .end = i * 10 + 1, .name = U"n", .filledText = Text(1, U'a' + i)}, 0);
  }
  ASSERT_EQ(fills.filled().size(), 10u);
  EXPECT_EQ(fills.filled().front().filledText, U"b");
  EXPECT_EQ(fills.filled().back().filledText, U"k");
  fills.recordFilled({.start = 500, .end = 500, .name = U"n", .filledText = U""}, 0);
  EXPECT_EQ(fills.filled().size(), 10u);
  EXPECT_EQ(logging.messages("Placeholder", LogLevel::fine).back(), "Accepted history size: 10");
}

TEST_F(FillsFixture, AMarkerRecordedInAnotherFieldDropsTheFirstFieldsFills) {
  select(read(U"{{x}} a", 0, U"f1"), 0, U"{{x}}", U"x");
  fills.checkPendingFill(read(U"yes a", 0, U"f1"), std::nullopt);
  ASSERT_EQ(fills.filled().size(), 1u);
  select(read(U"{{x}} b", 0, U"f1"), 0, U"{{x}}", U"x");
  EXPECT_EQ(fills.filled().size(), 1u);
  select(read(U"{{x}} b", 0, U"f2"), 0, U"{{x}}", U"x");
  EXPECT_TRUE(fills.filled().empty());
}

TEST_F(FillsFixture, ANativeSelectionRecordsFromTheReadsOwnOffsets) {
  const FocusedTextInfo info = read(U"ab {{x}} cd", 200);
  fills.recordPendingFromSelection(info, PlaceholderMatch({.start = 203, .end = 208, .text = U"{{x}}", .label = U"x"}));
  ASSERT_TRUE(fills.pending().has_value());
  EXPECT_EQ(fills.pending()->tailAnchor, U" cd");
  EXPECT_EQ(fills.pending()->documentEnd, 211);
  fills.checkPendingFill(read(U"ab yes cd", 200), std::nullopt);
  ASSERT_EQ(fills.filled().size(), 1u);
  EXPECT_EQ(fills.filled()[0].filledText, U"yes");
}

}  // namespace
}  // namespace app
