#pragma once
// The focus events of the automation: the accessibility tree's focus
// events and the active window's changes, of other processes only. The
// subscriptions are made and ended on the automation thread, where the
// accessibility tree lives.
#include <functional>
#include <memory>

#include "runner/session/desktop_focus_hooks.h"

namespace runner::text_automation {

struct AutomationContext;

class AutomationFocusEvents final : public FocusEventSource {
 public:
  // `post` runs a job on the automation thread; `context` must outlive the
  // jobs (the program's thread keeps it).
  AutomationFocusEvents(std::shared_ptr<AutomationContext> context, std::function<void(std::function<void()>)> post);
  ~AutomationFocusEvents() override;

  void startFocusEvents(std::function<void()> on_event) override;
  void stopFocusEvents() override;

 private:
  struct Subscriptions;
  std::shared_ptr<AutomationContext> context_;
  std::function<void(std::function<void()>)> post_;
  std::shared_ptr<Subscriptions> subscriptions_;
};

}  // namespace runner::text_automation
