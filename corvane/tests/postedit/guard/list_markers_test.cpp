/*
 * Pins down how a numbered-list marker is read from the head of a line and when an edit may change
 * one. The first test fixes what counts as a marker, and the other two build on that for whole
 * lines and for caller-supplied number lists.
 */
#include "corvane/postedit/guard/list_markers.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::guard {
namespace {

using Nums = std::vector<std::u32string>;

TEST(ListMarkers, MarkersAndNumbers) {
  // The number is compared by value, so leading zeros go: "007. " gives "7". Text without a number
  // gives nullopt, not an empty string.
  EXPECT_EQ(extract_marker_number(U"2. "), U"2");
  EXPECT_EQ(extract_marker_number(U" 3) "), U"3");
  EXPECT_EQ(extract_marker_number(U"007. "), U"7");
  EXPECT_EQ(extract_marker_number(U""), std::nullopt);

  // The width and kind of the white space do not matter, but its presence does.
  EXPECT_TRUE(numbered_list_markers_equivalent(U"2.  ", U"2. "));
  EXPECT_TRUE(numbered_list_markers_equivalent(U"2.\u00a0", U"2. "));
  EXPECT_FALSE(numbered_list_markers_equivalent(U"2.", U"2. "));
  EXPECT_TRUE(numbered_list_markers_equivalent(U" 3) ", U"3) "));

  struct Case {
    std::u32string line, marker;
  };
  // The marker includes its trailing space. A quantity line counts too: "10 mg daily" yields "10
  // ".
  const std::array<Case, 6> cases{{
      {U"3. Plan", U"3. "}, {U"3.Plan", U""}, {U"12", U"12"}, {U"2.5 mg", U""}, {U"Plan 3", U""}, {U"10 mg daily", U"10 "}}};
  for (const Case& c : cases) EXPECT_EQ(extract_numbered_list_marker(c.line), c.marker);
  EXPECT_EQ(strip_numbered_list_marker(U"3. Plan"), U"Plan");
}

TEST(ListMarkers, SafeMarkerChange) {
  struct Case {
    std::u32string old_line, new_line;
    bool expected;
  };
  // A trailing number may move to the front if it is the same number and the remaining words match
  // apart from case and the colon.
  const std::array<Case, 10> cases{{
      {U"3. Plan", U"4. Plan", true},
      {U"3. Plan", U"3) Plan", true},
      {U"3. Plan", U"Plan", false},
      {U"3. Plan", U"3.Plan", false},
      {U"Diabetes: 3", U"3. Diabetes", true},
      {U"Diabetes 3", U"3. Diabetes:", true},
      {U"Diabetes 2", U"3. Diabetes", false},
      {U"Diabetes 3", U"3. Diabetes mellitus", false},
      {U"diabetes 3", U"3. Diabetes", true},
      {U"10 mg daily", U"10mg daily", false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(is_safe_numbered_list_marker_change(c.old_line, c.new_line), c.expected);
  }
}

TEST(ListMarkers, StrayListNumberCleanup) {
  struct Case {
    const char* name;
    std::u32string old_line;
    Nums old_numeric, new_numeric;
    bool expected;
  };
  // The upper limit of 30 is inclusive and is read by digit value, whatever the script.
  const std::array<Case, 9> cases{{
      {"a stray number after the marker", U"7.  8, diabetes:", {U"7", U"8"}, {U"7"}, true},
      {"no marker", U"8, diabetes:", {U"8"}, {}, false},
      {"31 is too large", U"7. 31, diabetes", {U"31"}, {}, false},
      {"30 is allowed", U"7. 30, diabetes", {U"30"}, {}, true},
      {"30 in another script", U"7. \u0663\u0660, diabetes", {U"\u0663\u0660"}, {}, true},
      {"past the first 20 characters", U"7. diabetes mellitus type 2", {U"2"}, {}, false},
      {"nothing removed", U"7. 8, diabetes", {U"8", U"8"}, {U"8"}, false},
      // Rewriting the number at the head of an item is no cleanup.
      {"3. 2 tablets daily", U"3. 2 tablets daily", {U"2"}, {U"5"}, false},
      {"a number added beside the removal", U"7.  8, diabetes:", {U"8"}, {U"9"}, false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(is_stray_list_number_cleanup(c.old_line, c.old_numeric, c.new_numeric), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace corvane::guard
