#include "runner/overlay/overlay_windows.h"

#include "runner/log/native_log.h"
#include "runner/overlay/overlay_monitors.h"
#include "runner/session/session_lock.h"
#include "uiruntime/channel/channel_args.h"

namespace runner {

OverlayWindows::OverlayWindows(OverlayHostState& state, const AppModule& module, SessionLockTracker& session_lock,
                               NativeLog& log)
    : state_(state), module_(module), session_lock_(session_lock), log_(log) {}

OverlayWindows::~OverlayWindows() {
  if (overlay_) DestroyOverlayHostWindow("main_window_destroy");
}

uiruntime::MethodResult OverlayWindows::handleWindowCall(const uiruntime::MethodCall& call) {
  const uiruntime::ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  const std::string& m = call.method;
  if (m == "createOverlayEngine") return createOverlayEngine(map);
  if (m == "showOverlay") {
    if (overlay_) {
      log_.NativeLogPrintf("[Overlay] showOverlay showNow=%d", session_lock_.SessionLocked() ? 0 : 1);
      placeAndShow(*overlay_->window().rect());
    }
  } else if (m == "hideOverlay") {
    state_.show_on_unlock = false;
    if (overlay_) {
      overlay_->window().show_on_unlock = false;
      log_.NativeLogPrintf("[Overlay] hideOverlay");
      overlay_->window().hide();
    }
  } else if (m == "moveOverlay" || m == "resizeOverlay") {
    if (overlay_) {
      const std::int32_t x = ReadPixelOffset(map, "x", 100);
      const std::int32_t y = ReadPixelOffset(map, "y", 100);
      placeAndShow(PixelRect{x, y, x + ReadPixelSize(map, "width", 300), y + ReadPixelSize(map, "height", 80)});
    }
  } else if (m == "closeOverlay") {
    DestroyOverlayHostWindow("closeOverlay");
  }
  // releaseOverlayKeyboardFocus and setTourCardWindow are not handled
  // here yet: they are answered without an effect.
  return uiruntime::MethodResult::success();
}

uiruntime::MethodResult OverlayWindows::createOverlayEngine(const uiruntime::ChannelMap* map) {
  const std::int32_t x = ReadPixelOffset(map, "x", 100);
  const std::int32_t y = ReadPixelOffset(map, "y", 100);
  const std::int32_t width = ReadPixelSize(map, "width", 300);
  const std::int32_t height = ReadPixelSize(map, "height", 80);
  state_.content_insets = ReadContentInsets(map, state_.content_insets);
  const std::int32_t min_height = ReadPixelSize(map, "minHeight", 384);
  const std::int32_t min_width = ReadPixelSize(map, "minWidth", 520);
  PixelRect rect{x, y, x + width, y + height};
  if (uiruntime::HasMapKey(map, "anchor")) {
    const std::vector<MonitorRecord> monitors = ListMonitors();
    rect = PlaceOverlayByPlacement(ReadPlacement(map), monitors, uiruntime::ReadMapString(map, "monitorId"), width,
                                   height, min_width, min_height, state_.content_insets);
  }
  log_.NativeLogPrintf("[Overlay] CreateOverlayEngine called with size %dx%d", rect.width(), rect.height());
  if (!overlay_) {
    overlay_ = SecondaryEngineWindow::create(OverlayEngineKind(), module_, rect, false, log_);
    if (!overlay_) return uiruntime::MethodResult::error("CREATE_FAILED", "Failed to create overlay engine");
    state_.tearing_down = false;
    session_lock_.addWindow(&overlay_->window());
    state_.control = &overlay_->control();
    // Once now and once more when the engine's first frame is ready.
    sendBootstrap();
    overlay_->engine().onFirstFrame([this] { sendBootstrap(); });
  }
  placeAndShow(rect);
  return uiruntime::MethodResult::success();
}

void OverlayWindows::sendBootstrap() {
  if (state_.control != nullptr) state_.control->send("bootstrapOverlay", uiruntime::ChannelValue(uiruntime::ChannelMap{}));
}

void OverlayWindows::placeAndShow(const PixelRect& rect) {
  OverlayTopLevelWindow& window = overlay_->window();
  window.setRect(rect);
  if (session_lock_.SessionLocked()) {
    window.show_on_unlock = true;
    state_.show_on_unlock = true;
  } else {
    window.showWithoutActivation();
  }
  overlay_->engine().requestRedraw();
}

void OverlayWindows::UpdateOverlayWindowRegion() {
  if (!overlay_ || state_.tearing_down.load()) return;
  OverlayTopLevelWindow& window = overlay_->window();
  if (!state_.transfer_region) {
    window.setTransferClip(std::nullopt);
    return;
  }
  const PixelRect r = window.rect().value_or(PixelRect{});
  window.setTransferClip(TransferClip(r.width(), r.height(), state_.content_insets, window.dpi()));
}

void OverlayWindows::DestroyOverlayHostWindow(const char* reason) {
  log_.NativeLogPrintf("[Overlay] DestroyOverlayHostWindow reason=%s", reason != nullptr ? reason : "unknown");
  state_.tearing_down = true;
  state_.show_on_unlock = false;
  if (overlay_) {
    session_lock_.removeWindow(&overlay_->window());
    state_.control = nullptr;
    overlay_.reset();
  }
  state_.keyboard_focus_granted = false;
  state_.tearing_down = false;
}

}  // namespace runner
