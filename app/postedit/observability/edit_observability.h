#pragma once
// EditObservability: watches the fields the system typed dictated text into,
// for a while after each injection, and uploads what the user changed there
// afterwards. It never writes to a field. Its inputs are handed in by the
// owner (commit events, edit windows of the recent-edit ledger, pad text
// changes, passive field reads, the enabling flag, the reset token and the
// pad's flushing phase); it reads the focused field itself on a heartbeat,
// and a one-second tick drives reads, expiry and uploads. State changes are
// whole replacements of the immutable EditObservationState. UI thread only.
// Log lines carry lengths and type names, never field text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/fifo_turn.h"
#include "app/engine_link/engine_clock.h"
#include "app/postedit/observability/edit_observation_api.h"
#include "app/postedit/observability/watch_state.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"

namespace app {

class LoggingService;
class TextAutomation;
class UuidSource;

// What the dictation work queue says about its own typing.
struct WorkQueueActivity {
  std::size_t pendingJobs = 0;
  // The last time a job was handed in or ended.
  std::optional<TimePoint> lastJobAt{};
};

// One publication of the pad's text.
struct PadTextEvent {
  Text text{};
  // Typed by the user in the pad.
  bool fromUser = false;
  // The pad was cleared or replaced as a whole.
  bool reset = false;
};

struct EditObservabilityDeps {
  EditObservationUploader& uploader;
  EngineClock& clock;
  UuidSource& uuids;
  LoggingService& logging;
  // None: no heartbeat reads (passive reads only).
  const TextAutomation* automation = nullptr;
  // The dictation target is a remote session.
  std::function<bool()> isRemoteSessionTarget = {};
  // The engine's recognition provider while its status is "connected".
  std::function<std::optional<Text>()> connectedSttProvider = {};
  // The application session id of the event service.
  std::function<Text()> eventsAppSessionId = {};
  std::function<WorkQueueActivity()> workQueue = {};
  std::function<bool()> isDiagnosticsScreenShowing = {};
  // The scratchpad's count of completed transfers.
  std::function<std::int64_t()> completedTransfers = {};
  // Passive learning publishes its field reads to onFieldRead.
  bool passiveReadsAvailable = false;
};

class EditObservability {
 public:
  static constexpr std::string_view kLogTag = "EditObservability";
  static constexpr std::size_t kCommitCacheSize = 32;
  static constexpr std::int64_t kUploadBacklog = 24;

  // Starts the tick; `enabled` and `flushing` are the current values.
  EditObservability(EditObservabilityDeps deps, bool enabled, bool flushing);
  ~EditObservability();
  EditObservability(const EditObservability&) = delete;
  EditObservability& operator=(const EditObservability&) = delete;

  const EditObservationState& state() const { return state_; }
  const Text& appSessionId() const { return appSessionId_; }
  // Called with every published state.
  void onStateChanged(std::function<void(const EditObservationState&)> listener) { listener_ = std::move(listener); }

  // The account's flag: switching it off drops every watch unsent.
  void setEnabled(bool enabled);
  // A fresh reset token (sign-out, session expiry): every watch dropped.
  void onResetToken() { resetState(); }
  void setFlushing(bool flushing);
  void onCommitEvent(const InjectCommitEvent& commit);
  void onInjectionWindow(const RecentEditWindow& window);
  void onPadChange(const PadTextEvent& change);
  void onFieldRead(const FocusedTextInfo& info, EditObservationMode mode, TimePoint observedAt);
  void tick();
  void resetState();

  bool isHeartbeatDue(TimePoint now) const;
  QCoro::Task<> heartbeatRead();
  QCoro::Task<> flushUploads();
  // Ends every watch with appDispose and sends one last batch when enabled.
  QCoro::Task<> finalFlush(EditObservationState state);
  // Stops the tick and the handlers, waits for a running upload, then sends
  // the final batch of the last published state.
  QCoro::Task<> dispose();

 private:
  TimePoint now() const;
  EditIdMaker editIds();
  void publish(EditObservationState next);
  void update(TextView focusKey, const edit_watch::WatchTransform& transform);
  void armTick();
  void startOrExtendWatch(const RecentEditWindow& window);
  void observePad(bool forceRebaseline);
  void flushIfBacklogged();
  bool isReadPaused(TimePoint observedAt) const;
  std::optional<TimePoint> latestActivityAt() const;
  ObservedTextSnapshot buildSnapshot(const FocusedTextInfo& info, EditObservationMode mode, TimePoint observedAt) const;
  void logDeferred(const Failure& failure);

  EditObservabilityDeps deps_;
  bool enabled_ = false;
  bool flushing_ = false;
  bool disposed_ = false;
  std::optional<TimePoint> lastFlushChangeAt_;
  std::optional<TimePoint> lastHeartbeatAt_;
  bool heartbeatInFlight_ = false;
  std::optional<TimePoint> lastUploadAttemptAt_;
  bool uploadInFlight_ = false;
  Text padText_;
  std::int64_t lastCompletedTransfers_ = 0;
  std::vector<std::pair<Text, InjectCommitEvent>> commitCache_;
  Text appSessionId_;
  EditObservationState state_;
  std::function<void(const EditObservationState&)> listener_;
  TimerHandle tickTimer_;
  FifoTurn uploadTurn_;
  DetachedTasks tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The provider name of a recognition status, trimmed and lower-cased, when
// it is 1 to 40 of [a-z0-9_-].
std::optional<Text> sanitizeProviderName(TextView name);

}  // namespace app
