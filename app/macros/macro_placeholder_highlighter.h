#pragma once
// Draws the placeholder ranges of the macro content field green and
// underlined. The ranges are taken in order of their start; one that
// begins before the end of the previous one, or lies outside the text, is
// skipped. While a Format Macro request runs the text is drawn plain.
#include <utility>
#include <vector>

#include <QSyntaxHighlighter>

namespace app {

class MacroPlaceholderHighlighter final : public QSyntaxHighlighter {
 public:
  explicit MacroPlaceholderHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

  // [start, end) in the document's characters.
  void setRanges(std::vector<std::pair<int, int>> ranges, bool plain);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  std::vector<std::pair<int, int>> ranges_;
};

// The ranges that are drawn, in order.
std::vector<std::pair<int, int>> drawnPlaceholderRanges(std::vector<std::pair<int, int>> ranges, int textLength);

}  // namespace app
