#include "runner/overlay/tour_card_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QGuiApplication>
#include <QScreen>

#include <qcoro/qcorotask.h>

#include "runner/log/native_log.h"
#include "runner/overlay/overlay_action_handler.h"
#include "runner/session/session_lock.h"
#include "uiruntime/channel/channel_args.h"

namespace runner {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// Logical pixels scaled to physical ones, rounded half away from zero; a
// result outside 32 bits (or NaN) converts as a truncation does.
std::int32_t physical(double logical, double scale) { return uiruntime::TruncateToInt32(std::round(logical * scale)); }

double system_scale() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary != nullptr ? primary->devicePixelRatio() : 1.0;
}

// Awaits the card engine's answer to "setTourCard", then finishes the
// update unless the card window has gone.
QCoro::Task<> await_card(const uiruntime::MethodChannel& control, ChannelMap card,
                         std::function<void(bool answered_success)> done) {
  const std::optional<MethodResult> answer = co_await control.invoke("setTourCard", ChannelValue(std::move(card)));
  done(answer && answer->isSuccess());
}

}  // namespace

TourCardWindow::TourCardWindow(const AppModule& module, SessionLockTracker& session_lock, NativeLog& log,
                               OverlayActionHandler& forward, OverlayGestures& gestures,
                               std::function<std::optional<OverlayBeside>()> overlay)
    : module_(module),
      session_lock_(session_lock),
      log_(log),
      forward_(forward),
      gestures_(gestures),
      overlay_(std::move(overlay)),
      alive_(std::make_shared<TourCardWindow*>(this)) {}

TourCardWindow::~TourCardWindow() {
  alive_.reset();
  if (!card_) return;
  if (gestures_.target() == &card_->window()) gestures_.Stop();
  card_->window().show_on_unlock = false;
  session_lock_.removeWindow(&card_->window());
  card_.reset();
  user_moved_ = false;
}

void TourCardWindow::SetTourCardWindow(const ChannelMap& card) {
  const ChannelValue* title = card.find("title");
  const std::string* title_text = title == nullptr ? nullptr : title->get<std::string>();
  if (title_text == nullptr || title_text->empty()) {
    if (card_) {
      card_->window().show_on_unlock = false;
      card_->window().hide();
    }
    user_moved_ = false;
    content_height_ = 0;
    return;
  }
  const bool old_banner = banner_;
  const bool new_banner = uiruntime::ReadMapBool(&card, "banner");
  user_moved_ = user_moved_ && !old_banner && !new_banner;
  banner_ = new_banner;
  width_ = uiruntime::ReadMapDouble(&card, "width", width_);
  height_ = uiruntime::ReadMapDouble(&card, "height", height_);
  if (content_height_ > 0 && !old_banner && !new_banner) height_ = content_height_;
  anchor_offset_x_ = uiruntime::ReadMapDouble(&card, "anchorOffsetX", 0);
  anchor_offset_bottom_ = uiruntime::ReadMapDouble(&card, "anchorOffsetBottom", 0);

  PixelRect rect;
  if (const std::optional<PixelRect> beside = ComputeTourCardRect()) {
    rect = *beside;
  } else {
    const double scale = system_scale();
    // Where the main engine says, the size cut to whole pixels.
    rect = RectAt(uiruntime::ReadMapInt(&card, "x", 100), uiruntime::ReadMapInt(&card, "y", 100),
                  uiruntime::TruncateToInt32(width_ * scale), uiruntime::TruncateToInt32(height_ * scale));
  }
  ++generation_;

  bool rect_differs = false;
  bool was_hidden = false;
  if (!card_) {
    if (!CreateTourCardWindow(rect)) return;
  } else if (user_moved_) {
    was_hidden = !card_->window().visible();
  } else {
    OverlayTopLevelWindow& window = card_->window();
    PixelRect next = rect;
    if (window.visible()) {
      // Never smaller than now until the new card is drawn: left and
      // bottom stay, it grows to the right and upward.
      const PixelRect now = window.rect().value_or(rect);
      next.right = rect.left + std::max(rect.width(), now.width());
      next.top = rect.bottom - std::max(rect.height(), now.height());
    }
    window.setRect(next);
    rect_differs = next != rect;
    was_hidden = !window.visible();
  }

  ChannelMap sent = card;
  sent.set(ChannelValue("cardGeneration"), ChannelValue(generation_));
  if (rect_differs || was_hidden) {
    await_card(card_->control(), std::move(sent),
               [alive = std::weak_ptr<TourCardWindow*>(alive_), generation = generation_, rect_differs, was_hidden,
                rect](bool success) {
                 const std::shared_ptr<TourCardWindow*> self = alive.lock();
                 if (self && success) (*self)->FinishTourCardUpdate(generation, rect_differs, was_hidden, rect);
               });
  } else {
    card_->control().send("setTourCard", ChannelValue(std::move(sent)));
  }
  card_->engine().requestRedraw();
}

bool TourCardWindow::CreateTourCardWindow(const PixelRect& rect) {
  const bool show_now = !session_lock_.SessionLocked();
  card_ = SecondaryEngineWindow::create(TourCardEngineKind(), module_, rect, show_now, log_);
  if (!card_) {
    log_.NativeLogPrintf("[TourCard] ERROR: engine or view is null");
    return false;
  }
  card_->window().show_on_unlock = !show_now;
  session_lock_.addWindow(&card_->window());
  card_->actions().setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
    reply.send(HandleTourCardActionCall(call));
  });
  log_.NativeLogPrintf("[TourCard] Window created hwnd=%p",
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(card_->window().winId())));
  return true;
}

void TourCardWindow::FinishTourCardUpdate(std::int32_t generation, bool rect_differs, bool was_hidden,
                                          const PixelRect& rect) {
  if (generation != generation_ || !card_) return;
  OverlayTopLevelWindow& window = card_->window();
  if (rect_differs && content_height_generation_ != generation) window.setRect(rect);
  if (was_hidden) {
    if (session_lock_.SessionLocked()) {
      window.show_on_unlock = true;
    } else {
      window.showWithoutActivation();
    }
  }
  card_->engine().requestRedraw();
}

std::optional<PixelRect> TourCardWindow::ComputeTourCardRect() const {
  const std::optional<OverlayBeside> overlay = overlay_ ? overlay_() : std::nullopt;
  if (!overlay) return std::nullopt;
  const double scale = overlay->dpi / 96.0;
  return PlaceTourCardBesideOverlay(overlay->rect, overlay->work_area, physical(width_, scale),
                                    physical(height_, scale), physical(anchor_offset_x_, scale),
                                    physical(anchor_offset_bottom_, scale), banner_);
}

void TourCardWindow::FollowOverlayWithTourCard() {
  if (!card_ || !card_->window().visible() || user_moved_) return;
  if (const std::optional<PixelRect> rect = ComputeTourCardRect()) card_->window().setRect(*rect);
}

void TourCardWindow::hideWithOverlay() {
  if (!card_) return;
  card_->window().show_on_unlock = false;
  card_->window().hide();
}

uiruntime::MethodResult TourCardWindow::HandleTourCardActionCall(const uiruntime::MethodCall& call) {
  const ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  if (call.method == "startDrag") {
    if (card_) gestures_.Start(GestureStart{GestureKind::Drag, 0, 0, 0, false, {}, {}}, &card_->window());
  } else if (call.method == "tourCardContentHeight") {
    contentHeight(map);
  } else {
    // The main engine hears the button by its name alone.
    forward_.ForwardOverlayActionToMain(call.method, ChannelValue());
  }
  return MethodResult::success();
}

void TourCardWindow::contentHeight(const ChannelMap* map) {
  if (!card_ || banner_) return;
  OverlayTopLevelWindow& window = card_->window();
  const std::optional<PixelRect> now = window.rect();
  if (!now) return;
  const PixelRect work = window.workArea();
  const double scale = window.dpi() / 96.0;
  TourCardHeightReport report;
  report.card_generation = generation_;
  report.reported_generation = uiruntime::ReadMapInt(map, "cardGeneration", -1);
  report.banner = banner_;
  report.current_height = height_;
  report.reported_height = uiruntime::ReadMapDouble(map, "height", 0);
  report.work_area_height = work.height();
  report.scale = scale;
  const std::optional<double> height = TourCardContentHeight(report);
  if (!height) return;
  height_ = *height;
  content_height_ = *height;
  PixelRect rect;
  const std::optional<PixelRect> beside = user_moved_ ? std::nullopt : ComputeTourCardRect();
  if (beside) {
    rect = *beside;
  } else {
    const std::int32_t h = static_cast<std::int32_t>(std::trunc(*height * scale + 0.5));
    const std::int32_t top = std::max(work.top, std::min(work.bottom, now->bottom) - h);
    rect = {now->left, top, now->right, top + h};
  }
  window.setRect(rect);
  content_height_generation_ = generation_;
}

}  // namespace runner
