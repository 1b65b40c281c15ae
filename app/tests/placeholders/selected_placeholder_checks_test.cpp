/*
 * Checks the decisions made about a selection: whether it is one placeholder, whether it is the
 * expected one, whether a nearby copy was hit instead, and whether the marker is still in the
 * text. The first tests start from a bare selection, the later ones from a read of the field with
 * offsets, where a native selected text may also be present. The helpers selection and selected
 * build these two inputs. Ranges are half-open throughout, and a selection whose ends coincide is
 * a caret, not a selection.
 */
#include "app/placeholders/selected_placeholder_checks.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace app {
namespace {

// The focus key and the canSetSelection flag are fixed here because the conversion test below
// expects both to be carried over.
FocusedSelectionInfo selection(Text selected) {
  return FocusedSelectionInfo({.selectedText = std::move(selected), .focusKey = U"f", .canSetSelection = true});
}

struct SelectionRow {
  const char* name;
  const char32_t* selected;
  const char* label;  // nullptr: not a placeholder
};

class SelectionIsPlaceholder : public ::testing::TestWithParam<SelectionRow> {};

TEST_P(SelectionIsPlaceholder, AcceptsOneMarkerBehindAListMarker) {
  const auto match = placeholderMatchForSelection(selection(GetParam().selected));
  // Both entry points get the same input and must agree on an accepted row: the yes-or-no answer
  // is true and the match holds a value.
  EXPECT_EQ(selectionIsPlaceholder(selection(GetParam().selected)), GetParam().label != nullptr);
  if (GetParam().label) {
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(toUtf8((*match)->label), GetParam().label);
    // Offsets are relative to the marker, not to the selection: in "3. {{side}}" the match still
    // starts at 0 although three characters come before the braces.
    EXPECT_EQ((*match)->start, 0);
    EXPECT_EQ((*match)->end, static_cast<std::int64_t>((*match)->text.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SelectionIsPlaceholder,
                         ::testing::Values(SelectionRow{"NumberedBrace", U"3. {{side}}", "side"},
                                           SelectionRow{"BulletBracket", U"\u2022 [left]", "left"},
                                           SelectionRow{"PaddedMarker", U"  {{a}} \n", "a"},
                                           SelectionRow{"TwoMarkers", U"{{a}} {{b}}", nullptr},
                                           SelectionRow{"TextAfter", U"{{a}} pain", nullptr},
                                           SelectionRow{"Empty", U"", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadRow {
  const char* name;
  std::optional<Text> native;
  const char* label;  // nullptr: no placeholder
};

class PlaceholderMatchForRead : public ::testing::TestWithParam<ReadRow> {};

// The read "Side: {{left}} knee" with [6, 14) selected: the native text
// decides when it is one token, else the text between the offsets.
TEST_P(PlaceholderMatchForRead, TriesTheNativeTextThenTheReadsOwn) {
  const ReadRow& row = GetParam();
  // "Side: " takes 0 to 5 and {{left}} is eight long, hence 6 to 14. The NativeToken row says
  // "right" where the text says "left", so the label shows which source was used.
  const FocusedTextInfo read(
      {.text = U"Side: {{left}} knee", .selectionStart = 6, .selectionEnd = 14, .nativeSelectedText = row.native});
  const auto match = placeholderMatchForRead(read);
  ASSERT_EQ(match.has_value(), row.label != nullptr);
  if (!match) return;
  EXPECT_EQ(toUtf8((*match)->label), row.label);
  // The offsets come from the read even when the label came from the native text, whose own
  // length, list marker included, plays no part.
  EXPECT_EQ((*match)->start, 6);
  EXPECT_EQ((*match)->end, 14);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlaceholderMatchForRead,
    ::testing::Values(ReadRow{"NoNativeText", std::nullopt, "left"},
                      ReadRow{"NativeToken", Text(U"1. [right]"), "right"},
                      // A native text that is no whole token (the field's
                      // rendering of the selection) leaves the offsets' text.
                      ReadRow{"NativeTextNotAToken", Text(U"{{left}} knee"), "left"},
                      ReadRow{"NativeTextWithoutMarkers", Text(U"left"), "left"}),
    [](const auto& info) { return std::string(info.param.name); });

// The native text is a whole token here, but start and end are both 5. Without a selected span the
// native text is not consulted as a fallback.
TEST(PlaceholderMatchForReadWithoutSelection, FindsNothing) {
  const FocusedTextInfo read({.text = U"{{a}}", .caret = 5, .selectionStart = 5, .selectionEnd = 5,
                              .nativeSelectedText = Text(U"{{a}}")});
  EXPECT_FALSE(placeholderMatchForRead(read).has_value());
}

TEST(FocusedTextFromSelection, CarriesTheSelectedTextOnlyWhenThereIsOne) {
  const FocusedTextInfo empty = focusedTextFromSelection(selection(U""));
  // An empty selection becomes an absent native text, not an empty string, so code that tests
  // has_value() sees no selection.
  EXPECT_FALSE(empty->nativeSelectedText.has_value());
  EXPECT_TRUE(empty->canSetSelection);
  EXPECT_EQ(empty->focusKey, U"f");
  const FocusedTextInfo some = focusedTextFromSelection(selection(U"{{a}}"));
  EXPECT_EQ(some->nativeSelectedText, Text(U"{{a}}"));
  EXPECT_TRUE(some->text.empty());
  EXPECT_FALSE(some->windowed);
  EXPECT_TRUE(some->preciseOffsets);
}

// selectedStart is where the selection landed and expectedStart where the marker was meant to be.
// Both index into text.
struct AmbiguityRow {
  const char* name;
  std::int64_t selectedStart;
  std::int64_t expectedStart;
  const char32_t* token;
  const char32_t* text;
  bool ambiguous;
};

class AmbiguousPlaceholderToken : public ::testing::TestWithParam<AmbiguityRow> {};

TEST_P(AmbiguousPlaceholderToken, FlagsANeighbouringCopyOfAShortMarker) {
  const AmbiguityRow& row = GetParam();
  EXPECT_EQ(isAmbiguousPlaceholderToken(row.selectedStart, row.expectedStart, row.token, row.text), row.ambiguous);
}

// A row is ambiguous when another copy of a short marker lies closer to the expected start than
// the selected one. In "a [] bc [] d" the copies sit at 2 and 8, so selecting 8 while expecting 2
// is flagged. In the OtherNearer row they sit at 3 and 12: distance 1 beats distance 10. A token
// of five characters is never flagged in these rows, nor is a selection 28 away from the other
// copy.
INSTANTIATE_TEST_SUITE_P(
    Rows, AmbiguousPlaceholderToken,
    ::testing::Values(
        // Two empty brackets six apart, the first still where it was expected.
        AmbiguityRow{"SecondCopySelected", 8, 2, U"[]", U"a [] bc [] d", true},
        AmbiguityRow{"RightCopySelected", 2, 2, U"[]", U"a [] bc [] d", false},
        AmbiguityRow{"FiveCharacterToken", 8, 2, U"[abc]", U"a [abc] [abc]", false},
        AmbiguityRow{"NotAMarker", 8, 2, U"ab", U"a ab b c ab d", false},
        // The expected copy is gone; the other one is no nearer than the
        // selection.
        AmbiguityRow{"ExpectedCopyGoneSelectionNearer", 3, 2, U"[]", U"a  [] b c [] d", false},
        AmbiguityRow{"ExpectedCopyGoneOtherNearer", 12, 2, U"[]", U"a  [] b c x [] d", true},
        AmbiguityRow{"OtherCopyOutsideTheWindow", 30, 2, U"[]", U"a [] bbbbbbbbbbbbbbbbbbbbbbbbb [] d", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The caret is put at the end of the selection, as after selecting forwards.
FocusedTextInfo selected(Text text, std::int64_t start, std::int64_t end, std::optional<Text> native = std::nullopt) {
  return FocusedTextInfo(
      {.text = std::move(text), .caret = end, .selectionStart = start, .selectionEnd = end, .nativeSelectedText = native});
}

struct MatchRow {
  const char* name;
  FocusedTextInfo info;
  std::int64_t expectedStart;
  bool matches;
};

class SelectionMatchesPlaceholder : public ::testing::TestWithParam<MatchRow> {};

TEST_P(SelectionMatchesPlaceholder, ChecksWhereAndWhatIsSelected) {
  const MatchRow& row = GetParam();
  // The expected range is five long because {{a}} has five characters.
  EXPECT_EQ(selectionMatchesPlaceholder(row.expectedStart, row.expectedStart + 5, U"{{a}}", row.info), row.matches);
}

// The 21 dots put the marker at 21-26, one step beyond the largest distance that the table accepts
// on offsets alone.
const Text kTwentyOneAway = Text(21, U'.') + U"{{a}}";

// Without a native text, the selection must hold the token, have its length and start at most 20
// away from the expected start. A native text that is the token, even behind a list marker,
// overrides distance and length: 19-26 is seven long and still matches. It does not override a
// collapsed selection, which fails whatever the native text says.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelectionMatchesPlaceholder,
    ::testing::Values(MatchRow{"Exactly", selected(U"{{a}} x", 0, 5), 0, true},
                      MatchRow{"ExactlyButOtherText", selected(U"{{b}} x", 0, 5), 0, false},
                      MatchRow{"Collapsed", selected(U"{{a}} x", 5, 5, Text(U"{{a}}")), 0, false},
                      MatchRow{"TwentyAway", selected(Text(20, U'.') + U"{{a}}", 20, 25), 0, true},
                      MatchRow{"TwentyOneAway", selected(kTwentyOneAway, 21, 26), 0, false},
                      MatchRow{"TwentyOneAwayNativeTextSettlesIt", selected(kTwentyOneAway, 21, 26, Text(U"{{a}}")), 0,
                               true},
                      MatchRow{"NativeTextBehindAListMarker", selected(kTwentyOneAway, 19, 26, Text(U"1. {{a}}")), 0,
                               true},
                      MatchRow{"WrongLength", selected(U"x {{a}}}", 2, 8), 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The read covers 11 characters from offset 100, so {{x}} at index 3 has the absolute offset 103.
// At 104 the slice reads "{x}} ", which is not the token.
TEST(IsMarkerGone, LooksOnlyInsideTheRead) {
  const FocusedTextInfo info({.text = U"ab {{x}} cd", .windowed = true, .textSliceStartOffset = 100});
  EXPECT_FALSE(isMarkerGone(info, 103, 5, U"{{x}}"));
  EXPECT_TRUE(isMarkerGone(info, 104, 5, U"{{x}}"));
  // Offsets before the read (99) or past its end at 111 (112) count as gone too, so a true result
  // means "not at this place in the read", not that the whole field was searched.
  EXPECT_TRUE(isMarkerGone(info, 99, 5, U"{{x}}"));
  EXPECT_TRUE(isMarkerGone(info, 112, 5, U"{{x}}"));
}

TEST(SelectionTouchesRange, IncludesTheEndsForACaretButNotForASelection) {
  auto info = [](std::int64_t caret, std::int64_t start, std::int64_t end) {
    return FocusedTextInfo({.text = U"0123456789", .caret = caret, .selectionStart = start, .selectionEnd = end});
  };
  EXPECT_TRUE(selectionTouchesRange(info(6, 6, 6), 2, 6));
  EXPECT_TRUE(selectionTouchesRange(info(2, 2, 2), 2, 6));
  // The selection 0-2 and the range 2-6 share no character. Extending the selection to 3 takes in
  // the character at 2, so the next check is true. A caret at 2 or 6 touches the range because
  // both ends count for it.
  EXPECT_FALSE(selectionTouchesRange(info(2, 0, 2), 2, 6));
  EXPECT_TRUE(selectionTouchesRange(info(3, 0, 3), 2, 6));
  EXPECT_FALSE(selectionTouchesRange(info(3, 3, 3), 6, 6));
  // A reversed selection counts as a caret.
  EXPECT_TRUE(selectionTouchesRange(info(4, 8, 1), 2, 6));
}

}  // namespace
}  // namespace app
