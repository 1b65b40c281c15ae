// A numbered-list marker at the start of a commit, with and without an open
// dictated list.
#include "corvane/commit/postprocess/list_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"

namespace corvane::postprocess {
namespace {

struct MarkerCase {
  const char32_t* tail;
  std::u32string text;
  bool open;
  std::u32string expected;
};

TEST(NumberedListMarker, RepairsTheMarkerByItsEvidenceTier) {
  const std::u32string colon_at_96 = U"9, K" + std::u32string(92, U'x') + U": stable";
  const std::u32string colon_at_97 = U"9, K" + std::u32string(93, U'x') + U": stable";
  const std::vector<MarkerCase> cases{
      // A list is open: the spoken "number N" forms count, and the item is capitalised.
      {U"Plan:\n", U"9, kidney disease", true, U"9. Kidney disease"},
      {U"Plan:\n", U"9: kidney disease", true, U"9. Kidney disease"},
      {U"Plan:\n", U"9,", true, U"9."},
      {U"Plan:\n", U"9:", true, U"9."},
      {U"Plan:\n", U"9, ", true, U"9."},
      {U"Plan:\n", U"9, 5 mg", true, U"9, 5 mg"},      // a digit follows; no colon for the other tier
      {U"Plan:\n", U"123, word", true, U"123, word"},  // three digits
      {U"the patient has", U"9, kidney disease", true, U"9, kidney disease"},  // mid-sentence
      {U"Plan:\n", U"\n\n9, Kidney disease:", true, U"\n\n9. Kidney disease:"},
      // No list open: only a labelled item, uncapitalised.
      {U"Plan:\n", U"9, Kidney disease:", false, U"9. Kidney disease:"},
      {U"Plan:\n", U"9, kidney disease: stable", false, U"9. kidney disease: stable"},
      {U"Plan:\n", U"9, kidney disease", false, U"9, kidney disease"},
      {U"", U"9, Kidney disease:", false, U"9. Kidney disease:"},
      {U"Plan:\n", U"\n\n9, Kidney disease:", false, U"\n\n9, Kidney disease:"},  // first line holds no colon
      {U"Plan:\n", colon_at_96, false, U"9. K" + std::u32string(92, U'x') + U": stable"},
      {U"Plan:\n", colon_at_97, false, colon_at_97},
      {U"Plan:\n", U"", true, U""},
  };
  for (const MarkerCase& c : cases) {
    EXPECT_EQ(normalize_leading_numbered_list_marker(c.tail, c.text, c.open), c.expected)
        << base::u32_to_utf8(c.tail) << " | " << base::u32_to_utf8(c.text) << " open=" << c.open;
  }
}

TEST(NumberedListMarker, ATailEndingInABreakOrAnEmptyMarkerIsALineStart) {
  struct Case {
    const char32_t* tail;
    bool context;
  };
  for (const Case c : std::vector<Case>{{U"", true},
                                        {U" \t", true},
                                        {U"Plan\n", true},
                                        {U"Plan\r \t", true},
                                        {U"3.", true},
                                        {U"Plan\n3. ", true},
                                        {U"dose was 3.", false},
                                        {U"the patient has", false}}) {
    EXPECT_EQ(looks_like_numbered_list_context(c.tail), c.context) << base::u32_to_utf8(c.tail);
  }
  EXPECT_TRUE(at_numbered_list_line_start(U"mid sentence", U"\n1. Volume"));
  EXPECT_FALSE(at_numbered_list_line_start(U"mid sentence", U" 1. Volume"));
}

TEST(NumberedListMarker, ALeadingItemAndItsLiteralNumber) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool item;
    std::optional<std::int64_t> number;
  };
  const std::vector<Case> cases{
      {U"Plan:\n\n", U"1. Volume:", true, 1},
      {U"Plan:\n", U"2) Volume", true, 2},
      {U"Plan:\n", U"1.", true, 1},
      {U"Plan:\n", U"12, Volume", true, 12},
      {U"Plan:\n", U"1.5 mg", false, std::nullopt},
      {U"Plan:\n", U"2+ edema", false, std::nullopt},
      {U"item", U"3. Anticoagulation", false, std::nullopt},  // mid-line
      {U"Plan:\n", U"", false, std::nullopt},
      {U"Plan:\n", U"99999999999999999999. Volume", true, std::nullopt},  // too long to count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks_like_leading_numbered_list_item(c.tail, c.text), c.item) << base::u32_to_utf8(c.text);
    EXPECT_EQ(leading_literal_list_item_number(c.tail, c.text), c.number) << base::u32_to_utf8(c.text);
  }
}

TEST(NumberedListMarker, CommandPositionsFollowTheReformattedText) {
  InjectCommit commit;
  EXPECT_TRUE(build_command_positions(commit, U"stable.").empty());
  commit.formatted = FormattedText{.text = U"stable.", .command_positions = {}};
  EXPECT_TRUE(build_command_positions(commit, U"Stable.").empty());
  commit.formatted = FormattedText{.text = U"stable.", .command_positions = {6}};
  EXPECT_EQ(build_command_positions(commit, U"Patient stable."), (std::set<std::int64_t>{14}));
  EXPECT_TRUE(build_command_positions(commit, U"stable").empty());  // the mark was removed
}

}  // namespace
}  // namespace corvane::postprocess
