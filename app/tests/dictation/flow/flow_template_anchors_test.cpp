/*
 * Checks how values are found in a field once the tokens are gone, using the macro's literal text
 * around each token as anchors. Each case gives a macro and a field text, and matching returns the
 * located values in order, plus a warning when it had to stop early.
 */
#include "app/dictation/flow/flow_template_anchors.h"

#include <array>

#include <gtest/gtest.h>

namespace app {
namespace {

// Sets no placeholders, so the labels have to come from the tokens in the macro's text.
PlaceholderSession stored(Text text) { return PlaceholderSession({.sourceText = text, .text = text}); }

TEST(FlowTemplateAnchorsTest, Locates) {
  struct Located {
    Text label;
    std::int64_t start, end;
    Text current;
  };
  struct Case {
    const char* name;
    Text macro;
    Text field;
    std::vector<Located> fields;
    std::optional<std::string> warning;
  };
  // The anchors of "BP: {{BP}} HR: {{HR}} bpm" are "BP: ", " HR: " and " bpm", numbered from 0. A
  // value counts as located only when the anchor after it is found too, so a missing anchor 1
  // leaves even BP out.
  const std::array cases{
      Case{"values between anchors", U"BP: {{BP}} HR: {{HR}} bpm", U"Note\nBP: 120/80 HR: 72 bpm",
           {{U"BP", 1009, 1015, U"120/80"}, {U"HR", 1020, 1022, U"72"}}, std::nullopt},
      Case{"last field runs to its line end", U"Plan: {{Plan}}", U"Plan: rest and fluids\nSigned",
           {{U"Plan", 1006, 1021, U"rest and fluids"}}, std::nullopt},
      Case{"CR LF in the field, LF in the macro", U"A: {{A}}\nB: {{B}}\n", U"A: one\r\nB: two\r\n",
           {{U"A", 1003, 1006, U"one"}, {U"B", 1011, 1014, U"two"}}, std::nullopt},
      Case{"first anchor gone", U"BP: {{BP}}", U"Blood pressure 120", {},
           "Flow anchors: first anchor not found in document"},
      Case{"a later anchor gone", U"BP: {{BP}} HR: {{HR}} bpm", U"BP: 120/80 pulse 72",
           {}, "Flow anchors: anchor 1 not found, stopping at 0/2 fields"},
      Case{"stops after the located ones", U"BP: {{BP}} HR: {{HR}} bpm", U"BP: 120/80 HR: 72",
           {{U"BP", 1004, 1010, U"120/80"}}, "Flow anchors: anchor 2 not found, stopping at 1/2 fields"},
  };
  for (const auto& c : cases) {
    // The base of 1000 is added to each offset: in the first case 120/80 lies at 9 to 15 in the
    // text and is reported as 1009 to 1015. A CR in the field counts as a character, which puts
    // "two" at 1011.
    const auto anchored = matchTemplateAnchors(c.field, 1000, stored(c.macro));
    EXPECT_EQ(anchored.warning, c.warning) << c.name;
    ASSERT_EQ(anchored.fields.size(), c.fields.size()) << c.name;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(anchored.fields[i].label, c.fields[i].label) << c.name;
      EXPECT_EQ(anchored.fields[i].start, c.fields[i].start) << c.name;
      EXPECT_EQ(anchored.fields[i].end, c.fields[i].end) << c.name;
      EXPECT_EQ(anchored.fields[i].currentText, c.fields[i].current) << c.name;
    }
  }
}

}  // namespace
}  // namespace app
