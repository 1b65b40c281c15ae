#include "app/postedit/observability/edit_observability.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/automation/text_read_records.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/scratchpad/focus_target.h"
#include "app/store/records/in_app_surface_key.h"
#include "app/store/records/uuid_source.h"
#include "base/unicode.h"

namespace app {

namespace {

using namespace edit_watch;

constexpr std::chrono::milliseconds kTickPeriod{1000};
const Duration kHeartbeatSpacing = Duration::seconds(3);
const Duration kUploadSpacing = Duration::seconds(10);
constexpr std::int64_t kTargetedWindowAfter = 8192;
constexpr std::size_t kMaxProviderName = 40;

bool ignoredKey(TextView key) { return key.empty() || isInAppSurfaceKey(key); }

bool before(TimePoint a, TimePoint b) { return a.microsecondsSinceEpoch() < b.microsecondsSinceEpoch(); }

std::optional<TimePoint> later(std::optional<TimePoint> a, std::optional<TimePoint> b) {
  if (!a) return b;
  if (!b) return a;
  return before(*a, *b) ? b : a;
}

bool coversWholeField(const FocusedTextInfo& info) {
  return !info->windowed || (info->textWindowClippedStart && info->textWindowClippedEnd);
}

}  // namespace

std::optional<Text> sanitizeProviderName(TextView name) {
  const Text lowered = base::unicode::to_lower(trimSpace(name));
  if (lowered.empty() || lowered.size() > kMaxProviderName) return std::nullopt;
  const bool valid = std::all_of(lowered.begin(), lowered.end(), [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'-';
  });
  return valid ? std::optional<Text>(lowered) : std::nullopt;
}

EditObservability::EditObservability(EditObservabilityDeps deps, bool enabled, bool flushing)
    : deps_(std::move(deps)), enabled_(enabled), flushing_(flushing) {
  appSessionId_ = deps_.uuids.newTimeOrderedUuid(now());
  lastCompletedTransfers_ = deps_.completedTransfers ? deps_.completedTransfers() : 0;
  if (!deps_.passiveReadsAvailable) {
    deps_.logging.warning("Edit observability reading fields itself: passive learning unavailable", kLogTag,
                          LogDetails{.code = "edit_observability_passive_reads_unavailable", .context = {}, .data = {}, .error = {}, .stackTrace = {}});
  }
  armTick();
}

EditObservability::~EditObservability() {
  *alive_ = false;
  tickTimer_.cancel();
}

TimePoint EditObservability::now() const {
  const auto wall = deps_.clock.wallNow().time_since_epoch();
  return TimePoint::utc(std::chrono::duration_cast<std::chrono::microseconds>(wall).count());
}

EditIdMaker EditObservability::editIds() {
  return [this] { return deps_.uuids.newTimeOrderedUuid(now()); };
}

void EditObservability::publish(EditObservationState next) {
  state_ = std::move(next);
  if (listener_) listener_(state_);
}

void EditObservability::update(TextView focusKey, const WatchTransform& transform) {
  publish(updateWatch(state_, focusKey, transform));
}

void EditObservability::armTick() {
  tickTimer_ = deps_.clock.after(kTickPeriod, [this, alive = alive_] {
    if (!*alive || disposed_) return;
    tick();
    armTick();
  });
}

void EditObservability::setEnabled(bool enabled) {
  const bool was = enabled_;
  enabled_ = enabled;
  if (was && !enabled) resetState();
}

void EditObservability::setFlushing(bool flushing) {
  if (flushing != flushing_) lastFlushChangeAt_ = now();
  flushing_ = flushing;
}

void EditObservability::resetState() { publish(EditObservationState()); }

void EditObservability::onCommitEvent(const InjectCommitEvent& commit) {
  const auto found = std::find_if(commitCache_.begin(), commitCache_.end(),
                                  [&](const auto& entry) { return entry.first == commit->commitId; });
  if (found != commitCache_.end()) {
    found->second = commit;
  } else {
    commitCache_.emplace_back(commit->commitId, commit);
  }
  while (commitCache_.size() > kCommitCacheSize) commitCache_.erase(commitCache_.begin());
}

void EditObservability::onInjectionWindow(const RecentEditWindow& window) {
  if (!enabled_ || disposed_ || ignoredKey(window->focusKey)) return;
  switch (window->source) {
    case RecentEditSource::dareduzivCommit:
      startOrExtendWatch(window);
      break;
    case RecentEditSource::backgroundPostEdit: {
      const EditIdMaker ids = editIds();
      update(window->focusKey, [&](const EditObservation& watch) {
        const SpanCorrection correction({.correctedText = Text(trimSpace(window->afterText)),
                                         .rawSttText = Text(trimSpace(window->beforeText)),
                                         .layer = CorrectionLayer::bpe});
        return addPendingWrite(commitPendingSnapshot(watch, ids),
                               PendingDictatedWrite({.text = window->afterText,
                                                     .startHint = window->start,
                                                     .sessionUuid = watch->originSessionUuid,
                                                     .writer = DictatedTextWriter::backgroundPostEdit,
                                                     .corrections = {correction},
                                                     .arrivedViaScratchpad = false}));
      });
      break;
    }
    default:
      return;
  }
  if (window->focusKey == kPadFocusKey) observePad(true);
  flushIfBacklogged();
}

void EditObservability::startOrExtendWatch(const RecentEditWindow& window) {
  if (trimSpace(window->afterText).empty()) return;
  const TimePoint at = now();
  const InjectCommitEvent* commit = nullptr;
  for (const auto& entry : commitCache_) {
    if (entry.first == window->commitId) commit = &entry.second;
  }
  const Text session = commit != nullptr && !(*commit)->sessionId.empty() ? (*commit)->sessionId
                       : deps_.eventsAppSessionId                         ? deps_.eventsAppSessionId()
                                                                          : Text();
  const EditObservation* active = state_->activeWatches.find(window->focusKey);
  const EditObservation watch = active != nullptr ? *active
                                                  : newWatch({.id = deps_.uuids.newTimeOrderedUuid(at),
                                                              .focusKey = window->focusKey,
                                                              .rootWindowHandle = window->rootWindowHandle,
                                                              .originSessionUuid = session,
                                                              .at = at});
  std::optional<Text> provider;
  if (deps_.connectedSttProvider) {
    if (const std::optional<Text> raw = deps_.connectedSttProvider()) provider = sanitizeProviderName(*raw);
  }
  std::vector<SpanCorrection> corrections;
  if (commit != nullptr) {
    for (const EngineCorrectionDetail& detail : (*commit)->phoneticCorrections) {
      corrections.push_back(SpanCorrection(
          {.correctedText = detail->corrected, .rawSttText = detail->original, .layer = CorrectionLayer::phonetic}));
    }
    for (const EngineCorrectionDetail& detail : (*commit)->corrections) {
      corrections.push_back(SpanCorrection(
          {.correctedText = detail->corrected, .rawSttText = detail->original, .layer = CorrectionLayer::spellcheck}));
    }
  }
  const EditIdMaker ids = editIds();
  const EditObservation extended = recordInjection(watch,
                                                   {.corrections = List<SpanCorrection>(std::move(corrections)),
                                                    .countTokens = !window->commitId.empty(),
                                                    .now = at,
                                                    .sttProvider = provider,
                                                    .afterText = window->afterText,
                                                    .start = window->start,
                                                    .rootWindowHandle = window->rootWindowHandle,
                                                    .writer = DictatedTextWriter::dareduziv},
                                                   ids);
  publish(putWatch(state_, extended, at, ids));
}

void EditObservability::onPadChange(const PadTextEvent& change) {
  padText_ = change.text;
  if (!enabled_ || disposed_) return;
  if (!change.reset) {
    observePad(!change.fromUser);
    return;
  }
  const std::int64_t count = deps_.completedTransfers ? deps_.completedTransfers() : lastCompletedTransfers_;
  const bool transferred = count != lastCompletedTransfers_;
  lastCompletedTransfers_ = count;
  publish(endPadWatch(state_, now(), transferred, editIds()));
}

void EditObservability::observePad(bool forceRebaseline) {
  const TimePoint at = now();
  const ObservedTextSnapshot snapshot({.focusKey = Text(kPadFocusKey),
                                       .rootWindowHandle = std::nullopt,
                                       .text = padText_,
                                       .globalTextStart = 0,
                                       .surfaceFamily = U"scratchpad",
                                       .observedAt = at,
                                       .mode = EditObservationMode::warmEvent,
                                       .coversWholeField = true});
  const EditIdMaker ids = editIds();
  update(kPadFocusKey, [&](const EditObservation& watch) {
    return observeSnapshot(watch, snapshot, forceRebaseline, ids);
  });
  flushIfBacklogged();
}

std::optional<TimePoint> EditObservability::latestActivityAt() const {
  const std::optional<TimePoint> lastJob = deps_.workQueue ? deps_.workQueue().lastJobAt : std::nullopt;
  return later(lastJob, lastFlushChangeAt_);
}

bool EditObservability::isReadPaused(TimePoint observedAt) const {
  if (deps_.workQueue && deps_.workQueue().pendingJobs > 0) return true;
  if (flushing_) return true;
  const std::optional<TimePoint> latest = latestActivityAt();
  return latest && !before(*latest, observedAt);
}

ObservedTextSnapshot EditObservability::buildSnapshot(const FocusedTextInfo& info, EditObservationMode mode,
                                                      TimePoint observedAt) const {
  Text family;
  if (isMeditechFocusKey(info->focusKey)) {
    family = U"meditech";
  } else {
    family = toText(info->surfaceKind());
    if (deps_.isRemoteSessionTarget && deps_.isRemoteSessionTarget()) family = U"citrix:" + family;
  }
  return ObservedTextSnapshot({.focusKey = info->focusKey,
                               .rootWindowHandle = info->rootWindowHandle,
                               .text = info->text,
                               .globalTextStart = info->sliceBase(),
                               .surfaceFamily = std::move(family),
                               .observedAt = observedAt,
                               .mode = mode,
                               .coversWholeField = coversWholeField(info)});
}

void EditObservability::onFieldRead(const FocusedTextInfo& info, EditObservationMode mode, TimePoint observedAt) {
  if (!enabled_ || disposed_) return;
  const TextView key = info->focusKey;
  if (ignoredKey(key) || key == kPadFocusKey) return;
  if (isReadPaused(observedAt)) return;
  if (mode == EditObservationMode::passive && !coversWholeField(info)) return;
  if (!info->isTextField) {
    update(key, [](const EditObservation& watch) { return recordFailedValidation(watch); });
    return;
  }
  const ObservedTextSnapshot snapshot = buildSnapshot(info, mode, observedAt);
  const EditIdMaker ids = editIds();
  EditObservationState claimed =
      claimTransfer(state_, snapshot, [this, observedAt] { return deps_.uuids.newTimeOrderedUuid(observedAt); }, ids);
  const EditObservation* watch = claimed->activeWatches.find(snapshot->focusKey);
  const std::optional<TimePoint> lastReadAt = watch != nullptr ? (*watch)->lastReadAt : std::nullopt;
  const std::optional<TimePoint> latest = latestActivityAt();
  const bool force = !lastReadAt || (latest && !before(*latest, *lastReadAt));
  publish(updateWatch(claimed, snapshot->focusKey, [&](const EditObservation& w) {
    return observeSnapshot(w, snapshot, force, ids);
  }));
  flushIfBacklogged();
}

bool EditObservability::isHeartbeatDue(TimePoint at) const {
  if (lastHeartbeatAt_ && !atLeast(at, *lastHeartbeatAt_, kHeartbeatSpacing)) return false;
  if (heartbeatInFlight_ || flushing_) return false;
  if (deps_.workQueue && deps_.workQueue().pendingJobs > 0) return false;
  if (deps_.isDiagnosticsScreenShowing && deps_.isDiagnosticsScreenShowing()) return false;
  if (state_->pendingTransfer) return true;
  return std::any_of(state_->activeWatches.begin(), state_->activeWatches.end(),
                     [&](const auto& entry) { return isReadDue(entry.second, at); });
}

void EditObservability::tick() {
  if (!enabled_ || disposed_) return;
  const TimePoint at = now();
  if (hasExpired(state_, at)) publish(endExpired(state_, at, editIds()));
  const EditObservation* pad = state_->activeWatches.find(Text(kPadFocusKey));
  if (pad != nullptr && (*pad)->candidate) observePad(false);
  if (deps_.automation != nullptr && isHeartbeatDue(at)) {
    tasks_.spawn([this] { return heartbeatRead(); });
  }
  if (!lastUploadAttemptAt_ || atLeast(at, *lastUploadAttemptAt_, kUploadSpacing)) {
    tasks_.spawn([this] { return flushUploads(); });
  }
}

QCoro::Task<> EditObservability::heartbeatRead() {
  if (deps_.automation == nullptr) co_return;
  const std::shared_ptr<bool> alive = alive_;
  const TextAutomation& automation = *deps_.automation;
  heartbeatInFlight_ = true;
  const TimePoint t0 = now();
  lastHeartbeatAt_ = t0;
  const TextTask<std::optional<FocusedTextInfo>> firstRead = automation.getFocusedTextInfo();
  const Outcome<std::optional<FocusedTextInfo>> first = co_await firstRead.run();
  if (!*alive) co_return;
  std::optional<FocusedTextInfo> info = first.ok() ? first.value() : std::nullopt;
  FailurePtr failure = first.ok() ? nullptr : first.failurePtr();
  if (info && (*info)->windowed && !((*info)->textWindowClippedStart && (*info)->textWindowClippedEnd)) {
    const EditObservation* watch = state_->activeWatches.find((*info)->focusKey);
    const std::optional<FieldRange> range = watch != nullptr ? dictatedReadRange(*watch) : std::nullopt;
    if (range) {
      // The window after the range is the request's smallest window; the
      // context before it and the largest window keep their defaults.
      const TextTask<std::optional<FocusedTextRead>> targetedRead = automation.readFocusedSnapshot(
          targetWindowRequest(range->start, range->end, TargetWindowSizing{.minWindowChars = kTargetedWindowAfter}));
      const Outcome<std::optional<FocusedTextRead>> targeted = co_await targetedRead.run();
      if (!*alive) co_return;
      if (!targeted.ok()) {
        failure = targeted.failurePtr();
      } else if (targeted.value() && (*targeted.value())->info) {
        info = (*targeted.value())->info;
      }
    }
  }
  heartbeatInFlight_ = false;
  if (disposed_) co_return;
  if (failure) {
    deps_.logging.debug("Edit observability field read skipped (" + std::string(failure->kindName()) + ")", kLogTag);
    co_return;
  }
  if (info) onFieldRead(*info, EditObservationMode::warmHeartbeat, t0);
}

void EditObservability::flushIfBacklogged() {
  if (pendingEditCount(state_) > kUploadBacklog) tasks_.spawn([this] { return flushUploads(); });
}

void EditObservability::logDeferred(const Failure& failure) {
  deps_.logging.debug("Edit observability batch deferred (" + std::string(failure.kindName()) + ")", kLogTag);
}

QCoro::Task<> EditObservability::flushUploads() {
  if (!enabled_ || disposed_) co_return;
  const TimePoint at = now();
  lastUploadAttemptAt_ = at;
  publish(commitDueSettled(state_, at, editIds()));
  if (uploadInFlight_ || isBackoffActive(state_->uploadBackoff, at)) co_return;
  const std::optional<EditObservationBatch> batch = buildBatch(state_, appSessionId_, at);
  if (!batch) co_return;
  const std::shared_ptr<bool> alive = alive_;
  uploadInFlight_ = true;
  co_await uploadTurn_.enter();
  const DeferredTask<Unit> post = deps_.uploader.postBatch(*batch);
  const Outcome<Unit> sent = co_await post.run();
  if (!*alive) co_return;
  uploadInFlight_ = false;
  uploadTurn_.leave();
  if (disposed_) co_return;
  const TimePoint done = now();
  if (!sent.ok()) {
    EditObservationStateFields f = state_.fields();
    f.uploadBackoff = nextBackoff(state_->uploadBackoff, done);
    publish(EditObservationState(std::move(f)));
    logDeferred(sent.failure());
    co_return;
  }
  publish(applySent(state_, *batch, done));
}

QCoro::Task<> EditObservability::finalFlush(EditObservationState state) {
  if (!enabled_) co_return;
  const TimePoint at = now();
  const EditObservationState ended = endAllActive(state, at, editIds());
  const std::optional<EditObservationBatch> batch = buildBatch(ended, appSessionId_, at);
  if (!batch) co_return;
  LoggingService& logging = deps_.logging;
  const DeferredTask<Unit> post = deps_.uploader.postBatch(*batch);
  const Outcome<Unit> sent = co_await post.run();
  if (sent.ok()) {
    logging.debug("Edit observability final batch sent", kLogTag);
  } else {
    logging.debug("Edit observability batch deferred (" + std::string(sent.failure().kindName()) + ")", kLogTag);
  }
}

QCoro::Task<> EditObservability::dispose() {
  // Once: the quit's disposal comes before the world's own end.
  if (disposed_) co_return;
  disposed_ = true;
  tickTimer_.cancel();
  const EditObservationState last = state_;
  const std::shared_ptr<bool> alive = alive_;
  // Waits for a running upload: its answer is no longer applied.
  co_await uploadTurn_.enter();
  if (!*alive) co_return;
  uploadTurn_.leave();
  co_await finalFlush(last);
}

}  // namespace app
