#pragma once
// PassiveLearning: learns personal-dictionary entries from the corrections
// a user types over dictated text. Observed fields are re-read once a
// second; a changed text that stays the same for 3 s (or is left, or meets
// a session boundary or a new commit) is diffed into word regions, which
// the post-edit's own changes, text not written by dictation and the local
// heuristics filter. Survivors wait in a small buffer and are classified
// by the backend in batches; learnable verdicts become dictionary entries
// within the session, day and size limits, and the user is told with an
// Undo action.
//
// One instance serves one signed-in account: the owner builds it at sign-in
// and disposes of it at sign-out or session expiry, and a flush whose
// account changed meanwhile writes nothing. Everything runs on the UI
// thread; its tasks keep the instance alive until they end, doing nothing
// once it is disposed. Logs and telemetry carry field text only as the
// "original"/"edited" spans (at most 200 characters each).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/postedit/learning/candidate_buffer.h"
#include "app/postedit/learning/candidate_heuristics.h"
#include "app/postedit/undo_learn_hook.h"
#include "app/store/records/dictionary_records.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/learning_records.h"
#include "app/targets/meditech/observed_meditech_field.h"
#include "base/json_fwd.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class AppSnackbar;
class ClassifyEditClient;
class DetachedTasks;
class LearnedEntryWriter;
class LoggingService;
class Scheduler;
class VoiceOwnedRanges;

inline constexpr std::string_view kPadFocusKey = "buffer:overlay-dictation-surface";

// One poll read of an observed field, handed on to edit observation so
// that it need not read the field again; `at` is the poll's local time.
struct PassiveRead {
  FocusedTextInfo info;
  TimePoint at;
};

struct PendingRead {
  Text text{};
  std::chrono::milliseconds since{0};
};

struct OwnedRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const OwnedRange&) const = default;
};

// One observed surface: a field, or the overlay's pad.
struct LearningObservation {
  Text focusKey{};
  std::optional<Text> snapshotText{};
  std::int64_t windowStart = 0;
  std::chrono::milliseconds lastChangeAt{0};
  std::optional<PendingRead> pendingRead{};
  std::vector<OwnedRange> ownedRanges{};

  bool isPad() const;
};

struct PassiveLearningDeps {
  LoggingService& logging;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  ClassifyEditClient& classifier;
  LearnedEntryWriter& writer;
  const VoiceOwnedRanges& ownedRanges;
  // The component's clock (milliseconds, monotonic) and the local time
  // candidates are stamped with.
  std::function<std::chrono::milliseconds()> now;
  std::function<TimePoint()> localNow;
  // The account's passive-learning flag, read at every check.
  std::function<bool()> enabled;
  std::function<bool()> diagnosticsShowing = [] { return false; };
  // The signed-in account; a flush whose account changes writes nothing.
  std::function<std::optional<std::int64_t>()> accountId;
  // Telemetry: one event for the current dictation session; may throw.
  std::function<void(std::string_view, const base::Json&)> track;
  std::function<std::optional<std::string>()> sessionUuid = [] { return std::nullopt; };
  // The cached profile's provider name; none when unknown.
  std::function<QCoro::Task<std::optional<std::string>>()> providerName;
  // The dictionary as the dictionary view holds it (none while its list
  // is loading or failed), and its reload.
  std::function<std::optional<std::vector<PersonalDictionaryEntry>>()> dictionaryEntries;
  std::function<void()> refreshDictionary = [] {};
  // Ends once the dictionary view has settled: its load (or a new one,
  // when it has neither a list nor a load) has ended; none: never waits.
  std::function<QCoro::Task<>()> settleDictionary = {};
  // The focused field, read with the default options; none or a throw
  // counts as no read.
  std::function<QCoro::Task<std::optional<FocusedTextInfo>>()> readFocused;
  // A browser page's read while MEDITECH fields are observed is read again
  // through the MEDITECH bridge; none: never.
  std::function<QCoro::Task<std::optional<FocusedTextInfo>>(std::set<std::string> controlIds)> readMeditech = {};
  // The overlay's learn notice; throws when it cannot be shown.
  std::function<QCoro::Task<>(std::string, std::int64_t)> showLearnNotice;
  // The in-app toast; none: no toast.
  AppSnackbar* snackbar = nullptr;
  // What the references above live in, when the owner shares it: kept as
  // long as the component.
  std::shared_ptr<void> owned = nullptr;
};

class PassiveLearning final : public LearnBatchUndo, public std::enable_shared_from_this<PassiveLearning> {
 public:
  static constexpr std::size_t kMaxObservedFields = 2;
  static constexpr std::chrono::milliseconds kPollPeriod{1000};
  static constexpr std::chrono::milliseconds kStability{3000};
  static constexpr std::chrono::milliseconds kObservationExpiry{180'000};
  static constexpr std::size_t kMaxObservedText = 20'000;
  static constexpr std::chrono::milliseconds kQuiescence{5000};
  static constexpr std::chrono::milliseconds kFlushSpacing{30'000};
  static constexpr int kMaxClassifyCalls = 5;
  static constexpr int kMaxLearnsPerSession = 5;
  static constexpr int kMaxLearnsPerDay = 15;
  static constexpr std::size_t kMaxDictionaryEntries = 200;
  // The longest a batch waits for the dictionary's list.
  static constexpr std::chrono::milliseconds kDictionaryWait{20'000};
  static constexpr std::int64_t kNoticeMs = 16000;
  static constexpr std::chrono::seconds kToastTime{8};
  static constexpr std::size_t kMaxCorrectionChains = 50;
  static constexpr std::size_t kMaxPostEditEdits = 50;
  static constexpr std::chrono::milliseconds kPostEditAttribution{60'000};

  // Built already suspended when the diagnostics screen shows.
  static std::shared_ptr<PassiveLearning> create(PassiveLearningDeps deps);
  ~PassiveLearning() override;
  PassiveLearning(const PassiveLearning&) = delete;
  PassiveLearning& operator=(const PassiveLearning&) = delete;

  bool isActive() const;

  // The dictation controller's hooks.
  QCoro::Task<> onCommitInjected(InjectCommitEvent commit, InjectionResult result);
  QCoro::Task<> onScratchpadCommit(InjectCommitEvent commit, InjectionResult result, Text padText);
  QCoro::Task<> onSessionStart();
  QCoro::Task<> onSessionEnd();

  // One change of the pad buffer: typed by the user, or a clear.
  void onPadChanged(bool userEdit, bool cleared, const Text& text);
  // The background post-edit's applied (expected, replacement) pairs.
  void onPostEditApplied(const std::vector<std::pair<Text, Text>>& pairs);
  // Every field read of a poll while active (never the pad's, nor a
  // failed read, nor a module field's); no more once disposed.
  uiruntime::ListenerId listenReads(std::function<void(const PassiveRead&)> listener);
  void stopListeningReads(uiruntime::ListenerId id) { readListeners_.remove(id); }
  // The diagnostics screen opened.
  void suspend(std::string_view reason);
  void dispose();

  // One poll, as the 1 s timer runs it.
  QCoro::Task<> pollTick();
  QCoro::Task<> flushCandidates(bool force, std::string reason);

  // LearnBatchUndo.
  bool hasLearnBatch() const override { return !lastLearnBatch_.empty(); }
  void undoLastLearnBatch() override;
  QCoro::Task<> undoLastLearn();
  // `batchSerial` names the batch the records are (0: none), so that only
  // the undo of the latest batch forgets it.
  QCoro::Task<> undoBatch(std::vector<LearnedEntryRecord> records, std::vector<Text> keys,
                          std::uint64_t batchSerial = 0);

  // Evaluation, also for tests over a prepared observation.
  bool evaluatePendingSnapshot(LearningObservation& observation, std::string_view trigger);
  bool evaluateSnapshot(LearningObservation& observation, const Text& newText, std::string_view trigger);
  void recordRead(LearningObservation& observation, const FocusedTextInfo& info, std::chrono::milliseconds now);
  bool isVoiceOwned(const LearningObservation& observation, std::int64_t start, std::int64_t end) const;
  // The ranges shifted by the single change from `before` to `after`.
  static void shiftOwnedRangesForChange(LearningObservation& observation, const Text& before, const Text& after);
  static void shiftOwnedRanges(LearningObservation& observation, const std::vector<ExtractedEditRegion>& regions);
  void recordCorrectionChain(const Text& correctedText, EditCorrectionChain chain);
  std::optional<EditCorrectionChain> correctionChainFor(const Text& originalSpan) const;

  // Read-only views.
  const std::vector<LearningObservation>& observations() const { return observations_; }
  std::vector<LearningObservation>& observationsForTest() { return observations_; }
  const std::optional<LearningObservation>& padObservation() const { return padObservation_; }
  const CandidateBuffer& buffer() const { return buffer_; }
  bool polling() const { return pollTimerArmed_; }
  int classifyCallCount() const { return classifyCallCount_; }
  std::size_t correctionChainCount() const { return correctionChains_.size(); }

 private:
  explicit PassiveLearning(PassiveLearningDeps deps);

  void trackEvent(std::string_view action, base::Json payload);
  bool evaluateRegion(LearningObservation& observation, const ExtractedEditRegion& region, const Text& newText,
                      std::string_view trigger);
  bool isAttributedToPostEdit(const Text& originalSpan, const Text& editedSpan);
  bool bufferCandidate(const LearnedEditCandidate& candidate);
  void refreshOwnedRanges(LearningObservation& observation) const;
  void recordCommitCorrections(const InjectCommitEvent& commit);
  void onFocusLeave();
  QCoro::Task<> pollOnce();
  QCoro::Task<> checkQuiescence(std::chrono::milliseconds now);
  QCoro::Task<> evaluateAllAndFlush(std::string trigger);
  QCoro::Task<std::optional<std::string>> lookupProviderName();
  QCoro::Task<> handleVerdicts(std::vector<std::pair<LearnedEditCandidate, ClassifyEditVerdict>> pairs,
                               std::string flushReason, std::optional<std::int64_t> account);
  // The dictionary's list, once its view holds one (waiting for a load
  // that runs); none when none could be loaded.
  QCoro::Task<std::optional<std::vector<PersonalDictionaryEntry>>> loadedDictionary();
  void announceLearned(std::vector<LearnedEntryRecord> records, std::vector<Text> keys, std::uint64_t serial);
  void showLearnToast(std::vector<LearnedEntryRecord> records, std::vector<Text> keys, std::uint64_t serial,
                      const std::string& message);
  void spawn(std::function<QCoro::Task<>(std::shared_ptr<PassiveLearning>)> body);

  void startPolling();
  void stopPolling();
  void stopPollingIfIdle();
  void armPollTimer();
  void clearObservations();

  PassiveLearningDeps deps_;
  CandidateHeuristics heuristics_;
  CandidateBuffer buffer_;
  std::vector<LearningObservation> observations_;  // oldest first
  std::optional<LearningObservation> padObservation_;
  bool pollTimerArmed_ = false;
  std::uint64_t pollGeneration_ = 0;
  bool pollBusy_ = false;
  bool disposed_ = false;
  bool flushing_ = false;
  bool serverDisabled_ = false;
  std::optional<std::chrono::milliseconds> lastFlushAt_;
  int classifyCallCount_ = 0;
  int sessionLearnCount_ = 0;
  std::int64_t candidateIdCounter_ = 0;
  std::vector<LearnedEntryRecord> lastLearnBatch_;
  std::uint64_t lastLearnBatchSerial_ = 0;
  std::uint64_t batchSerials_ = 0;
  std::vector<Text> lastLearnKeys_;
  NewestKeys<EditCorrectionChain> correctionChains_{kMaxCorrectionChains};
  struct PostEditEdit {
    std::chrono::milliseconds at;
    Text original;
    Text replacement;
  };
  std::vector<PostEditEdit> recentPostEditEdits_;
  bool providerNameLooked_ = false;
  std::optional<std::string> providerName_;
  int telemetryFailureCount_ = 0;
  uiruntime::Listeners<PassiveRead> readListeners_;
};

}  // namespace app
