#include "app/postedit/background/candidates.h"
#include "app/postedit/background/post_edit_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "app/engine_link/engine_clock.h"
#include "app/postedit/background/counters.h"
#include "app/postedit/background/replay_queue.h"
#include "app/postedit/background/voice_owned_ranges.h"
#include "base/unicode.h"

namespace app {

namespace {

using std::chrono::milliseconds;

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isSentenceCloser(char32_t c) { return c == U')' || c == U']' || c == U'}' || c == U'"' || c == U'\''; }

bool isBlank(TextView text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return base::unicode::is_whitespace(c); });
}

bool isFieldSource(RecentEditSource source) {
  return source == RecentEditSource::dareduzivCommit || source == RecentEditSource::macroInsert;
}

// A window that only breaks the structure: whitespace holding a line
// break, or a lone ":" heading mark.
bool isStructuralBreak(const RecentEditWindow& window) {
  const Text& text = window->afterText;
  if (text.empty()) return false;
  const bool hasBreak = text.find_first_of(U"\r\n") != Text::npos;
  if (hasBreak) return isBlank(text);
  return base::unicode::strip(text) == U":";
}

// The first word start at or after `from` (a non-whitespace character
// after whitespace or at the text start); none when there is none.
std::optional<std::int64_t> firstWordStartFrom(TextView text, std::int64_t from) {
  const auto n = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < n; ++i) {
    if (base::unicode::is_whitespace(text[i])) continue;
    if (i == 0 || base::unicode::is_whitespace(text[i - 1])) return i;
  }
  return std::nullopt;
}

std::string windowKey(const std::vector<RecentEditWindow>& cluster, std::int64_t start, std::int64_t end) {
  return toUtf8(cluster.front()->id) + "_" + toUtf8(cluster.back()->id) + "_" + std::to_string(start) + "_" +
         std::to_string(end);
}

void sortByStart(std::vector<RecentEditWindow>& windows) {
  std::stable_sort(windows.begin(), windows.end(),
                   [](const RecentEditWindow& a, const RecentEditWindow& b) { return a->start < b->start; });
}

bool holdsId(const std::vector<RecentEditWindow>& windows, const Text& id) {
  return std::any_of(windows.begin(), windows.end(), [&id](const RecentEditWindow& w) { return w->id == id; });
}

}  // namespace

std::vector<std::int64_t> findSentenceStarts(TextView text) {
  std::vector<std::int64_t> ends;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    if (c != U'.' && c != U'!' && c != U'?') continue;
    if (i > 0 && i + 1 < n && isAsciiDigit(text[i - 1]) && isAsciiDigit(text[i + 1])) continue;
    std::size_t j = i + 1;
    while (j < n && isSentenceCloser(text[j])) ++j;
    if (j != n && !base::unicode::is_whitespace(text[j])) continue;
    const auto end = static_cast<std::int64_t>(j);
    if (ends.empty() || ends.back() != end) ends.push_back(end);
  }
  return ends;
}

// ---- RecentCorrectedRegions ----

void RecentCorrectedRegions::prune(PostEditInstant now) {
  std::erase_if(regions_, [now](const CorrectedRegion& region) { return now - region.correctedAt > kLifetime; });
}

void RecentCorrectedRegions::add(std::int64_t end, std::int64_t start, std::set<Text> windowIds,
                                 PostEditInstant now) {
  prune(now);
  regions_.push_back({start, end, now, std::move(windowIds)});
  while (regions_.size() > kMaxRegions) regions_.pop_front();
}

std::vector<CorrectedRegion> RecentCorrectedRegions::sorted(PostEditInstant now) {
  prune(now);
  std::vector<CorrectedRegion> out(regions_.begin(), regions_.end());
  std::stable_sort(out.begin(), out.end(),
                   [](const CorrectedRegion& a, const CorrectedRegion& b) { return a.start < b.start; });
  return out;
}

std::optional<std::string> RecentCorrectedRegions::overlapReason(const PostEditCandidate& candidate,
                                                                 PostEditInstant now) {
  prune(now);
  const std::int64_t length = candidate.length();
  if (regions_.empty() || length <= 0) return std::nullopt;
  const auto coveredBy = [&candidate](const std::set<Text>& ids) {
    return std::all_of(candidate.windows.begin(), candidate.windows.end(),
                       [&ids](const RecentEditWindow& w) { return ids.contains(w->id); });
  };
  std::set<Text> allIds;
  for (const CorrectedRegion& region : regions_) {
    allIds.insert(region.windowIds.begin(), region.windowIds.end());
    const std::int64_t overlap = std::min(region.end, candidate.end) - std::max(region.start, candidate.start);
    if (overlap <= 0) continue;
    if (overlap * 100 < length * 60 || !coveredBy(region.windowIds)) continue;
    const auto percent = static_cast<long long>(std::llround(static_cast<double>(overlap) * 100.0 / static_cast<double>(length)));
    return "overlaps corrected region " + std::to_string(region.start) + "-" + std::to_string(region.end) +
           " (overlap=" + std::to_string(percent) + "%, no new windows)";
  }
  if (!candidate.windows.empty() && coveredBy(allIds)) {
    std::set<Text> ids;
    for (const RecentEditWindow& w : candidate.windows) ids.insert(w->id);
    return "all " + std::to_string(ids.size()) + " window(s) already corrected";
  }
  return std::nullopt;
}

// ---- PostEditDispatchLog ----

void PostEditDispatchLog::recordDispatch(PostEditInstant now) {
  std::erase_if(dispatchTimes_, [now](PostEditInstant at) { return now - at > kKeep; });
  const bool full = dispatchTimes_.size() >= kMaxDispatches;
  dispatchTimes_.push_back(now);
  if (full) dispatchTimes_.pop_front();
}

bool PostEditDispatchLog::shouldStaleSweep(bool freshPriority, PostEditInstant now, PostEditCounters& counters) const {
  if (freshPriority) {
    counters.increment("stale_sweep_skipped_fresh_priority");
    return false;
  }
  if (knownExtent_ < kStaleSweepMinimumExtent) return false;
  return pauseSweepArmed_ || (lastAppliedAt_ && now - *lastAppliedAt_ >= kStaleSweepAfterApply);
}

void PostEditDispatchLog::reset() {
  dispatchTimes_.clear();
  knownExtent_ = 0;
  pauseSweepArmed_ = false;
  lastAppliedAt_.reset();
}

// ---- CandidateSelector ----

CandidateSelector::CandidateSelector(CandidateSelectorDeps deps, CandidateFieldState& state)
    : deps_(std::move(deps)), state_(state) {}

PostEditInstant CandidateSelector::now() const { return deps_.clock.monotonicNow(); }

PostEditInstant CandidateSelector::instantOf(const TimePoint& recordedAt) const {
  const std::int64_t age = epochMicros() - recordedAt.microsecondsSinceEpoch();
  return now() - std::chrono::microseconds(age);
}

std::int64_t CandidateSelector::epochMicros() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(deps_.clock.wallNow().time_since_epoch()).count();
}

const std::vector<RecentEditWindow>& CandidateSelector::ledgerWindows() const {
  if (passDepth_ == 0 || !cache_) cache_ = Cache{deps_.ledger.windowsSnapshot(), std::nullopt, std::nullopt};
  return cache_->ledger;
}

const std::vector<RecentEditWindow>& CandidateSelector::eligibleCached() const {
  const std::vector<RecentEditWindow>& ledger = ledgerWindows();
  (void)ledger;
  if (!cache_->field) cache_->field = windowsSinceNewest();
  if (!cache_->eligible) cache_->eligible = eligibleFrom(*cache_->field);
  return *cache_->eligible;
}

Text CandidateSelector::currentFocusKey() const {
  if (!state_.trackedFocusKey.empty()) return state_.trackedFocusKey;
  for (const RecentEditWindow& window : ledgerWindows()) {
    if (isFieldSource(window->source) && !window->focusKey.empty()) return window->focusKey;
  }
  return {};
}

std::vector<RecentEditWindow> CandidateSelector::windowsSinceNewest() const {
  const Text key = currentFocusKey();
  std::vector<RecentEditWindow> out;
  if (passDepth_ > 0 && cache_ && cache_->field) return *cache_->field;
  const std::vector<RecentEditWindow>& ledger = ledgerWindows();
  out.reserve(ledger.size());
  for (const RecentEditWindow& window : ledger) {
    if (window->start < 0 || !isFieldSource(window->source)) continue;
    if (!key.empty() && window->focusKey != key) continue;
    out.push_back(window);
  }
  if (passDepth_ > 0 && cache_) cache_->field = out;
  return out;
}

namespace {

bool inOpenTurn(const RecentEditWindow& window, const std::vector<std::pair<std::int64_t, std::int64_t>>& open) {
  const std::int64_t start = window->start;
  const std::int64_t end = windowEnd(window);
  return start < end && std::any_of(open.begin(), open.end(), [&](const auto& range) {
           return range.first < end && range.second > start;
         });
}

}  // namespace

std::vector<RecentEditWindow> CandidateSelector::eligibleFrom(const std::vector<RecentEditWindow>& fieldWindows) const {
  const auto open = deps_.turns.openTurnRanges();
  std::vector<RecentEditWindow> out;
  out.reserve(fieldWindows.size());
  for (const RecentEditWindow& window : fieldWindows) {
    if (open.empty() || !inOpenTurn(window, open)) out.push_back(window);
  }
  return out;
}

std::vector<RecentEditWindow> CandidateSelector::eligibleWindows() {
  const std::vector<RecentEditWindow> fieldWindows = windowsSinceNewest();
  const auto open = deps_.turns.openTurnRanges();
  std::vector<RecentEditWindow> eligible;
  eligible.reserve(fieldWindows.size());
  for (const RecentEditWindow& window : fieldWindows) {
    if (open.empty() || !inOpenTurn(window, open)) {
      eligible.push_back(window);
    } else if (state_.deferredOpenTurnWindowIds.insert(window->id).second) {
      deps_.counters.increment("deferred_open_turn");
    }
  }
  if (!state_.deferredOpenTurnWindowIds.empty()) {
    std::erase_if(state_.deferredOpenTurnWindowIds, [&](const Text& id) { return !holdsId(fieldWindows, id); });
  }
  return eligible;
}

CandidateSelector::ActivityBase CandidateSelector::activityBase(const TextView& focusKey) const {
  const std::vector<RecentEditWindow>& eligible = eligibleCached();
  const RecentEditWindow* newest = nullptr;
  for (const RecentEditWindow& window : eligible) {
    if (focusKey.empty() || window->focusKey.empty() || window->focusKey == focusKey) {
      newest = &window;
      break;
    }
  }
  const std::int64_t newestStart = newest ? (*newest)->start : 0;
  const std::int64_t newestEnd = newest ? windowEnd(*newest) : 0;
  const auto turn = deps_.ledger.lastTurnRange();
  ActivityBase base{newestStart, newestEnd};
  if (turn) base.activeEnd = std::max(base.activeEnd, turn->second);
  if (state_.highWaterMark > 0) base.activeEnd = std::max(base.activeEnd, state_.highWaterMark);
  if (state_.lastAnchorOffset > 0) base.activeEnd = std::max(base.activeEnd, state_.lastAnchorOffset);
  if (turn && turn->second >= newestEnd) base.activeStart = turn->first;
  if (state_.highWaterMark > 0 && state_.highWaterMark >= std::max(newestEnd, base.activeStart)) {
    base.activeStart = state_.highWaterMark;
  }
  if (state_.lastAnchorOffset > 0 && state_.lastAnchorOffset >= std::max(newestEnd, base.activeStart)) {
    base.activeStart = state_.lastAnchorOffset;
  }
  return base;
}

BackgroundCandidateActivity CandidateSelector::candidateActivity(const PostEditCandidate& candidate) const {
  const ActivityBase base = activityBase(candidate.focusKey);
  const std::int64_t behind = candidate.end < base.activeEnd ? base.activeEnd - candidate.end : 0;
  const bool near = base.activeEnd > 0 && candidate.start < base.activeEnd + kTrailingDistance &&
                    std::max<std::int64_t>(base.activeStart - kTrailingDistance, 0) < candidate.end;
  return BackgroundCandidateActivity({.activeStart = base.activeStart,
                                      .activeEnd = base.activeEnd,
                                      .distanceBehindActive = behind,
                                      .isNearRecentInjection = near,
                                      .isTrailing = behind >= kTrailingDistance,
                                      .isOrphanRisk = behind >= kOrphanDistance && !near});
}

bool CandidateSelector::clearOfLiveTail(std::int64_t end, const TextView& focusKey) const {
  const ActivityBase base = activityBase(focusKey);
  return base.activeEnd > 0 && base.activeEnd - end >= kLiveTailClearance;
}

std::vector<RecentEditWindow> CandidateSelector::windowCluster(const std::vector<RecentEditWindow>& eligible) const {
  std::vector<RecentEditWindow> cluster;
  if (eligible.empty()) return cluster;
  cluster.push_back(eligible.front());
  std::int64_t start = eligible.front()->start;
  std::int64_t end = windowEnd(eligible.front());
  const auto tryJoin = [&](const RecentEditWindow& window) {
    const std::int64_t joinedStart = std::min(start, window->start);
    const std::int64_t joinedEnd = std::max(end, windowEnd(window));
    if (joinedEnd - joinedStart > kClusterMaxSpan || cluster.size() >= kClusterMaxWindows) return false;
    cluster.push_back(window);
    start = joinedStart;
    end = joinedEnd;
    return true;
  };
  std::vector<RecentEditWindow> setAside;
  for (std::size_t i = 1; i < eligible.size(); ++i) {
    const RecentEditWindow& window = eligible[i];
    if (windowEnd(window) < start - kClusterJoinDistance || window->start > end + kClusterJoinDistance) {
      setAside.push_back(window);
      continue;
    }
    if (!tryJoin(window)) break;
  }
  const PostEditInstant at = now();
  for (const RecentEditWindow& window : setAside) {
    if (at - instantOf(window->recordedAt) > kSetAsideMaxAge) continue;
    const std::int64_t distance = std::max(start - windowEnd(window), window->start - end);
    if (distance > kSetAsideMaxDistance) continue;
    if (!tryJoin(window)) break;
  }
  // Spoken commands that wrote right next to the stretch belong to it.
  const Text& clusterKey = cluster.front()->focusKey;
  for (const RecentEditWindow& window : ledgerWindows()) {
    if (window->source != RecentEditSource::voiceCommand || window->start < 0 || holdsId(cluster, window->id)) continue;
    if (!window->focusKey.empty() && !clusterKey.empty() && window->focusKey != clusterKey) continue;
    if (windowEnd(window) < start - 4 || window->start > end + 4) continue;
    const std::int64_t joinedStart = std::min(start, window->start);
    const std::int64_t joinedEnd = std::max(end, windowEnd(window));
    if (joinedEnd - joinedStart > kClusterMaxSpan) continue;
    cluster.push_back(window);
    start = joinedStart;
    end = joinedEnd;
  }
  sortByStart(cluster);
  return cluster;
}

bool CandidateSelector::touchesRecentWindows(const PostEditCandidate& candidate,
                                             const std::vector<RecentEditWindow>& eligible) const {
  if (candidate.windows.empty() || candidate.focusKey.empty() || eligible.empty()) return false;
  std::int64_t lo = eligible.front()->start;
  std::int64_t hi = windowEnd(eligible.front());
  if (eligible.size() > 1) {
    lo = std::min(lo, eligible[1]->start);
    hi = std::max(hi, windowEnd(eligible[1]));
  }
  return candidate.start < hi + kTouchDistance && lo - kTouchDistance < candidate.end;
}

bool CandidateSelector::usable(const PostEditCandidate& candidate) {
  return !state_.retiredCandidateKeys.contains(candidate.key) && !deps_.corrected.overlapReason(candidate, now());
}

std::optional<PostEditCandidate> CandidateSelector::replayCandidate(const std::vector<RecentEditWindow>& eligible) {
  std::optional<PostEditCandidate> offered = deps_.replay.next(deps_.corrected, now());
  if (!offered || state_.retiredCandidateKeys.contains(offered->key)) return std::nullopt;
  const Text focus = currentFocusKey();
  const BackgroundCandidateActivity activity = candidateActivity(*offered);
  const bool gone = (!offered->focusKey.empty() && offered->focusKey != focus) || offered->windows.empty() ||
                    !deps_.voiceOwned.ownsAny(offered->start, offered->end, offered->focusKey) ||
                    activity->isOrphanRisk;
  if (!gone && (touchesRecentWindows(*offered, eligible) || activity->isTrailing || offered->isReplay())) {
    return offered;
  }
  state_.retiredCandidateKeys.insert(offered->key);
  return std::nullopt;
}

std::optional<PostEditCandidate> CandidateSelector::sentenceCandidate(const std::vector<RecentEditWindow>& cluster,
                                                                      const Text& text,
                                                                      const std::vector<std::int64_t>& ends,
                                                                      std::size_t endIndex) const {
  const std::int64_t e = ends[endIndex];
  std::int64_t startIndex = 0;
  bool taken = false;
  for (std::size_t k = endIndex + 1; k-- > 0;) {
    const std::int64_t previous = k > 0 ? ends[k - 1] : 0;
    const std::int64_t span = e - previous;
    if (span < kSentenceSpan) {
      startIndex = previous;
      taken = true;
      continue;
    }
    if (span <= kSentenceSpanMax) {
      startIndex = previous;
    } else if (!taken) {
      startIndex = firstWordStartFrom(text, e - kSentenceSpanMax).value_or(e - kSentenceSpanMax);
    }
    break;
  }
  while (startIndex < e && base::unicode::is_whitespace(text[startIndex])) ++startIndex;
  const std::int64_t base = cluster.front()->start;
  const std::int64_t start = base + startIndex;
  const std::int64_t end = base + e;

  const RecentEditWindow* holder = nullptr;
  for (const RecentEditWindow& window : cluster) {
    if (window->start <= end - 1 && end - 1 < windowEnd(window) && (!holder || window->start >= (*holder)->start)) {
      holder = &window;
    }
  }
  if (!holder) holder = &cluster.back();
  PostEditInstant eligibleAt = instantOf((*holder)->recordedAt) + kSentenceSettle;
  const RecentEditWindow* structural = nullptr;
  for (const RecentEditWindow& window : cluster) {
    if (!isStructuralBreak(window) || window->start > end + 2 || windowEnd(window) < end) continue;
    if (!structural || window->recordedAt.microsecondsSinceEpoch() > (*structural)->recordedAt.microsecondsSinceEpoch()) {
      structural = &window;
    }
  }
  if (structural) eligibleAt = std::max(eligibleAt, instantOf((*structural)->recordedAt) + kStructuralBreakSettle);
  PostEditCandidate candidate;
  candidate.key = windowKey(cluster, start, end);
  candidate.start = start;
  candidate.end = end;
  candidate.eligibleAt = eligibleAt;
  candidate.allowApplyDuringSpeech = !structural && clearOfLiveTail(end, cluster.back()->focusKey);
  candidate.reason = "sealed_sentence";
  candidate.focusKey = cluster.back()->focusKey;
  candidate.windows = cluster;
  return candidate;
}

PostEditCandidate CandidateSelector::fragmentCandidate(std::int64_t clusterStart, std::int64_t clusterEnd,
                                                       const std::vector<RecentEditWindow>& cluster) const {
  Text text;
  for (const RecentEditWindow& window : cluster) text += window->afterText;
  std::int64_t start = std::max(clusterStart, clusterEnd - kFragmentSpan);
  if (!text.empty()) {
    const auto length = static_cast<std::int64_t>(text.size());
    const std::int64_t from = length > kFragmentSpan ? length - kFragmentSpan : 0;
    std::int64_t index = firstWordStartFrom(text, from).value_or(from);
    std::optional<std::int64_t> mapped;
    for (const RecentEditWindow& window : cluster) {
      const auto windowLength = static_cast<std::int64_t>(window->afterText.size());
      if (index < windowLength) {
        mapped = window->start + index;
        break;
      }
      index -= windowLength;
    }
    start = std::clamp(mapped.value_or(cluster.empty() ? clusterEnd : windowEnd(cluster.back())), clusterStart,
                       std::max(clusterStart, clusterEnd));
  }
  const std::int64_t fragmentStart = start;
  for (const RecentEditWindow& window : cluster) {
    for (const CommandTextSpan& span : window->commandSpans) {
      const std::int64_t spanStart = window->start + span->start;
      const std::int64_t spanEnd = window->start + span->end;
      if (spanStart < clusterEnd && spanEnd > clusterStart && spanEnd >= fragmentStart - 4) {
        start = std::min(start, spanStart);
      }
    }
  }
  const auto later = [](std::optional<PostEditInstant> a, std::optional<PostEditInstant> b) {
    if (!a) return b;
    if (!b) return a;
    return std::optional<PostEditInstant>(std::max(*a, *b));
  };
  const bool paused = state_.pauseStartedAt.has_value();
  PostEditInstant eligibleAt{};
  if (!paused) {
    const auto last = later(state_.lastCommitAt, state_.lastTokenActivityAt);
    eligibleAt = last ? *last + kFragmentIdle : now() + kSentenceSettle;
  } else {
    eligibleAt = *later(state_.pauseStartedAt, later(state_.lastCommitAt, state_.lastTokenActivityAt)) + kSentenceSettle;
  }
  PostEditCandidate candidate;
  candidate.key = cluster.empty() ? std::to_string(start) + "_" + std::to_string(clusterEnd)
                                  : windowKey(cluster, start, clusterEnd);
  candidate.start = start;
  candidate.end = clusterEnd;
  candidate.eligibleAt = eligibleAt;
  const Text focus = cluster.empty() ? Text() : cluster.back()->focusKey;
  candidate.allowApplyDuringSpeech = clearOfLiveTail(clusterEnd, focus);
  candidate.reason = paused ? "pause_fragment" : "idle_fragment";
  candidate.focusKey = focus;
  candidate.windows = cluster;
  return candidate;
}

std::optional<std::pair<std::int64_t, std::int64_t>> CandidateSelector::voiceOwnedGap(
    std::int64_t anchor, std::optional<std::int64_t> preferredStart) {
  const std::vector<CorrectedRegion> regions = deps_.corrected.sorted(now());
  std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
  const auto addGap = [&gaps](std::int64_t from, std::int64_t to) {
    if (to - from >= kGapMinimum) gaps.emplace_back(from, std::min(to, from + kGapMaximum));
  };
  for (const VoiceOwnedRange& range : deps_.voiceOwned.rangesFor(currentFocusKey())) {
    std::int64_t cursor = range.start;
    for (const CorrectedRegion& region : regions) {
      if (region.end <= range.start) continue;
      if (region.start >= range.end) break;
      if (cursor < region.start) addGap(cursor, std::min(region.start, range.end));
      cursor = std::max(cursor, std::min(region.end, range.end));
    }
    addGap(cursor, range.end);
  }
  if (gaps.empty()) return std::nullopt;
  const auto rank = [&](const std::pair<std::int64_t, std::int64_t>& gap) {
    const std::int64_t mid = gap.first + (gap.second - gap.first) / 2;
    const bool preferred = preferredStart && gap.first >= *preferredStart;
    return std::tuple(std::llabs(mid - anchor), !preferred, gap.first);
  };
  return *std::min_element(gaps.begin(), gaps.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
}

std::optional<std::pair<std::int64_t, std::int64_t>> CandidateSelector::gapBelowHighWaterMark() {
  const std::int64_t mark = state_.highWaterMark;
  if (mark <= 0) return std::nullopt;
  std::int64_t covered = 0;
  std::optional<std::pair<std::int64_t, std::int64_t>> best;
  const auto consider = [&best](std::int64_t from, std::int64_t to) {
    if (to > from && (!best || to - from > best->second - best->first)) best = std::pair(from, to);
  };
  for (const CorrectedRegion& region : deps_.corrected.sorted(now())) {
    if (covered >= mark) break;
    consider(covered, std::min(region.start, mark));
    covered = std::max(covered, region.end);
  }
  if (covered < mark) consider(covered, mark);
  if (!best || best->second - best->first < 150) return std::nullopt;
  return std::pair(best->first, std::min(best->second, best->first + 1200));
}

PostEditCandidate CandidateSelector::gapCandidate(const std::string& prefix, std::int64_t start,
                                                  std::int64_t end) const {
  PostEditCandidate candidate;
  candidate.key = prefix + std::to_string(start) + "_" + std::to_string(end) + "_" + std::to_string(epochMicros());
  candidate.start = start;
  candidate.end = end;
  candidate.eligibleAt = now();
  candidate.reason = "coverage_gap";
  candidate.focusKey = currentFocusKey();
  candidate.anchorRelaxed = true;
  return candidate;
}

std::optional<PostEditCandidate> CandidateSelector::pauseGapCandidate() {
  if (state_.gapFailureCount >= kGapFailureLimit || state_.lastAnchorOffset <= 0) return std::nullopt;
  std::optional<std::pair<std::int64_t, std::int64_t>> gap;
  if (!currentFocusKey().empty()) gap = voiceOwnedGap(state_.lastAnchorOffset, std::nullopt);
  if (!gap) gap = gapBelowHighWaterMark();
  if (!gap) return std::nullopt;
  state_.lastGapStart = gap->first;
  PostEditCandidate candidate = gapCandidate("pause_gap_", gap->first, gap->second);
  if (deps_.corrected.overlapReason(candidate, now())) return std::nullopt;
  return candidate;
}

std::optional<PostEditCandidate> CandidateSelector::coverageGapCandidate() {
  if (state_.gapFailureCount >= kGapFailureLimit) {
    deps_.counters.increment("coverage_gap_circuit_breaker");
    return std::nullopt;
  }
  const PostEditInstant at = now();
  if (state_.lastCoverageGapAt && at - *state_.lastCoverageGapAt < kCoverageGapSpacing) return std::nullopt;
  std::optional<std::int64_t> preferred;
  if (state_.lastGapStart) preferred = *state_.lastGapStart + 1;
  std::optional<std::pair<std::int64_t, std::int64_t>> gap;
  if (!currentFocusKey().empty()) gap = voiceOwnedGap(state_.lastAnchorOffset, preferred);
  if (!gap) gap = gapBelowHighWaterMark();
  if (!gap) return std::nullopt;
  state_.lastCoverageGapAt = at;
  state_.lastGapStart = gap->first;
  PostEditCandidate candidate = gapCandidate("coverage_gap_", gap->first, gap->second);
  if (deps_.corrected.overlapReason(candidate, at)) return std::nullopt;
  debug("Coverage gap found: range=" + std::to_string(candidate.start) + "-" + std::to_string(candidate.end) +
        ", focusKey=" + toUtf8(candidate.focusKey));
  return candidate;
}

std::optional<PostEditCandidate> CandidateSelector::resolveCandidate() {
  const std::vector<RecentEditWindow> eligible = eligibleWindows();
  if (std::optional<PostEditCandidate> replay = replayCandidate(eligible)) return replay;

  const std::vector<RecentEditWindow> cluster = windowCluster(eligible);
  const bool haveCluster = !cluster.empty() && cluster.front()->start < windowEnd(cluster.back());
  if (haveCluster) {
    Text text;
    bool contiguous = true;
    std::int64_t expected = cluster.front()->start;
    for (const RecentEditWindow& window : cluster) {
      if (window->start != expected) {
        contiguous = false;
        break;
      }
      text += window->afterText;
      expected = windowEnd(window);
    }
    bool blank = false;
    if (contiguous) {
      blank = isBlank(text);
      const std::vector<std::int64_t> ends = blank ? std::vector<std::int64_t>() : findSentenceStarts(text);
      // While the user is still speaking, the newest sentence end may sit at
      // the live tail that the next words will extend; the one before it is
      // settled, so the sealed sentence ends there and the tail is left alone.
      std::optional<std::size_t> chosen;
      if (ends.size() >= 2 && deps_.burstActive()) {
        deps_.counters.increment("earlier_boundary_selected");
        chosen = ends.size() - 2;
      } else if (!ends.empty() && isBlank(TextView(text).substr(static_cast<std::size_t>(ends.back())))) {
        chosen = ends.size() - 1;
      }
      if (!blank && chosen) {
        std::optional<PostEditCandidate> sentence = sentenceCandidate(cluster, text, ends, *chosen);
        if (sentence && usable(*sentence)) return sentence;
      }
    }
    if (!blank) {
      std::int64_t clusterStart = cluster.front()->start;
      std::int64_t clusterEnd = windowEnd(cluster.front());
      for (const RecentEditWindow& window : cluster) {
        clusterStart = std::min(clusterStart, window->start);
        clusterEnd = std::max(clusterEnd, windowEnd(window));
      }
      PostEditCandidate fragment = fragmentCandidate(clusterStart, clusterEnd, cluster);
      if (usable(fragment)) return fragment;
    }
  }

  const bool gapsAllowed = (!currentFocusKey().empty() || state_.highWaterMark > 0) &&
                           (!deps_.burstActive() || state_.lastAnchorOffset > 0);
  if (!gapsAllowed) return std::nullopt;
  if (deps_.dispatchLog.pauseSweepArmed()) {
    if (std::optional<PostEditCandidate> gap = pauseGapCandidate()) {
      deps_.counters.increment("pause_coverage_gap_burst");
      deps_.dispatchLog.armPauseSweep(false);
      return gap;
    }
  }
  if (deps_.dispatchLog.shouldStaleSweep(!cluster.empty(), now(), deps_.counters)) {
    if (std::optional<PostEditCandidate> gap = coverageGapCandidate()) {
      deps_.counters.increment("coverage_gap_dispatches");
      return gap;
    }
  }
  return std::nullopt;
}

}  // namespace app
