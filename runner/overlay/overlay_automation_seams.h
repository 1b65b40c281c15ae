#pragma once
// The overlay host as the text automation sees it, and the text target the
// overlay's keyboard focus goes back to, both across the two threads: the
// automation's thread reads the overlay's window, mode and granted focus
// from the host state the GUI thread writes, and the GUI thread's saves and
// restores of the target run as jobs on the automation's thread, where the
// target is kept.
#include <functional>
#include <optional>

#include "runner/overlay/overlay_host_channel.h"
#include "runner/overlay/overlay_keyboard_focus.h"
#include "runner/text_automation/seams/seams.h"

namespace runner::text_automation {
struct AutomationContext;
}

namespace runner {

class OverlayAutomationSeams final : public text_automation::OverlayHostState,
                                     public text_automation::ScratchpadKeyboardFocus {
 public:
  explicit OverlayAutomationSeams(const runner::OverlayHostState& state) : state_(state) {}

  std::optional<text_automation::WindowId> overlayHostWindow() const override;
  bool ehrScratchpadMode() const override { return state_.ehr_scratchpad_mode.load(); }
  bool granted() const override { return state_.keyboard_focus_granted.load(); }

 private:
  const runner::OverlayHostState& state_;
};

// Queues a job for the automation's thread; dropped once it has ended.
using AutomationJobPost = std::function<void(std::function<void(text_automation::AutomationContext&)>)>;

// The window in front, read on the calling thread (none when unknown).
using ForegroundRead = std::function<std::optional<text_automation::WindowId>()>;

class AutomationFocusReturnTarget final : public FocusReturnTarget {
 public:
  AutomationFocusReturnTarget(AutomationJobPost post, ForegroundRead foreground)
      : post_(std::move(post)), foreground_(std::move(foreground)) {}

  // The window in front read here and now, then SaveTargetWindow: the
  // overlay is asked to take the front right after the save, and a busy
  // automation thread would read the overlay itself and have nothing to
  // give the focus back to.
  void save() override;
  // RestoreSavedForegroundWindow.
  void restore(bool prefer_focus_child) override;
  // The window in front read here and now, as for the save; the choice and
  // the restore on the automation's thread, where the target is kept.
  void returnFromOverlay(bool restore_target) override;
  // SaveTargetWindow with the other program's window that was active last,
  // on the automation's thread, after the activations it has seen.
  void saveLastActive() override;

 private:
  AutomationJobPost post_;
  ForegroundRead foreground_;
};

}  // namespace runner
