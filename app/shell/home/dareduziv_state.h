#pragma once
// What the home screens read of the dictation controller: its published
// state (the idle default until it has one) and the calls the panel makes.
// The controller itself is a later feature's; the shell sees it through
// this interface.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/store/enums/engine_enums.h"
#include "app/store/enums/session_enums.h"

namespace app {

struct RequiredUpdateStartBlock {
  bool operator==(const RequiredUpdateStartBlock&) const = default;
};
struct ManagedUpdateStartBlock {
  bool operator==(const ManagedUpdateStartBlock&) const = default;
};
// A refused dictation start, consumed once.
using StartBlock = std::variant<std::monostate, RequiredUpdateStartBlock, ManagedUpdateStartBlock>;

// A value that copies of the state share: a level update (about twenty a
// second) copies a pointer, never the transcript. Changing it builds a new
// value; copies made before keep the old one.
template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(T value) : value_(std::make_shared<T>(std::move(value))) {}
  const T& get() const { return value_ ? *value_ : empty(); }
  operator const T&() const { return get(); }
  // The same stored value: a copy that did not change it.
  bool sharesWith(const SharedValue& other) const { return value_ == other.value_; }
  // Edits the stored value in place when the `holders` counted by the
  // caller are all the copies there are, so that no copy made elsewhere
  // sees it change; false, and nothing done, otherwise.
  template <class Edit>
  bool editIfOnlyHeldBy(long holders, Edit&& edit) {
    if (!value_ || value_.use_count() != holders) return false;
    edit(const_cast<T&>(*value_));
    return true;
  }
  friend bool operator==(const SharedValue& a, const SharedValue& b) { return a.get() == b.get(); }
  friend bool operator==(const SharedValue& a, const T& b) { return a.get() == b; }

 private:
  static const T& empty() {
    static const T kEmpty{};
    return kEmpty;
  }
  std::shared_ptr<const T> value_;
};

struct DareduzivState {
  DareduzivStatus status = DareduzivStatus::idle;
  EngineConnectionState engineConnection = EngineConnectionState::disconnected;
  SttUpstreamState sttUpstream = SttUpstreamState::unknown;
  // The recognition upstream runs on the backup provider after a failover.
  bool usingBackupProvider = false;
  EnginePauseState pauseState = EnginePauseState::speaking;
  // The session's segments joined.
  SharedValue<std::string> transcript;
  std::int64_t commitCount = 0;
  double audioLevel = 0.0;
  bool flowActive = false;
  // A spoken "start assistant" came after release and waits for the next
  // press.
  bool assistantInstructionPending = false;
  // "uploaded" or "failed: <reason>", for the session's recording.
  std::optional<std::string> recordingUploadStatus;
  SharedValue<std::vector<std::string>> transcriptSegments;
  // The recognition turn of each segment, beside transcriptSegments.
  SharedValue<std::vector<std::optional<std::int64_t>>> segmentTurnOrders;
  SharedValue<std::vector<bool>> segmentFlags;
  SharedValue<std::vector<std::string>> injectedChunks;
  std::int64_t skippedOutOfOrderCommits = 0;
  std::optional<std::string> errorMessage;
  std::optional<std::string> noticeMessage;
  StartBlock startBlocked;
  bool waveform = false;

  // The copy that every change starts from: the fields shown once (the
  // error, the start-blocked event and the recording's upload status) are
  // cleared; a change that keeps them restates them.
  DareduzivState copyWith() const {
    DareduzivState next = *this;
    next.errorMessage.reset();
    next.startBlocked = std::monostate{};
    next.recordingUploadStatus.reset();
    return next;
  }
};

class DareduzivController {
 public:
  virtual ~DareduzivController() = default;
  virtual const DareduzivState& state() const = 0;
  // Started without waiting; guards and failures are the controller's.
  virtual void startDareduziv(const std::string& trigger = "icon_click", bool showOverlay = true) = 0;
  virtual void stopDareduziv(const std::optional<std::string>& trigger = std::nullopt) = 0;
  virtual void updateState(const std::function<DareduzivState(const DareduzivState&)>& change) = 0;
  // Called after every published change; one listener (the home view
  // model), replaced by a later call.
  virtual void listen(std::function<void()> onChange) = 0;
};

// Until the session controller exists: the idle state, which the shell's
// own calls (the strips' close controls, the start-blocked watcher) update;
// starting and stopping do nothing.
class IdleDareduzivController final : public DareduzivController {
 public:
  const DareduzivState& state() const override { return state_; }
  void startDareduziv(const std::string&, bool) override {}
  void stopDareduziv(const std::optional<std::string>&) override {}
  void updateState(const std::function<DareduzivState(const DareduzivState&)>& change) override {
    state_ = change(state_);
    if (listener_) listener_();
  }
  void listen(std::function<void()> onChange) override { listener_ = std::move(onChange); }

 private:
  DareduzivState state_;
  std::function<void()> listener_;
};

// Recording: a dictation is connecting or active.
constexpr bool isRecording(DareduzivStatus status) {
  return status == DareduzivStatus::connecting || status == DareduzivStatus::active;
}

}  // namespace app
