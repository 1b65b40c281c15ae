#include "app/postedit/background_post_edit_service.h"

#include <chrono>
#include <exception>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "app/postedit/background/apply_hooks.h"
#include "app/postedit/background/apply_job.h"
#include "app/postedit/background/deferred_apply.h"
#include "app/postedit/background/dispatcher.h"
#include "app/postedit/background/range_reader.h"
#include "app/postedit/background/session_sync.h"
#include "app/injection/automation/text_automation.h"
#include "base/failure.h"
#include "base/unicode.h"

namespace app {

std::vector<RecentEditWindow> LedgerPostEditView::windowsSnapshot() const { return ledger_.windowsSnapshot(); }

std::optional<std::pair<std::int64_t, std::int64_t>> LedgerPostEditView::lastTurnRange() const {
  const std::optional<DareduzivSpan> span = ledger_.newestDareduzivSpan();
  if (!span) return std::nullopt;
  return std::pair(span->start, span->end);
}

std::vector<std::pair<std::int64_t, std::int64_t>> LedgerPostEditView::openTurnRanges() const {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const TurnRangeEntry& entry : ledger_.turnRanges()) out.emplace_back(entry.start, entry.end);
  return out;
}

BackgroundPostEditService::BackgroundPostEditService(BackgroundPostEditDeps deps)
    : deps_(std::move(deps)), ledgerView_(deps_.ledger) {
  LoggingService& logging = deps_.logging;
  PostEditLog log{
      .debugSink = [&logging](std::string_view line) { logging.debug(line, kLogTag); },
      .infoSink = [&logging](std::string_view line) { logging.info(line, kLogTag); },
      .warningSink =
          [&logging](std::string_view line, std::string_view code) {
            LogDetails details;
            if (!code.empty()) details.code = std::string(code);
            logging.warning(line, kLogTag, std::move(details));
          },
  };
  scheduler_ = std::make_unique<PostEditScheduler>(PostEditSchedulerDeps{
      .clock = deps_.clock,
      .ledger = ledgerView_,
      .turns = deps_.turns ? *deps_.turns : static_cast<const TurnTracker&>(ledgerView_),
      .voiceOwned = voiceOwned_,
      .enabled = [this] { return deps_.setting.backgroundEditOn() && !deps_.ownPunctuation(); },
      .burstActive = deps_.burstActive,
      .dictationJobsPending = deps_.dictationJobsPending,
      .dispatch =
          [this](const PostEditCandidate& candidate, std::int64_t version) {
            if (deps_.dispatch) {
              deps_.dispatch(*scheduler_, candidate, version);
            } else if (dispatcher_) {
              dispatcher_->start(candidate, version);
            }
          },
      .cancelDeferTimer =
          [this] {
            if (deferred_) deferred_->cancel();
          },
      .log = std::move(log),
      .replayDebug = [&logging](std::string_view line) { logging.debug(line, ReplayQueueManager::kLogTag); },
  });
  if (deps_.reach) {
    const BackgroundPostEditReach& reach = *deps_.reach;
    reader_ = std::make_unique<TargetRangeReader>(
        *scheduler_, reach.scheduler, TargetRangeReader::through(reach.automation),
        [&ledger = deps_.ledger](const Text& focusKey, std::int64_t fieldEnd) {
          ledger.dropWindowsPastFieldEnd(focusKey, fieldEnd);
        });
    const auto readSnapshotRange = [this](const PostEditDispatchSnapshot& snapshot, bool bypassCache) {
      return reader_->boundedRead("apply_response", [this, snapshot, bypassCache] {
        return reader_->readTargetRange(snapshot.rangeStart, snapshot.rangeEnd, {}, bypassCache, snapshot.windowIds);
      });
    };
    applyHooks_ = std::make_unique<PostEditApplyHooks>(
        [placeholders = reach.placeholders] { return placeholders; }, scheduler_->log());
    sessionSync_ = std::make_unique<PostApplySessionSync>(PostApplySessionSyncDeps{
        .service = *scheduler_,
        .transcript = reach.transcript,
        .sessionRead =
            [this](std::string reason) {
              return reader_->readCaretWindow(std::move(reason), PostApplySessionSync::kSessionBefore,
                                              PostApplySessionSync::kSessionAfter, false);
            },
        .syncTail = [&port = reach.port](std::string tail) { return port.syncContextTail(std::move(tail)); },
        .placeCaret = [&automation = reach.automation](std::int64_t offset) -> QCoro::Task<Outcome<Unit>> {
          const TextTask<Unit> selecting = automation.setSelection(offset, offset);
          auto placing = selecting.run();
          co_return co_await placing;
        }});
    applyJob_ = std::make_unique<PostEditApplyJob>(PostEditApplyJobDeps{
        .service = *scheduler_,
        .applier = reach.applier,
        .readTarget = readSnapshotRange,
        .publishPairs = [this](const PostEditCorrections& pairs) { publishAppliedPairs(pairs); },
        .readLiveCaret = [this] { return reader_->readLiveCaret(); },
        .sync = sessionSync_.get(),
        .rangeReadCache = &reader_->cache(),
        .hooks = applyHooks_.get()});
    deferred_ = std::make_unique<DeferredApply>(DeferredApplyDeps{
        .service = *scheduler_,
        .clock = deps_.clock,
        .tasks = reach.tasks,
        .apply = [this](PostEditApplyRequest request) -> QCoro::Task<PostEditApplyResult> {
          request.timeToApplyStartMs =
              std::chrono::duration_cast<std::chrono::milliseconds>(scheduler_->now() - request.receivedAt).count();
          std::function<QCoro::Task<PostEditApplyResult>()> job = [this, request = std::move(request)] {
            return applyJob_->apply(request);
          };
          DareduzivWorkQueue* queue = deps_.workQueue ? deps_.workQueue() : nullptr;
          if (queue == nullptr) return job();
          return queue->enqueue<PostEditApplyResult>(std::move(job), true);
        }});
    dispatcher_ = std::make_unique<PostEditDispatcher>(PostEditDispatcherDeps{
        .service = *scheduler_,
        .port = reach.port,
        .tasks = reach.tasks,
        .readTarget =
            [this](const PostEditCandidate& candidate) {
              return reader_->boundedRead("build_snapshot", [this, candidate] {
                return reader_->readTargetRange(candidate.start, candidate.end, candidate.windows);
              });
            },
        .apply = [this](PostEditApplyRequest request) { return deferred_->applyOrStash(std::move(request)); },
        .snapshotJob =
            [this](PostEditDispatcherDeps::SnapshotJob job) -> QCoro::Task<std::optional<PostEditDispatchSnapshot>> {
          // A coroutine, so that the job outlives its run.
          DareduzivWorkQueue* queue = deps_.workQueue ? deps_.workQueue() : nullptr;
          if (queue == nullptr) {
            auto running = job();
            co_return co_await running;
          }
          auto queued = queue->enqueue<std::optional<PostEditDispatchSnapshot>>(std::move(job));
          co_return co_await queued;
        },
        .health = deps_.health,
        .systemPrompt = [this] { return systemPrompt(); },
        .userHints = [this] { return userHints(); }});
  }
  windowListener_ = deps_.ledger.windowStream().listen(
      [this](const RecentEditWindow& window) { scheduler_->onLedgerWindow(window); });
  turnListener_ = deps_.ledger.removedTurnStream().listen([this](std::int64_t turn) { scheduler_->onTurnSealed(turn); });
}

BackgroundPostEditService::~BackgroundPostEditService() { dispose(); }

void BackgroundPostEditService::onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result) {
  const std::vector<RecentEditWindow> tracked(result->trackedWindows.begin(), result->trackedWindows.end());
  scheduler_->onCommitInjected(event->commitId, event->boundaryKind, event->text, result->success, tracked);
}

Unsubscribe BackgroundPostEditService::listenCorrections(std::function<void(const PostEditCorrections&)> listener) {
  const uiruntime::ListenerId id = corrections_.add(std::move(listener));
  return [this, id] { corrections_.remove(id); };
}

namespace {

std::string trimmedFrom(const std::function<std::string()>& source, LoggingService& logging,
                        std::string_view failureLine) {
  if (!source) return {};
  try {
    return toUtf8(base::unicode::strip(toText(source())));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logging.warning(std::string(failureLine) + base::failure_message(error), BackgroundPostEditService::kLogTag,
                    LogDetails{.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
    return {};
  }
}

}  // namespace

std::string BackgroundPostEditService::systemPrompt() const {
  return trimmedFrom(deps_.systemPromptSource, deps_.logging, "system-prompt getter threw; treating as empty. error=");
}

std::string BackgroundPostEditService::userHints() const {
  return trimmedFrom(deps_.userHintsSource, deps_.logging, "user-hints getter threw; treating as empty. error=");
}

void BackgroundPostEditService::publishAppliedPairs(const PostEditCorrections& pairs) {
  if (disposed_ || pairs.empty()) return;
  corrections_.notify(pairs);
}

void BackgroundPostEditService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  scheduler_->dispose();
  if (windowListener_) deps_.ledger.windowStream().cancel(*windowListener_);
  if (turnListener_) deps_.ledger.removedTurnStream().cancel(*turnListener_);
  windowListener_.reset();
  turnListener_.reset();
  corrections_.clear();
}

}  // namespace app
