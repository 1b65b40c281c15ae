#pragma once
// The overlay's windows for com.lumora/native_overlay_host and its engine's
// com.lumora/overlay_actions: the overlay engine and its window made on the
// first createOverlayEngine, placed, shown without activation (held back
// while the session is locked), moved, hidden and closed; the actions that
// concern the window itself (gestures, size, opacity, insets, popup watch,
// position, anchor, keyboard focus), the others forwarded to the main
// engine; the geometry commit to both engines; the window's own signals
// (deactivation, moves, presses) turned into the steps they start; and the
// tour card beside it.
#include <cstdint>
#include <memory>
#include <optional>

#include "runner/overlay/overlay_gestures.h"
#include "runner/overlay/overlay_host_channel.h"
#include "runner/overlay/overlay_keyboard_focus.h"
#include "runner/overlay/popup_click_watch.h"
#include "runner/overlay/secondary_engine_window.h"
#include "runner/overlay/tour_card_window.h"

namespace uiruntime {
class UiTaskQueue;
}

namespace runner {

class AppModule;
class NativeLog;
class OverlayActionHandler;
class SessionLockTracker;

// What the windows reach beyond the overlay's own state, not owned.
struct OverlayWindowLinks {
  // Forwards to the main engine.
  OverlayActionHandler& forward;
  // The queue the size change and the commit's second notice wait in.
  uiruntime::UiTaskQueue& tasks;
  // The pointer the gestures follow.
  GesturePointer& pointer;
  // The text target the keyboard goes back to.
  FocusReturnTarget& focus_target;
};

class OverlayWindows final : public OverlayWindowCalls, private FocusableOverlayWindow {
 public:
  OverlayWindows(OverlayHostState& state, const AppModule& module, SessionLockTracker& session_lock, NativeLog& log,
                 OverlayWindowLinks links);
  ~OverlayWindows() override;
  OverlayWindows(const OverlayWindows&) = delete;
  OverlayWindows& operator=(const OverlayWindows&) = delete;

  uiruntime::MethodResult handleWindowCall(const uiruntime::MethodCall& call) override;
  void UpdateOverlayWindowRegion() override;
  void setPadPanelShown(bool shown) override;

  // HandleOverlayActionCall: the overlay engine's calls on its actions
  // channel.
  uiruntime::MethodResult HandleOverlayActionCall(const uiruntime::MethodCall& call);

  // DestroyOverlayHostWindow.
  void DestroyOverlayHostWindow(const char* reason);

  // The overlay while it exists.
  SecondaryEngineWindow* overlay() { return overlay_.get(); }
  OverlayGestures& gestures() { return gestures_; }
  const PopupClickWatch& clickWatch() const { return click_watch_; }
  OverlayKeyboardFocus& keyboardFocus() { return focus_; }
  TourCardWindow& tourCard() { return *tour_card_; }

  // The window's signals, also called by the tests where the offscreen
  // platform gives none.
  void windowActiveChanged(bool active);
  void windowPressed();

 private:
  uiruntime::MethodResult createOverlayEngine(const uiruntime::ChannelMap* map);
  void placeAndShow(const PixelRect& rect);
  void sendBootstrap();
  void hideOverlay();
  void releaseOverlayKeyboardFocus();
  void connectWindowSignals();

  // Actions.
  void SetOverlayView(const uiruntime::ChannelMap* map);
  // The popup hook, and the window's whole extent while a popup is open.
  void SetPopupOpen(bool open);
  void startGesture(GestureKind kind, std::int32_t min_width, std::int32_t min_height, int edges);
  uiruntime::MethodResult setOverlayPosition(const uiruntime::ChannelMap* map);
  uiruntime::MethodResult setOverlayAnchor(const uiruntime::ChannelMap* map);
  void ApplyOverlaySize(std::uint64_t generation, std::int32_t width, std::int32_t height, std::int32_t min_width,
                        std::int32_t min_height);
  void ReportOverlayGeometry();
  // The overlay's content box, none without a window.
  std::optional<PixelRect> contentBox() const;
  // A notice without argument to the overlay engine, unless it is gone or
  // tearing down.
  void notifyOverlay(const char* method);
  // The host window as its log lines name it.
  void* hostForLog() const;
  // One line for an event of the host window, named by the window message
  // it stands for: "[Overlay] <tag> hwnd=... msg=WM_SIZE(0x0005) ...".
  void LogOverlayWindowMessage(const char* tag, const char* message, unsigned code, std::uintptr_t wparam,
                               std::uintptr_t lparam);

  // FocusableOverlayWindow: the overlay's window while there is one.
  bool exists() const override;
  bool isActive() const override;
  void setAcceptsFocus(bool accepts) override;
  void requestActivate() override;
  // The window's "takes input" flag: what the focus hand-over asks, or
  // while the pad's panel shows; dropped only once the window has let go
  // of the focus (a window manager may keep it on a window that says it
  // takes none).
  void applyAcceptsFocus();

  OverlayHostState& state_;
  const AppModule& module_;
  SessionLockTracker& session_lock_;
  NativeLog& log_;
  OverlayWindowLinks links_;
  OverlayGestures gestures_;
  PopupClickWatch click_watch_;
  OverlayKeyboardFocus focus_;
  // Goes before the gestures it may have started.
  std::unique_ptr<TourCardWindow> tour_card_;
  // Counts the overlays made, so that work queued for one is void for the
  // next.
  std::uint64_t generation_ = 0;
  // Queued tasks hold it weakly: they do nothing once the windows are gone.
  std::shared_ptr<OverlayWindows*> alive_;
  std::unique_ptr<SecondaryEngineWindow> overlay_;
  bool focus_accepted_ = false;
  bool pad_panel_shown_ = false;
};

}  // namespace runner
