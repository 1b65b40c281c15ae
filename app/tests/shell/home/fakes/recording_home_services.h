#pragma once
// Fakes of what the home screens call: a dictation controller that records
// its start and stop calls and publishes state changes to its listener, and
// start-up services that record the calls in order.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/home/dareduziv_state.h"
#include "app/shell/home/home_startup.h"

namespace app::test {

class RecordingDareduzivController : public DareduzivController {
 public:
  const DareduzivState& state() const override { return state_; }
  void startDareduziv(const std::string& trigger, bool showOverlay) override {
    calls.push_back("start " + trigger + (showOverlay ? " overlay" : ""));
  }
  void stopDareduziv(const std::optional<std::string>& trigger) override {
    calls.push_back("stop" + (trigger ? " " + *trigger : std::string()));
  }
  void updateState(const std::function<DareduzivState(const DareduzivState&)>& change) override {
    state_ = change(state_);
    ++updates;
    if (listener_) listener_();
  }
  void listen(std::function<void()> onChange) override { listener_ = std::move(onChange); }

  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& call : calls) n += call.starts_with(prefix) ? 1 : 0;
    return n;
  }

  DareduzivState state_;
  std::vector<std::string> calls;
  int updates = 0;

 private:
  std::function<void()> listener_;
};

class RecordingStartServices : public HomeStartServices {
 public:
  void initializeHotkeys() override { calls.push_back("hotkeys"); }
  void connectEngine() override { calls.push_back("connect"); }
  void reportIncompleteInstall() override { calls.push_back("restore"); }
  void startRelaunchScheduler() override { calls.push_back("relaunch"); }
  void checkForUpdatesFromHome(std::string trigger, int minutes) override {
    calls.push_back("check " + trigger + " " + std::to_string(minutes));
  }

  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }

  std::vector<std::string> calls;
};

}  // namespace app::test
