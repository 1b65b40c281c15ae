// The source-text matchers over recorded recognitions of a rendered passage,
// and the pixel check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/tests/text_automation/scratchpad/recorded_words.h"
#include "runner/text_automation/scratchpad/source_match.h"

namespace runner::text_automation::scratchpad {
namespace {

using testing::kPassageHeight;
using testing::PassageText;
using testing::RecordedPassageLines;
using testing::Reflowed;
using testing::Shifted;
using testing::WordAt;

// An index must name a line the passage has. For the last line without a line break after it, find
// returns npos and substr stops at the end of the text. One line further, npos + 1 wraps to 0 and
// the count would start again at the first line.
std::string passageLine(int index) {
  const std::string text = PassageText();
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Appends a moved copy of the same lines, so whatever stretch of the source matches in the first
// pane matches in the second too. The matchers must then report no match rather than pick one of
// the two places to click.
std::vector<RecognizedLine> twoPanes(const std::vector<RecognizedLine>& lines) {
  std::vector<RecognizedLine> both = lines;
  for (RecognizedLine& line : Shifted(lines, 450, 0)) both.push_back(line);
  return both;
}

TEST(NormalizeAlnumTest, KeepsLettersAndDigitsOfAnyScriptLowerCased) {
  struct Row {
    const char* text;
    const char32_t* normalized;
    int words;
  };
  // Digits split by punctuation count as separate words: BP, 148, 92, pulse and 78 make five,
  // although the normalized text runs them together. Lower-casing goes letter by letter: the sharp
  // s stays one letter, and a capital sigma at the end of a word becomes U+03C3, not the final
  // form U+03C2. A dash standing alone is no word.
  const Row rows[] = {
      {"BP 148/92, pulse 78.", U"bp14892pulse78", 5},
      {"Gr\u00fc\u00dfe, \u00c9LODIE!", U"gr\u00fc\u00dfe\u00e9lodie", 2},
      {"\u0391\u03a3\u0398\u0395\u039d\u0397\u03a3 \u03b5\u03af\u03bd\u03b1\u03b9", U"\u03b1\u03c3\u03b8\u03b5\u03bd\u03b7\u03c3\u03b5\u03af\u03bd\u03b1\u03b9", 2},
      {"\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435 \u2014 \u041d\u041e\u0420\u041c\u0410", U"\u0434\u0430\u0432\u043b\u0435\u043d\u0438\u0435\u043d\u043e\u0440\u043c\u0430", 2},
      {"\u8840\u538b 148", U"\u8840\u538b148", 2},
      {" ...\t-- ", U"", 0},
      {"", U"", 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(NormalizeAlnum(row.text), std::u32string(row.normalized)) << row.text;
    EXPECT_EQ(CountWords(row.text), row.words) << row.text;
  }
}

TEST(MatchSourceInLinesTest, RecordedPassage) {
  struct Row {
    const char* name;
    std::function<std::string()> source;
    std::function<std::vector<RecognizedLine>()> lines;
    // Varied by row because the areas where a click is refused follow from it: a 700 pixel height
    // puts the end of the top fifth at 140, below a line top of 118, and a 300 pixel height puts
    // the bottom margin at 255, above a line bottom of 277.
    int client_height;
    const char* clicked;  // nullptr: no match
    // Counts normalized characters, without spaces or punctuation. In the row that is too short, 5
    // + 6 + 6 + 2 + 7 + 5 gives the 31 that falls short of 40.
    std::uint64_t evidence;
  };
  const Row rows[] = {
      // The longest line wins, clicked in its middle word.
      {"whole passage", PassageText, RecordedPassageLines, kPassageHeight, "tightness", 63},
      {"one line of the source", [] { return passageLine(3); }, RecordedPassageLines, kPassageHeight, "ramipril",
       59},
      // "Heart sounds normal, no murmurs, chest": six words, 31 characters.
      {"fewer than 40 characters", [] { return std::string("Heart sounds normal, no murmurs, chest"); },
       RecordedPassageLines, kPassageHeight, nullptr, 0},
      {"shown twice on screen", PassageText, [] { return twoPanes(RecordedPassageLines()); }, kPassageHeight,
       nullptr, 0},
      // The stretch occurs twice in the source.
      {"twice in the source", [] { return passageLine(3) + "\n" + passageLine(3); }, RecordedPassageLines,
       kPassageHeight, nullptr, 0},
      // Line 0 (top 118) lies in the top fifth of a 700 pixel client area.
      {"middle word in the top fifth", [] { return passageLine(0); }, RecordedPassageLines, 700, nullptr, 0},
      // Line 6 (bottom about 277) lies within 45 pixels of a 300 pixel bottom.
      {"middle word near the bottom", [] { return passageLine(6); }, RecordedPassageLines, 300, nullptr, 0},
      // Five words a line can only match across lines.
      {"lines of five words", PassageText,
       [] { return Reflowed(RecordedPassageLines(), 5, 24, 120, 24); }, kPassageHeight, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Kept in a local because the match returns a box, and WordAt has to look that box up in the
    // same lines the matcher was given.
    const std::vector<RecognizedLine> lines = row.lines();
    const MatchResult result = MatchSourceInLines(row.source(), lines, row.client_height);
    if (row.clicked == nullptr) {
      EXPECT_FALSE(result.found);
      // A refused match must also carry no evidence, so that a caller comparing evidence alone
      // can't take it for a weak match.
      EXPECT_EQ(result.evidence, 0u);
      continue;
    }
    // A failed ASSERT leaves the whole test function, so the rows after it are not run. It is
    // needed here since the boxes mean nothing without a match.
    ASSERT_TRUE(result.found);
    EXPECT_EQ(WordAt(lines, result.target_box), row.clicked);
    // Within one line the region to watch is just the clicked word. A match across lines differs:
    // its stable box spans the chain.
    EXPECT_EQ(result.stable_box, result.target_box);
    EXPECT_EQ(result.evidence, row.evidence);
  }
}

TEST(MatchSourceAcrossLinesTest, ChainsAndFragments) {
  // A misread word breaks the chain's text but not the fragments around it.
  // Three lines only, so that no chain of whole lines can match.
  auto misread = [] {
    // Reflowed before the cut, so three lines of five words remain. The changed word is the third
    // of the second line, which leaves readable text on both sides of it.
    std::vector<RecognizedLine> lines = Reflowed(RecordedPassageLines(), 5, 24, 120, 24);
    lines.resize(3);
    lines[1][2].text = "fcr";
    return lines;
  };
  struct Row {
    const char* name;
    std::function<std::string()> source;
    std::function<std::vector<RecognizedLine>()> lines;
    const char* clicked;  // nullptr: no match
    // The default lets rows that don't fix an exact figure leave it out. The row that does expects
    // the sum of its fragments, 40 + 10 + 23 = 73; the 13 characters between them are not counted.
    std::uint64_t evidence = 0;  // 0: any of at least 40
  };
  const Row rows[] = {
      // The longest chain of four lines wins, clicked in its first word.
      {"lines of five words", PassageText, [] { return Reflowed(RecordedPassageLines(), 5, 24, 120, 24); },
       "orthopnoea."},
      // Its fragments: the whole first line (40), "onexertion" (10), the
      // whole third line (23), 13 characters apart.
      {"a misread word: fragments in source order", PassageText, misread, "Patient", 73},
      {"shown twice on screen", PassageText,
       [] { return twoPanes(Reflowed(RecordedPassageLines(), 5, 24, 120, 24)); }, nullptr},
      {"twice in the source", [] { return PassageText() + PassageText(); },
       [] { return Reflowed(RecordedPassageLines(), 5, 24, 120, 24); }, nullptr},
      {"fewer than 40 characters", [] { return std::string("Patient reports intermittent chest"); },
       [] { return Reflowed(RecordedPassageLines(), 2, 24, 120, 24); }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<RecognizedLine> lines = row.lines();
    // Each row must be out of reach of the matcher for single lines; otherwise it would say
    // nothing about what matching across lines adds.
    EXPECT_FALSE(MatchSourceInLines(row.source(), lines, kPassageHeight).found);
    // The matcher across lines takes segments, not lines. BuildSegments has by then split at wide
    // gaps and dropped words in the margins, so the client height goes to it and not to the
    // matcher.
    const MatchResult result = MatchSourceAcrossLines(row.source(), BuildSegments(lines, kPassageHeight));
    if (row.clicked == nullptr) {
      EXPECT_FALSE(result.found);
      continue;
    }
    ASSERT_TRUE(result.found);
    EXPECT_EQ(WordAt(lines, result.target_box), row.clicked);
    EXPECT_GE(result.evidence, 40u);
    if (row.evidence != 0) {
      EXPECT_EQ(result.evidence, row.evidence);
    }
    // The stable region holds the whole chain.
    EXPECT_LE(result.stable_box.left, result.target_box.left);
    // The clicked word sits in the first line, so the region has to reach well below it. A stable
    // box equal to the target box, as a match in one line gives, would fail here.
    EXPECT_GT(result.stable_box.bottom, result.target_box.bottom + 24);
  }
}

// A chain down an indented block: the second line starts 20 pixels to the
// right of the first, which is part of the block only when twice the line
// height reaches 20.
TEST(MatchSourceAcrossLinesTest, IndentAgainstLineHeight) {
  // The lines hold 31, 22 and 10 letters. None reaches 40 alone, and the second and third together
  // give 32, so a match depends on joining the first line to the second.
  const std::string source = "Patient reports intermittent chest tightness on exertion for three weeks";
  // The empty strings fill up the fixed row length; the layout skips them, as they would otherwise
  // become words of no width.
  const char* const texts[3][4] = {{"Patient", "reports", "intermittent", "chest"},
                                   {"tightness", "on", "exertion", "for"},
                                   {"three", "weeks", "", ""}};
  auto layout = [&](int line_height) {
    std::vector<RecognizedWord> segments;
    for (int line = 0; line < 3; ++line) {
      RecognizedLine words;
      int x = line == 1 ? 120 : 100;
      // The gap between lines stays 2 pixels whatever the height, so the two layouts differ in
      // line height and not in spacing. The first top, 200, is exactly where the top fifth of the
      // 1000 pixel client area ends, and is still accepted.
      const int top = 200 + line * (line_height + 2);
      for (const char* text : texts[line]) {
        if (*text == '\0') continue;
        // Seven pixels a letter: "Patient" runs from 100 to 149, the target box expected below.
        // The 5 pixels between words stay far under the gap of three line heights that would split
        // a segment.
        const int width = 7 * static_cast<int>(std::string(text).size());
        words.push_back(RecognizedWord{text, {x, top, x + width, top + line_height}, {}});
        x += width + 5;
      }
      for (const RecognizedWord& segment : BuildSegments({words}, 1000)) segments.push_back(segment);
    }
    return segments;
  };
  const MatchResult tall = MatchSourceAcrossLines(source, layout(10));
  ASSERT_TRUE(tall.found);
  EXPECT_EQ(tall.target_box, (PixelBox{100, 200, 149, 210}));
  // At height 9 twice the height is 18, less than the indent of 20, so the first line is cut off
  // from the rest. At 10 it is exactly 20, which still counts as the same block.
  EXPECT_FALSE(MatchSourceAcrossLines(source, layout(9)).found);
}

TEST(BuildSegmentsTest, SplitsAtWideGapsAndLeavesOutTheMargins) {
  // With a height of 500 the top fifth ends at 100 and the bottom margin starts at 455, so the
  // words at 50 to 60 and 460 to 470 drop out. The gap of 5 between the first two words keeps them
  // in one segment.
  const RecognizedLine line = {
      {"left", {10, 300, 40, 310}, {}},   {"pane", {45, 300, 75, 310}, {}},
      {"right", {200, 300, 240, 310}, {}},  // gap 125 > 3 x 10
      {"high", {300, 50, 330, 60}, {}},     // top fifth of 500
      {"low", {340, 460, 370, 470}, {}},    // lowest 45 pixels
  };
  const std::vector<RecognizedWord> segments = BuildSegments({line}, 500);
  ASSERT_EQ(segments.size(), 2u);
  // Each word is followed by a space, the last one too, so segment texts put end to end keep their
  // words apart.
  EXPECT_EQ(segments[0].text, "left pane ");
  EXPECT_EQ(segments[0].box, (PixelBox{10, 300, 75, 310}));
  // The box covers the whole segment while first_box keeps that of its first word, the kind of box
  // a chain's click lands on.
  EXPECT_EQ(segments[0].first_box, (PixelBox{10, 300, 40, 310}));
  EXPECT_EQ(segments[1].text, "right ");
}

TEST(SameRegionPixelsTest, ComparesOnlyTheBoxOfTheSameScreenArea) {
  auto capture = [] {
    ClientCapture made;
    made.screen_rect = {100, 50, 110, 58};
    made.width = 10;
    made.height = 8;
    // Four bytes a pixel, rows without padding. The buffer size must agree with width and height,
    // and those with the screen rectangle, for the unchanged row to compare as equal.
    made.pixels.assign(10 * 8 * 4, 0x20);
    return made;
  };
  auto pixel = [](ClientCapture& c, int x, int y) -> std::uint8_t& {
    // Returns a reference so that a row can write to the byte. Changing one byte by one, 0x20 to
    // 0x21, must already count as different: the comparison has no tolerance.
    return c.pixels[static_cast<std::size_t>((y * c.width + x) * 4 + 1)];
  };
  struct Row {
    const char* name;
    std::function<void(ClientCapture&)> change;
    PixelBox box;
    bool same;
  };
  // Right and bottom edges are exclusive: with a box ending at 6, pixel (5, 5) is inside and (6,
  // 5) is not. A box beyond the 10 by 8 area, or a cleared buffer, compares as different rather
  // than being clipped or read. A box of no width has nothing to compare and is the same even over
  // a changed pixel.
  const Row rows[] = {
      {"unchanged", [](ClientCapture&) {}, {2, 2, 6, 6}, true},
      {"repainted inside", [&](ClientCapture& c) { pixel(c, 5, 5) = 0x21; }, {2, 2, 6, 6}, false},
      {"repainted beside", [&](ClientCapture& c) { pixel(c, 6, 5) = 0x21; }, {2, 2, 6, 6}, true},
      {"window moved", [](ClientCapture& c) { c.screen_rect = {101, 50, 111, 58}; }, {2, 2, 6, 6}, false},
      {"no pixels", [](ClientCapture& c) { c.pixels.clear(); }, {2, 2, 6, 6}, false},
      {"box past the right edge", [](ClientCapture&) {}, {2, 2, 11, 6}, false},
      {"box past the bottom", [](ClientCapture&) {}, {2, 2, 6, 9}, false},
      {"box above the top", [](ClientCapture&) {}, {2, -1, 6, 6}, false},
      {"empty box", [&](ClientCapture& c) { pixel(c, 3, 3) = 0x21; }, {3, 3, 3, 6}, true},
      {"whole area", [](ClientCapture&) {}, {0, 0, 10, 8}, true},
  };
  for (const Row& row : rows) {
    const ClientCapture earlier = capture();
    ClientCapture fresh = capture();
    row.change(fresh);
    EXPECT_EQ(SameRegionPixels(earlier, fresh, row.box), row.same) << row.name;
  }
}

TEST(CaptureAreaForTest, OnlyViewableAreasWhollyOnTheRootAndWithinTheLimit) {
  struct Row {
    const char* name;
    bool viewable;
    int x, y, width, height;
    int root_width, root_height;
    bool found;
  };
  // The limit of 4096 is inclusive. Those rows use a root of 8192 so that the size limit, and not
  // the edge of the screen, decides. The area past the bottom fails because 600 + 500 = 1100
  // exceeds 1024.
  const Row rows[] = {
      {"on screen", true, 100, 50, 900, 500, 1280, 1024, true},
      {"unmapped", false, 100, 50, 900, 500, 1280, 1024, false},
      {"no width", true, 100, 50, 0, 500, 1280, 1024, false},
      {"left of the screen", true, -10, 50, 900, 500, 1280, 1024, false},
      {"past the bottom", true, 100, 600, 900, 500, 1280, 1024, false},
      {"4096 wide", true, 0, 0, 4096, 100, 8192, 8192, true},
      {"over 4096 wide", true, 0, 0, 4097, 100, 8192, 8192, false},
      {"over 4096 high", true, 0, 0, 100, 4097, 8192, 8192, false},
  };
  for (const Row& row : rows) {
    const CaptureArea area =
        CaptureAreaFor(row.viewable, row.x, row.y, row.width, row.height, row.root_width, row.root_height);
    EXPECT_EQ(area.found, row.found) << row.name;
    if (row.found) {
      // The rectangle holds edges, not a size: 900 by 500 at (100, 50) becomes {100, 50, 1000,
      // 550}.
      EXPECT_EQ(area.screen_rect, (PixelBox{row.x, row.y, row.x + row.width, row.y + row.height})) << row.name;
    }
  }
}

}  // namespace
}  // namespace runner::text_automation::scratchpad
