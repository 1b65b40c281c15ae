#include "app/placeholders/navigation_support.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/placeholders/macro_template.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "base/json.h"

namespace app {
namespace {

FocusedTextInfo read(Text text, std::int64_t caret, std::int64_t selStart, std::int64_t selEnd, Text focusKey = U"f1",
                     std::int64_t sliceStart = 0, bool clippedStart = false, bool clippedEnd = false) {
  return FocusedTextInfo({.text = std::move(text),
                          .caret = caret,
                          .selectionStart = selStart,
                          .selectionEnd = selEnd,
                          .focusKey = std::move(focusKey),
                          .windowed = sliceStart > 0 || clippedStart || clippedEnd,
                          .textSliceStartOffset = sliceStart,
                          .textWindowClippedStart = clippedStart,
                          .textWindowClippedEnd = clippedEnd});
}

PlaceholderSession typed(TextView macroText, std::int64_t anchor) {
  PlaceholderSessionFields fields = parseMacroTemplate(macroText, std::nullopt).fields();
  fields.anchorOffset = anchor;
  return PlaceholderSession(std::move(fields));
}

struct RearmFixture : ::testing::Test {
  test::RecordedLogging logging;
  NavigationRearm rearm{logging.service};
  std::vector<std::string> lines() { return logging.messages("Placeholder", LogLevel::fine); }
};

// A read whose selection reports 0-0 and whose caret sits at `caret`.
FocusedTextInfo at(std::int64_t caret, Text key = U"f1") { return read(Text(400, U'a'), caret, 0, 0, std::move(key)); }

TEST_F(RearmFixture, TheFirstTabSearches) {
  EXPECT_TRUE(rearm.shouldRearm(at(5), true));
  EXPECT_EQ(lines(), (std::vector<std::string>{"rearm_reason=no_previous_no_nearby"}));
}

TEST_F(RearmFixture, APressWithin127OfTheLastPassesThroughAnd128Searches) {
  rearm.recordTemporaryPassThrough(at(10), true);
  logging.records().clear();
  EXPECT_FALSE(rearm.shouldRearm(at(137), true));
  EXPECT_EQ(lines(), (std::vector<std::string>{"same_region_skip_count=2", "rearm_reason=same_region_quick_pass delta=127"}));
  // The decision itself does not count.
  EXPECT_EQ(rearm.temporaryPassThroughCount(), 1);
  logging.records().clear();
  EXPECT_TRUE(rearm.shouldRearm(at(138), true));
  EXPECT_EQ(lines(), (std::vector<std::string>{"rearm_reason=caret_moved delta=128"}));
}

TEST_F(RearmFixture, TheFourthPressInOneRegionSearchesAgain) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(i == 0, rearm.shouldRearm(at(10), true));
    rearm.recordTemporaryPassThrough(at(10), true);
  }
  logging.records().clear();
  EXPECT_TRUE(rearm.shouldRearm(at(12), true));
  EXPECT_EQ(lines(), (std::vector<std::string>{"rearm_reason=forced_same_region_retry count=3"}));
  rearm.forget();
  EXPECT_EQ(rearm.temporaryPassThroughCount(), 0);
  EXPECT_FALSE(rearm.fingerprint().focusKey.has_value());
}

struct ChangeRow {
  const char* name;
  FocusedTextInfo next;
  bool forward;
  const char* reason;
};

class RearmOnChange : public RearmFixture, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(RearmOnChange, SearchesAgainWithItsReason) {
  rearm.recordNoNearby(read(U"abc", 2, 0, 0, U"f1", 100), true);
  logging.records().clear();
  EXPECT_TRUE(rearm.shouldRearm(GetParam().next, GetParam().forward));
  EXPECT_EQ(lines(), (std::vector<std::string>{GetParam().reason}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RearmOnChange,
    ::testing::Values(ChangeRow{"OtherField", read(U"abc", 2, 0, 0, U"f2", 100), true, "rearm_reason=focus_changed"},
                      ChangeRow{"OtherDirection", read(U"abc", 2, 0, 0, U"f1", 100), false,
                                "rearm_reason=direction_changed"},
                      ChangeRow{"OtherText", read(U"abd", 2, 0, 0, U"f1", 100), true, "rearm_reason=text_changed"},
                      ChangeRow{"OnlyTheSliceStart", read(U"abc", 2, 0, 0, U"f1", 101), true,
                                "rearm_reason=text_changed"},
                      ChangeRow{"OnlyTheClipping", read(U"abc", 2, 0, 0, U"f1", 100, false, true), true,
                                "rearm_reason=text_changed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RearmFixture, RecordingLogsTheFingerprintAndTheCount) {
  rearm.recordTemporaryPassThrough(read(U"ab", 0, 3, 5, U"win:7"), false);
  EXPECT_EQ(lines(), (std::vector<std::string>{"no_nearby_placeholder_fingerprint=win:7|caret=5|direction=backward",
                                               "temporary_pass_through_count=1 (forward=false)"}));
}

struct CoverRow {
  const char* name;
  FocusedTextInfo info;
  bool forward;
  bool covers;
};

class SliceCoversDirection : public ::testing::TestWithParam<CoverRow> {};

TEST_P(SliceCoversDirection, SaysWhetherAWiderReadCouldChangeTheAnswer) {
  test::RecordedLogging logging;
  EXPECT_EQ(sliceCoversDirection(GetParam().info, GetParam().forward, std::nullopt, std::nullopt, logging.service),
            GetParam().covers);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SliceCoversDirection,
    ::testing::Values(
        // The caret on a marker's start: the marker encloses the collapsed
        // selection and does not count.
        CoverRow{"CaretOnAMarkerClippedAtItsEnd", read(U"ab {{x}} cd", 3, 3, 3, U"f", 0, false, true), true, false},
        CoverRow{"NoMarkerAheadClippedAtTheEnd", read(U"{{x}} ab cd", 8, 8, 8, U"f", 0, false, true), true, false},
        CoverRow{"NoMarkerAheadNotClipped", read(U"{{x}} ab cd", 8, 8, 8), true, true},
        CoverRow{"MarkerAheadClipped", read(U"ab {{x}} cd", 1, 1, 1, U"f", 0, false, true), true, true},
        CoverRow{"MarkerBehindGoingBack", read(U"ab {{x}} cd", 10, 10, 10, U"f", 0, true, false), false, true},
        CoverRow{"NoMarkerBehindClippedAtTheStart", read(U"ab cd {{x}}", 2, 2, 2, U"f", 0, true, false), false,
                 false},
        CoverRow{"SelectedMarkerIsNotAhead", read(U"ab {{x}} cd", 8, 3, 8, U"f", 0, false, true), true, false},
        CoverRow{"WindowedOffsets", read(U"{{y}} ab {{x}}", 1002, 1002, 1002, U"f", 1000, true, true), true, true},
        CoverRow{"EmptyText", read(U"", 0, 0, 0), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SliceCoversDirectionWithLastSelection, AReadReportingZeroZeroUsesTheLastSelection) {
  test::RecordedLogging logging;
  // Without it the caret at 0 sees the marker ahead; with it the marker is
  // the one selected.
  const FocusedTextInfo info = read(U"ab {{x}}", 0, 0, 0, U"f", 0, false, true);
  EXPECT_TRUE(sliceCoversDirection(info, true, std::nullopt, std::nullopt, logging.service));
  EXPECT_FALSE(sliceCoversDirection(info, true, std::nullopt, LastSelection{3, 8}, logging.service));
}

TEST(NavigationPlaceholders, AreTheMacrosOwnWhileTheAnchorIsInsideIt) {
  test::RecordedLogging logging;
  // The macro "{{a}} {{b}}" typed at 4 of "[z] {{a}} {{b}} [w]".
  const PlaceholderSession macro = typed(U"{{a}} {{b}}", 4);
  const FocusedTextInfo info = read(U"[z] {{a}} {{b}} [w]", 5, 5, 5);
  auto labels = [](const std::vector<PlaceholderMatch>& matches) {
    Text out;
    for (const auto& m : matches) out += m->label;
    return toUtf8(out);
  };
  EXPECT_EQ(labels(navigationPlaceholders(info, 5, 5, macro, logging.service)), "ab");
  EXPECT_TRUE(logging.messages("Placeholder", LogLevel::fine).empty());
  EXPECT_EQ(labels(navigationPlaceholders(info, 18, 17, macro, logging.service)), "zabw");
  EXPECT_EQ(logging.messages("Placeholder", LogLevel::fine),
            (std::vector<std::string>{"Navigation anchor 17-18 is outside active macro range 4-15; falling back to "
                                      "slice-wide placeholders"}));
  EXPECT_EQ(labels(navigationPlaceholders(info, 5, 5, std::nullopt, logging.service)), "zabw");
}

// A macro whose second placeholder's record lies nearer the first copy.
PlaceholderSession twoNamesakes() {
  std::vector<Shared<Placeholder>> placeholders{
      Shared<Placeholder>::make(PlaceholderFields{.index = 0, .label = U"a", .start = 0, .end = 5}),
      Shared<Placeholder>::make(PlaceholderFields{.index = 1, .label = U"a", .start = 2, .end = 7})};
  return PlaceholderSession({.sourceText = U"{{a}}{{a}} tail",
                             .text = U"{{a}}{{a}} tail",
                             .placeholders = List<Shared<Placeholder>>(std::move(placeholders)),
                             .activeIndex = 0,
                             .anchorOffset = 0});
}

TEST(TargetOccurrence, TheOrdinalAmongNamesakesWinsOverNearness) {
  const PlaceholderSession macro = twoNamesakes();
  const FocusedTextInfo info = read(U"{{a}}{{a}} tail", 0, 0, 0);
  EXPECT_EQ(sameNameOrdinal(macro, *macro->placeholders[1]), 1);
  const auto second = targetOccurrence(info, macro, *macro->placeholders[1]);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)->start, 5);
}

// A filled placeholder's value: its occurrence counted by the namesakes
// before it, inside the macro's range; none past the range.
TEST(FilledValueOccurrence, TheOccurrenceCountedByTheNamesakesBeforeIt) {
  const PlaceholderSession macro = twoNamesakes();
  const auto filledWith = [](const Placeholder& placeholder, const char32_t* value) {
    PlaceholderFields fields = placeholder.fields();
    fields.filled = true;
    fields.filledText = Text(value);
    return Placeholder(fields);
  };
  const FocusedTextInfo info = read(U"okok tail ok", 0, 0, 0);
  const auto second = filledValueOccurrence(info, macro, filledWith(*macro->placeholders[1], U"ok"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)->start, 2);
  EXPECT_EQ((*second)->end, 4);
  const auto first = filledValueOccurrence(info, macro, filledWith(*macro->placeholders[0], U"ok"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)->start, 0);
  // The "ok" 19 characters in lies past the macro's 15; unfilled and
  // empty values have none.
  EXPECT_FALSE(
      filledValueOccurrence(read(U"ok tail, then more ok", 0, 0, 0), macro, filledWith(*macro->placeholders[1], U"ok")));
  EXPECT_FALSE(filledValueOccurrence(info, macro, *macro->placeholders[1]));
  EXPECT_FALSE(filledValueOccurrence(info, macro, filledWith(*macro->placeholders[1], U"")));
}

TEST(TargetOccurrence, WithTooFewCopiesTheNearestToTheExpectedOffsetIsTaken) {
  const PlaceholderSession macro = twoNamesakes();
  // Only one copy left in the field: ordinal 1 has no candidate.
  const FocusedTextInfo info = read(U"xx{{a}}xxx tail", 0, 0, 0);
  const auto found = targetOccurrence(info, macro, *macro->placeholders[1]);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((*found)->start, 2);
  // Filled placeholders and macros without an offset have none.
  PlaceholderFields filled = macro->placeholders[1]->fields();
  filled.filled = true;
  EXPECT_FALSE(targetOccurrence(info, macro, Placeholder(filled)).has_value());
  EXPECT_FALSE(targetOccurrence(info, withAnchorOffset(macro, -1), *macro->placeholders[1]).has_value());
}

TEST(CurrentPlaceholder, IsNoneOutsideTheList) {
  const PlaceholderSession macro = twoNamesakes();
  EXPECT_EQ((*currentPlaceholder(withActiveIndex(macro, 1)))->index, 1);
  EXPECT_FALSE(currentPlaceholder(withActiveIndex(macro, -1)).has_value());
  EXPECT_FALSE(currentPlaceholder(withActiveIndex(macro, 2)).has_value());
}

TEST(SyncedCurrentIndex, FollowsTheSelectedPlaceholdersDocumentRange) {
  const PlaceholderSession macro = typed(U"{{a}} {{b}}", 10);
  const auto synced = syncedCurrentIndex(macro, PlaceholderMatch({.start = 16, .end = 21, .text = U"{{b}}"}));
  ASSERT_TRUE(synced.has_value());
  EXPECT_EQ((*synced)->activeIndex, 1);
  EXPECT_FALSE(syncedCurrentIndex(macro, PlaceholderMatch({.start = 6, .end = 11})).has_value());
  EXPECT_FALSE(
      syncedCurrentIndex(withAnchorOffset(macro, -1), PlaceholderMatch({.start = 6, .end = 11})).has_value());
}

TEST(FallbackTextForLabel, IsTheTrackedPlaceholdersDefaultElseTheLabel) {
  PlaceholderSessionFields fields =
      parseMacroTemplate(U"{{side}}", JsonMap(base::Json::parse(R"({"side": {"enum": ["left", "right"]}})"))).fields();
  const PlaceholderSession macro(fields);
  EXPECT_EQ(fallbackTextForLabel(macro, U"[left or right]"), U"left");
  EXPECT_EQ(fallbackTextForLabel(macro, U"other"), U"other");
  EXPECT_EQ(fallbackTextForLabel(std::nullopt, U"x"), U"x");
}

}  // namespace
}  // namespace app
