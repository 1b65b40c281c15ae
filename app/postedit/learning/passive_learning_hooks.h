#pragma once
// What the dictation controller tells passive learning, held for the
// signed-in account's instance: the account's world attaches one while its
// flag is on and detaches (disposes of) it at sign-out or session expiry;
// with none attached every hook does nothing. Each hook runs as a task of
// its own; a failure is logged as "Passive learning <label> failed: <error>"
// under "Dareduziv" and the next hook runs normally.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/store/records/engine_link_records.h"
#include "app/store/records/injection_records.h"

namespace app {

class DetachedTasks;
class LoggingService;
class PassiveLearning;

class PassiveLearningHooks {
 public:
  PassiveLearningHooks(DetachedTasks& tasks, LoggingService& logging) : tasks_(tasks), logging_(logging) {}
  ~PassiveLearningHooks();
  PassiveLearningHooks(const PassiveLearningHooks&) = delete;
  PassiveLearningHooks& operator=(const PassiveLearningHooks&) = delete;

  // Replaces (and disposes of) the instance held.
  void attach(std::shared_ptr<PassiveLearning> learning);
  void detach();
  const std::shared_ptr<PassiveLearning>& attached() const { return learning_; }

  void onInjection(const InjectCommitEvent& event, const InjectionResult& result);
  // `padText`: the pad buffer's text when the hook runs.
  void onScratchpadInjection(const InjectCommitEvent& event, const InjectionResult& result, Text padText);
  void onSessionStart();
  void onSessionEnd();

 private:
  void run(std::string_view label, std::function<QCoro::Task<>(PassiveLearning&)> hook);

  DetachedTasks& tasks_;
  LoggingService& logging_;
  std::shared_ptr<PassiveLearning> learning_;
};

}  // namespace app
