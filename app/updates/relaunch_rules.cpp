/*
 * Pure rules behind an automatic relaunch: the vetoes come first, then the triggers in order of
 * urgency, on inputs the caller gathers. The wake detector is the one piece that keeps state
 * between calls.
 */
#include "app/updates/relaunch_rules.h"

namespace app {

std::optional<RelaunchTrigger> decideRelaunchTrigger(const RelaunchInputs& inputs) {
  if (!inputs.stagedIsNewer || inputs.dictating) return std::nullopt;
  if (inputs.sinceWake && *inputs.sinceWake < kRelaunchAfterWake) return std::nullopt;
  if (inputs.required) return RelaunchTrigger::required;
  if (inputs.inputIdle >= kRelaunchIdleAfter) return RelaunchTrigger::idle;
  if (inputs.sinceDictation && *inputs.sinceDictation >= kRelaunchQuietAfter) return RelaunchTrigger::noDareduziv;
  return std::nullopt;
}

void WakeDetector::tick(TimePoint now) {
  // With polls at 0 s, 60 s and 200 s, the last gap is 140 s, so the wake is set to 200 s. The
  // first tick has no earlier poll to compare with.
  if (last_poll_ && now.microsecondsSinceEpoch() - last_poll_->microsecondsSinceEpoch() >= kThreshold.inMicroseconds()) {
    last_wake_ = now;
  }
  last_poll_ = now;
}

RelaunchWindowState relaunchWindowState(bool visible, bool focused) {
  if (!visible) return RelaunchWindowState::hidden;
  return focused ? RelaunchWindowState::focused : RelaunchWindowState::unfocused;
}

std::vector<std::string> relaunchArguments(int processId, RelaunchWindowState state) {
  std::vector<std::string> arguments{"--relaunch-after", std::to_string(processId)};
  if (state == RelaunchWindowState::hidden) arguments.emplace_back("--background");
  if (state == RelaunchWindowState::unfocused) arguments.emplace_back("--show-inactive");
  return arguments;
}

}  // namespace app
