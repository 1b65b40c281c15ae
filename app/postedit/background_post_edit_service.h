#pragma once
// The background post-edit service of the program: the scheduling spine
// (app/postedit/background) over the app-wide edit ledger, fed by the
// dictation controller (commits, token activity, pauses, session
// hand-offs) and by the ledger's streams (recorded windows, sealed
// turns), with the voice-owned ranges it keeps for passive learning and
// the stream of (replaced, corrected) pairs its applies publish. Runs on
// the UI thread, on the controller's clock; log tag
// "BackgroundPostEditService".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/dictation/dictation_seams.h"
#include "app/engine_link/engine_clock.h"
#include "app/postedit/background/scheduling.h"
#include "app/postedit/background/voice_owned_ranges.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/injection_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class DareduzivWorkQueue;
class DeferredApply;
class DetachedTasks;
class DocumentPostEditEnginePort;
class FieldPlaceholderService;
class LoggingService;
class PostApplySessionSync;
class PostEditApplyHooks;
class PostEditApplyJob;
class PostEditDispatcher;
class RangeEditApplication;
class RecentEditLedger;
class Scheduler;
class SessionHealthNotifier;
class TargetRangeReader;
class TextAutomation;
class TranscriptProcessor;

// What the dispatch reaches: the field (reads and the verified applier)
// and the engine (its post-edit port).
struct BackgroundPostEditReach {
  const TextAutomation& automation;
  RangeEditApplication& applier;
  DocumentPostEditEnginePort& port;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  // Rebased on the field after each apply; none: nothing follows it.
  TranscriptProcessor* transcript = nullptr;
  // Its tracked macro follows the text each apply moves; none: no macro.
  FieldPlaceholderService* placeholders = nullptr;
};

// Whether the background clean-up setting is on.
class BackgroundEditSetting {
 public:
  virtual ~BackgroundEditSetting() = default;
  virtual bool backgroundEditOn() const = 0;
};

// The ledger as the scheduling reads it, and the default turn tracker:
// the ledger's open turns.
class LedgerPostEditView final : public PostEditLedgerView, public TurnTracker {
 public:
  explicit LedgerPostEditView(const RecentEditLedger& ledger) : ledger_(ledger) {}
  std::vector<RecentEditWindow> windowsSnapshot() const override;
  std::optional<std::pair<std::int64_t, std::int64_t>> lastTurnRange() const override;
  std::vector<std::pair<std::int64_t, std::int64_t>> openTurnRanges() const override;

 private:
  const RecentEditLedger& ledger_;
};

struct BackgroundPostEditDeps {
  RecentEditLedger& ledger;
  EngineClock& clock;
  LoggingService& logging;
  const BackgroundEditSetting& setting;
  // Speak-your-own-punctuation is on: the clean-up stays off.
  std::function<bool()> ownPunctuation = [] { return false; };
  // The dictation work queue.
  std::function<bool()> burstActive = [] { return false; };
  std::function<bool()> dictationJobsPending = [] { return false; };
  // The queue the snapshot and the apply run on as jobs (the apply counted
  // as dictation); none: they run directly.
  std::function<DareduzivWorkQueue*()> workQueue = {};
  // The session's health record the requests are counted in; none: none.
  std::function<SessionHealthNotifier*()> health = {};
  // Starts the dispatch of a candidate in place of the program's own
  // (tests); none: the dispatch over `reach`, or nothing without it.
  std::function<void(PostEditScheduler&, const PostEditCandidate&, std::int64_t)> dispatch = {};
  std::optional<BackgroundPostEditReach> reach = std::nullopt;
  // The turn tracker; none: the ledger's open turns.
  const TurnTracker* turns = nullptr;
  // Where a system prompt and user hints for the request would come from;
  // the program has neither, so both stay empty and the request carries
  // neither key.
  std::function<std::string()> systemPromptSource = {};
  std::function<std::string()> userHintsSource = {};
};

class BackgroundPostEditService final : public DictationPostEdit {
 public:
  static constexpr std::string_view kLogTag = "BackgroundPostEditService";

  explicit BackgroundPostEditService(BackgroundPostEditDeps deps);
  ~BackgroundPostEditService() override;
  BackgroundPostEditService(const BackgroundPostEditService&) = delete;
  BackgroundPostEditService& operator=(const BackgroundPostEditService&) = delete;

  bool isEnabled() const { return scheduler_->isEnabled(); }
  void onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result);

  // DictationPostEdit.
  void resetForSession() override { scheduler_->onSessionHandoff(); }
  void onTokenActivity() override { scheduler_->onTokenActivity(); }
  void onPauseEvent(const AudioPauseEvent& event) override { scheduler_->onPauseEvent(event->derivedState); }
  Unsubscribe listenCorrections(std::function<void(const PostEditCorrections&)> listener) override;
  // Passive learning hears the session start through the hook set here
  // (none: nothing hears it); may throw.
  void onSessionStartLearning() override {
    if (sessionStartLearning_) sessionStartLearning_();
  }
  void setSessionStartLearning(std::function<void()> hook) { sessionStartLearning_ = std::move(hook); }

  // The (expected text, replacement) pairs of one apply, to every
  // listener; nothing once the service is disposed.
  void publishAppliedPairs(const PostEditCorrections& pairs);
  // Timers stopped, stream listeners cancelled, the pairs stream closed.
  void dispose();

  PostEditScheduler& scheduler() { return *scheduler_; }
  // The request's "system_prompt" and "user_hints", trimmed; a source that
  // throws is logged and counts as empty, and the request still goes out.
  std::string systemPrompt() const;
  std::string userHints() const;
  // The one instance; passive learning reads it.
  VoiceOwnedRanges& voiceOwned() { return voiceOwned_; }

 private:
  BackgroundPostEditDeps deps_;
  LedgerPostEditView ledgerView_;
  VoiceOwnedRanges voiceOwned_;
  std::unique_ptr<PostEditScheduler> scheduler_;
  std::unique_ptr<TargetRangeReader> reader_;
  std::unique_ptr<PostApplySessionSync> sessionSync_;
  std::unique_ptr<PostEditApplyHooks> applyHooks_;
  std::unique_ptr<PostEditApplyJob> applyJob_;
  std::unique_ptr<DeferredApply> deferred_;
  std::unique_ptr<PostEditDispatcher> dispatcher_;
  uiruntime::Listeners<PostEditCorrections> corrections_;
  std::optional<uiruntime::ListenerId> windowListener_;
  std::optional<uiruntime::ListenerId> turnListener_;
  std::function<void()> sessionStartLearning_;
  bool disposed_ = false;
};

}  // namespace app
