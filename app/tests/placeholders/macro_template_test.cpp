#include "app/placeholders/macro_template.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace app {
namespace {

struct TemplateRow {
  const char* name;
  const char32_t* macro;
  // The definitions as JSON text; "" for none.
  const char* definitions;
  const char32_t* typed;
  // "index:label@start-end default=<d|none> options=a,b" per placeholder.
  std::vector<std::string> placeholders;
};

std::string describe(const Placeholder& p) {
  std::string out = std::to_string(p->index) + ":" + toUtf8(p->label) + "@" + std::to_string(p->start) + "-" +
                    std::to_string(p->end) + " default=" + (p->default_ ? toUtf8(*p->default_) : "none") +
                    " options=";
  for (std::size_t i = 0; i < p->options.size(); ++i) out += (i ? "," : "") + toUtf8(p->options[i]);
  return out;
}

class MacroTemplateExpansion : public ::testing::TestWithParam<TemplateRow> {};

TEST_P(MacroTemplateExpansion, TypesEachMarkerWithItsDisplay) {
  const TemplateRow& row = GetParam();
  std::optional<JsonMap> definitions;
  if (*row.definitions) definitions = JsonMap(base::Json::parse(row.definitions));
  const PlaceholderSession macro = parseMacroTemplate(row.macro, definitions);
  EXPECT_EQ(toUtf8(macro->text), toUtf8(row.typed));
  EXPECT_EQ(macro->sourceText, Text(row.macro));
  std::vector<std::string> placeholders;
  for (const auto& shared : macro->placeholders) {
    const Placeholder& p = *shared;
    placeholders.push_back(describe(p));
    // Each span is its marker in the typed text.
    EXPECT_EQ(macro->text.substr(static_cast<std::size_t>(p->start), static_cast<std::size_t>(p->end - p->start)),
              U"{{" + p->label + U"}}");
  }
  EXPECT_EQ(placeholders, row.placeholders);
  EXPECT_EQ(macro->activeIndex, row.placeholders.empty() ? -1 : 0);
  EXPECT_EQ(macro->anchorOffset, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MacroTemplateExpansion,
    ::testing::Values(
        TemplateRow{"EnumWithoutDefault", U"Side: {{side}}", R"({"side": {"enum": ["left", "right"]}})",
                    U"Side: {{[left or right]}}", {"0:[left or right]@6-25 default=none options=left,right"}},
        TemplateRow{"Default", U"Side: {{side}}", R"({"side": {"default": "left", "enum": ["left", "right"]}})",
                    U"Side: {{left}}", {"0:left@6-14 default=left options=left,right"}},
        TemplateRow{"SingleOption", U"Side: {{side}}", R"({"side": {"enum": ["a"]}})", U"Side: {{[a]}}",
                    {"0:[a]@6-13 default=none options=a"}},
        TemplateRow{"EmptyDefaultNoOptions", U"Side: {{side}}", R"({"side": {"default": ""}})", U"Side: {{side}}",
                    {"0:side@6-14 default= options="}},
        TemplateRow{"NoDefinitions", U"Side: {{side}}", "", U"Side: {{side}}", {"0:side@6-14 default=none options="}},
        TemplateRow{"NumberDefault", U"Grade {{g}}", R"({"g": {"default": 2}})", U"Grade {{2}}",
                    {"0:2@6-11 default=2 options="}},
        TemplateRow{"BooleanDefault", U"{{ok}}", R"({"ok": {"default": true}})", U"{{true}}",
                    {"0:true@0-8 default=true options="}},
        TemplateRow{"NullDefaultIsNone", U"{{a}}", R"({"a": {"default": null}})", U"{{a}}",
                    {"0:a@0-5 default=none options="}},
        TemplateRow{"EnumNotAList", U"{{a}}", R"({"a": {"enum": "left"}})", U"{{a}}", {"0:a@0-5 default=none options="}},
        TemplateRow{"EnumOfOtherKinds", U"{{a}}", R"({"a": {"enum": [1, true]}})", U"{{[1 or true]}}",
                    {"0:[1 or true]@0-15 default=none options=1,true"}},
        TemplateRow{"DisplayWithAClosingBraceKeepsTheName", U"{{a}}", R"({"a": {"default": "x}y"}})", U"{{a}}",
                    {"0:a@0-5 default=x}y options="}},
        TemplateRow{"DisplayWithALineBreakIsTyped", U"{{a}}", R"({"a": {"enum": ["l\nr"]}})", U"{{[l\nr]}}",
                    {"0:[l\nr]@0-9 default=none options=l\nr"}},
        TemplateRow{"EntryNotAnObject", U"{{a}}", R"({"a": "left"})", U"{{a}}", {"0:a@0-5 default=none options="}},
        TemplateRow{"SameNameTwiceShiftsTheSecond", U"{{a}} and {{a}}", R"({"a": {"default": "xyz"}})",
                    U"{{xyz}} and {{xyz}}", {"0:xyz@0-7 default=xyz options=", "1:xyz@12-19 default=xyz options="}},
        TemplateRow{"UnclosedMarkerIsText", U"Side: {{side", "", U"Side: {{side", {}},
        TemplateRow{"NoMarkers", U"Plain [x] text", "", U"Plain [x] text", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PrefixRow {
  const char* name;
  std::optional<char32_t> previous;
  bool needsNewLine;
  const char32_t* prefix;
};

class MacroInsertionPrefix : public ::testing::TestWithParam<PrefixRow> {};

TEST_P(MacroInsertionPrefix, SeparatesTheMacroFromTheTextBefore) {
  EXPECT_EQ(insertionPrefix(GetParam().previous, GetParam().needsNewLine), Text(GetParam().prefix));
}

INSTANTIATE_TEST_SUITE_P(Rows, MacroInsertionPrefix,
                         ::testing::Values(PrefixRow{"AfterWord", U'd', false, U" "},
                                           PrefixRow{"AfterWordNeedsBreak", U'd', true, U"\n"},
                                           PrefixRow{"AfterSpace", U' ', false, U""},
                                           PrefixRow{"AfterSpaceNeedsBreak", U' ', true, U"\n"},
                                           PrefixRow{"AfterLineFeed", U'\n', false, U""},
                                           PrefixRow{"AfterLineFeedNeedsBreak", U'\n', true, U""},
                                           PrefixRow{"AfterCarriageReturnNeedsBreak", U'\r', true, U""},
                                           PrefixRow{"AtStart", std::nullopt, false, U""},
                                           PrefixRow{"AtStartNeedsBreak", std::nullopt, true, U""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PointRow {
  const char* name;
  const char32_t* text;
  std::int64_t caret;
  std::int64_t selectionStart;
  std::int64_t selectionEnd;
  std::int64_t sliceStart;
  bool needsNewLine;
  const char32_t* prefix;
  std::int64_t insertionOffset;
};

class MacroInsertionPointOfARead : public ::testing::TestWithParam<PointRow> {};

TEST_P(MacroInsertionPointOfARead, CountsFromTheSelectionStartOrTheCaret) {
  const PointRow& row = GetParam();
  const FocusedTextInfo read({.text = row.text,
                              .caret = row.caret,
                              .selectionStart = row.selectionStart,
                              .selectionEnd = row.selectionEnd,
                              .windowed = row.sliceStart > 0,
                              .textSliceStartOffset = row.sliceStart});
  const MacroInsertionPoint point = macroInsertionPoint(read, row.needsNewLine);
  EXPECT_EQ(point.prefix, Text(row.prefix));
  EXPECT_EQ(point.insertionOffset, row.insertionOffset);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MacroInsertionPointOfARead,
    ::testing::Values(PointRow{"AfterWord", U"Knee", 4, 4, 4, 0, false, U" ", 5},
                      PointRow{"AfterWordNeedsBreak", U"Knee", 4, 4, 4, 0, true, U"\n", 5},
                      PointRow{"AtStartOfText", U"Knee", 0, 0, 0, 0, false, U"", 0},
                      PointRow{"BlankFieldNeedsBreak", U"  \n", 3, 3, 3, 0, true, U"", 3},
                      PointRow{"SelectionLooksBeforeItsStart", U"ab cd", 5, 3, 5, 0, false, U"", 3},
                      PointRow{"SelectionAfterWord", U"abcd", 4, 2, 4, 0, false, U" ", 3},
                      PointRow{"WindowedRead", U"one two", 1007, 1007, 1007, 1000, false, U" ", 1008},
                      PointRow{"CaretOutsideTheSliceIsClamped", U"one", 5000, 5000, 5000, 1000, false, U" ", 1004}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MacroInsertionPointOfARead, WithoutAReadThereIsNoPrefixAndNoOffset) {
  const MacroInsertionPoint point = macroInsertionPoint(std::nullopt, true);
  EXPECT_EQ(point.prefix, U"");
  EXPECT_EQ(point.insertionOffset, -1);
  EXPECT_TRUE(macroNeedsNewLine(U"a\rb"));
  EXPECT_FALSE(macroNeedsNewLine(U"a b"));
}

}  // namespace
}  // namespace app
