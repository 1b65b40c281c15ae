#pragma once
// The main engine's com.lumora/native_overlay_host: the host's state of the
// overlay, the relays of the main engine's state pushes to the overlay
// engine (dropped while there is none), and the calls that make, move,
// show, hide and close the overlay's windows, which the windows answer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/overlay/overlay_geometry.h"
#include "uiruntime/channel/method_channel.h"

namespace runner {

// The overlay's process-wide state, written on the GUI thread;
// `tearing_down` is also read by queued tasks, and the host window, the
// granted focus and the EHR scratchpad mode by the text automation's
// thread.
struct OverlayHostState {
  ContentInsets content_insets;
  // The scratchpad transfer is on: the window is clipped to its content.
  bool transfer_region = false;
  // What the overlay draws in (setOverlayShape), in window pixels: the
  // window's shape outside a transfer, whatever the view, so that a press
  // beside it reaches the window beneath (the Linux form of the colour-key
  // transparency).
  std::vector<RoundedClip> drawn_boxes;
  OverlayView current_view = OverlayView::Pill;
  std::atomic<bool> keyboard_focus_granted{false};
  bool grant_in_progress = false;
  std::atomic<bool> ehr_scratchpad_mode{false};
  // The overlay host window's X window, 0 while there is none.
  std::atomic<std::uint32_t> host_window{0};
  bool show_on_unlock = false;
  std::atomic<bool> tearing_down{false};
  // The overlay engine's com.lumora/overlay_control while that engine runs.
  const uiruntime::MethodChannel* control = nullptr;
};

// What the overlay's windows do for the host channel.
class OverlayWindowCalls {
 public:
  virtual ~OverlayWindowCalls() = default;
  // createOverlayEngine, showOverlay, hideOverlay, moveOverlay,
  // resizeOverlay, closeOverlay, releaseOverlayKeyboardFocus and
  // setTourCardWindow.
  virtual uiruntime::MethodResult handleWindowCall(const uiruntime::MethodCall& call) = 0;
  // The transfer clip was switched.
  virtual void UpdateOverlayWindowRegion() = 0;
  // The scratchpad's panel came on the screen (true) or went: while it
  // shows, the window takes the keyboard from the desktop's own window
  // switching (Alt+Tab reaches the pad).
  virtual void setPadPanelShown(bool shown) = 0;
};

class OverlayHostChannel {
 public:
  OverlayHostChannel(uiruntime::Messenger& main, OverlayHostState& state);
  ~OverlayHostChannel();
  OverlayHostChannel(const OverlayHostChannel&) = delete;
  OverlayHostChannel& operator=(const OverlayHostChannel&) = delete;

  // Not owned; none means this program shows no overlay windows: the
  // overlay cannot be created and the other window calls do nothing.
  void setWindowCalls(OverlayWindowCalls* windows) { windows_ = windows; }

  uiruntime::MethodResult HandleOverlayCall(const uiruntime::MethodCall& call);

  // The channel itself, on which overlay actions go to the main engine.
  const uiruntime::MethodChannel& channel() const { return channel_; }

 private:
  uiruntime::MethodChannel channel_;
  OverlayHostState& state_;
  OverlayWindowCalls* windows_ = nullptr;
  // What the relayed flow state says of the pad, as the overlay's screen
  // reads it: its header label (kept while a state comes without one) and
  // its flow state; with no transfer running, a pad whose header is
  // "Scratchpad" and whose flow is pending or recording shows its panel.
  std::string header_label_;
  std::string flow_state_;
  bool pad_panel_shown_ = false;
};

}  // namespace runner
