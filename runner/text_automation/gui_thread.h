#pragma once
// The way from the automation thread to the GUI thread: a task posted
// without waiting, or a call waited for with a bound.
#include <chrono>
#include <functional>

namespace runner::text_automation {

class GuiThread {
 public:
  virtual ~GuiThread() = default;
  // Runs `task` on the GUI thread later; dropped once the window is gone.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the GUI thread and waits for it: false when it did not
  // run within `bound` (it may still run later, so it must own what it
  // touches).
  virtual bool call(std::function<void()> task, std::chrono::milliseconds bound) = 0;
};

}  // namespace runner::text_automation
