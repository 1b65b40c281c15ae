/*
 * Posts jobs that subscribe to focus and active-window changes and later drop those subscriptions,
 * passing on only events not known to come from this process.
 */
#include "runner/text_automation/focus/automation_focus_events.h"

#include <unistd.h>

#include "runner/text_automation/automation_context.h"

namespace runner::text_automation {

// Lives on the automation thread once made there.
struct AutomationFocusEvents::Subscriptions {
  Subscription focus;
  Subscription active_window;
};

AutomationFocusEvents::AutomationFocusEvents(std::shared_ptr<AutomationContext> context,
                                             std::function<void(std::function<void()>)> post)
    : context_(std::move(context)), post_(std::move(post)), subscriptions_(std::make_shared<Subscriptions>()) {}

AutomationFocusEvents::~AutomationFocusEvents() { stopFocusEvents(); }

void AutomationFocusEvents::startFocusEvents(std::function<void()> on_event) {
  post_([context = context_, subscriptions = subscriptions_, on_event = std::move(on_event)] {
    const int self = static_cast<int>(::getpid());
    AutomationContext* c = context.get();
    subscriptions->focus = c->accessibility.onFocus([c, self, on_event](const Element& element) {
      if (c->accessibility.processId(element) == self) return;
      on_event();
    });
    // An unknown active window, or one whose process cannot be told, still counts as an event;
    // only a window known to be ours is dropped.
    subscriptions->active_window = c->windows.onActiveWindowChanged([c, self, on_event](std::optional<WindowId> active) {
      if (active && c->windows.windowPid(*active) == self) return;
      on_event();
    });
  });
}

void AutomationFocusEvents::stopFocusEvents() {
  // The job holds the subscriptions by shared pointer and not through this object, because the
  // destructor posts it too and it may run after the object is gone.
  post_([subscriptions = subscriptions_] {
    subscriptions->focus.reset();
    subscriptions->active_window.reset();
  });
}

}  // namespace runner::text_automation
