#include "app/macros/macro_placeholder_highlighter.h"

#include <algorithm>

#include <QColor>
#include <QTextCharFormat>
#include <QTextDocument>

namespace app {

std::vector<std::pair<int, int>> drawnPlaceholderRanges(std::vector<std::pair<int, int>> ranges, int textLength) {
  std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<int, int>> out;
  int drawnTo = 0;
  for (const auto& [start, end] : ranges) {
    if (start < 0 || end > textLength || start >= end || start < drawnTo) continue;
    out.emplace_back(start, end);
    drawnTo = end;
  }
  return out;
}

void MacroPlaceholderHighlighter::setRanges(std::vector<std::pair<int, int>> ranges, bool plain) {
  const int length = document() ? document()->characterCount() - 1 : 0;
  std::vector<std::pair<int, int>> drawn = plain ? std::vector<std::pair<int, int>>()
                                                 : drawnPlaceholderRanges(std::move(ranges), length);
  if (drawn == ranges_) return;
  ranges_ = std::move(drawn);
  rehighlight();
}

void MacroPlaceholderHighlighter::highlightBlock(const QString& text) {
  const int blockStart = currentBlock().position();
  const int blockEnd = blockStart + static_cast<int>(text.size());
  QTextCharFormat green;
  const QColor colour(71, 158, 76);
  green.setForeground(colour);
  green.setFontUnderline(true);
  green.setUnderlineColor(colour);
  for (const auto& [start, end] : ranges_) {
    const int from = std::max(start, blockStart);
    const int to = std::min(end, blockEnd);
    if (from < to) setFormat(from - blockStart, to - from, green);
  }
}

}  // namespace app
