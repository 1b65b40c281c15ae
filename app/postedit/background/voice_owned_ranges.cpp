#include "app/postedit/background/voice_owned_ranges.h"

#include <algorithm>

namespace app {

namespace {

bool isVoiceWrite(RecentEditSource source) {
  return source == RecentEditSource::dareduzivCommit || source == RecentEditSource::macroInsert;
}

bool otherField(const TextView& a, const TextView& b) { return !a.empty() && !b.empty() && a != b; }

}  // namespace

void VoiceOwnedRanges::recordWindow(const RecentEditWindow& window) {
  const std::int64_t e = window->start;
  if (e < 0) return;
  const auto o = static_cast<std::int64_t>(window->beforeText.size());
  const auto t = static_cast<std::int64_t>(window->afterText.size());
  const bool voiceEdit = isVoiceWrite(window->source) || window->source == RecentEditSource::backgroundPostEdit;
  std::vector<VoiceOwnedRange> shifted;
  shifted.reserve(ranges_.size() + 1);
  const auto keep = [&shifted](std::int64_t start, std::int64_t end, const Text& key) {
    if (start < end) shifted.push_back({start, end, key});
  };
  for (const VoiceOwnedRange& range : ranges_) {
    const std::int64_t m = range.start;
    const std::int64_t l = range.end;
    if (otherField(range.focusKey, window->focusKey) || l <= e) {
      keep(m, l, range.focusKey);
    } else if (m >= e + o) {
      keep(m + t - o, l + t - o, range.focusKey);
    } else if (voiceEdit) {
      keep(std::min(m, e), e + o >= l ? e + t : l + t - o, range.focusKey);
    } else {
      keep(m, e, range.focusKey);
      if (e + o < l) keep(e + t, l + t - o, range.focusKey);
    }
  }
  ranges_ = std::move(shifted);
  if (!window->focusKey.empty()) merge(window->focusKey);
  if (window->focusKey.empty() || t == 0 || !isVoiceWrite(window->source)) return;
  ranges_.push_back({e, e + t, window->focusKey});
  merge(window->focusKey);
}

void VoiceOwnedRanges::merge(const TextView& focusKey) {
  std::vector<VoiceOwnedRange> field = rangesFor(focusKey);
  if (field.size() <= 1) return;
  std::erase_if(ranges_, [&focusKey](const VoiceOwnedRange& range) { return range.focusKey == focusKey; });
  VoiceOwnedRange running = field.front();
  for (std::size_t i = 1; i < field.size(); ++i) {
    if (field[i].start <= running.end) {
      running.end = std::max(running.end, field[i].end);
    } else {
      ranges_.push_back(running);
      running = field[i];
    }
  }
  ranges_.push_back(running);
}

std::vector<VoiceOwnedRange> VoiceOwnedRanges::rangesFor(const TextView& focusKey) const {
  std::vector<VoiceOwnedRange> out;
  if (focusKey.empty()) return out;
  for (const VoiceOwnedRange& range : ranges_) {
    if (range.focusKey == focusKey && range.start < range.end) out.push_back(range);
  }
  std::sort(out.begin(), out.end(), [](const VoiceOwnedRange& a, const VoiceOwnedRange& b) { return a.start < b.start; });
  return out;
}

std::vector<VoiceOwnedRange> VoiceOwnedRanges::overlapping(std::int64_t start, std::int64_t end,
                                                           const TextView& focusKey) const {
  std::vector<VoiceOwnedRange> out;
  if (focusKey.empty() || start >= end) return out;
  for (const VoiceOwnedRange& range : rangesFor(focusKey)) {
    const std::int64_t from = std::max(start, range.start);
    const std::int64_t to = std::min(end, range.end);
    if (from < to) out.push_back({from, to, range.focusKey});
  }
  return out;
}

bool VoiceOwnedRanges::ownsAny(std::int64_t start, std::int64_t end, const TextView& focusKey) const {
  return !overlapping(start, end, focusKey).empty();
}

void VoiceOwnedRanges::clearField(const TextView& focusKey) {
  if (focusKey.empty()) {
    ranges_.clear();
    return;
  }
  std::erase_if(ranges_, [&focusKey](const VoiceOwnedRange& range) { return range.focusKey == focusKey; });
}

}  // namespace app
