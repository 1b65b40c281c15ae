/*
 * Checks the text side of the macro editor: stripping brace tokens, turning stored macros and
 * templates into display text with placeholder ranges, and reading a macro id from a route. The
 * two display tests are round trips. The ranges found while building the shown text are passed
 * back with it to restore the tokens, so an offset that is wrong by one would damage the rebuilt
 * text.
 */
#include "app/macros/macro_editor_text.h"

#include <array>

#include <gtest/gtest.h>

#include "base/json.h"

namespace {

TEST(MacroEditorTextTest, MakeStaticStripsBraceTokens) {
  struct Case {
    QString text;
    QString expected;
    bool hasTokens;
  };
  // An empty token vanishes whole, while one with a single brace inside does not count as a token:
  // it stays as typed and hasBraceTokens answers false.
  const std::array cases = {
      Case{"Exam of the {{ side }} knee", "Exam of the side knee", true},
      Case{"{{}}", "", true},
      Case{"{{ a {b} }}", "{{ a {b} }}", false},
      Case{"{{a}} and {{ b c }}.", "a and b c.", true},
      Case{"plain", "plain", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::stripBraceTokens(c.text), c.expected) << c.text.toStdString();
    EXPECT_EQ(app::hasBraceTokens(c.text), c.hasTokens) << c.text.toStdString();
  }
}

TEST(MacroEditorTextTest, AConvertedMacroShowsItsPlaceholdersWithRanges) {
  const app::ConvertedMacro converted{
      U"Temp {{blank1}} F, {{blank2}} side",
      app::JsonMap(base::Json::parse(R"({"blank1": {"type": "number", "default": "98.6"},
                                         "blank2": {"type": "string", "enum": ["left", "right"]}})"))};
  const app::MacroDisplay display = app::displayOfConvertedMacro(converted);
  EXPECT_EQ(display.text, "Temp 98.6 F, [left or right] side");
  ASSERT_EQ(display.placeholders.size(), 2u);
  EXPECT_EQ(display.placeholders[0].start, 5);
  EXPECT_EQ(display.placeholders[1].start, 13);
  // The end is one past the last shown character: "[left or right]" is 15 characters long, so 13 +
  // 15 = 28.
  EXPECT_EQ(display.placeholders[1].end, 28);
  EXPECT_EQ(app::buildMacroText(display.text, display.placeholders), "Temp {{blank1}} F, {{blank2}} side");
}

TEST(MacroEditorTextTest, ATemplatesDisplayGoesBackToTheTemplate) {
  const app::JsonMap map(base::Json::parse(R"({"t": {"type": "number", "label": "temperature"}})"));
  const app::MacroDisplay shown = app::displayOfTemplate("Temp {{t}} F, {{x}}", map);
  EXPECT_EQ(shown.text, "Temp temperature F, {{x}}") << "a token without a definition stays text";
  ASSERT_EQ(shown.placeholders.size(), 1u);
  EXPECT_EQ(shown.placeholders[0].start, 5);
  EXPECT_EQ(shown.placeholders[0].end, 16);
  EXPECT_EQ(app::restorePlaceholderTokens(shown.text, shown.placeholders), "Temp {{t}} F, {{x}}");
}

TEST(MacroEditorTextTest, RouteIdsThatAreNotWholeNumbersGiveTheEmptyForm) {
  struct Case {
    QString id;
    std::optional<std::int64_t> expected;
  };
  // Only plain digits with a positive value that fits std::int64_t give an id. Zero, a sign, a
  // leading space and the 20-digit number all give nullopt.
  const std::array cases = {
      Case{"42", 42}, Case{"new", std::nullopt}, Case{"12x", std::nullopt}, Case{"-3", std::nullopt},
      Case{"1.5", std::nullopt}, Case{"", std::nullopt}, Case{"0", std::nullopt},
      Case{"99999999999999999999", std::nullopt}, Case{" 7", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::macroIdOfRoute(c.id), c.expected) << c.id.toStdString();
}

}  // namespace
