#include "app/placeholders/macro_range.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/placeholders/macro_template.h"

namespace app {
namespace {

// A macro typed at `anchor` with some placeholders filled (index, text):
// each fill moves the placeholders after it.
PlaceholderSession typedMacro(TextView macroText, std::int64_t anchor,
                              const std::vector<std::pair<std::size_t, Text>>& fills = {}) {
  const PlaceholderSession parsed = parseMacroTemplate(macroText, std::nullopt);
  std::vector<Shared<Placeholder>> placeholders(parsed->placeholders.begin(), parsed->placeholders.end());
  for (const auto& [index, value] : fills) {
    PlaceholderFields filled = placeholders[index]->fields();
    const std::int64_t delta = static_cast<std::int64_t>(value.size()) - (filled.end - filled.start);
    filled.end = filled.start + static_cast<std::int64_t>(value.size());
    filled.filled = true;
    filled.filledText = value;
    placeholders[index] = Shared<Placeholder>::make(std::move(filled));
    for (std::size_t later = index + 1; later < placeholders.size(); ++later) {
      PlaceholderFields moved = placeholders[later]->fields();
      moved.start += delta;
      moved.end += delta;
      placeholders[later] = Shared<Placeholder>::make(std::move(moved));
    }
  }
  PlaceholderSessionFields fields = parsed.fields();
  fields.placeholders = List<Shared<Placeholder>>(std::move(placeholders));
  fields.anchorOffset = anchor;
  return PlaceholderSession(std::move(fields));
}

struct LocateRow {
  const char* name;
  const char32_t* macro;
  std::int64_t anchor;
  std::vector<std::pair<std::size_t, Text>> fills;
  Text field;
  std::int64_t base;
  MacroRange expected;
};

class LocateMacroRange : public ::testing::TestWithParam<LocateRow> {};

TEST_P(LocateMacroRange, FindsTheMacroInTheCurrentText) {
  const LocateRow& row = GetParam();
  const MacroRange found = locateMacroRange(typedMacro(row.macro, row.anchor, row.fills), row.field, row.base);
  EXPECT_EQ(found.start, row.expected.start);
  EXPECT_EQ(found.end, row.expected.end);
}

const Text kHundred(100, U'x');

INSTANTIATE_TEST_SUITE_P(
    Rows, LocateMacroRange,
    ::testing::Values(
        // The field turned LF into CR LF; the raw end lies past the CR.
        LocateRow{"CrLfAtOffset100FirstFilled",
                  U"Side: {{side}}\nGrade: {{grade}}",
                  100,
                  {{0, U"left"}},
                  kHundred + U"Side: left\r\nGrade: {{grade}} tail",
                  0,
                  {100, 128}},
        LocateRow{"TheSameInAWindowFromOffset60",
                  U"Side: {{side}}\nGrade: {{grade}}",
                  100,
                  {{0, U"left"}},
                  Text(40, U'x') + U"Side: left\r\nGrade: {{grade}} tail",
                  60,
                  {100, 128}},
        LocateRow{"TwoSpacesCollapsedToOne", U"Pain  level {{x}}", 0, {}, U"Pain level {{x}} more", 0, {0, 16}},
        // The one segment no longer matches: the nominal end stands.
        LocateRow{"OneSpaceExpandedToTwo", U"Pain level {{x}}", 0, {}, U"Pain  level {{x}} more", 0, {0, 16}},
        LocateRow{"LetterCaseChanged", U"Pain level {{x}}", 0, {}, U"PAIN Level {{x}} more", 0, {0, 16}},
        LocateRow{"TwoTrailingMarkersFirstFilled",
                  U"Plan: {{a}} {{b}}",
                  0,
                  {{0, U"rest"}},
                  U"Plan: rest {{b}} more",
                  0,
                  {0, 16}},
        LocateRow{"StretchEndingInsideAMarkerEndsAfterItsClose", U"A {{x}} B", 0, {}, U"A {{x B}} end", 0, {0, 9}},
        // No literal text: the nominal range, the start not repaired.
        LocateRow{"MarkersOnly", U"{{a}}{{b}}", 2, {}, U"zz{{a}}{{b}} more", 0, {2, 12}},
        LocateRow{"ZeroWidthInsideTheFirstWord", U"Knee {{x}}", 0, {}, U"Kn\u200Bee {{x}} rest", 0, {0, 11}},
        LocateRow{"StartRepairedOntoTheFirstWord", U"Knee {{x}}", 2, {}, U"ab Knee {{x}}", 0, {3, 13}},
        LocateRow{"StartRepairKeepsTheMacrosLeadingSpace", U"  Knee {{x}}", 0, {}, U"a  Knee {{x}}", 0, {1, 13}},
        LocateRow{"NothingFoundGivesTheNominalRangeClamped", U"Knee {{x}}", 5, {}, U"short", 0, {5, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackedMacroRange, IsNominalWithoutATextAndNoneBeforeTheOffsetIsKnown) {
  const PlaceholderSession macro = typedMacro(U"Side: {{side}} x", 10, {{0, U"left"}});
  EXPECT_EQ(trackedLength(macro), 12);
  EXPECT_EQ(trackedMacroRange(macro), (MacroRange{10, 22}));
  EXPECT_EQ(trackedMacroRange(typedMacro(U"{{a}}", -1)), std::nullopt);
  EXPECT_EQ(trackedMacroRange(std::nullopt), std::nullopt);
  // With a text the range is in its own indices.
  EXPECT_EQ(trackedMacroRange(macro, TextView(U"0123456789Side: left x")), (MacroRange{10, 22}));
}

struct SignatureRow {
  const char* name;
  const char32_t* text;
  const char* signature;
};

class LineBreakSignature : public ::testing::TestWithParam<SignatureRow> {};

TEST_P(LineBreakSignature, SummarisesTheRunsOfBreaks) {
  EXPECT_EQ(macroLineBreakSignature(GetParam().text), GetParam().signature);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LineBreakSignature,
    ::testing::Values(SignatureRow{"Empty", U"", "len=0 breaks=0 runs=none"},
                      SignatureRow{"TwoCrLfPairs", U"a\r\n\r\nb", "len=6 breaks=2 runs=2x1"},
                      SignatureRow{"ThreeSinglesAndABlankLine", U"a\nb\nc\nd\n\ne", "len=10 breaks=5 runs=1x3,2x1"},
                      SignatureRow{"LoneCarriageReturns", U"a\rb\r\rc", "len=6 breaks=3 runs=1x1,2x1"},
                      SignatureRow{"NoBreaks", U"abc", "len=3 breaks=0 runs=none"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
