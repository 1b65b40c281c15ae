/*
 * Finds where two texts differ and where a needle sits in a text, working on its arguments alone.
 * The recursive diff trims what both sides share, hands a small middle to alignCharacters and
 * splits a larger one at an anchor line. Hunks go into one output vector, and the offset passed
 * down turns positions within a slice into positions of the whole old text. Since the left part is
 * finished before the right one, the edits come out ascending, the order coalesceTextEdits needs
 * to see neighbours side by side.
 */
#include "app/scratchpad/richtext/text_edits.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace app {

namespace {

using Size = std::size_t;

std::int64_t at(Size value) { return static_cast<std::int64_t>(value); }

// The hunks of the longest-common-subsequence alignment of x and y.
void alignCharacters(TextView x, TextView y, std::int64_t base, std::vector<TextEdit>& out) {
  const Size n = x.size();
  const Size m = y.size();
  const Size width = m + 1;
  // cell(i, j) is the length of the longest common subsequence of x from i and y from j. Row n and
  // column m stay zero and stand for an exhausted side, so the fill runs from the ends backwards.
  std::vector<std::int32_t> table((n + 1) * width, 0);
  const auto cell = [&](Size i, Size j) -> std::int32_t& { return table[i * width + j]; };
  for (Size i = n; i-- > 0;) {
    for (Size j = m; j-- > 0;) {
      cell(i, j) = x[i] == y[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    }
  }
  Size i = 0;
  Size j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && x[i] == y[j]) {
      ++i;
      ++j;
      continue;
    }
    Size oi = i;
    Size oj = j;
    while ((oi < n || oj < m) && !(oi < n && oj < m && x[oi] == y[oj])) {
      // Steps to the side that keeps the longer common rest; a tie consumes new text first. "ab"
      // to "ba" ties at 1, so "b" is inserted at 0, "a" is kept, and [1, 2) is then deleted.
      const bool dropOld = oj >= m || (oi < n && cell(oi, oj + 1) < cell(oi + 1, oj));
      if (dropOld) {
        ++oi;
      } else {
        ++oj;
      }
    }
    out.push_back({base + at(i), base + at(oi), Text(y.substr(j, oj - j))});
    i = oi;
    j = oj;
  }
}

struct Line {
  Size start;
  Size end;  // after its LF
};

void diff(TextView a, TextView b, std::int64_t offset, std::vector<TextEdit>& out) {
  Size p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  Size ea = a.size();
  Size eb = b.size();
  // Stopping at p keeps the suffix from reusing prefix characters: "aa" to "aaa" gives p = 2, ea =
  // 2, eb = 3, one insertion at 2.
  while (ea > p && eb > p && a[ea - 1] == b[eb - 1]) {
    --ea;
    --eb;
  }
  const TextView oldMiddle = a.substr(p, ea - p);
  const TextView newMiddle = b.substr(p, eb - p);
  if (oldMiddle.empty() && newMiddle.empty()) return;
  if (oldMiddle.empty() || newMiddle.empty()) {
    out.push_back({offset + at(p), offset + at(ea), Text(newMiddle)});
    return;
  }
  // Multiplied as floating point because the product of two sizes could wrap and pass for a small
  // one.
  const auto product = static_cast<long double>(oldMiddle.size()) * static_cast<long double>(newMiddle.size());
  if (product <= static_cast<long double>(kAlignmentLimit)) {
    alignCharacters(oldMiddle, newMiddle, offset + at(p), out);
    return;
  }
  std::vector<Line> lines;
  for (Size start = 0; start < oldMiddle.size();) {
    const Size lf = oldMiddle.find(U'\n', start);
    if (lf == TextView::npos) break;
    // Blank lines and a last line without LF are no anchor candidates.
    if (lf > start) lines.push_back({start, lf + 1});
    start = lf + 1;
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& l, const Line& r) { return l.end - l.start > r.end - r.start; });
  for (const Line& line : lines) {
    const TextView text = oldMiddle.substr(line.start, line.end - line.start);
    const Size found = newMiddle.find(text);
    // Searching again from found + 1 also catches an overlapping repeat; an ambiguous line could
    // pair the wrong places.
    if (found == TextView::npos || newMiddle.find(text, found + 1) != TextView::npos) continue;
    diff(oldMiddle.substr(0, line.start), newMiddle.substr(0, found), offset + at(p), out);
    // The anchor itself yields no edit. The right part starts at line.end of the old middle, hence
    // both p and line.end in its offset.
    diff(oldMiddle.substr(line.end), newMiddle.substr(found + text.size()), offset + at(p) + at(line.end), out);
    return;
  }
  out.push_back({offset + at(p), offset + at(ea), Text(newMiddle)});
}

}  // namespace

Text normalizeLineEndings(TextView text) {
  Text out;
  out.reserve(text.size());
  for (Size i = 0; i < text.size(); ++i) {
    if (text[i] != U'\r') {
      out += text[i];
      continue;
    }
    out += U'\n';
    if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
  }
  return out;
}

std::vector<TextEdit> computeTextEdits(TextView oldText, TextView newText) {
  std::vector<TextEdit> edits;
  diff(oldText, newText, 0, edits);
  return edits;
}

std::vector<TextEdit> coalesceTextEdits(const std::vector<TextEdit>& edits, TextView oldText) {
  if (edits.size() < 2) return edits;
  std::vector<TextEdit> out{edits.front()};
  for (Size k = 1; k < edits.size(); ++k) {
    const TextEdit& edit = edits[k];
    TextEdit& kept = out.back();
    const std::int64_t gap = edit.start - kept.end;
    // The gap is measured from the edit as merged so far, so a chain may span more than
    // kCoalesceGap in total. The bounds checks keep substr from throwing. With old text "cdef" at
    // [5, 9), {3, 5, "x"} and {9, 9, "y"} become {3, 9, "xcdefy"}.
    if (gap >= 0 && gap <= kCoalesceGap && kept.end <= at(oldText.size()) && edit.start <= at(oldText.size())) {
      const TextView between = oldText.substr(static_cast<Size>(kept.end), static_cast<Size>(gap));
      if (between.find(U'\n') == TextView::npos) {
        kept.text += between;
        kept.text += edit.text;
        kept.end = edit.end;
        continue;
      }
    }
    out.push_back(edit);
  }
  return out;
}

std::int64_t nearestOccurrence(TextView text, TextView needle, std::int64_t position) {
  std::int64_t best = -1;
  std::int64_t bestDistance = 0;
  for (Size found = text.find(needle); found != TextView::npos; found = text.find(needle, found + 1)) {
    const std::int64_t distance = at(found) > position ? at(found) - position : position - at(found);
    if (best < 0 || distance < bestDistance) {
      best = at(found);
      bestDistance = distance;
    }
    // An empty needle also matches at text.size(); the search ends there.
    if (found >= text.size()) break;
  }
  return best;
}

std::int64_t uniqueOccurrence(TextView text, TextView needle) {
  // An empty needle would be found at 0 without marking any place.
  if (needle.empty()) return -1;
  const Size first = text.find(needle);
  if (first == TextView::npos || text.find(needle, first + 1) != TextView::npos) return -1;
  return at(first);
}

}  // namespace app
