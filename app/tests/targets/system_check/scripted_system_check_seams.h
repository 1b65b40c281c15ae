#pragma once
// The system check's seams for its tests: every probe passes unless a
// result is scripted for it, a check may wait at a gate, and the calls,
// notes and reports are kept. `SystemCheckWorld` holds the two state holders
// over them; it needs no test framework, so the screens' tests use it too.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/time/detached_tasks.h"
#include "app/targets/system_check/system_check_controller.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

inline DiagnosticCheckResult pass(const DiagnosticCheckInfo& check) {
  return DiagnosticCheckResult({.id = toText(check.id), .group = check.group, .status = DiagnosticCheckStatus::pass});
}

class ScriptedSeams final : public SystemCheckSeams {
 public:
  bool open = true;
  DiagnosticAvailabilitySignals availability{DiagnosticAvailabilitySignalsFields{.textAutomationModeLabel = U"local"}};
  // A result per check id other than a pass; a gate a check waits at.
  std::map<std::string, DiagnosticCheckResult> results;
  std::map<std::string, ManualGate*> gates;
  std::string throwAt;
  std::vector<std::string> ran;
  std::vector<std::string> calls;
  std::vector<DiagnosticReport> reports;
  std::vector<std::string> notes;
  bool restored = true;
  bool saved = true;
  std::optional<DiagnosticCheckResult> left;
  DiagnosticFieldSurfaceSnapshot surface{
      DiagnosticFieldSurfaceSnapshotFields{.hasFocusedField = true, .exeBasename = U"gedit"}};
  std::function<void(const MeditechFocusEvent&)> focus;
  FakeScheduler clock;

  bool pageOpen() override { return open; }
  QCoro::Task<DiagnosticAvailabilitySignals> detectSignals() override { co_return availability; }
  QCoro::Task<> refreshRemoteAvailability() override {
    calls.push_back("refreshRemote");
    co_return;
  }
  bool isRemoteConnected() override { return false; }
  QCoro::Task<> connectRemoteSession() override {
    calls.push_back("connectRemote");
    co_return;
  }
  QCoro::Task<> switchToLocalByPreference() override {
    calls.push_back("switchLocal");
    co_return;
  }
  void overrideForDiagnostics() override { calls.push_back("override"); }
  void releaseDiagnosticsOverride() override { calls.push_back("release"); }
  QCoro::Task<bool> saveFocusedWindow() override { co_return saved; }
  QCoro::Task<bool> restoreFocusedWindow() override { co_return restored; }
  QCoro::Task<bool> meditechControlPresent(DiagnosticProfile) override { co_return false; }
  std::vector<std::function<void()>> listenMeditechFocus(std::function<void(const MeditechFocusEvent&)> f) override {
    focus = std::move(f);
    return {[this] { focus = nullptr; }};
  }
  QCoro::Task<DiagnosticCheckResult> runProbe(const DiagnosticCheckInfo& check, const std::string&,
                                              const DiagnosticRunConfig&) override {
    ran.emplace_back(check.id);
    const auto gate = gates.find(std::string(check.id));
    if (gate != gates.end()) co_await gate->second->wait();
    if (throwAt == check.id) throw std::runtime_error("probe broke");
    const auto scripted = results.find(std::string(check.id));
    co_return scripted != results.end() ? scripted->second : pass(check);
  }
  QCoro::Task<std::optional<DiagnosticCheckResult>> removeFieldWrites() override { co_return left; }
  QCoro::Task<Outcome<DiagnosticFieldSurfaceSnapshot>> readFieldSurface() override { co_return surface; }
  QCoro::Task<Outcome<DiagnosticAppHealthSnapshot>> readAppHealth() override {
    co_return DiagnosticAppHealthSnapshot({.appVersion = U"0.6.82"});
  }
  void beginDiagCapture() override {}
  List<DiagnosticDiagFrame> endDiagCapture() override { return {}; }
  void reportRun(const DiagnosticReport& report) override { reports.push_back(report); }
  void logNote(const std::string& message, bool) override { notes.push_back(message); }
  std::string newRunId() override { return "0123456789abcdef"; }
  TimePoint now() override { return TimePoint::local(0); }
  std::chrono::steady_clock::time_point monotonicNow() override {
    return std::chrono::steady_clock::time_point(clock.now());
  }
  Scheduler& scheduler() override { return clock; }
};

// The two state holders over scripted seams, as the app's world holds them.
struct SystemCheckWorld {
  ScriptedSeams seams;
  DetachedTasks tasks;
  SystemCheckConfigNotifier config{seams, tasks};
  SystemCheckController controller{seams, config, tasks};
};

}  // namespace app::test
