/*
 * Checks the text functions that learning from edits rests on: finding replaced words between two
 * texts, cutting the context around a change, building keys and measuring edit distance. Regions
 * are flattened to short strings so that a table row can state spans and offsets together. Offsets
 * count code points from zero, and the end is one past the last character.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/postedit/learning/edit_regions.h"
#include "app/targets/meditech/meditech_bridge_base.h"
#include "app/voice_actions/text/occurrence_finder.h"

namespace {

using app::Text;
using app::toText;
using app::toUtf8;

struct RegionRow {
  const char* name;
  std::string before;
  std::string after;
  // "original>edited@baselineStart-baselineEnd/currentStart-currentEnd", in order.
  std::vector<std::string> regions;
};

std::vector<std::string> describe(const std::vector<app::ExtractedEditRegion>& regions) {
  std::vector<std::string> out;
  for (const auto& r : regions) {
    out.push_back(toUtf8(r->originalSpan) + ">" + toUtf8(r->editedSpan) + "@" + std::to_string(r->baselineStart) +
                  "-" + std::to_string(r->baselineEnd) + "/" + std::to_string(r->currentStart) + "-" +
                  std::to_string(r->currentEnd));
  }
  return out;
}

// Numbered words such as "w0 w1 w2", so two lists with different stems have no word in common.
std::string words(int count, const char* word) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + std::string(word) + std::to_string(i);
  return out;
}

TEST(ExtractEditRegionsTest, WordLevelReplacementsOnly) {
  // Twelve words; changing every second one gives six separate changes, one more than is accepted.
  // The sixth does not merely drop off: the whole result is empty.
  const std::string six = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima";
  const std::vector<RegionRow> rows = {
      {"a misspelling mended", "Pt has hypertention.", "Pt has hypertension.", {"hypertention>hypertension@7-19/7-19"}},
      {"a short word swapped", "the cat sat", "a cat sat", {"the>a@0-3/0-1"}},
      {"two words for one", "take 5 mg daily", "take 10 mg daily", {"5>10@5-6/5-7"}},
      {"letter case only", "give tylenol now", "give Tylenol now", {"tylenol>Tylenol@5-12/5-12"}},
      {"two adjacent words as one hunk", "big red dog", "small blue dog", {"big red>small blue@0-7/0-10"}},
      {"punctuation alone", "the knee, then", "the knee. then", {}},
      {"a pure insertion", "Stable.", "Stable. Seen today.", {}},
      {"a pure deletion", "very stable patient", "stable patient", {}},
      {"equal texts", "same", "same", {}},
      {"six separate changes", six, "alpha BRAVO charlie DELTA echo FOXTROT golf HOTEL india JULIET kilo LIMA", {}},
      {"five separate changes", six, "alpha BRAVO charlie DELTA echo FOXTROT golf HOTEL india JULIET kilo lima",
       {"bravo>BRAVO@6-11/6-11", "delta>DELTA@20-25/20-25", "foxtrot>FOXTROT@31-38/31-38",
        "hotel>HOTEL@44-49/44-49", "juliet>JULIET@56-62/56-62"}},
      {"a changed stretch over 2000 characters", "x", std::string(2001, 'y'), {}},
      {"over 200 tokens a side", words(201, "w"), words(201, "v"), {}},
  };
  for (const auto& row : rows) {
    // In "take 5 mg daily" the 5 sits at 5-6 and its replacement 10 at 5-7, so the two sides need
    // their own offsets.
    EXPECT_EQ(describe(app::extractEditRegions(toText(row.before), toText(row.after))), row.regions) << row.name;
  }
}

TEST(ExtractEditRegionsTest, OffsetsAreCodePoints) {
  const auto regions = app::extractEditRegions(U"é — Pt has hypertention.", U"é — Pt has hypertension.");
  // Eleven code points come before the word. In UTF-8 bytes it would start at 14, as the accented
  // letter takes two and the dash three.
  EXPECT_EQ(describe(regions), (std::vector<std::string>{"hypertention>hypertension@11-23/11-23"}));
}

TEST(ContextWindowTest, AboutTwoHundredCharactersAroundTheChange) {
  Text text;
  // Neighbouring letters differ, so a window shifted by a few places would not compare equal.
  for (int i = 0; i < 400; ++i) text += static_cast<char32_t>(U'a' + i % 26);
  // Near the start the window cannot reach further left, so it keeps its full 200 characters by
  // running on to the right.
  EXPECT_EQ(app::contextWindow(text, 10, 15), text.substr(0, 200));
  EXPECT_EQ(app::contextWindow(text, 390, 395), text.substr(200, 200));
  // The middle of the change is 205, and 100 to each side gives 105 to 305.
  EXPECT_EQ(app::contextWindow(text, 200, 210), text.substr(105, 200));
  EXPECT_EQ(app::contextWindow(U"short text", 0, 5), U"short text");
}

TEST(LearningKeysTest, KeysAndSurfaceNames) {
  // Blanks at the ends and letter case are dropped. The zero character between the halves is added
  // as a character, because inside a literal it would end the string.
  EXPECT_EQ(app::candidateKey(U"  Hypertention ", U"Hypertension"), Text(U"hypertention") + U'\0' + U"hypertension");
  // An empty control id still gives a usable key, the bare prefix.
  EXPECT_EQ(app::meditech::meditechSurfaceKey(""), Text(U"meditech:"));
  EXPECT_EQ(app::meditech::meditechSurfaceKey("ctl-7"), Text(U"meditech:ctl-7"));
}

// "flaw" becomes "lawn" in two steps, dropping the f and adding an n. Letter case counts as a
// difference here, unlike in the keys.
TEST(LevenshteinDistanceTest, CodePointDistances) {
  const struct {
    Text a, b;
    std::size_t distance;
  } rows[] = {
      {U"hypertention", U"hypertension", 1}, {U"", U"abc", 3}, {U"abc", U"", 3},
      {U"flaw", U"lawn", 2},                 {U"Abc", U"abc", 1}, {U"same", U"same", 0},
      {U"😀a", U"😃a", 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(app::levenshteinDistance(row.a, row.b), row.distance) << toUtf8(row.a) << " / " << toUtf8(row.b);
  }
}

}  // namespace
