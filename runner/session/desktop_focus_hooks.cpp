#include "runner/session/desktop_focus_hooks.h"

#include <atomic>
#include <cstdint>

#include "runner/log/native_log.h"

namespace runner {

// Which installation an event belongs to: an event posted before an
// uninstall finds a newer generation (or none) and is dropped.
struct DesktopFocusHooks::Gate {
  std::atomic<std::uint64_t> generation{0};
  std::atomic<bool> open{false};
  std::function<void()> on_focus_changed;  // GUI thread only
};

DesktopFocusHooks::DesktopFocusHooks(NativeLog& log, FocusEventSource& source,
                                     std::function<void(std::function<void()>)> post_to_gui)
    : log_(log), source_(source), post_to_gui_(std::move(post_to_gui)), gate_(std::make_shared<Gate>()) {}

DesktopFocusHooks::~DesktopFocusHooks() {
  if (installed_) UninstallFocusHooks();
}

void DesktopFocusHooks::InstallFocusHooks(std::function<void()> on_focus_changed) {
  gate_->on_focus_changed = std::move(on_focus_changed);
  if (installed_) return;
  installed_ = true;
  const std::uint64_t generation = ++gate_->generation;
  gate_->open.store(true);
  std::weak_ptr<Gate> gate = gate_;
  auto post = post_to_gui_;
  source_.startFocusEvents([gate, generation, post] {
    post([gate, generation] {
      const auto alive = gate.lock();
      if (!alive || !alive->open.load() || alive->generation.load() != generation) return;
      if (alive->on_focus_changed) alive->on_focus_changed();
    });
  });
  log_.NativeLogPrintf("[FocusHook] Focus hooks: object=%p foreground=%p", static_cast<void*>(gate_.get()),
                       static_cast<void*>(&source_));
}

void DesktopFocusHooks::UninstallFocusHooks() {
  gate_->open.store(false);
  ++gate_->generation;
  if (installed_) source_.stopFocusEvents();
  installed_ = false;
  log_.NativeLogPrintf("[FocusHook] Focus hooks uninstalled");
}

}  // namespace runner
