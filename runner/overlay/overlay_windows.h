#pragma once
// The overlay's window calls of com.lumora/native_overlay_host: the
// overlay engine and its window made on the first createOverlayEngine,
// placed, shown without activation (held back while the session is
// locked), moved, hidden and closed.
#include <memory>

#include "runner/overlay/overlay_host_channel.h"
#include "runner/overlay/secondary_engine_window.h"

namespace runner {

class AppModule;
class NativeLog;
class SessionLockTracker;

class OverlayWindows final : public OverlayWindowCalls {
 public:
  OverlayWindows(OverlayHostState& state, const AppModule& module, SessionLockTracker& session_lock, NativeLog& log);
  ~OverlayWindows() override;
  OverlayWindows(const OverlayWindows&) = delete;
  OverlayWindows& operator=(const OverlayWindows&) = delete;

  uiruntime::MethodResult handleWindowCall(const uiruntime::MethodCall& call) override;
  void UpdateOverlayWindowRegion() override;

  // DestroyOverlayHostWindow.
  void DestroyOverlayHostWindow(const char* reason);

  // The overlay while it exists.
  SecondaryEngineWindow* overlay() { return overlay_.get(); }

 private:
  uiruntime::MethodResult createOverlayEngine(const uiruntime::ChannelMap* map);
  void placeAndShow(const PixelRect& rect);
  void sendBootstrap();

  OverlayHostState& state_;
  const AppModule& module_;
  SessionLockTracker& session_lock_;
  NativeLog& log_;
  std::unique_ptr<SecondaryEngineWindow> overlay_;
};

}  // namespace runner
