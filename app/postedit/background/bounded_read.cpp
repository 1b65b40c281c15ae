#include "app/postedit/background/bounded_read.h"

#include <algorithm>

#include "base/unicode.h"

namespace app {

bool BoundedReads::supportsRangeEdits(const FocusedTextInfo& read) {
  if (read->textPattern || read->win32Edit) return true;
  if (read->valuePattern || !read->canSetSelection) return false;
  return read->canReplaceSelection;
}

bool BoundedReads::covers(const FocusedTextInfo& read, std::int64_t start, std::int64_t end) {
  if (!read->windowed) return true;
  return start >= read->textSliceStartOffset &&
         read->textSliceStartOffset + static_cast<std::int64_t>(read->text.size()) >= end;
}

std::string BoundedReads::missReason(const std::optional<FocusedTextInfo>& read, std::int64_t start,
                                     std::int64_t end) {
  if (!read) return "no_snapshot";
  if (!(*read)->windowed) return "non_windowed_miss";
  const std::int64_t base = (*read)->sliceBase();
  const bool coversEnd = base + static_cast<std::int64_t>((*read)->text.size()) >= end;
  if (!coversEnd && (*read)->textWindowClippedEnd) {
    return start < base ? "window_clipped_end" : std::string(kFieldShorter);
  }
  if (start < base) return (*read)->textWindowClippedStart ? "window_clipped_start" : "start_shifted";
  return coversEnd ? "unknown_misalignment" : "end_shifted";
}

std::optional<std::int64_t> BoundedReads::fieldEndBefore(const std::optional<FocusedTextInfo>& read,
                                                         std::int64_t start, std::int64_t end) {
  if (missReason(read, start, end) != kFieldShorter) return std::nullopt;
  return (*read)->sliceBase() + static_cast<std::int64_t>((*read)->text.size());
}

namespace {

// The snippet cut at its first line break after index 0, trimmed.
TextView snippetOf(TextView text) {
  const std::size_t lineBreak = text.find_first_of(U"\r\n", 1);
  if (lineBreak != TextView::npos) text = text.substr(0, lineBreak);
  return base::unicode::strip(text);
}

}  // namespace

std::vector<RecentEditWindow> BoundedReads::withIds(std::vector<RecentEditWindow> windows, const std::set<Text>& ids) {
  if (!ids.empty()) std::erase_if(windows, [&ids](const RecentEditWindow& w) { return !ids.contains(w->id); });
  return windows;
}

std::optional<BoundedReads::Anchor> BoundedReads::readAnchor(const std::vector<RecentEditWindow>& windows,
                                                             std::int64_t start, std::int64_t end) {
  if (windows.empty() || start >= end) return std::nullopt;
  const RecentEditWindow* best = nullptr;
  std::int64_t bestOverlap = 0;
  for (const RecentEditWindow& window : windows) {
    const std::int64_t windowEnd = window->start + static_cast<std::int64_t>(window->afterText.size());
    const std::int64_t overlap = std::min(windowEnd, end) - std::max(window->start, start);
    if (!best || overlap > bestOverlap) {
      best = &window;
      bestOverlap = overlap;
    }
  }
  if (!best || bestOverlap <= 0) return std::nullopt;
  const TextView text = (*best)->afterText;
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t s = std::max((*best)->start, start);
  const std::int64_t d = s - (*best)->start;
  if (d < 0 || d >= length) return std::nullopt;
  const std::int64_t o = std::clamp<std::int64_t>(std::min((*best)->start + length, end) - s, 8, 96);
  TextView snippet = snippetOf(text.substr(static_cast<std::size_t>(d), static_cast<std::size_t>(std::min(length, d + o) - d)));
  if (snippet.size() < 4) {
    snippet = snippetOf(text.substr(static_cast<std::size_t>(d), static_cast<std::size_t>(std::min(length, d + 120) - d)));
  }
  if (snippet.size() < 4) return std::nullopt;
  return Anchor{s, Text(snippet.substr(0, 220))};
}

void RangeReadCache::store(PostEditInstant readAt, std::int64_t start, std::int64_t end, std::int64_t version,
                           FocusedTextInfo read) {
  entry_ = Entry{readAt, start, end, version, std::move(read)};
}

std::optional<FocusedTextInfo> RangeReadCache::lookup(PostEditInstant now, std::int64_t start, std::int64_t end,
                                                      std::int64_t version) const {
  if (!entry_ || entry_->start != start || entry_->end != end || entry_->version != version) return std::nullopt;
  const auto age = std::chrono::floor<std::chrono::milliseconds>(now - entry_->readAt);
  if (age >= BoundedReads::kCacheLife) return std::nullopt;
  return entry_->read;
}

bool RangeReadCache::holds(std::int64_t start, std::int64_t end, std::int64_t version, const Text& focusKey) const {
  if (!entry_ || entry_->start != start || entry_->end != end || entry_->version != version) return false;
  const Text& cached = entry_->read->focusKey;
  return cached.empty() || focusKey.empty() || cached == focusKey;
}

}  // namespace app
