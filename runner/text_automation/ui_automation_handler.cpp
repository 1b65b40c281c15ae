/*
 * Carries each channel call from the GUI thread to the automation thread and its answer back.
 * handle() keeps the reply under a fresh id and posts the call; the dispatch runs it with a
 * completion that queues the result to the GUI thread, where answer() finds the reply by id and
 * sends it. The reply map stays on the GUI side, and what both threads touch sits in Shared.
 * Shutdown stops the thread first and then cuts that link, so a late completion finds no receiver
 * and is dropped.
 */
#include "runner/text_automation/ui_automation_handler.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>

#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/automation_thread.h"

namespace runner::text_automation {

using uiruntime::MethodCall;
using uiruntime::MethodReply;
using uiruntime::MethodResult;

namespace {

// The writing methods answer the teardown first, before their arguments.
bool answersTeardownFirst(std::string_view method) {
  return method == "insertText" || method == "applyShortPunctuationKeys" || method == "replaceSelection";
}

}  // namespace

void DispatchAutomationCall(const MethodTable& table, AutomationContext& context, const MethodCall& call,
                            const Completion& done) {
  context.log.NativeLogPrintf("[UIAutomation] Method called: %s", call.method.c_str());
  // Runs on every call, before the name is looked up, so also for a name the table does not have.
  if (table.install_operations) table.install_operations(context);
  const std::optional<std::size_t> index = MethodTable::indexOf(call.method);
  if (!index) {
    done(MethodResult::notImplemented());
    return;
  }
  if (answersTeardownFirst(call.method) && context.teardown_active.load()) {
    // The two text writes say in the log that their text was dropped.
    if (call.method != "applyShortPunctuationKeys") {
      context.log.NativeLogPrintf("[UIAutomation] %s: dropping — main window tearing down", call.method.c_str());
    }
    done(MethodResult::error("teardown", "Main window is tearing down"));
    return;
  }
  // False means that nothing was run for this method, so the answer has to be given here.
  if (!table.run(*index, context, call.arguments, done)) {
    context.log.NativeLogPrintf("[UIAutomation] %s: not available on this system", call.method.c_str());
    done(MethodResult::notImplemented());
  }
}

// Posted calls hold this by shared_ptr, so it outlives the handler when the thread is still busy
// at teardown. The mutex guards `receiver`, which the automation thread reads.
struct UiAutomationHandler::Shared {
  std::shared_ptr<AutomationContext> context;
  UiAutomationHandler::Dispatch dispatch;
  std::mutex mutex;
  // The GUI thread's receiver of answers; null once shut down.
  QObject* receiver = nullptr;
  UiAutomationHandler* handler = nullptr;
};

UiAutomationHandler::UiAutomationHandler(std::shared_ptr<AutomationContext> context, MethodTable table,
                                         std::shared_ptr<AutomationThread> thread)
    : UiAutomationHandler(std::move(context),
                          [table = std::move(table)](AutomationContext& on, const MethodCall& call, const Completion& done) {
                            DispatchAutomationCall(table, on, call, done);
                          },
                          std::move(thread)) {}

UiAutomationHandler::UiAutomationHandler(std::shared_ptr<AutomationContext> context, Dispatch dispatch,
                                         std::shared_ptr<AutomationThread> thread)
    : shared_(std::make_shared<Shared>()), thread_(std::move(thread)), gui_context_(std::make_unique<QObject>()) {
  shared_->context = std::move(context);
  shared_->dispatch = std::move(dispatch);
  // A QObject belongs to the thread that creates it: constructing the handler on the GUI thread is
  // what makes the queued answers run there.
  shared_->receiver = gui_context_.get();
  shared_->handler = this;
  thread_->start();
}

UiAutomationHandler::~UiAutomationHandler() { shutdown(); }

uiruntime::MethodHandler UiAutomationHandler::methodHandler() {
  // Captures a bare `this`, so the handler must outlive the returned function.
  return [this](MethodCall call, MethodReply reply) { handle(std::move(call), std::move(reply)); };
}

void UiAutomationHandler::handle(MethodCall call, MethodReply reply) {
  if (shut_down_) return;
  const std::uint64_t id = next_id_++;
  pending_.emplace(id, std::move(reply));
  thread_->post([shared = shared_, call = std::move(call), id] {
    // One flag for all copies of the completion: the first answer wins, even if two threads race,
    // and later ones are ignored.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const Completion done = [shared, id, answered](MethodResult result) {
      if (answered->exchange(true)) return;
      // Held from the null check until the event is queued; otherwise shutdown() could destroy the
      // receiver in between. The dispatch itself runs outside the lock, so a long call does not
      // block shutdown there.
      std::lock_guard lock(shared->mutex);
      if (shared->receiver == nullptr) return;
      QMetaObject::invokeMethod(
          shared->receiver,
          [shared, id, result = std::move(result)]() mutable {
            if (shared->handler != nullptr) shared->handler->answer(id, std::move(result));
          },
          Qt::QueuedConnection);
    };
    shared->dispatch(*shared->context, call, done);
  });
}

void UiAutomationHandler::answer(std::uint64_t id, MethodResult result) {
  const auto found = pending_.find(id);
  if (found == pending_.end()) return;
  MethodReply reply = std::move(found->second);
  // Taken out before sending, so that an id is answered at most once and the map is already
  // consistent if sending leads back into this handler.
  pending_.erase(found);
  reply.send(std::move(result));
}

void UiAutomationHandler::shutdown(std::chrono::milliseconds bound) {
  if (shut_down_) return;
  shut_down_ = true;
  if (!thread_->stop(bound)) {
    shared_->context->log.NativeLogPrintf("[UIAutomation] automation thread still busy at teardown; left to end");
  }
  {
    // Waits for a completion that is just queueing its answer; one that comes later sees null and
    // returns.
    std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
    shared_->handler = nullptr;
  }
  // Destroying the receiver also discards answers queued to it but not yet run; only after that
  // are the unanswered replies released.
  gui_context_.reset();
  pending_.clear();
}

}  // namespace runner::text_automation
