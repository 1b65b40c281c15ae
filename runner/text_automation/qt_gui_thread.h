#pragma once
// The GUI thread reached from the automation thread through Qt's queued
// calls. Made on the GUI thread; once it is gone, tasks are dropped.
#include <memory>

#include "runner/text_automation/gui_thread.h"

namespace runner::text_automation {

class QtGuiThread final : public GuiThread {
 public:
  QtGuiThread();
  ~QtGuiThread() override;
  QtGuiThread(const QtGuiThread&) = delete;
  QtGuiThread& operator=(const QtGuiThread&) = delete;

  void post(std::function<void()> task) override;
  bool call(std::function<void()> task, std::chrono::milliseconds bound) override;
  // Drops later tasks (the teardown); GUI thread.
  void close();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace runner::text_automation
