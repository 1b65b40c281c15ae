/*
 * Loads the recorded passage and its word boxes from fixture files and derives other layouts from
 * them. Reflowed and Shifted take lines such as RecordedPassageLines returns and change the boxes
 * but not the words or their order, so WordAt can find a word again by its new box. A missing or
 * empty fixture ends in an exception, not in an empty result.
 */
#include "runner/tests/text_automation/scratchpad/recorded_words.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace runner::text_automation::scratchpad::testing {

namespace {

std::string fixture(const char* name) { return std::string(SCRATCHPAD_FIXTURES) + "/" + name; }

}  // namespace

std::string PassageText() {
  std::ifstream in(fixture("passage.txt"));
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().empty()) throw std::runtime_error("fixture passage missing");
  return text.str();
}

std::vector<RecognizedLine> RecordedPassageLines() {
  std::ifstream in(fixture("passage_words.tsv"));
  std::vector<RecognizedLine> lines;
  std::string row;
  while (std::getline(in, row)) {
    std::istringstream fields(row);
    std::size_t line = 0;
    PixelBox box;
    std::string word;
    fields >> line >> box.left >> box.top >> box.right >> box.bottom;
    // Drops the one separator after the last number; the rest of the row is the word, inner spaces
    // included.
    fields.ignore(1);
    std::getline(fields, word);
    if (lines.size() <= line) lines.resize(line + 1);
    lines[line].push_back(RecognizedWord{word, box, box});
  }
  if (lines.empty()) throw std::runtime_error("fixture words missing");
  return lines;
}

std::vector<RecognizedLine> Reflowed(const std::vector<RecognizedLine>& lines, int per_line, int left, int top,
                                     int line_height) {
  std::vector<RecognizedLine> flowed;
  int x = left;
  for (const RecognizedLine& line : lines) {
    for (const RecognizedWord& word : line) {
      if (flowed.empty() || static_cast<int>(flowed.back().size()) == per_line) {
        flowed.emplace_back();
        x = left;
      }
      // With top 100 and line_height 30, the third line starts at 160 and its boxes end at 180,
      // leaving a third of the height as a gap.
      const int y = top + line_height * static_cast<int>(flowed.size() - 1);
      const int width = word.box.right - word.box.left;
      const PixelBox box{x, y, x + width, y + line_height * 2 / 3};
      flowed.back().push_back(RecognizedWord{word.text, box, box});
      x += width + 6;
    }
  }
  return flowed;
}

std::vector<RecognizedLine> Shifted(std::vector<RecognizedLine> lines, int dx, int dy) {
  for (RecognizedLine& line : lines) {
    for (RecognizedWord& word : line) {
      word.box = {word.box.left + dx, word.box.top + dy, word.box.right + dx, word.box.bottom + dy};
      word.first_box = word.box;
    }
  }
  return lines;
}

std::string WordAt(const std::vector<RecognizedLine>& lines, const PixelBox& box) {
  for (const RecognizedLine& line : lines) {
    for (const RecognizedWord& word : line) {
      // All four edges must match; the first such word in reading order is returned.
      if (word.box == box) return word.text;
    }
  }
  return "";
}

}  // namespace runner::text_automation::scratchpad::testing
