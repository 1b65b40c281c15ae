/*
 * Starts calls on the held learning instance as detached tasks. The public hooks pack their
 * arguments into a closure and pass it to run(), which takes its own share of the instance and
 * catches what the call throws. The logger is captured by reference, so it must outlive the tasks.
 */
#include "app/postedit/learning/passive_learning_hooks.h"

#include <exception>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/postedit/learning/passive_learning.h"

namespace app {

PassiveLearningHooks::~PassiveLearningHooks() { detach(); }

void PassiveLearningHooks::attach(std::shared_ptr<PassiveLearning> learning) {
  // The old instance is disposed of before the new one is stored, so the argument must not be the
  // instance already held.
  detach();
  learning_ = std::move(learning);
}

void PassiveLearningHooks::detach() {
  // Resetting alone would not stop running tasks, because they hold their own share; dispose() is
  // what tells the instance to end.
  if (learning_) learning_->dispose();
  learning_.reset();
}

void PassiveLearningHooks::run(std::string_view label, std::function<QCoro::Task<>(PassiveLearning&)> hook) {
  if (!learning_) return;
  // The label is copied because a view could dangle before the task logs it.
  tasks_.spawn([learning = learning_, hook = std::move(hook), label = std::string(label),
                &logging = logging_]() -> QCoro::Task<> {
    std::string failure;
    try {
      auto running = hook(*learning);
      co_await std::move(running);
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
    if (!failure.empty()) {
      logging.warning("Passive learning " + label + " failed: " + failure, "Dareduziv", LogDetails{});
    }
  });
}

void PassiveLearningHooks::onInjection(const InjectCommitEvent& event, const InjectionResult& result) {
  run("onInjection", [event, result](PassiveLearning& learning) { return learning.onCommitInjected(event, result); });
}

void PassiveLearningHooks::onScratchpadInjection(const InjectCommitEvent& event, const InjectionResult& result,
                                                 Text padText) {
  run("onScratchpadInjection", [event, result, padText = std::move(padText)](PassiveLearning& learning) {
    return learning.onScratchpadCommit(event, result, padText);
  });
}

void PassiveLearningHooks::onSessionStart() {
  run("session-start", [](PassiveLearning& learning) { return learning.onSessionStart(); });
}

void PassiveLearningHooks::onSessionEnd() {
  run("session-end", [](PassiveLearning& learning) { return learning.onSessionEnd(); });
}

}  // namespace app
