#include "app/overlay/view/overlay_cards.h"

#include <algorithm>
#include <cmath>

namespace app {

double defaultCardWidth(std::optional<double> defaultWindowWidth, double dpr, std::optional<double> firstAvailable) {
  const double ratio = std::isfinite(dpr) && dpr > 0.0 ? dpr : 1.0;
  if (defaultWindowWidth && *defaultWindowWidth > 0.0) return std::max(0.0, *defaultWindowWidth / ratio - 24.0);
  if (firstAvailable && *firstAvailable > 0.0) return *firstAvailable;
  return 0.0;
}

std::vector<TranscriptRun> transcriptRuns(const std::u32string& text,
                                          std::optional<std::pair<std::int64_t, std::int64_t>> selection,
                                          const std::vector<std::pair<std::int64_t, std::int64_t>>& macroRanges) {
  if (text.empty()) return {TranscriptRun{}};
  const auto length = static_cast<std::int64_t>(text.size());
  const auto slice = [&text](std::int64_t from, std::int64_t to) {
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  std::vector<TranscriptRun> runs;
  if (selection && selection->first < selection->second) {
    const std::int64_t s = std::clamp<std::int64_t>(selection->first, 0, length);
    const std::int64_t e = std::clamp<std::int64_t>(selection->second, s, length);
    if (s > 0) runs.push_back({slice(0, s), TranscriptRunStyle::plain});
    if (e > s) runs.push_back({slice(s, e), TranscriptRunStyle::selection});
    if (e < length) runs.push_back({slice(e, length), TranscriptRunStyle::plain});
    return runs;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const auto& [from, to] : macroRanges) {
    const std::int64_t start = std::clamp<std::int64_t>(from, 0, length);
    const std::int64_t end = std::clamp<std::int64_t>(to, 0, length);
    if (start < end) ranges.emplace_back(start, end);
  }
  if (ranges.empty()) return {TranscriptRun{text, TranscriptRunStyle::plain}};
  std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::int64_t cursor = 0;
  for (const auto& [start, end] : ranges) {
    if (start < cursor) continue;
    if (start > cursor) runs.push_back({slice(cursor, start), TranscriptRunStyle::plain});
    runs.push_back({slice(start, end), TranscriptRunStyle::macro});
    cursor = end;
  }
  if (cursor < length) runs.push_back({slice(cursor, length), TranscriptRunStyle::plain});
  return runs;
}

}  // namespace app
