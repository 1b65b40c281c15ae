/*
 * Cuts a text at its grapheme boundaries, which Qt finds in UTF-16 and which are converted back to
 * code-point offsets. The public functions count or slice by that list, and the views they return
 * point into the caller's text, which must outlive them.
 */
#include "app/scratchpad/richtext/graphemes.h"

#include <vector>

#include <QString>
#include <QTextBoundaryFinder>

namespace app {

namespace {

// The code-point offsets of the text's grapheme boundaries, 0 and the end
// included.
std::vector<std::size_t> boundaries(TextView text) {
  // The list has one entry more than there are graphemes; an empty text gives {0} and so a count
  // of 0.
  std::vector<std::size_t> out{0};
  if (text.empty()) return out;
  const QString utf16 = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
  // UTF-16 offset -> code-point offset, walking both together.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, utf16);
  std::size_t points = 0;
  qsizetype units = 0;
  for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
    while (units < next) {
      // A surrogate pair is two units but one code point: for a, U+1F600, b the boundaries 1, 3, 4
      // become 1, 2, 3.
      units += QChar::isHighSurrogate(utf16.at(units).unicode()) && units + 1 < utf16.size() ? 2 : 1;
      ++points;
    }
    out.push_back(points);
  }
  return out;
}

}  // namespace

std::int64_t graphemeCount(TextView text) { return static_cast<std::int64_t>(boundaries(text).size()) - 1; }

TextView firstGraphemes(TextView text, std::int64_t count) {
  const std::vector<std::size_t> cuts = boundaries(text);
  const auto total = static_cast<std::int64_t>(cuts.size()) - 1;
  if (count <= 0) return text.substr(0, 0);
  if (count >= total) return text;
  return text.substr(0, cuts[static_cast<std::size_t>(count)]);
}

TextView lastGraphemes(TextView text, std::int64_t count) {
  const std::vector<std::size_t> cuts = boundaries(text);
  const auto total = static_cast<std::int64_t>(cuts.size()) - 1;
  if (count <= 0) return text.substr(text.size());
  if (count >= total) return text;
  return text.substr(cuts[static_cast<std::size_t>(total - count)]);
}

}  // namespace app
