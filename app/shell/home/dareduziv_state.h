#pragma once
// What the home screens read of the dictation controller: its published
// state (the idle default until it has one) and the calls the panel makes.
// The controller itself is a later feature's; the shell sees it through
// this interface.
#include <functional>
#include <optional>
#include <string>
#include <variant>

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

struct DareduzivState {
  DareduzivStatus status = DareduzivStatus::idle;
  std::string transcript;
  std::optional<std::string> errorMessage;
  std::optional<std::string> noticeMessage;
  StartBlock startBlocked;
  // The speech engine is starting or restarting: the panel shows this
  // instead of its status texts.
  std::optional<std::string> engineMessage;
  bool degradedConnection = false;
  bool waveform = false;

  // A copy without the one-shot fields (the start-blocked event).
  DareduzivState copyWith() const {
    DareduzivState next = *this;
    next.startBlocked = std::monostate{};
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
