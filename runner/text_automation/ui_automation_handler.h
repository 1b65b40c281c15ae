#pragma once
// The handler of the "com.ovelin/ui_automation" channel. The GUI thread
// receives each call and queues it to the automation thread; there it is
// logged, dispatched by name in the table's order and run to its end; its
// answer comes back to the GUI thread, which sends it. Calls never overlap.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <QObject>

#include "runner/text_automation/method_table.h"
#include "uiruntime/channel/messenger.h"

namespace runner::text_automation {

class AutomationThread;
struct AutomationContext;

// The dispatch of one call on the automation thread: the "Method called"
// line, the teardown answer of the three writing methods, NotImplemented
// for a name without a method (or without a handler on this system).
void DispatchAutomationCall(const MethodTable& table, AutomationContext& context, const uiruntime::MethodCall& call,
                            const Completion& done);

class UiAutomationHandler {
 public:
  // `context` and the thread's state go with the thread: a thread still
  // running at teardown keeps them alive.
  UiAutomationHandler(std::shared_ptr<AutomationContext> context, MethodTable table,
                      std::shared_ptr<AutomationThread> thread);
  // Another channel's calls on the same thread (the thread may be shared
  // with a handler made first): `dispatch` runs each call there.
  using Dispatch = std::function<void(AutomationContext& context, const uiruntime::MethodCall& call,
                                      const Completion& done)>;
  UiAutomationHandler(std::shared_ptr<AutomationContext> context, Dispatch dispatch,
                      std::shared_ptr<AutomationThread> thread);
  ~UiAutomationHandler();
  UiAutomationHandler(const UiAutomationHandler&) = delete;
  UiAutomationHandler& operator=(const UiAutomationHandler&) = delete;

  // GUI thread: the channel's method-call handler.
  void handle(uiruntime::MethodCall call, uiruntime::MethodReply reply);
  uiruntime::MethodHandler methodHandler();

  // Stops the automation thread (≤ bound); calls not answered yet answer
  // "no answer". Idempotent.
  void shutdown(std::chrono::milliseconds bound = std::chrono::seconds(1));

 private:
  struct Shared;
  void answer(std::uint64_t id, uiruntime::MethodResult result);

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<AutomationThread> thread_;
  std::unique_ptr<QObject> gui_context_;
  std::map<std::uint64_t, uiruntime::MethodReply> pending_;
  std::uint64_t next_id_ = 1;
  bool shut_down_ = false;
};

}  // namespace runner::text_automation
