#include "app/injection/ledger/recent_edit_ledger.h"

#include <algorithm>
#include <iterator>

#include "app/core/logging/logging_service.h"

namespace app {

namespace {

constexpr std::string_view kTag = "RecentEditLedger";

std::int64_t lengthOf(const Text& text) { return static_cast<std::int64_t>(text.size()); }

// What a mutation does to a range [start, end) of the field.
enum class RangeShift {
  // It lies wholly before the change.
  untouched,
  // It lies wholly after the change and moved with it.
  moved,
  // The change lies inside it: it grew or shrank by the change.
  changedInside,
  // The change straddles its boundary or emptied it: its text is no longer
  // known to stand anywhere.
  lost,
};

RangeShift shiftRange(std::int64_t& start, std::int64_t& end, const LedgerMutation& mutation) {
  if (end <= mutation.start) return RangeShift::untouched;
  const std::int64_t delta = mutation.delta();
  if (start >= mutation.oldEnd) {
    start += delta;
    end += delta;
    return RangeShift::moved;
  }
  if (mutation.start < start || end < mutation.oldEnd) return RangeShift::lost;
  end += delta;
  return start < end ? RangeShift::changedInside : RangeShift::lost;
}

}  // namespace

RecentEditWindow withStart(const RecentEditWindow& window, std::int64_t start) {
  RecentEditWindowFields fields = window.fields();
  fields.start = start;
  return RecentEditWindow(std::move(fields));
}

RecentEditLedger::RecentEditLedger(LoggingService& logging, const WallClock& clock, QObject& streamContext)
    : logging_(logging), clock_(clock), windowStream_(streamContext), removedTurnStream_(streamContext) {}

RecentEditLedger::~RecentEditLedger() {
  windowStream_.close();
  removedTurnStream_.close();
}

std::optional<RecentEditWindow> RecentEditLedger::recordEditWindow(EditWindowWrite write) {
  if (write.start < 0 || write.beforeText == write.afterText) return std::nullopt;
  ++counter_;
  std::string id = "rew_";
  id += std::to_string(counter_);

  LedgerMutation mutation;
  mutation.id = id;
  mutation.start = write.start;
  mutation.oldEnd = write.start + lengthOf(write.beforeText);
  mutation.replacement = write.afterText;
  mutation.sourceLabel = std::string(memberName(write.source));
  // The new window is not in the list yet, so its own mutation never moves
  // it.
  applyMutation(mutation);

  const std::int64_t beforeLength = lengthOf(write.beforeText);
  const std::int64_t afterLength = lengthOf(write.afterText);
  RecentEditWindow window(RecentEditWindowFields{
      .id = toText(id),
      .start = write.start,
      .beforeText = std::move(write.beforeText),
      .afterText = std::move(write.afterText),
      .source = write.source,
      .recordedAt = clock_.now(),
      .commitId = std::move(write.commitId),
      .boundaryKind = std::move(write.boundaryKind),
      .focusKey = std::move(write.focusKey),
      .rootWindowHandle = write.rootWindowHandle,
      .commandSpans = std::move(write.commandSpans),
      .protectedSpans = std::move(write.protectedSpans),
  });
  windows_.push_back(window);
  if (windows_.size() > kMaxWindows) {
    windows_.erase(windows_.begin(), windows_.begin() + static_cast<std::ptrdiff_t>(windows_.size() - kMaxWindows));
  }
  if (window->source == RecentEditSource::dareduzivCommit) {
    dareduzivSpans_.push_back(DareduzivSpan{.start = window->start, .end = window->start + afterLength});
  }
  if (windowStream_.hasListeners()) windowStream_.publish(window);

  std::string line = "Recorded recent edit window ";
  line += id;
  line += " (source=";
  line += mutation.sourceLabel;
  line += ", start=";
  line += std::to_string(window->start);
  line += ", beforeLen=";
  line += std::to_string(beforeLength);
  line += ", afterLen=";
  line += std::to_string(afterLength);
  line += ")";
  logging_.debug(line, kTag);
  return window;
}

void RecentEditLedger::recordSnapshotDiff(const std::optional<FocusedTextInfo>& after,
                                          const FocusedTextInfo& before) {
  if (!after) {
    logging_.debug("Skipping snapshot diff record: focused text unavailable", kTag);
    return;
  }
  const Text& old = before->text;
  const Text& now = (*after)->text;
  if (old == now) return;
  const std::size_t shorter = std::min(old.size(), now.size());
  std::size_t prefix = 0;
  while (prefix < shorter && old[prefix] == now[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) ++suffix;
  recordEditWindow(EditWindowWrite{
      .start = before->textSliceStartOffset + static_cast<std::int64_t>(prefix),
      .beforeText = old.substr(prefix, old.size() - prefix - suffix),
      .afterText = now.substr(prefix, now.size() - prefix - suffix),
      .source = RecentEditSource::dareduzivCommit,
      .focusKey = (*after)->focusKey.empty() ? before->focusKey : (*after)->focusKey,
      .rootWindowHandle = (*after)->rootWindowHandle ? (*after)->rootWindowHandle : before->rootWindowHandle});
}

void RecentEditLedger::rebaseThroughExternalDeletion(std::int64_t length, std::int64_t start) {
  if (start < 0 || length <= 0) return;
  ++counter_;
  LedgerMutation mutation;
  mutation.id = "del_";
  mutation.id += std::to_string(counter_);
  mutation.start = start;
  mutation.oldEnd = start + length;
  mutation.sourceLabel = "externalDeletion";
  applyMutation(mutation);

  std::string line = "Rebased ledger through external deletion ";
  line += mutation.id;
  line += " (start=";
  line += std::to_string(start);
  line += ", length=";
  line += std::to_string(length);
  line += ")";
  logging_.debug(line, kTag);
}

std::size_t RecentEditLedger::dropWindowsPastFieldEnd(const Text& focusKey, std::int64_t fieldEnd) {
  if (focusKey.empty()) return 0;
  const std::size_t before = windows_.size();
  std::erase_if(windows_, [&](const RecentEditWindow& window) {
    const std::int64_t end = window->start + lengthOf(window->afterText);
    if (window->focusKey != focusKey || end <= fieldEnd) return false;
    std::string line = "Dropping recent edit window ";
    line += toUtf8(window->id);
    line += " past the field's end (end=";
    line += std::to_string(end);
    line += ", fieldEnd=";
    line += std::to_string(fieldEnd);
    line += ")";
    logging_.debug(line, kTag);
    return true;
  });
  return before - windows_.size();
}

void RecentEditLedger::applyMutation(const LedgerMutation& mutation) {
  rebaseWindows(mutation);
  rebaseDareduzivSpans(mutation);
  rebaseTurnRanges(mutation);
}

void RecentEditLedger::rebaseWindows(const LedgerMutation& mutation) {
  if (windows_.empty()) return;
  const std::int64_t delta = mutation.delta();
  std::vector<RecentEditWindow> kept;
  kept.reserve(windows_.size());
  for (RecentEditWindow& window : windows_) {
    const std::int64_t start = window->start;
    const std::int64_t end = start + lengthOf(window->afterText);
    if (end <= mutation.start) {
      kept.push_back(std::move(window));
    } else if (start < mutation.oldEnd) {
      std::string line = "Dropping overlapping recent edit window ";
      line += toUtf8(window->id);
      line += " after mutation ";
      line += mutation.id;
      logging_.debug(line, kTag);
    } else if (delta != 0) {
      kept.push_back(withStart(window, start + delta));
    } else {
      kept.push_back(std::move(window));
    }
  }
  windows_ = std::move(kept);
}

void RecentEditLedger::rebaseDareduzivSpans(const LedgerMutation& mutation) {
  const std::int64_t delta = mutation.delta();
  // A same-length replacement leaves every span as it is, also one inside a
  // span.
  if (delta == 0) return;
  const std::int64_t changeStart = mutation.start;
  const std::int64_t changeEnd = mutation.oldEnd;
  const std::int64_t newEnd = mutation.start + lengthOf(mutation.replacement);
  auto out = dareduzivSpans_.begin();
  for (DareduzivSpan span : dareduzivSpans_) {
    if (span.end <= changeStart) {
      // Before the change.
    } else if (span.start >= changeEnd) {
      span.start += delta;
      span.end += delta;
    } else if (span.start <= changeStart && span.end >= changeEnd) {
      span.end += delta;
    } else if (span.start < changeStart && span.end < changeEnd) {
      span.end = changeStart;
    } else if (span.start >= changeStart && span.end <= changeEnd) {
      continue;
    } else {
      span.start = newEnd;
      span.end += delta;
    }
    if (span.start < span.end) *out++ = span;
  }
  dareduzivSpans_.erase(out, dareduzivSpans_.end());
}

void RecentEditLedger::rebaseTurnRanges(const LedgerMutation& mutation) {
  for (auto kept = takeBackRanges_.begin(); kept != takeBackRanges_.end();) {
    if (shiftRange(kept->second.start, kept->second.end, mutation) == RangeShift::lost) {
      kept = takeBackRanges_.erase(kept);
    } else {
      ++kept;
    }
  }
  if (turnRanges_.empty()) return;
  const std::int64_t delta = mutation.delta();
  std::vector<std::int64_t> invalid;
  for (auto& [turn, range] : turnRanges_) {
    const std::int64_t knownLength = range.end - range.start;
    switch (shiftRange(range.start, range.end, mutation)) {
      case RangeShift::untouched:
        break;
      case RangeShift::moved:
        if (delta != 0) range.lastMutationSource = mutation.sourceLabel;
        break;
      case RangeShift::changedInside:
        if (range.text && lengthOf(*range.text) == knownLength) {
          range.text->replace(static_cast<std::size_t>(mutation.start - range.start),
                              static_cast<std::size_t>(mutation.oldEnd - mutation.start), mutation.replacement);
        } else {
          range.text.reset();
        }
        range.lastMutationSource = mutation.sourceLabel;
        break;
      case RangeShift::lost:
        invalid.push_back(turn);
        break;
    }
  }
  for (const std::int64_t turn : invalid) {
    turnRanges_.erase(turn);
    invalidatedTurns_[turn] = mutation.sourceLabel;
    std::string line = "Invalidated turn range for turn ";
    line += std::to_string(turnOrderOfKey(turn));
    line += ": mutation ";
    line += mutation.id;
    line += " (";
    line += mutation.sourceLabel;
    line += ") straddles its boundary \u2014 its reconcile will be skipped";
    logging_.info(line, kTag);
  }
}

void RecentEditLedger::recordTurnRange(std::int64_t turn, std::int64_t start, std::int64_t end, const Text& text) {
  if (start >= end || invalidatedTurns_.contains(turn)) return;
  DareduzivSpan& kept = takeBackRanges_.try_emplace(turn, DareduzivSpan{.start = start, .end = end}).first->second;
  kept.start = std::min(kept.start, start);
  kept.end = std::max(kept.end, end);
  const auto found = turnRanges_.find(turn);
  if (found == turnRanges_.end()) {
    turnRanges_.emplace(turn, TurnRange{.start = start, .end = end, .text = text, .lastMutationSource = {}});
    return;
  }
  TurnRange& range = found->second;
  range.start = std::min(range.start, start);
  range.end = std::max(range.end, end);
  if (range.text) *range.text += text;
}

std::optional<Text> RecentEditLedger::turnText(std::int64_t turn) const {
  const auto found = turnRanges_.find(turn);
  if (found == turnRanges_.end()) return std::nullopt;
  return found->second.text;
}

std::optional<std::string> RecentEditLedger::turnLastMutationSource(std::int64_t turn) const {
  const auto found = turnRanges_.find(turn);
  if (found == turnRanges_.end()) return std::nullopt;
  return found->second.lastMutationSource;
}

std::optional<std::pair<std::int64_t, std::int64_t>> RecentEditLedger::turnRange(std::int64_t turn) const {
  const auto found = turnRanges_.find(turn);
  if (found == turnRanges_.end()) return std::nullopt;
  return std::pair{found->second.start, found->second.end};
}

std::optional<std::string> RecentEditLedger::turnInvalidation(std::int64_t turn) const {
  const auto found = invalidatedTurns_.find(turn);
  if (found == invalidatedTurns_.end()) return std::nullopt;
  return found->second;
}

void RecentEditLedger::removeTurn(std::int64_t turn) {
  const bool tracked = turnRanges_.erase(turn) > 0;
  const bool invalidated = invalidatedTurns_.erase(turn) > 0;
  if ((tracked || invalidated) && removedTurnStream_.hasListeners()) removedTurnStream_.publish(turnOrderOfKey(turn));
}

void RecentEditLedger::pruneTurns(std::int64_t from, std::int64_t below) {
  if (below <= from) return;
  turnRanges_.erase(turnRanges_.lower_bound(from), turnRanges_.lower_bound(below));
  invalidatedTurns_.erase(invalidatedTurns_.lower_bound(from), invalidatedTurns_.lower_bound(below));
  takeBackRanges_.erase(takeBackRanges_.lower_bound(from), takeBackRanges_.lower_bound(below));
}

void RecentEditLedger::clearTurnTracking() {
  turnRanges_.clear();
  invalidatedTurns_.clear();
  takeBackRanges_.clear();
}

void RecentEditLedger::clear() {
  windows_.clear();
  dareduzivSpans_.clear();
  clearTurnTracking();
}

bool RecentEditLedger::wroteText(const FocusedTextInfo& read, std::int64_t start, std::int64_t end) const {
  const std::int64_t base = read->sliceBase();
  if (start >= end || start < base || end > base + lengthOf(read->text)) return false;
  const auto sameField = [&read](const RecentEditWindow& window) {
    return window->focusKey.empty() || read->focusKey.empty() || window->focusKey == read->focusKey;
  };
  for (std::int64_t at = start; at < end; ++at) {
    const char32_t shown = read->text[static_cast<std::size_t>(at - base)];
    const bool written = std::any_of(windows_.begin(), windows_.end(), [&](const RecentEditWindow& window) {
      const std::int64_t offset = at - window->start;
      return sameField(window) && offset >= 0 && offset < lengthOf(window->afterText) &&
             window->afterText[static_cast<std::size_t>(offset)] == shown;
    });
    if (!written) return false;
  }
  return true;
}

std::vector<RecentEditWindow> RecentEditLedger::windowsSnapshot() const {
  return std::vector<RecentEditWindow>(windows_.rbegin(), windows_.rend());
}

std::optional<RecentEditWindow> RecentEditLedger::latestWindow() const {
  if (windows_.empty()) return std::nullopt;
  return windows_.back();
}

std::optional<DareduzivSpan> RecentEditLedger::newestDareduzivSpan() const {
  if (dareduzivSpans_.empty()) return std::nullopt;
  return dareduzivSpans_.back();
}

bool RecentEditLedger::dropLastDictatedSpan() {
  if (dareduzivSpans_.empty()) return false;
  dareduzivSpans_.pop_back();
  return true;
}

std::vector<TurnRangeEntry> RecentEditLedger::turnRanges() const {
  std::vector<TurnRangeEntry> out;
  out.reserve(turnRanges_.size());
  for (const auto& [turn, range] : turnRanges_) {
    out.push_back(TurnRangeEntry{.start = range.start, .end = range.end, .turn = turn});
  }
  return out;
}

std::optional<TurnRangeEntry> RecentEditLedger::lastTurnRange() const {
  if (takeBackRanges_.empty()) return std::nullopt;
  const auto& [turn, range] = *takeBackRanges_.rbegin();
  return TurnRangeEntry{.start = range.start, .end = range.end, .turn = turn};
}

std::optional<TurnRangeEntry> RecentEditLedger::popLastTurnRange() {
  std::optional<TurnRangeEntry> last = lastTurnRange();
  if (!last) return std::nullopt;
  takeBackRanges_.erase(last->turn);
  removeTurn(last->turn);
  return last;
}

}  // namespace app
