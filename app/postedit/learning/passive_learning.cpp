/*
 * Watches fields that received dictation, finds the words a user then replaced in them, and turns
 * suitable replacements into dictionary entries. A commit opens an observation; polls and pad
 * changes feed it reads, and a settled read is compared with the last snapshot. Regions that pass
 * the local checks wait as candidates in the buffer until a flush has them classified and the
 * accepted ones written, announced and kept for undo. The steps share member state across
 * co_await, so pollBusy_ and flushing_ keep two polls or two flushes from overlapping, and
 * disposed_ is tested again after waits.
 */
#include "app/postedit/learning/passive_learning.h"

#include <algorithm>
#include <exception>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/postedit/background/voice_owned_ranges.h"
#include "app/postedit/learning/classify_edit_client.h"
#include "app/postedit/learning/edit_regions.h"
#include "app/postedit/learning/learned_entry_writer.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/store/records/in_app_surface_key.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr std::string_view kTag = kLearningTag;

bool startsWith(TextView text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast keeps a byte above 0x7F from becoming a negative number where char is signed, which
    // would never equal a code point.
    if (text[i] != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

bool observableFieldKey(TextView key) { return !key.empty() && !isInAppSurfaceKey(key); }

std::string what(const std::exception_ptr& error) { return base::failure_message(error); }

bool isLearnableVerdict(const ClassifyEditVerdict& verdict) {
  if (verdict->decision != U"LEARN") return false;
  if (verdict->ruleType != U"SPELL_CORRECTION" && verdict->ruleType != U"TERMINOLOGY") return false;
  const TextView misspelled = base::unicode::strip(verdict->misspelledText);
  const TextView correct = base::unicode::strip(verdict->correctText);
  // The texts are stripped first, so a blank one counts as empty. A pair that differs only in
  // case, such as "paris" and "Paris", is refused.
  return !misspelled.empty() && !correct.empty() && base::unicode::to_upper(misspelled) != base::unicode::to_upper(correct);
}

}  // namespace

// Having the constant as prefix and the same length amounts to equality, without building a
// code-point copy of the constant.
bool LearningObservation::isPad() const { return startsWith(focusKey, kPadFocusKey) && focusKey.size() == kPadFocusKey.size(); }

std::shared_ptr<PassiveLearning> PassiveLearning::create(PassiveLearningDeps deps) {
  // The object has to be owned by a shared_ptr before it does any work: spawn calls
  // shared_from_this, and the poll timer takes a weak pointer from the same ownership.
  std::shared_ptr<PassiveLearning> learning(new PassiveLearning(std::move(deps)));
  if (learning->deps_.diagnosticsShowing()) learning->suspend("diagnostics_session_already_active");
  return learning;
}

PassiveLearning::PassiveLearning(PassiveLearningDeps deps) : deps_(std::move(deps)) {}

PassiveLearning::~PassiveLearning() = default;

bool PassiveLearning::isActive() const {
  // serverDisabled_ is raised by flushCandidates when the classifier reports the feature as off.
  // The other conditions are asked afresh at each call, so the answer can change between two
  // awaits.
  return !disposed_ && !deps_.diagnosticsShowing() && deps_.enabled() && !serverDisabled_;
}

void PassiveLearning::spawn(std::function<QCoro::Task<>(std::shared_ptr<PassiveLearning>)> body) {
  // The task owns a strong reference, so the object can't be destroyed while a body is suspended.
  // It can still be disposed meanwhile, which is why bodies test disposed_ after waiting.
  deps_.tasks.spawn([self = shared_from_this(), body = std::move(body)]() -> QCoro::Task<> { return body(self); });
}

void PassiveLearning::trackEvent(std::string_view action, base::Json payload) {
  try {
    deps_.track(action, payload);
  } catch (const std::exception& error) {
    // Only the first failure is logged; later ones just raise the count. A std::exception from
    // tracking stops here, so it can't interrupt the evaluation or the write that reported the
    // event.
    if (telemetryFailureCount_++ == 0) {
      deps_.logging.warning(std::string("Telemetry tracking failed (first occurrence): ") + error.what(), kTag,
                            LogDetails{});
    }
  }
}

// ---- lifecycle --------------------------------------------------------------

void PassiveLearning::clearObservations() {
  observations_.clear();
  padObservation_.reset();
}

void PassiveLearning::suspend(std::string_view reason) {
  stopPolling();
  // Both counts are taken before the clearing below, or the log line would report zeros.
  const std::size_t dropped = observations_.size();
  const std::size_t candidates = buffer_.pending().size();
  clearObservations();
  // Unlike dispose, suspending keeps the correction chains, the read listeners and the last
  // learned batch, so that batch can still be undone.
  buffer_.reset();
  deps_.logging.info("Suspended passive learning (" + std::string(reason) +
                         "): droppedObservations=" + std::to_string(dropped) +
                         " droppedCandidates=" + std::to_string(candidates),
                     kTag);
}

void PassiveLearning::dispose() {
  if (disposed_) return;
  // Raised before anything is cleared, so a coroutine that resumes later sees it and leaves the
  // emptied state alone. A second call returns at once.
  disposed_ = true;
  stopPolling();
  clearObservations();
  buffer_.reset();
  correctionChains_.clear();
  recentPostEditEdits_.clear();
  lastLearnBatch_.clear();
  lastLearnKeys_.clear();
  lastLearnBatchSerial_ = 0;
  readListeners_.clear();
}

uiruntime::ListenerId PassiveLearning::listenReads(std::function<void(const PassiveRead&)> listener) {
  // A disposed instance publishes nothing: the listener is not kept.
  if (disposed_) return 0;
  return readListeners_.add(std::move(listener));
}

// ---- correction chains and post-edit pairs ----------------------------------

void PassiveLearning::recordCorrectionChain(const Text& correctedText, EditCorrectionChain chain) {
  // Chains are keyed by the corrected text, because that is what stands in the field and what a
  // later user edit will have as its original span.
  const Text key = normalizedLearningText(correctedText);
  if (key.empty()) return;
  correctionChains_.put(key, std::move(chain), true);
}

std::optional<EditCorrectionChain> PassiveLearning::correctionChainFor(const Text& originalSpan) const {
  // The whole span is tried first, then its words from left to right, and the first hit wins: "foo
  // bar" looks up "foo bar", then "foo", then "bar". The chain is returned as a copy, so later
  // changes to the store don't affect it.
  const Text t = normalizedLearningText(originalSpan);
  if (const auto* chain = correctionChains_.find(t)) return *chain;
  for (const TextView word : whitespaceWords(t)) {
    if (const auto* chain = correctionChains_.find(Text(word))) return *chain;
  }
  return std::nullopt;
}

void PassiveLearning::recordCommitCorrections(const InjectCommitEvent& commit) {
  for (const auto& detail : commit->phoneticCorrections) {
    recordCorrectionChain(detail->corrected,
                          EditCorrectionChain({.rawSttText = detail->original, .layer = CorrectionChainLayer::phonetic}));
  }
  for (const auto& detail : commit->corrections) {
    recordCorrectionChain(detail->corrected, EditCorrectionChain({.rawSttText = detail->original,
                                                                  .layer = CorrectionChainLayer::spellcheck}));
  }
}

void PassiveLearning::onPostEditApplied(const std::vector<std::pair<Text, Text>>& pairs) {
  if (disposed_) return;
  const auto now = deps_.now();
  for (const auto& [expected, replacement] : pairs) {
    // An applied post-edit shows up in later reads like any other change. The whole pair is stored
    // along with each region inside it, so isAttributedToPostEdit can recognise the change whether
    // it is seen whole or word by word.
    recentPostEditEdits_.push_back({now, expected, replacement});
    for (const auto& region : extractEditRegions(expected, replacement)) {
      recentPostEditEdits_.push_back({now, region->originalSpan, region->editedSpan});
    }
    recordCorrectionChain(replacement, EditCorrectionChain({.rawSttText = expected, .layer = CorrectionChainLayer::bpe}));
  }
  // Entries are appended in time order, so erasing from the front drops the oldest: three entries
  // over the cap remove the first three.
  if (recentPostEditEdits_.size() > kMaxPostEditEdits) {
    recentPostEditEdits_.erase(recentPostEditEdits_.begin(),
                               recentPostEditEdits_.end() - static_cast<std::ptrdiff_t>(kMaxPostEditEdits));
  }
}

bool PassiveLearning::isAttributedToPostEdit(const Text& originalSpan, const Text& editedSpan) {
  const auto now = deps_.now();
  // Expired entries are removed during the lookup. One whose age equals the limit exactly still
  // counts.
  std::erase_if(recentPostEditEdits_, [&](const PostEditEdit& edit) { return now - edit.at > kPostEditAttribution; });
  const Text o = normalizedLearningText(originalSpan);
  const Text e = normalizedLearningText(editedSpan);
  return std::any_of(recentPostEditEdits_.begin(), recentPostEditEdits_.end(), [&](const PostEditEdit& edit) {
    const Text x = normalizedLearningText(edit.original);
    const Text y = normalizedLearningText(edit.replacement);
    // An equal replacement is enough whatever the original was. Otherwise both sides must be
    // contained: a stored "the cat sat" to "the cap sat" covers a region "cat" to "cap".
    return y == e || (x.find(o) != Text::npos && y.find(e) != Text::npos);
  });
}

// ---- evaluation -------------------------------------------------------------

bool PassiveLearning::evaluatePendingSnapshot(LearningObservation& observation, std::string_view trigger) {
  if (!observation.pendingRead) return false;
  // Copied because evaluateSnapshot resets pendingRead while it is still using the text.
  const Text text = observation.pendingRead->text;
  return evaluateSnapshot(observation, text, trigger);
}

bool PassiveLearning::evaluateSnapshot(LearningObservation& observation, const Text& newText,
                                       std::string_view trigger) {
  // The new text becomes the baseline before anything is judged, so a change is evaluated once
  // even if every region is rejected. With no earlier snapshot there is nothing to compare, and
  // the text just serves as the baseline.
  std::optional<Text> old = std::exchange(observation.snapshotText, newText);
  observation.pendingRead.reset();
  observation.lastChangeAt = deps_.now();
  if (!old || *old == newText) return false;
  const auto regions = extractEditRegions(*old, newText);
  bool buffered = false;
  // All regions are judged before any range is shifted, because their baseline offsets and the
  // owned ranges both still refer to the old text.
  for (const auto& region : regions) {
    if (evaluateRegion(observation, region, newText, trigger)) buffered = true;
  }
  // The pad shifts by the whole change, since the extracted regions leave out pure insertions and
  // deletions and are empty for very large edits. Pad ownership requires every character to be
  // covered, so a missed shift would give wrong answers there.
  if (observation.isPad()) {
    shiftOwnedRangesForChange(observation, *old, newText);
  } else {
    shiftOwnedRanges(observation, regions);
  }
  return buffered;
}

void PassiveLearning::shiftOwnedRangesForChange(LearningObservation& observation, const Text& before,
                                             const Text& after) {
  // One region from the common prefix and suffix of the whole change.
  if (before == after || observation.ownedRanges.empty()) return;
  std::size_t p = 0;
  while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
  std::size_t j = before.size();
  std::size_t k = after.size();
  // The bounds on p stop the suffix from running into the prefix. "aa" to "aaa" gives p = 2, j =
  // 2, k = 3, an insertion of one character at 2. "a cat sat" to "a cap sat" gives p = 4 and j = k
  // = 5, so only "t" is replaced.
  while (p < j && p < k && before[j - 1] == after[k - 1]) {
    --j;
    --k;
  }
  shiftOwnedRanges(observation, {ExtractedEditRegion(ExtractedEditRegionFields{
                                    before.substr(p, j - p), after.substr(p, k - p), static_cast<std::int64_t>(p),
                                    static_cast<std::int64_t>(j), static_cast<std::int64_t>(p),
                                    static_cast<std::int64_t>(k)})});
}

void PassiveLearning::shiftOwnedRanges(LearningObservation& observation,
                                       const std::vector<ExtractedEditRegion>& regions) {
  if (observation.ownedRanges.empty() || regions.empty()) return;
  std::vector<const ExtractedEditRegion*> sorted;
  for (const auto& region : regions) sorted.push_back(&region);
  // Regions are applied from right to left, so a change in length never moves the baseline offsets
  // of the regions still to come.
  std::sort(sorted.begin(), sorted.end(),
            [](const auto* a, const auto* b) { return (*a)->baselineStart > (*b)->baselineStart; });
  for (const auto* region : sorted) {
    // Region offsets count from the start of the text that was read; windowStart turns them into
    // field offsets, which the owned ranges use.
    const std::int64_t s = observation.windowStart + (*region)->baselineStart;
    const std::int64_t e = observation.windowStart + (*region)->baselineEnd;
    const auto length = static_cast<std::int64_t>((*region)->editedSpan.size());
    // Replacing 5 characters with 8 gives a delta of 3, so a range [20, 30) behind the region
    // becomes [23, 33).
    const std::int64_t delta = length - ((*region)->baselineEnd - (*region)->baselineStart);
    std::vector<OwnedRange> next;
    for (const OwnedRange& range : observation.ownedRanges) {
      if (range.end <= s) {
        next.push_back(range);
      } else if (range.start >= e) {
        next.push_back({range.start + delta, range.end + delta});
      } else {
        // An overlapped range keeps what lies outside the region, and the user's new text is not
        // owned. Range [0, 10) with [4, 6) replaced by 3 characters becomes [0, 4) and [7, 11).
        if (range.start < s) next.push_back({range.start, s});
        if (range.end > e) next.push_back({s + length, range.end + delta});
      }
    }
    observation.ownedRanges = std::move(next);
  }
  std::erase_if(observation.ownedRanges, [](const OwnedRange& range) { return range.start >= range.end; });
}

bool PassiveLearning::isVoiceOwned(const LearningObservation& observation, std::int64_t start, std::int64_t end) const {
  if (observation.isPad()) {
    auto ranges = observation.ownedRanges;
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    // In the pad every character from start to end must be owned; covered is the first position
    // not yet proved. For [3, 8), the ranges [0, 5) and [5, 9) move it from 3 to 5 to 9 and
    // succeed, while [0, 4) and [5, 9) leave a gap at 4 and fail.
    std::int64_t covered = start;
    for (const OwnedRange& range : ranges) {
      if (covered < range.start) return false;
      if (covered < range.end) covered = range.end;
      if (covered >= end) return true;
    }
    return false;
  }
  // For other fields a partial overlap is enough. If the shared registry holds ranges for this
  // field, its answer is final, even when it is no; the observation's own shifted copy is
  // consulted only when the registry has none.
  if (!deps_.ownedRanges.overlapping(start, end, observation.focusKey).empty()) return true;
  if (!deps_.ownedRanges.rangesFor(observation.focusKey).empty()) return false;
  return std::any_of(observation.ownedRanges.begin(), observation.ownedRanges.end(),
                     [&](const OwnedRange& range) { return range.start < end && start < range.end; });
}

bool PassiveLearning::evaluateRegion(LearningObservation& observation, const ExtractedEditRegion& region,
                                     const Text& newText, std::string_view trigger) {
  // This comes before any event is sent, so changes made by a post-edit are not reported as edits
  // by the user.
  if (isAttributedToPostEdit(region->originalSpan, region->editedSpan)) {
    deps_.logging.debug("Edit attributed to BPE apply; ignoring", kTag);
    return false;
  }
  if (!isVoiceOwned(observation, observation.windowStart + region->baselineStart,
                    observation.windowStart + region->baselineEnd)) {
    // This event leaves the spans out. Text is reported only for regions that have passed the
    // ownership check.
    trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", "NOT_VOICE_OWNED"}, {"stage", "attribution"}});
    return false;
  }
  const std::string original = toUtf8(region->originalSpan);
  const std::string edited = toUtf8(region->editedSpan);
  trackEvent("PASSIVE_LEARN_DETECTED", {{"original", original}, {"edited", edited}, {"trigger", std::string(trigger)}});
  // A list that isn't loaded counts as empty here, so a candidate may pass that a full list would
  // have stopped. handleVerdicts waits for a loaded list before it writes.
  const std::vector<PersonalDictionaryEntry> entries = deps_.dictionaryEntries().value_or(
      std::vector<PersonalDictionaryEntry>{});
  const HeuristicVerdict verdict = heuristics_.evaluate(region->editedSpan, entries, region->originalSpan);
  if (const auto* rejected = std::get_if<HeuristicVerdictReject>(&verdict)) {
    trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", heuristicRejectCode((*rejected)->reason)},
                                          {"stage", "heuristics"},
                                          {"original", original},
                                          {"edited", edited}});
    return false;
  }
  // flushCandidates matches verdicts to candidates by this number, so it must not repeat among
  // candidates sent together.
  ++candidateIdCounter_;
  // The context is cut from the new text using the current offsets. The baseline offsets belong to
  // the old text and would point elsewhere after a change in length.
  const LearnedEditCandidate candidate({
      .candidateId = candidateIdCounter_,
      .originalSpan = region->originalSpan,
      .editedSpan = region->editedSpan,
      .context = contextWindow(newText, static_cast<std::size_t>(region->currentStart),
                               static_cast<std::size_t>(region->currentEnd)),
      .focusKey = observation.focusKey,
      .detectedAt = deps_.localNow(),
      .correctionChain = correctionChainFor(region->originalSpan),
  });
  return bufferCandidate(candidate);
}

bool PassiveLearning::bufferCandidate(const LearnedEditCandidate& candidate) {
  const BufferAddResult result = buffer_.add(candidate, deps_.now());
  if (result.overflowed) trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", "BUFFER_OVERFLOW"}, {"stage", "buffer"}});
  if (!result.added) return false;
  // The flush is spawned because this path is synchronous. It is not forced, so if the last
  // unforced flush was too recent the candidates simply stay in the buffer.
  if (buffer_.pending().size() >= CandidateBuffer::kMaxPending) {
    spawn([](std::shared_ptr<PassiveLearning> self) -> QCoro::Task<> {
      auto flush = self->flushCandidates(false, "buffer_cap");
      co_await std::move(flush);
    });
  }
  return true;
}

// ---- observation ------------------------------------------------------------

void PassiveLearning::refreshOwnedRanges(LearningObservation& observation) const {
  // The pad's ranges are built by onScratchpadCommit and kept up to date here by shifting, so they
  // must not be replaced from the registry.
  if (observation.isPad()) return;
  const auto ranges = deps_.ownedRanges.rangesFor(observation.focusKey);
  // With nothing registered, the copy from earlier stays in place; it is the fallback that
  // isVoiceOwned uses in that case.
  if (ranges.empty()) return;
  observation.ownedRanges.clear();
  for (const auto& range : ranges) observation.ownedRanges.push_back({range.start, range.end});
}

QCoro::Task<> PassiveLearning::onCommitInjected(InjectCommitEvent commit, InjectionResult result) {
  if (!isActive() || !result->success || result->trackedWindows.empty()) co_return;
  // Only the first tracked window decides which field is observed.
  const Text key = result->trackedWindows[0]->focusKey;
  if (!observableFieldKey(key)) co_return;
  recordCommitCorrections(commit);
  const auto now = deps_.now();
  LearningObservation observation;
  observation.focusKey = key;
  observation.lastChangeAt = now;
  const auto held = std::find_if(observations_.begin(), observations_.end(),
                                 [&](const LearningObservation& o) { return o.focusKey == key; });
  // An observation already held for the field is taken out and later appended again, so it keeps
  // its ranges. This also keeps the list ordered by latest commit, and the trimming from the front
  // below drops the field whose last commit is oldest.
  if (held != observations_.end()) {
    observation = std::move(*held);
    observations_.erase(held);
  }
  // The next read is the new baseline: a read still pending from before
  // the commit is dropped unjudged.
  observation.lastChangeAt = now;
  observation.snapshotText.reset();
  observation.pendingRead.reset();
  refreshOwnedRanges(observation);
  observations_.push_back(std::move(observation));
  while (observations_.size() > kMaxObservedFields) observations_.erase(observations_.begin());
  startPolling();
}

namespace {

// Presents the pad's text as a focused read with the caret at the end, so pad edits can go through
// the same recordRead as other fields.
FocusedTextInfo padInfo(const Text& text) {
  const auto end = static_cast<std::int64_t>(text.size());
  return FocusedTextInfo({.text = text,
                          .caret = end,
                          .selectionStart = end,
                          .selectionEnd = end,
                          .focusKey = Text(kPadFocusKey.begin(), kPadFocusKey.end())});
}

}  // namespace

QCoro::Task<> PassiveLearning::onScratchpadCommit(InjectCommitEvent commit, InjectionResult result, Text padText) {
  if (!isActive() || !result->success) co_return;
  // Beyond the size limit the pad is no longer observed at all. A later commit with a shorter text
  // starts a new observation.
  if (padText.size() > kMaxObservedText) {
    padObservation_.reset();
    co_return;
  }
  // The pointers refer into `result`, which is a by-value parameter and so lives as long as this
  // coroutine.
  std::vector<const RecentEditWindow*> windows;
  for (const auto& window : result->trackedWindows) {
    if (window->focusKey == Text(kPadFocusKey.begin(), kPadFocusKey.end()) &&
        window->source == RecentEditSource::dareduzivCommit) {
      windows.push_back(&window);
    }
  }
  if (windows.empty()) co_return;
  const auto now = deps_.now();
  if (!padObservation_) {
    padObservation_ = LearningObservation{.focusKey = Text(kPadFocusKey.begin(), kPadFocusKey.end()),
                                          .lastChangeAt = now};
  }
  LearningObservation& pad = *padObservation_;
  // An edit still waiting is judged now, because the next step replaces the snapshot and the edit
  // would vanish into the new baseline.
  evaluatePendingSnapshot(pad, "scratchpad_dareduziv");
  recordCommitCorrections(commit);
  pad.snapshotText = padText;
  pad.pendingRead.reset();
  pad.lastChangeAt = now;
  for (const RecentEditWindow* window : windows) {
    const std::int64_t s = (*window)->start;
    const Text& written = (*window)->afterText;
    const std::int64_t e = s + static_cast<std::int64_t>(written.size());
    // A window counts only if the pad holds exactly the written text at that place. Offsets that
    // no longer match would mark other characters as dictated.
    if (s < 0 || e > static_cast<std::int64_t>(padText.size()) ||
        TextView(padText).substr(static_cast<std::size_t>(s), written.size()) != written) {
      continue;
    }
    std::vector<OwnedRange> pieces{{s, e}};
    // Cuts [xs, xe) out of all pieces so far. For a window at 10 with 20 characters and a span of
    // 5 to 8, [15, 18) is cut from [10, 30), which leaves [10, 15) and [18, 30).
    auto subtract = [&](std::int64_t xs, std::int64_t xe) {
      std::vector<OwnedRange> next;
      for (const OwnedRange& piece : pieces) {
        if (xe <= piece.start || xs >= piece.end) {
          next.push_back(piece);
          continue;
        }
        if (piece.start < xs) next.push_back({piece.start, xs});
        if (xe < piece.end) next.push_back({xe, piece.end});
      }
      pieces = std::move(next);
    };
    // Span offsets count from the start of the window, so s is added. Command and protected text
    // stays in the pad but doesn't become owned, so edits to it are not learned.
    for (const auto& span : (*window)->commandSpans) subtract(s + span->start, s + span->end);
    for (const auto& span : (*window)->protectedSpans) subtract(s + span->start, s + span->end);
    for (const OwnedRange& piece : pieces) {
      // An empty written text yields [s, s), which is dropped here.
      if (piece.start < piece.end) pad.ownedRanges.push_back(piece);
    }
  }
  startPolling();
}

void PassiveLearning::onPadChanged(bool userEdit, bool cleared, const Text& text) {
  if (!isActive()) {
    padObservation_.reset();
    return;
  }
  // Without an earlier commit to the pad there is no dictated text to watch, so typing alone never
  // starts an observation.
  if (!padObservation_) return;
  if (text.size() > kMaxObservedText) {
    padObservation_.reset();
    return;
  }
  LearningObservation& pad = *padObservation_;
  if (userEdit && !cleared) {
    // A user's edit only becomes a pending read. Each further change replaces it and restarts the
    // wait, so half-typed words are not judged.
    recordRead(pad, padInfo(text), deps_.now());
    return;
  }
  // When the change isn't a user's edit, or the pad is cleared, the pending edit is judged first,
  // while its text and the old snapshot still exist.
  evaluatePendingSnapshot(pad, "scratchpad_boundary");
  if (cleared) {
    // This ends the life of the object `pad` refers to, so nothing below in this branch may use
    // it.
    padObservation_.reset();
    spawn([](std::shared_ptr<PassiveLearning> self) -> QCoro::Task<> {
      auto flush = self->flushCandidates(true, "scratchpad_closed");
      co_await std::move(flush);
    });
    stopPollingIfIdle();
    return;
  }
  // A change the user didn't make only moves the owned ranges. It is taken into the baseline
  // without being judged, so it is never offered as a correction.
  if (pad.snapshotText && *pad.snapshotText != text) {
    shiftOwnedRangesForChange(pad, *pad.snapshotText, text);
  }
  pad.snapshotText = text;
  pad.pendingRead.reset();
  pad.lastChangeAt = deps_.now();
}

void PassiveLearning::recordRead(LearningObservation& observation, const FocusedTextInfo& info,
                                 std::chrono::milliseconds now) {
  // An oversized read is ignored without touching the observation. Its lastChangeAt isn't renewed
  // either, so a field that stays too large expires in time.
  if (info->text.size() > kMaxObservedText) return;
  const std::int64_t windowStart = info->sliceBase();
  // Texts can be compared only if they start at the same field offset. After the window has moved,
  // the read becomes a new baseline below and a pending one is dropped unjudged.
  if (observation.snapshotText && observation.windowStart == windowStart) {
    // The text is back at the baseline, for example after the user undid the edit, so nothing is
    // left to judge.
    if (info->text == *observation.snapshotText) {
      observation.pendingRead.reset();
      return;
    }
    if (observation.pendingRead && observation.pendingRead->text == info->text) {
      // The pending read keeps its original time, so the wait runs from the first sight of this
      // text and not from the latest poll.
      if (now - observation.pendingRead->since < kStability) return;
      evaluateSnapshot(observation, info->text, "stability");
      return;
    }
    // A different text starts the wait again and renews lastChangeAt, which keeps a field being
    // edited from expiring.
    observation.pendingRead = PendingRead{info->text, now};
    observation.lastChangeAt = now;
    return;
  }
  observation.snapshotText = info->text;
  observation.windowStart = windowStart;
  observation.pendingRead.reset();
  observation.lastChangeAt = now;
  refreshOwnedRanges(observation);
}

void PassiveLearning::onFocusLeave() {
  bool buffered = false;
  // Pending reads are judged at once, without the stability wait, because the user has moved on
  // and the text will no longer be read.
  for (auto& observation : observations_) {
    if (observation.pendingRead && evaluatePendingSnapshot(observation, "focus_leave")) buffered = true;
  }
  // Candidates left from earlier are flushed too. The poll calls this each time it finds focus in
  // an unobserved field; with an empty buffer nothing is spawned.
  if (buffered || !buffer_.pending().empty()) {
    spawn([](std::shared_ptr<PassiveLearning> self) -> QCoro::Task<> {
      auto flush = self->flushCandidates(true, "focus_leave");
      co_await std::move(flush);
    });
  }
}

// ---- polling ----------------------------------------------------------------

void PassiveLearning::startPolling() {
  // The flag keeps a second commit from starting a second chain of timers beside the running one.
  if (pollTimerArmed_ || deps_.diagnosticsShowing()) return;
  pollTimerArmed_ = true;
  armPollTimer();
}

void PassiveLearning::armPollTimer() {
  // Each arming gets its own number. If polling stops and starts again before an old timer fires,
  // that timer finds a newer number and does nothing, so only one chain goes on. The weak pointer
  // lets the object go while a timer is outstanding.
  const std::uint64_t generation = ++pollGeneration_;
  std::weak_ptr<PassiveLearning> weak = weak_from_this();
  deps_.scheduler.after(kPollPeriod, [weak, generation] {
    const auto self = weak.lock();
    if (!self || !self->pollTimerArmed_ || self->pollGeneration_ != generation) return;
    // The next timer is set before the tick begins, so a slow read doesn't stretch the period. A
    // tick that starts while another is still running is turned away by pollBusy_.
    self->armPollTimer();
    self->spawn([](std::shared_ptr<PassiveLearning> live) -> QCoro::Task<> {
      auto tick = live->pollTick();
      co_await std::move(tick);
    });
  });
}

void PassiveLearning::stopPolling() {
  pollTimerArmed_ = false;
  ++pollGeneration_;
}

void PassiveLearning::stopPollingIfIdle() {
  // Waiting candidates keep the timer alive even with no field left, because quiescence is checked
  // from the poll.
  if (observations_.empty() && !padObservation_ && buffer_.pending().empty()) stopPolling();
}

QCoro::Task<> PassiveLearning::pollTick() {
  if (pollBusy_ || disposed_) co_return;
  if (deps_.diagnosticsShowing()) {
    stopPolling();
    co_return;
  }
  pollBusy_ = true;
  std::exception_ptr failure;
  try {
    auto once = pollOnce();
    co_await std::move(once);
  } catch (...) {
    // The failure is held until the flag has been lowered; with pollBusy_ left raised, every later
    // tick would return at once.
    failure = std::current_exception();
  }
  pollBusy_ = false;
  if (failure) deps_.logging.warning("Poll tick failed: " + what(failure), kTag, LogDetails{});
}

QCoro::Task<> PassiveLearning::pollOnce() {
  // Learning may have been switched off since the last tick. What was collected is dropped, and
  // the timer stops once nothing is left.
  if (!isActive()) {
    clearObservations();
    buffer_.clearPending();
    stopPollingIfIdle();
    co_return;
  }
  const auto now = deps_.now();
  // A read handed on carries the poll's time, not the time its read ended:
  // a read begun before dictation typed must not look newer than that
  // typing, or edit observation would take its older text as settled.
  const TimePoint polledAt = deps_.localNow();
  if (padObservation_) {
    if (now - padObservation_->lastChangeAt <= kObservationExpiry) {
      // A pad edit that stopped changing is judged here once it is stable.
      if (padObservation_->pendingRead) {
        // The text is copied first because recordRead may reset the pending read it comes from.
        const Text pending = padObservation_->pendingRead->text;
        // The pad isn't read by polling, so its pending text is fed back as a second sight of the
        // same text. Without that, an edit followed by silence would never reach the stability
        // limit here.
        recordRead(*padObservation_, padInfo(pending), now);
      }
    } else {
      padObservation_.reset();
    }
  }
  // The age counts from the last change or commit, not from the last read, and an age equal to the
  // limit still stays. An expired observation takes its pending read with it, unjudged.
  std::erase_if(observations_, [&](const LearningObservation& observation) {
    if (now - observation.lastChangeAt <= kObservationExpiry) return false;
    deps_.logging.debug("Observation expired for " + focusKeyForLog(observation.focusKey), kTag);
    return true;
  });
  if (observations_.empty() && !padObservation_) {
    if (!buffer_.pending().empty()) {
      // No further edits are expected once no field is watched, so the flush is forced. If another
      // flush is running, the candidates remain and stopPollingIfIdle keeps the timer going.
      auto flush = flushCandidates(true, "observation_end");
      co_await std::move(flush);
    }
    stopPollingIfIdle();
    co_return;
  }
  if (!observations_.empty()) {
    std::optional<FocusedTextInfo> info;
    std::exception_ptr readFailure;
    try {
      auto read = deps_.readFocused();
      info = co_await std::move(read);
    } catch (...) {
      readFailure = std::current_exception();
    }
    if (readFailure) deps_.logging.debug("Focused text read failed: " + what(readFailure), kTag);
    // The object may have been disposed during the read. The observations may have changed as
    // well, so no iterator into them is held across the wait.
    if (disposed_) co_return;
    if (info && deps_.readMeditech) {
      std::vector<Text> keys;
      for (const LearningObservation& observation : observations_) keys.push_back(observation.focusKey);
      // Worked out before `info` is moved into the call below. The keys are copies for the same
      // reason: the observation list may change while that call is awaited.
      const bool tracked = std::find(keys.begin(), keys.end(), (*info)->focusKey) != keys.end();
      LoggingService* logging = &deps_.logging;
      auto again = meditech::readObservedMeditechField(
          std::move(info), tracked, std::move(keys),
          meditech::ObservedMeditechReader{
              .readMeditech = deps_.readMeditech,
              .onError = [logging](std::exception_ptr error) {
                logging->debug("MEDITECH field read failed: " + what(error), kTag);
              }});
      info = co_await std::move(again);
      if (disposed_) co_return;
    }
    // A failed read or a field of the app itself ends here and does not count as leaving the
    // observed field.
    if (info && observableFieldKey((*info)->focusKey)) {
      // Listeners receive reads of fields that aren't observed too, but not those of the pad.
      if (!readListeners_.empty() && (*info)->focusKey != Text(kPadFocusKey.begin(), kPadFocusKey.end())) {
        readListeners_.notify(PassiveRead{.info = *info, .at = polledAt});
      }
      // A listener may have disposed the object, and the lookup below must run after the listeners
      // in case they changed the observations.
      if (disposed_) co_return;
      const auto held = std::find_if(observations_.begin(), observations_.end(),
                                     [&](const LearningObservation& o) { return o.focusKey == (*info)->focusKey; });
      if (held != observations_.end()) {
        recordRead(*held, *info, now);
      } else {
        onFocusLeave();
      }
    }
  }
  // Reached even if the read failed or found nothing, so waiting candidates don't depend on a
  // readable field.
  auto quiet = checkQuiescence(now);
  co_await std::move(quiet);
}

QCoro::Task<> PassiveLearning::checkQuiescence(std::chrono::milliseconds now) {
  if (buffer_.pending().empty() || !buffer_.lastAddedAt()) co_return;
  // A pending read means an edit is still settling and may add a candidate. Waiting for it lets
  // one classify call cover both.
  const bool waiting = std::any_of(observations_.begin(), observations_.end(),
                                   [](const LearningObservation& o) { return o.pendingRead.has_value(); });
  if (waiting || (padObservation_ && padObservation_->pendingRead)) co_return;
  if (now - *buffer_.lastAddedAt() < kQuiescence) co_return;
  auto flush = flushCandidates(false, "quiescence");
  co_await std::move(flush);
}

// ---- session hooks ----------------------------------------------------------

QCoro::Task<> PassiveLearning::evaluateAllAndFlush(std::string trigger) {
  // Session boundaries judge pending reads without the stability wait, and the forced flush
  // ignores the spacing between flushes.
  if (!isActive()) co_return;
  if (padObservation_) evaluatePendingSnapshot(*padObservation_, trigger);
  for (auto& observation : observations_) evaluatePendingSnapshot(observation, trigger);
  auto flush = flushCandidates(true, trigger);
  co_await std::move(flush);
}

QCoro::Task<> PassiveLearning::onSessionStart() {
  // The limits are reset before the flush, so candidates left from before the session count
  // against the new session.
  if (!disposed_) {
    classifyCallCount_ = 0;
    sessionLearnCount_ = 0;
  }
  auto run = evaluateAllAndFlush("mic_resume");
  co_await std::move(run);
}

QCoro::Task<> PassiveLearning::onSessionEnd() {
  auto run = evaluateAllAndFlush("session_end");
  co_await std::move(run);
}

// ---- flush ------------------------------------------------------------------

QCoro::Task<std::optional<std::string>> PassiveLearning::lookupProviderName() {
  // Copies: co_return moves from what it is given, and the memo stays.
  if (providerNameLooked_) {
    std::optional<std::string> memo = providerName_;
    co_return memo;
  }
  // Raised before the lookup is awaited, so it runs at most once. A failed lookup or an empty name
  // is remembered as no name and isn't tried again.
  providerNameLooked_ = true;
  std::exception_ptr failure;
  try {
    auto lookup = deps_.providerName();
    providerName_ = co_await std::move(lookup);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    deps_.logging.warning("Provider name lookup threw: " + what(failure), kTag, LogDetails{});
    providerName_.reset();
  }
  if (providerName_ && providerName_->empty()) providerName_.reset();
  std::optional<std::string> name = providerName_;
  co_return name;
}

QCoro::Task<> PassiveLearning::flushCandidates(bool force, std::string reason) {
  if (buffer_.pending().empty() || flushing_ || !isActive()) co_return;
  const auto now = deps_.now();
  // Returns before the buffer is emptied, so the candidates wait for a later flush.
  if (!force && lastFlushAt_ && now - *lastFlushAt_ < kFlushSpacing) co_return;
  // The account is noted before the first wait. handleVerdicts compares it with the current one,
  // so corrections made under one account aren't written to another's dictionary.
  const auto account = deps_.accountId();
  auto batch = buffer_.takeAll();
  // A forced flush leaves the time alone and so doesn't delay the next unforced one.
  if (!force) lastFlushAt_ = now;
  std::vector<std::pair<LearnedEditCandidate, ClassifyEditVerdict>> pairs;
  std::vector<LearnedEditCandidate> toClassify;
  for (auto& candidate : batch) {
    const Text key = candidateKey(candidate->originalSpan, candidate->editedSpan);
    // A pair judged before goes straight to the verdicts and uses up no classify call.
    if (const auto* cached = buffer_.cachedVerdict(key)) {
      pairs.emplace_back(candidate, *cached);
    } else {
      toClassify.push_back(std::move(candidate));
    }
  }
  // There is no co_await between the test of flushing_ at the top and this line, so a second flush
  // can't slip in between.
  flushing_ = true;
  std::exception_ptr failure;
  try {
    if (!toClassify.empty()) {
      if (classifyCallCount_ < kMaxClassifyCalls) {
        // Counted before the call, so a failed call uses up part of the session's allowance too.
        ++classifyCallCount_;
        std::vector<Text> keys;
        for (const auto& candidate : toClassify) keys.push_back(candidateKey(candidate->originalSpan, candidate->editedSpan));
        // Each way out below has to clear these keys again, including the early return when the
        // server has disabled the feature.
        buffer_.markInFlight(keys);
        std::exception_ptr classifyFailure;
        bool disabled = false;
        try {
          auto lookup = lookupProviderName();
          const std::optional<std::string> name = co_await std::move(lookup);
          auto call = deps_.classifier.classify(toClassify, name, deps_.sessionUuid());
          const ClassifyEditResult result = co_await std::move(call);
          if (result->featureDisabled) {
            disabled = true;
          } else {
            for (const auto& verdict : result->verdicts) {
              // Verdicts are matched by id and not by position, so their order doesn't matter. One
              // with an unknown id is skipped, and a candidate without a verdict simply yields
              // nothing.
              const auto sent = std::find_if(toClassify.begin(), toClassify.end(), [&](const auto& candidate) {
                return candidate->candidateId == verdict->candidateId;
              });
              if (sent == toClassify.end()) continue;
              buffer_.rememberVerdict(candidateKey((*sent)->originalSpan, (*sent)->editedSpan), verdict);
              pairs.emplace_back(*sent, verdict);
            }
          }
        } catch (...) {
          classifyFailure = std::current_exception();
        }
        // Returns without handling any verdicts, cached ones included. This exit bypasses the end
        // of the function, so it has to lower flushing_ itself.
        if (disabled) {
          serverDisabled_ = true;
          deps_.logging.info("Passive learning disabled by server feature flag", kTag);
          trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", "SERVER_DISABLED"},
                                                {"stage", "flush"},
                                                {"dropped", toClassify.size()}});
          buffer_.clearInFlight(keys);
          flushing_ = false;
          co_return;
        }
        // A failed call costs only the candidates without a verdict; pairs already collected, such
        // as cached ones, are still handled below.
        if (classifyFailure) {
          deps_.logging.warning("Classify call failed: " + what(classifyFailure), kTag, LogDetails{});
          trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", "CLASSIFY_FAILED"},
                                                {"stage", "flush"},
                                                {"dropped", toClassify.size()}});
        }
        buffer_.clearInFlight(keys);
      } else {
        // Over the call limit the unclassified candidates are dropped, since they have already
        // left the buffer.
        trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", "MAX_CLASSIFY_CALLS"},
                                              {"stage", "flush"},
                                              {"dropped", toClassify.size()}});
      }
    }
    auto learn = handleVerdicts(std::move(pairs), reason, account);
    co_await std::move(learn);
  } catch (...) {
    failure = std::current_exception();
  }
  // Lowered before the failure is passed on, or no later flush could run.
  flushing_ = false;
  if (failure) std::rethrow_exception(failure);
}

// ---- learning ---------------------------------------------------------------

QCoro::Task<> PassiveLearning::handleVerdicts(std::vector<std::pair<LearnedEditCandidate, ClassifyEditVerdict>> pairs,
                                              std::string flushReason, std::optional<std::int64_t> account) {
  if (pairs.empty()) co_return;
  std::vector<LearnedEntryRecord> batch;
  std::vector<Text> keys;
  // The list the verdicts are judged against, read once a list is loaded:
  // judged against no list (while the view loads, as it does after every
  // learn, or after a failed load) the duplicate check and the limits would
  // let everything through.
  std::optional<std::vector<PersonalDictionaryEntry>> listed;
  for (const auto& [candidate, verdict] : pairs) {
    const std::string original = toUtf8(candidate->originalSpan);
    const std::string edited = toUtf8(candidate->editedSpan);
    // The entry is the verdict's own pair, which may be narrower than the
    // spans the user's edit covered.
    if (!isLearnableVerdict(verdict)) {
      trackEvent("PASSIVE_LEARN_REJECTED",
                 {{"reason", toUtf8(verdict->reasonCode)},
                  {"stage", "llm"},
                  {"decision", toUtf8(verdict->decision)},
                  {"rule_type", toUtf8(verdict->ruleType)},
                  {"confidence", toUtf8(verdict->confidence)},
                  {"original", original},
                  {"edited", edited}});
      continue;
    }
    // The list is loaded at the first learnable verdict and reused for the rest, so a batch made
    // up only of rejections never waits for it.
    if (!listed) {
      auto loading = loadedDictionary();
      listed = co_await std::move(loading);
      if (!listed) {
        deps_.logging.warning("Learn batch dropped: the dictionary list could not be loaded", kTag, LogDetails{});
        break;
      }
    }
    // Tested for each verdict, because loading the list and creating an entry both wait. Entries
    // already written stay in the batch and are still announced, unless the object was disposed.
    if (disposed_ || deps_.accountId() != account) {
      deps_.logging.info("Learn batch dropped: the signed-in account changed", kTag);
      break;
    }
    // The list as the view holds it: it is reloaded only after the batch,
    // so the batch's own writes are not in it.
    std::vector<PersonalDictionaryEntry> entries = *listed;
    // The loop goes on at each limit instead of stopping, so every further learnable verdict gets
    // its own rejection event.
    if (sessionLearnCount_ >= kMaxLearnsPerSession) {
      trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", "MAX_LEARNS_PER_SESSION"}, {"stage", "write"}});
      continue;
    }
    if (countLearnedToday(entries, deps_.writer.localNow()) >= kMaxLearnsPerDay) {
      trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", "MAX_LEARNS_PER_DAY"}, {"stage", "write"}});
      continue;
    }
    // All entries count here, not just the learned ones.
    if (entries.size() >= kMaxDictionaryEntries) {
      trackEvent("PASSIVE_LEARN_REJECTED", {{"reason", "MAX_DICTIONARY_AUTO_ENTRIES"}, {"stage", "write"}});
      continue;
    }
    auto create = deps_.writer.createLearnedEntry(verdict, std::move(entries));
    const std::optional<LearnedEntryRecord> record = co_await std::move(create);
    // No record means the misspelling already exists or the write failed. Neither counts against
    // the session limit.
    if (!record) continue;
    ++sessionLearnCount_;
    batch.push_back(*record);
    // The key comes from the edit's spans and not from the verdict's pair, because undo blocks by
    // the same key that the flush uses for the candidate.
    keys.push_back(candidateKey(candidate->originalSpan, candidate->editedSpan));
    trackEvent("PASSIVE_LEARN_LEARNED", {{"misspelled", toUtf8((*record)->misspelledText)},
                                         {"correct", toUtf8((*record)->correctText)},
                                         {"created_new", true},
                                         {"rule_type", toUtf8(verdict->ruleType)},
                                         {"reason_code", toUtf8(verdict->reasonCode)},
                                         {"confidence", toUtf8(verdict->confidence)},
                                         {"flush_reason", flushReason}});
  }
  if (batch.empty() || disposed_) co_return;
  deps_.refreshDictionary();
  // Replaces the batch before it, so undoLastLearnBatch reaches only the newest one. An older
  // toast can still undo its own batch, since it carries its own records.
  lastLearnBatch_ = batch;
  lastLearnKeys_ = keys;
  // The serial identifies the batch; 0 stands for none, and so the counter is raised before use.
  lastLearnBatchSerial_ = ++batchSerials_;
  announceLearned(std::move(batch), std::move(keys), lastLearnBatchSerial_);
}

QCoro::Task<std::optional<std::vector<PersonalDictionaryEntry>>> PassiveLearning::loadedDictionary() {
  std::optional<std::vector<PersonalDictionaryEntry>> list = deps_.dictionaryEntries();
  if (list || !deps_.settleDictionary) co_return list;
  deps_.logging.debug("Learn batch waits for the dictionary list", kTag);
  // A view that goes away while it loads never settles: the bound ends the
  // wait.
  [[maybe_unused]] const BoundedResult settled =
      co_await awaitWithin(deps_.settleDictionary, deps_.scheduler, kDictionaryWait);
  // Read again however the wait ended. If the list still isn't there the result is empty, and the
  // caller drops the batch.
  co_return deps_.dictionaryEntries();
}

void PassiveLearning::announceLearned(std::vector<LearnedEntryRecord> records, std::vector<Text> keys,
                                      std::uint64_t serial) {
  // One record gives "Learned 'teh' → 'the'", three give "Learned 3 corrections".
  const std::string message =
      records.size() == 1
          ? "Learned '" + toUtf8(records[0]->misspelledText) + "' \u2192 '" + toUtf8(records[0]->correctText) + "'"
          : "Learned " + std::to_string(records.size()) + " corrections";
  spawn([records = std::move(records), keys = std::move(keys), serial,
         message](std::shared_ptr<PassiveLearning> self) -> QCoro::Task<> {
    // The captures live in the std::function the task group keeps until
    // the task ends; copy them into the frame all the same.
    auto held = records;
    auto heldKeys = keys;
    const std::string text = message;
    std::exception_ptr failure;
    try {
      auto notice = self->deps_.showLearnNotice(text, kNoticeMs);
      co_await std::move(notice);
    } catch (...) {
      failure = std::current_exception();
    }
    // The toast is only a fallback: once the notice has been shown without an error, nothing more
    // appears.
    if (!failure) co_return;
    self->deps_.logging.warning("Overlay learn notice failed (" + what(failure) + "); falling back to in-app toast",
                                kTag, LogDetails{});
    self->showLearnToast(std::move(held), std::move(heldKeys), serial, text);
  });
}

void PassiveLearning::showLearnToast(std::vector<LearnedEntryRecord> records, std::vector<Text> keys,
                                     std::uint64_t serial, const std::string& message) {
  if (!deps_.snackbar) return;
  try {
    const std::string title = records.size() == 1 ? "Added to dictionary" : "Dictionary updated";
    // A toast may outlast the object, so the undo action holds it weakly and does nothing once it
    // is gone or disposed.
    std::weak_ptr<PassiveLearning> weak = weak_from_this();
    deps_.snackbar->show(title, message, AlertType::success, kToastTime, std::string("Undo"),
                         [weak, records = std::move(records), keys = std::move(keys), serial] {
                           const auto self = weak.lock();
                           if (!self || self->disposed_) return;
                           self->spawn([records, keys, serial](std::shared_ptr<PassiveLearning> live) -> QCoro::Task<> {
                             // The captures are constant inside the lambda, so they are copied
                             // before being moved on.
                             auto held = records;
                             auto heldKeys = keys;
                             auto undo = live->undoBatch(std::move(held), std::move(heldKeys), serial);
                             co_await std::move(undo);
                           });
                         });
  } catch (const std::exception& error) {
    deps_.logging.warning(std::string("Failed to show learn toast: ") + error.what(), kTag, LogDetails{});
  }
}

// ---- undo -------------------------------------------------------------------

void PassiveLearning::undoLastLearnBatch() {
  spawn([](std::shared_ptr<PassiveLearning> self) -> QCoro::Task<> {
    auto undo = self->undoLastLearn();
    co_await std::move(undo);
  });
}

QCoro::Task<> PassiveLearning::undoLastLearn() {
  if (disposed_) co_return;
  if (lastLearnBatch_.empty()) {
    deps_.logging.debug(kNoLearnBatchToUndo, kTag);
    co_return;
  }
  // Passed on as copies, because undoBatch may clear both members while it runs.
  auto records = lastLearnBatch_;
  auto keys = lastLearnKeys_;
  auto undo = undoBatch(std::move(records), std::move(keys), lastLearnBatchSerial_);
  co_await std::move(undo);
}

QCoro::Task<> PassiveLearning::undoBatch(std::vector<LearnedEntryRecord> records, std::vector<Text> keys,
                                         std::uint64_t batchSerial) {
  // The keys are blocked before the first wait, so a poll or flush that runs during the deletes
  // already finds them blocked. They stay blocked if a delete fails.
  for (const Text& key : keys) buffer_.block(key);
  // Taken before the records are moved away; it is needed below to tell a complete failure from a
  // partial one.
  const std::size_t total = records.size();
  auto deletes = deps_.writer.deleteEntries(std::move(records));
  const UndoDeleteOutcome outcome = co_await std::move(deletes);
  for (const auto& record : outcome.undone) {
    trackEvent("PASSIVE_LEARN_UNDONE", {{"misspelled", toUtf8(record->misspelledText)},
                                        {"correct", toUtf8(record->correctText)},
                                        {"created_new", true}});
  }
  // A newer batch may have been learned during the deletes, or the undo may come from an older
  // toast. In both cases the serials differ and the newer batch stays available for undo.
  if (batchSerial != 0 && batchSerial == lastLearnBatchSerial_) {
    lastLearnBatch_.clear();
    lastLearnKeys_.clear();
    lastLearnBatchSerial_ = 0;
  }
  // With 3 records, 3 failures say the undo failed, while 1 or 2 say that some corrections could
  // not be undone.
  if (outcome.failed > 0) {
    trackEvent("PASSIVE_LEARN_UNDO_FAILED", {{"failed", outcome.failed}, {"total", total}});
    if (deps_.snackbar) {
      deps_.snackbar->showError(
          "Passive learning",
          static_cast<std::size_t>(outcome.failed) == total
              ? std::string("Undo failed \u2014 the learned correction is still in your Personal Dictionary. You can "
                            "remove it there.")
              : std::string("Some learned corrections could not be undone \u2014 check your Personal Dictionary."));
    }
  }
  // Refreshed after a partial failure too, since some entries may be gone.
  deps_.refreshDictionary();
}

}  // namespace app
