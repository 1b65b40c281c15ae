#include "runner/overlay/overlay_windows.h"

#include <QEvent>
#include <QObject>
#include <QPlatformSurfaceEvent>

#include <functional>
#include <utility>

#include "runner/log/native_log.h"
#include "runner/overlay/overlay_action_handler.h"
#include "runner/overlay/overlay_monitors.h"
#include "runner/overlay/overlay_window_group.h"
#include "runner/session/session_lock.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace runner {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

MethodResult no_window() { return MethodResult::error("NO_WINDOW", "Overlay window is not available"); }

// The host window's events that its log follows, as the window messages
// they stand for.
struct WindowMessage {
  const char* name;
  unsigned code;
  std::uintptr_t wparam;
};

std::optional<WindowMessage> WindowMessageOf(const QEvent& event) {
  switch (event.type()) {
    case QEvent::Show: return WindowMessage{"WM_SHOWWINDOW", 0x0018, 1};
    case QEvent::Hide: return WindowMessage{"WM_SHOWWINDOW", 0x0018, 0};
    case QEvent::Resize: return WindowMessage{"WM_SIZE", 0x0005, 0};
    case QEvent::Move: return WindowMessage{"WM_WINDOWPOSCHANGED", 0x0047, 0};
    case QEvent::WindowActivate: return WindowMessage{"WM_ACTIVATE", 0x0006, 1};
    case QEvent::WindowDeactivate: return WindowMessage{"WM_ACTIVATE", 0x0006, 0};
    case QEvent::PlatformSurface:
      if (static_cast<const QPlatformSurfaceEvent&>(event).surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        return WindowMessage{"WM_DESTROY", 0x0002, 0};
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Watches a window's events and hands those of the list on; it lives as a
// child of the window.
class WindowMessageWatch final : public QObject {
 public:
  WindowMessageWatch(QObject* window, std::function<void(const WindowMessage&)> seen)
      : QObject(window), seen_(std::move(seen)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (const std::optional<WindowMessage> message = WindowMessageOf(*event)) seen_(*message);
    return false;
  }

 private:
  std::function<void(const WindowMessage&)> seen_;
};

}  // namespace

OverlayWindows::OverlayWindows(OverlayHostState& state, const AppModule& module, SessionLockTracker& session_lock,
                               NativeLog& log, OverlayWindowLinks links)
    : state_(state),
      module_(module),
      session_lock_(session_lock),
      log_(log),
      links_(links),
      gestures_(links.pointer, log,
                {[this] { ReportOverlayGeometry(); },
                 [this] {
                   if (tour_card_) tour_card_->userMoved();
                 }}),
      click_watch_(
          log, [this] { return contentBox(); }, [this] { notifyOverlay("overlayClickedOutside"); }),
      focus_(state, *this, links.focus_target, log, [this] { notifyOverlay("scratchpadKeyboardFocusLost"); }),
      tour_card_(std::make_unique<TourCardWindow>(module, session_lock, log, links.forward, gestures_,
                                                  [this]() -> std::optional<OverlayBeside> {
                                                    if (!overlay_ || !overlay_->window().visible()) return std::nullopt;
                                                    const OverlayTopLevelWindow& window = overlay_->window();
                                                    const std::optional<PixelRect> rect = window.rect();
                                                    if (!rect) return std::nullopt;
                                                    return OverlayBeside{*rect, window.workArea(), window.dpi()};
                                                  })),
      alive_(std::make_shared<OverlayWindows*>(this)) {}

OverlayWindows::~OverlayWindows() {
  if (overlay_) DestroyOverlayHostWindow("main_window_destroy");
  alive_.reset();
}

uiruntime::MethodResult OverlayWindows::handleWindowCall(const uiruntime::MethodCall& call) {
  const ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  const std::string& m = call.method;
  if (m == "createOverlayEngine") return createOverlayEngine(map);
  if (m == "showOverlay") {
    if (overlay_) {
      log_.NativeLogPrintf("[Overlay] showOverlay host=%p showNow=%d", hostForLog(), session_lock_.SessionLocked() ? 0 : 1);
      placeAndShow(*overlay_->window().rect());
    }
  } else if (m == "hideOverlay") {
    hideOverlay();
  } else if (m == "moveOverlay" || m == "resizeOverlay") {
    if (overlay_) {
      placeAndShow(RectAt(uiruntime::ReadMapInt(map, "x", 100), uiruntime::ReadMapInt(map, "y", 100),
                          uiruntime::ReadMapInt(map, "width", 300), uiruntime::ReadMapInt(map, "height", 80)));
    }
  } else if (m == "closeOverlay") {
    DestroyOverlayHostWindow("closeOverlay");
  } else if (m == "releaseOverlayKeyboardFocus") {
    releaseOverlayKeyboardFocus();
  } else if (m == "setTourCardWindow") {
    if (map != nullptr) tour_card_->SetTourCardWindow(*map);
  }
  return MethodResult::success();
}

uiruntime::MethodResult OverlayWindows::createOverlayEngine(const ChannelMap* map) {
  const PixelRect rect = CreateOverlayWindowRect(map, ListMonitors(), state_.content_insets);
  log_.NativeLogPrintf("[Overlay] CreateOverlayEngine called with size %dx%d", rect.width(), rect.height());
  if (!overlay_) {
    overlay_ = SecondaryEngineWindow::create(OverlayEngineKind(), module_, rect, false, log_);
    if (!overlay_) {
      log_.NativeLogPrintf("[Overlay] ERROR: engine or view is null!");
      return MethodResult::error("CREATE_FAILED", "Failed to create overlay engine");
    }
    log_.NativeLogPrintf("[Overlay] SkeinViewController created");
    log_.NativeLogPrintf("[Overlay] Engine and view created successfully");
    log_.NativeLogPrintf("[Overlay] Plugins registered");
    ++generation_;
    state_.tearing_down = false;
    session_lock_.addWindow(&overlay_->window());
    state_.control = &overlay_->control();
    state_.host_window = static_cast<std::uint32_t>(overlay_->window().winId());
    GiveWindowItsOwnGroup(state_.host_window.load());
    log_.NativeLogPrintf("[Overlay] Skein HWND: %p", hostForLog());
    log_.NativeLogPrintf("[Overlay] ConfigureOverlayTopLevelWindow: hwnd=%p pos=(%d,%d) size=%dx%d", hostForLog(),
                         rect.left, rect.top, rect.width(), rect.height());
    overlay_->actions().setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      reply.send(HandleOverlayActionCall(call));
    });
    connectWindowSignals();
    focus_accepted_ = false;
    applyAcceptsFocus();
    // Once now and once more when the engine's first frame is ready.
    sendBootstrap();
    overlay_->engine().onFirstFrame([this] { sendBootstrap(); });
  }
  placeAndShow(rect);
  return MethodResult::success();
}

void OverlayWindows::connectWindowSignals() {
  OverlayTopLevelWindow& window = overlay_->window();
  new WindowMessageWatch(&window, [this](const WindowMessage& message) {
    LogOverlayWindowMessage("WndProc", message.name, message.code, message.wparam, 0);
  });
  // Qt's own activation: the focus hand-over checks the manager's itself.
  QObject::connect(&window, &QWindow::activeChanged, &window,
                   [this, &window] { windowActiveChanged(window.QQuickWindow::isActive()); });
  window.setOnPress([this] { windowPressed(); });
  // The card follows the overlay, also when it comes back at an unlock.
  for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged}) {
    QObject::connect(&window, changed, &window, [this] { tour_card_->FollowOverlayWithTourCard(); });
  }
  QObject::connect(&window, &QWindow::visibleChanged, &window, [this](bool visible) {
    if (visible) tour_card_->FollowOverlayWithTourCard();
  });
}

void OverlayWindows::windowActiveChanged(bool active) {
  if (active) {
    // Only while the pad shows does the window take the keyboard from the
    // desktop; otherwise an activation is a grant's.
    if (pad_panel_shown_) {
      focus_.windowActivatedByDesktop();
    } else {
      focus_.windowActivated();
    }
    return;
  }
  focus_.windowDeactivated();
  applyAcceptsFocus();
  // In EHR scratchpad mode the hand-over itself may pass through an
  // inactive state; it decides on its own.
  if (!state_.ehr_scratchpad_mode || !state_.grant_in_progress) {
    focus_.RevokeOverlayKeyboardFocus("window deactivated", false, true);
  }
}

void OverlayWindows::windowPressed() {
  // A click on the scratchpad keeps the text target: the window in front
  // is remembered before anything else happens.
  if (state_.ehr_scratchpad_mode) links_.focus_target.save();
}

void OverlayWindows::sendBootstrap() {
  if (state_.control != nullptr) state_.control->send("bootstrapOverlay", ChannelValue(ChannelMap{}));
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

void OverlayWindows::hideOverlay() {
  // A drag of the tour card goes on: it is not the overlay's.
  if (overlay_ && gestures_.target() == &overlay_->window()) gestures_.Stop();
  focus_.RevokeOverlayKeyboardFocus("hide", true, true);
  SetPopupOpen(false);
  state_.show_on_unlock = false;
  if (overlay_) {
    overlay_->window().show_on_unlock = false;
    log_.NativeLogPrintf("[Overlay] hideOverlay host=%p", hostForLog());
    overlay_->window().hide();
  }
}

void OverlayWindows::releaseOverlayKeyboardFocus() {
  const bool was_granted = state_.keyboard_focus_granted;
  focus_.RevokeOverlayKeyboardFocus("released by main", true, true);
  // The EHR scratchpad hears of it a second time.
  if (state_.ehr_scratchpad_mode && was_granted) notifyOverlay("scratchpadKeyboardFocusLost");
}

void* OverlayWindows::hostForLog() const {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(state_.host_window.load()));
}

void OverlayWindows::LogOverlayWindowMessage(const char* tag, const char* message, unsigned code,
                                             std::uintptr_t wparam, std::uintptr_t lparam) {
  // The parameters as a window message carries them: 16 hexadecimal digits.
  log_.NativeLogPrintf("[Overlay] %s hwnd=%p msg=%s(0x%04X) wp=0x%016llX lp=0x%016llX host=%p controller=%p "
                       "tearingDown=%d",
                       tag, hostForLog(), message, code, static_cast<unsigned long long>(wparam),
                       static_cast<unsigned long long>(lparam), hostForLog(), static_cast<void*>(overlay_.get()),
                       state_.tearing_down.load() ? 1 : 0);
}

void OverlayWindows::notifyOverlay(const char* method) {
  if (state_.control != nullptr && !state_.tearing_down.load()) state_.control->send(method, ChannelValue());
}

void OverlayWindows::UpdateOverlayWindowRegion() {
  if (!overlay_ || state_.tearing_down.load()) return;
  OverlayTopLevelWindow& window = overlay_->window();
  if (state_.transfer_region) {
    const PixelRect r = window.rect().value_or(PixelRect{});
    window.setTransferClip(TransferClip(r.width(), r.height(), state_.content_insets, window.dpi()));
    return;
  }
  // The overlay reports what it draws after every frame that changed it,
  // the pad's panel and an open menu included.
  window.setDrawnShape(state_.drawn_boxes);
}

void OverlayWindows::DestroyOverlayHostWindow(const char* reason) {
  // The engine draws into the host window itself: the host and the view
  // are one window here.
  log_.NativeLogPrintf("[Overlay] DestroyOverlayHostWindow reason=%s host=%p skein=%p controller=%p",
                       reason != nullptr ? reason : "unknown", hostForLog(), hostForLog(),
                       static_cast<void*>(overlay_.get()));
  if (overlay_ && gestures_.target() == &overlay_->window()) gestures_.Stop();
  focus_.RevokeOverlayKeyboardFocus("destroy", true, false);
  state_.tearing_down = true;
  tour_card_->hideWithOverlay();
  state_.show_on_unlock = false;
  SetPopupOpen(false);
  if (overlay_) {
    LogOverlayWindowMessage("DestroyBegin", "WM_DESTROY", 0x0002, 0, 0);
    session_lock_.removeWindow(&overlay_->window());
    state_.control = nullptr;
    state_.host_window = 0;
    overlay_.reset();
  }
  state_.keyboard_focus_granted = false;
  state_.tearing_down = false;
}

// ---- The overlay engine's actions ----

uiruntime::MethodResult OverlayWindows::HandleOverlayActionCall(const uiruntime::MethodCall& call) {
  log_.NativeLogPrintf("[Overlay] Action received: %s", call.method.c_str());
  const ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  const std::string& m = call.method;
  if (m == "startDrag") {
    log_.NativeLogPrintf("[Overlay] startDrag called, hwnd=%p", hostForLog());
    SetOverlayView(map);
    startGesture(GestureKind::Drag, 0, 0, 0);
  } else if (m == "startResize") {
    const int edges = uiruntime::ReadMapInt(map, "edges", 0) & 15;
    const std::int32_t min_height = uiruntime::ReadMapInt(map, "minHeight", 384);
    const std::int32_t min_width = uiruntime::ReadMapInt(map, "minWidth", 520);
    SetOverlayView(map);
    startGesture(GestureKind::Resize, min_width, min_height, edges);
  } else if (m == "setOverlaySize") {
    const std::int32_t width = uiruntime::ReadMapInt(map, "width", 520);
    const std::int32_t height = uiruntime::ReadMapInt(map, "height", 384);
    const std::int32_t min_width = uiruntime::ReadMapInt(map, "minWidth", 520);
    const std::int32_t min_height = uiruntime::ReadMapInt(map, "minHeight", 384);
    SetOverlayView(map);
    // The answer goes first; the window changes after the current message.
    links_.tasks.PostUiTask([alive = std::weak_ptr<OverlayWindows*>(alive_), generation = generation_, width,
                             height, min_width, min_height] {
      if (const std::shared_ptr<OverlayWindows*> self = alive.lock()) {
        (*self)->ApplyOverlaySize(generation, width, height, min_width, min_height);
      }
    });
  } else if (m == "setOverlayOpacity") {
    if (overlay_ && !state_.tearing_down.load()) overlay_->window().setAlpha(ReadOverlayAlpha(map));
  } else if (m == "setOverlayPopupOpen") {
    SetPopupOpen(uiruntime::ReadMapBool(map, "open"));
  } else if (m == "setContentInsets") {
    state_.content_insets = ReadInsetsMap(map);
    UpdateOverlayWindowRegion();
  } else if (m == "setOverlayShape") {
    const PixelRect now = overlay_ ? overlay_->window().rect().value_or(PixelRect{}) : PixelRect{};
    state_.drawn_boxes = ReadDrawnBoxes(map, now.width(), now.height());
    UpdateOverlayWindowRegion();
  } else if (m == "setOverlayPosition") {
    return setOverlayPosition(map);
  } else if (m == "setOverlayAnchor") {
    return setOverlayAnchor(map);
  } else if (m == "overlayMinimized") {
    log_.NativeLogPrintf("[Overlay] User minimized overlay (pill only mode)");
    links_.forward.ForwardOverlayActionToMain("overlayMinimized", ChannelValue());
  } else if (m == "requestKeyboardFocus" || m == "requestFeedbackKeyboard") {
    // The pad editor and the rating form's comment field each ask for the
    // keyboard while they hold the overlay's focus.
    focus_.GrantOverlayKeyboardFocus();
  } else if (m == "releaseKeyboardFocus" || m == "releaseFeedbackKeyboard") {
    focus_.RevokeOverlayKeyboardFocus("released by overlay", true, false);
  } else {
    links_.forward.ForwardOverlayActionToMain(m, call.arguments);
  }
  return MethodResult::success();
}

void OverlayWindows::SetOverlayView(const ChannelMap* map) {
  const ChannelValue* view = map == nullptr ? nullptr : map->find("view");
  const std::string* name = view == nullptr ? nullptr : view->get<std::string>();
  state_.current_view = name != nullptr ? ParseOverlayView(*name) : OverlayView::Pill;
}

void OverlayWindows::SetPopupOpen(bool open) { click_watch_.SetPopupMouseHook(open); }

void OverlayWindows::startGesture(GestureKind kind, std::int32_t min_width, std::int32_t min_height, int edges) {
  if (!overlay_) return;
  GestureStart start{kind, min_width, min_height, edges, true, state_.content_insets, {}};
  for (const MonitorRecord& record : ListMonitors()) {
    start.areas.push_back(state_.current_view == OverlayView::Scratchpad ? record.work_area : record.monitor);
  }
  gestures_.Start(start, &overlay_->window());
}

uiruntime::MethodResult OverlayWindows::setOverlayPosition(const ChannelMap* map) {
  if (gestures_.inProgress()) return MethodResult::success();
  if (!overlay_ || !uiruntime::HasMapKey(map, "anchor")) return no_window();
  OverlayTopLevelWindow& window = overlay_->window();
  const std::optional<PixelRect> now = window.rect();
  if (!now) return no_window();
  state_.content_insets = ReadContentInsets(map, state_.content_insets);
  const Placement placement = ReadPlacement(map);
  const std::string monitor_id = uiruntime::ReadMapString(map, "monitorId");
  // The view named here places this move only; the current view stays.
  const OverlayView view = ParseOverlayView(uiruntime::ReadMapString(map, "view"));
  const std::vector<MonitorRecord> monitors = ListMonitors();
  const MonitorRecord* resolved = nullptr;
  const PixelRect rect = ComputeAnchoredWindowRect(placement, monitors, monitor_id, view, now->width(), now->height(),
                                                   state_.content_insets, *now, &resolved);
  const std::string resolved_id = resolved != nullptr ? resolved->id : std::string();
  log_.NativeLogPrintf("[Overlay] setOverlayPosition view=%s anchor=%s d=(%d,%d) -> (%d,%d) size=%dx%d monitor=%s",
                       std::string(OverlayViewName(view)).c_str(), std::string(AnchorName(placement.anchor)).c_str(),
                       placement.dx, placement.dy, rect.left, rect.top, rect.width(), rect.height(),
                       resolved_id.c_str());
  window.moveTo(rect.left, rect.top);
  return MethodResult::success(BuildGeometryMap(placement, rect, resolved_id));
}

uiruntime::MethodResult OverlayWindows::setOverlayAnchor(const ChannelMap* map) {
  if (!overlay_ || !uiruntime::HasMapKey(map, "anchor")) return no_window();
  OverlayTopLevelWindow& window = overlay_->window();
  const std::optional<PixelRect> now = window.rect();
  if (!now) return no_window();
  SetOverlayView(map);
  const PixelRect rect = AnchorOverlayWindow(*now, state_.content_insets, ListMonitors(), state_.current_view,
                                             ParseAnchorName(uiruntime::ReadMapString(map, "anchor")));
  window.moveTo(rect.left, rect.top);
  ReportOverlayGeometry();
  return MethodResult::success();
}

void OverlayWindows::ApplyOverlaySize(std::uint64_t generation, std::int32_t width, std::int32_t height,
                                      std::int32_t min_width, std::int32_t min_height) {
  // A close, or a close and a new overlay, since the call voids it.
  if (state_.tearing_down.load() || !overlay_ || generation != generation_) return;
  OverlayTopLevelWindow& window = overlay_->window();
  const std::optional<PixelRect> now = window.rect();
  if (!now) return;
  window.setRect(SizeOverlayWindow(*now, state_.content_insets, ListMonitors(), state_.current_view, window.dpi(),
                                   width, height, min_width, min_height));
  ReportOverlayGeometry();
}

void OverlayWindows::ReportOverlayGeometry() {
  if (!overlay_) return;
  OverlayTopLevelWindow& window = overlay_->window();
  const std::optional<PixelRect> now = window.rect();
  if (!now) return;
  const GeometryCommit commit =
      CommitOverlayGeometry(*now, state_.content_insets, ListMonitors(), state_.current_view, window.dpi());
  if (commit.window != *now) window.moveTo(commit.window.left, commit.window.top);
  const std::string view(OverlayViewName(state_.current_view));
  log_.NativeLogPrintf("[Overlay] Geometry committed view=%s anchor=%s d=(%d,%d) window=(%d,%d %dx%d) monitor=%s",
                       view.c_str(), std::string(AnchorName(commit.placement.anchor)).c_str(), commit.placement.dx,
                       commit.placement.dy, commit.window.left, commit.window.top, commit.window.width(),
                       commit.window.height(), commit.monitor_id.c_str());
  ChannelMap map = BuildGeometryMap(commit.placement, commit.window, commit.monitor_id);
  map.set(ChannelValue("view"), ChannelValue(view));
  links_.forward.ForwardOverlayActionToMain("overlayGeometryCommitted", ChannelValue(map));
  links_.tasks.PostUiTask([alive = std::weak_ptr<OverlayWindows*>(alive_), generation = generation_,
                           map = std::move(map)]() mutable {
    const std::shared_ptr<OverlayWindows*> self = alive.lock();
    if (!self) return;
    OverlayWindows& windows = **self;
    if (windows.generation_ != generation || windows.state_.tearing_down.load()) return;
    if (windows.state_.control != nullptr) windows.state_.control->send("overlayGeometryCommitted", std::move(map));
  });
}

std::optional<PixelRect> OverlayWindows::contentBox() const {
  if (!overlay_) return std::nullopt;
  const std::optional<PixelRect> now = overlay_->window().rect();
  if (!now) return std::nullopt;
  return ContentOf(*now, state_.content_insets);
}

// ---- The window as the keyboard focus sees it ----

bool OverlayWindows::exists() const { return overlay_ && overlay_->window().exists(); }
bool OverlayWindows::isActive() const { return overlay_ && overlay_->window().isActive(); }
void OverlayWindows::setAcceptsFocus(bool accepts) {
  focus_accepted_ = accepts;
  applyAcceptsFocus();
}

void OverlayWindows::setPadPanelShown(bool shown) {
  pad_panel_shown_ = shown;
  applyAcceptsFocus();
}

void OverlayWindows::applyAcceptsFocus() {
  if (!overlay_) return;
  const bool accepts = focus_accepted_ || pad_panel_shown_;
  // Dropped once the window lets go (windowActiveChanged looks again).
  if (!accepts && overlay_->window().QQuickWindow::isActive()) return;
  overlay_->window().setAcceptsFocus(accepts);
}
void OverlayWindows::requestActivate() {
  if (overlay_) overlay_->window().requestActivate();
}

}  // namespace runner
