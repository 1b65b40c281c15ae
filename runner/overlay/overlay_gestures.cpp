#include "runner/overlay/overlay_gestures.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include <QGuiApplication>

#include "runner/log/native_log.h"

namespace runner {

OverlayGestures::OverlayGestures(GesturePointer& pointer, NativeLog& log, Callbacks callbacks)
    : pointer_(pointer), log_(log), callbacks_(std::move(callbacks)) {
  timer_.setInterval(16);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

OverlayGestures::~OverlayGestures() = default;

void OverlayGestures::Start(const GestureStart& start, GestureWindow* window) {
  if (window == nullptr || inProgress() || start.kind == GestureKind::None) return;
  const std::optional<PixelRect> rect = window->rect();
  const std::optional<PointerReading> cursor = pointer_.read();
  if (!rect || !cursor) return;
  start_ = start;
  start_.edges &= 15;
  target_ = window;
  start_pointer_ = *cursor;
  start_rect_ = *rect;
  kind_ = start.kind;
  if (!timer_.isActive()) timer_.start();
  log_.NativeLogPrintf("[Overlay] %s started at mouse(%ld,%ld) window(%ld,%ld %ldx%ld)",
                       kind_ == GestureKind::Resize ? "Resize" : "Drag", static_cast<long>(cursor->x),
                       static_cast<long>(cursor->y), static_cast<long>(rect->left), static_cast<long>(rect->top),
                       static_cast<long>(rect->width()), static_cast<long>(rect->height()));
}

void OverlayGestures::end() {
  kind_ = GestureKind::None;
  target_ = nullptr;
  timer_.stop();
}

void OverlayGestures::Stop() { end(); }

void OverlayGestures::Tick() {
  if (!inProgress() || !target_->rect()) {
    end();
    return;
  }
  const std::optional<PointerReading> cursor = pointer_.read();
  if (cursor && cursor->primary_down) {
    const std::int64_t dx64 = std::int64_t{cursor->x} - start_pointer_.x;
    const std::int64_t dy64 = std::int64_t{cursor->y} - start_pointer_.y;
    const auto dx = static_cast<std::int32_t>(std::clamp<std::int64_t>(dx64, -kMaxWindowExtent * 4, kMaxWindowExtent * 4));
    const auto dy = static_cast<std::int32_t>(std::clamp<std::int64_t>(dy64, -kMaxWindowExtent * 4, kMaxWindowExtent * 4));
    if (kind_ == GestureKind::Resize) {
      const PixelRect work = target_->workArea();
      const ContentInsets& i = start_.insets;
      const ResizeLimits limits{start_.min_width, start_.min_height,
                                PixelRect{work.left - std::max(0, i.left), work.top - std::max(0, i.top),
                                          work.right + std::max(0, i.right), work.bottom + std::max(0, i.bottom)}};
      target_->setRect(start_.edges != 0 ? ResizeByEdges(start_rect_, dx, dy, limits, start_.edges)
                                         : ResizeSymmetric(start_rect_, dx, dy, limits));
    } else {
      PixelRect moved = start_rect_;
      moved.left += dx;
      moved.right += dx;
      moved.top += dy;
      moved.bottom += dy;
      if (start_.is_overlay) moved = ClampDraggedRect(moved, start_.insets, start_.areas);
      target_->moveTo(moved.left, moved.top);
      if (!start_.is_overlay && (moved.left != start_rect_.left || moved.top != start_rect_.top) &&
          callbacks_.tour_card_moved) {
        callbacks_.tour_card_moved();
      }
    }
    return;
  }
  const bool commit = start_.is_overlay;
  end();
  log_.NativeLogPrintf("[Overlay] Gesture ended (mouse released)");
  if (commit && callbacks_.commit) callbacks_.commit();
}

namespace {

class X11GesturePointer final : public GesturePointer {
 public:
  explicit X11GesturePointer(NativeLog& log) : log_(log) {}

  std::optional<PointerReading> read() override {
    auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 == nullptr ? nullptr : x11->connection();
    if (connection == nullptr) {
      if (!warned_) log_.NativeLogPrintf("[Overlay] No X11 display: overlay gestures are off");
      warned_ = true;
      return std::nullopt;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem == 0) return std::nullopt;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screens.data->root), nullptr), &std::free);
    if (!reply) return std::nullopt;
    return PointerReading{reply->root_x, reply->root_y, (reply->mask & XCB_BUTTON_MASK_1) != 0};
  }

 private:
  NativeLog& log_;
  bool warned_ = false;
};

}  // namespace

std::unique_ptr<GesturePointer> MakeX11GesturePointer(NativeLog& log) {
  return std::make_unique<X11GesturePointer>(log);
}

}  // namespace runner
