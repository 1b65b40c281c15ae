#pragma once
// The recorded recognition of the fixture passage (fixtures/passage.txt drawn
// into a 900 x 500 image and read by Tesseract once, by
// runner_record_scratchpad_recognition), and layouts made from it.
#include <string>
#include <vector>

#include "runner/text_automation/scratchpad/source_match.h"

namespace runner::text_automation::scratchpad::testing {

inline constexpr int kPassageWidth = 900;
inline constexpr int kPassageHeight = 500;

// The passage as the source text (its lines joined by line breaks).
std::string PassageText();
// The words of each recognised line, in image pixels.
std::vector<RecognizedLine> RecordedPassageLines();
// The same words flowed again into lines of `per_line` words from
// (left, top), `line_height` apart, each word keeping its recorded width.
std::vector<RecognizedLine> Reflowed(const std::vector<RecognizedLine>& lines, int per_line, int left, int top,
                                     int line_height);
// Every word moved by (dx, dy).
std::vector<RecognizedLine> Shifted(std::vector<RecognizedLine> lines, int dx, int dy);
// The word whose box is `box` ("" when none).
std::string WordAt(const std::vector<RecognizedLine>& lines, const PixelBox& box);

}  // namespace runner::text_automation::scratchpad::testing
