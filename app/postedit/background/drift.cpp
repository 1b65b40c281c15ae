#include "app/postedit/background/drift.h"
#include "app/postedit/background/post_edit_text.h"

#include <algorithm>
#include <cstdlib>

#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/postedit/background/candidates.h"
#include "app/postedit/background/counters.h"
#include "app/postedit/background/post_edit_log.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr std::int64_t kBand = 24;
constexpr std::int64_t kMaxShift = 25;

bool insideRead(const FocusedTextInfo& read, std::int64_t a, std::int64_t b) {
  if (!read->windowed) return true;
  const std::int64_t base = read->sliceBase();
  return a >= base && b <= base + static_cast<std::int64_t>(read->text.size());
}

TextView windowTextFor(const RecentEditWindow& window, std::int64_t a, std::int64_t b) {
  const TextView text = window->afterText;
  const auto from = static_cast<std::size_t>(std::clamp<std::int64_t>(a - window->start, 0, text.size()));
  const auto to = static_cast<std::size_t>(std::clamp<std::int64_t>(b - window->start, from, text.size()));
  return text.substr(from, to - from);
}

bool droppedControl(char32_t c) {
  return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

bool droppedInvisible(char32_t c) {
  return c == U'\u200B' || c == U'\u200C' || c == U'\u200D' || c == U'\u2060' || c == U'\uFEFF' || c == U'\uFFFC' ||
         c == U'\uFFFD';
}

}  // namespace

Text normalizeForDriftCompare(TextView text) {
  Text out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (droppedControl(c) || droppedInvisible(c)) continue;
    if (c == U'\u00A0' || base::unicode::is_whitespace(c)) continue;
    out += c;
  }
  return out;
}

bool windowMatchesLive(const FocusedTextInfo& read, const RecentEditWindow& window, std::int64_t a, std::int64_t b) {
  if (a >= b) return true;
  if (!insideRead(read, a, b)) return false;
  return normalizeForDriftCompare(windowTextFor(window, a, b)) == normalizeForDriftCompare(read->textBetween(a, b));
}

std::optional<RecentEditWindow> reanchorWindow(const FocusedTextInfo& read, const RecentEditWindow& window,
                                               std::int64_t a, std::int64_t b) {
  if (a >= b || (read->windowed && !insideRead(read, a, b))) return std::nullopt;
  const TextView expected = windowTextFor(window, a, b);
  const TextView text = read->text;
  if (expected.empty() || expected.size() > text.size()) return std::nullopt;
  const std::int64_t h = read->toLocalOffset(a);
  const std::int64_t lo = std::max<std::int64_t>(h - kBand, 0);
  const std::int64_t hi = std::min(static_cast<std::int64_t>(text.size() - expected.size()), h + kBand);
  std::optional<std::int64_t> found;
  for (std::int64_t q = lo; q <= hi; ++q) {
    if (text.compare(static_cast<std::size_t>(q), expected.size(), expected) != 0) continue;
    if (found) return std::nullopt;  // twice in the band
    found = q;
  }
  if (!found) return std::nullopt;
  const std::int64_t d = read->toDocumentOffset(*found) - a;
  if (std::llabs(d) >= kMaxShift) return std::nullopt;
  return withStart(window, window->start + d);
}

DriftCheck verifyWindowsForDrift(const DriftCheckDeps& deps, const FocusedTextInfo& read,
                                 const std::vector<RecentEditWindow>& windows, std::int64_t start, std::int64_t end) {
  const std::vector<CorrectedRegion> corrected = deps.corrected.sorted(deps.now);
  std::vector<RecentEditWindow> passed;
  passed.reserve(windows.size());
  for (const RecentEditWindow& window : windows) {
    const std::int64_t a = std::max(window->start, start);
    const std::int64_t b = std::min(windowEnd(window), end);
    if (a >= b) {
      passed.push_back(window);
      continue;
    }
    if (!window->focusKey.empty() && !read->focusKey.empty() && window->focusKey != read->focusKey) {
      return "window=" + toUtf8(window->id) + " focusChanged";
    }
    const bool recentlyCorrected = std::any_of(corrected.begin(), corrected.end(), [&](const CorrectedRegion& r) {
      return std::max(r.start, a) < std::min(r.end, b);
    });
    if (!insideRead(read, a, b) || recentlyCorrected || windowMatchesLive(read, window, a, b)) {
      passed.push_back(window);
      continue;
    }
    const std::optional<RecentEditWindow> moved = reanchorWindow(read, window, a, b);
    if (moved && windowMatchesLive(read, *moved, std::max((*moved)->start, start), std::min(windowEnd(*moved), end))) {
      deps.counters.increment("bpe_drift_reanchored");
      deps.log.debug("Reanchored drifted window " + toUtf8(window->id) + ": " + std::to_string(window->start) + "-" +
                     std::to_string(windowEnd(window)) + " -> " + std::to_string((*moved)->start) + "-" +
                     std::to_string(windowEnd(*moved)));
      passed.push_back(*moved);
      continue;
    }
    deps.counters.increment("bpe_drift_mismatch");
    return "window=" + toUtf8(window->id) + " range=" + std::to_string(a) + "-" + std::to_string(b) +
           " expectedLen=" + std::to_string(windowTextFor(window, a, b).size()) +
           " liveLen=" + std::to_string(read->textBetween(a, b).size());
  }
  return passed;
}

}  // namespace app
