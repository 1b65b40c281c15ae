#pragma once
// The start-up wiring of the system check's two notifiers: the profile
// (local or Citrix, with or without a MEDITECH control focused) and the
// run, which follows the system check's session gate (focus listeners and
// a poll while it is held) and MEDITECH focus events.
#include <functional>
#include <optional>
#include <vector>

#include "app/store/records/bridge_records.h"
#include "app/store/records/system_check_records.h"

namespace app {

class SystemCheckProfileNotifier {
 public:
  // Building it schedules the profile detection.
  explicit SystemCheckProfileNotifier(const std::function<void()>& scheduleDetection);

  const DiagnosticRunConfig& state() const { return state_; }
  // The user's or the detection's choice.
  void select(DiagnosticProfile profile);
  // citrix <-> citrixMeditech, local/localMeditech <-> localMeditech/local.
  void setMeditechFocused(bool focused);

 private:
  DiagnosticRunConfig state_;
};

// What the run notifier asks of the system check.
struct SystemCheckHooks {
  // The system check holds the dictation gate of its session.
  std::function<bool()> gateHeld;
  // Attaches the MEDITECH focus listeners; each returned function cancels one.
  std::function<std::vector<std::function<void()>>()> attachMeditechFocusListeners;
  // Starts the 2 s poll; the returned function stops it.
  std::function<std::function<void()>()> startPoll;
};

class SystemCheckRunNotifier {
 public:
  SystemCheckRunNotifier(SystemCheckHooks hooks, SystemCheckProfileNotifier& profile)
      : hooks_(std::move(hooks)), profile_(profile) {}
  ~SystemCheckRunNotifier() { dispose(); }
  SystemCheckRunNotifier(const SystemCheckRunNotifier&) = delete;
  SystemCheckRunNotifier& operator=(const SystemCheckRunNotifier&) = delete;

  const DiagnosticRunState& state() const { return state_; }
  bool active() const { return active_; }
  bool polling() const { return stop_poll_ != nullptr; }
  std::size_t subscriptionCount() const { return subscriptions_.size(); }

  // The session gate's value, at once when built and on every change.
  void onSessionGate(bool open);
  void onMeditechFocusEvent(const MeditechFocusEvent& event);
  void dispose();

 private:
  void close();

  SystemCheckHooks hooks_;
  SystemCheckProfileNotifier& profile_;
  DiagnosticRunState state_{DiagnosticRunStateFields{}};
  bool active_ = false;
  bool disposed_ = false;
  std::function<void()> stop_poll_;
  std::vector<std::function<void()>> subscriptions_;
};

}  // namespace app
