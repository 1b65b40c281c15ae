#pragma once
// The transfer guard's watch on the X display: a thread with a connection of
// its own that selects the input extension's raw key and button events on
// the root for every master device, the device hierarchy's changes (a
// device plugged in or out: the XTEST devices are looked up again and the
// events selected again) and the root's property changes (the active
// window), and hands each event to the guard. The held keys and buttons are
// read on a second connection (XQueryKeymap and the pointer's mask) from
// the caller's thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runner/text_automation/scratchpad/transfer_guard.h"

namespace runner::text_automation::scratchpad {

class XTransferWatch final : public GuardInputState {
 public:
  // Empty: the display named by DISPLAY.
  explicit XTransferWatch(std::string display_name = {});
  ~XTransferWatch() override;
  XTransferWatch(const XTransferWatch&) = delete;
  XTransferWatch& operator=(const XTransferWatch&) = delete;

  // Starts the thread on the first call and waits for it (at most 2 s);
  // every call answers whether it runs. Decided once: a watch that could
  // not start is not tried again.
  bool ensureRunning(std::function<void(const GuardEvent&)> deliver);
  // Ends the thread (also at destruction): no event is delivered after it
  // returns.
  void stop();

  bool modifierOrButtonHeld() override;
  std::optional<WindowId> windowUnderPointer() override;

 private:
  struct Thread;
  std::string display_name_;
  std::unique_ptr<Thread> thread_;
};

}  // namespace runner::text_automation::scratchpad
