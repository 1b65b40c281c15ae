#pragma once
// Drags and resizes of the frameless overlay and tour card windows: once
// the engine asks for one, a 16 ms timer reads the pointer and moves or
// resizes the window while the primary button is held; the release ends
// the gesture and, for the overlay, commits its geometry. One at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QTimer>

#include "runner/overlay/overlay_geometry.h"

namespace runner {

class NativeLog;

// The pointer on the root window and whether the primary button is down.
struct PointerReading {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool primary_down = false;
};

class GesturePointer {
 public:
  virtual ~GesturePointer() = default;
  // None when the pointer cannot be read.
  virtual std::optional<PointerReading> read() = 0;
};

// The window a gesture moves, in physical pixels.
class GestureWindow {
 public:
  virtual ~GestureWindow() = default;
  // None once the window is gone.
  virtual std::optional<PixelRect> rect() const = 0;
  virtual PixelRect workArea() const = 0;
  virtual void moveTo(std::int32_t x, std::int32_t y) = 0;
  virtual void setRect(const PixelRect& rect) = 0;
};

enum class GestureKind { None, Drag, Resize };

struct GestureStart {
  GestureKind kind = GestureKind::Drag;
  std::int32_t min_width = 0;
  std::int32_t min_height = 0;
  int edges = 0;
  // The overlay is clamped to the areas and commits at the end; the tour
  // card does neither.
  bool is_overlay = true;
  ContentInsets insets;
  // One per monitor: work areas for the scratchpad, monitors for the pill.
  std::vector<PixelRect> areas;
};

class OverlayGestures {
 public:
  struct Callbacks {
    // The overlay's gesture ended with the button's release.
    std::function<void()> commit;
    // The tour card was dragged from where it started.
    std::function<void()> tour_card_moved;
  };

  OverlayGestures(GesturePointer& pointer, NativeLog& log, Callbacks callbacks);
  ~OverlayGestures();
  OverlayGestures(const OverlayGestures&) = delete;
  OverlayGestures& operator=(const OverlayGestures&) = delete;

  // Ignored without a window, while a gesture runs, or when the pointer
  // cannot be read. The window must outlive the gesture or Stop() it.
  void Start(const GestureStart& start, GestureWindow* window);
  // Ends any gesture without a commit.
  void Stop();
  // One timer tick.
  void Tick();

  bool inProgress() const { return kind_ != GestureKind::None; }
  GestureWindow* target() const { return target_; }
  bool timerActive() const { return timer_.isActive(); }

 private:
  void end();

  GesturePointer& pointer_;
  NativeLog& log_;
  Callbacks callbacks_;
  QTimer timer_;
  GestureKind kind_ = GestureKind::None;
  GestureWindow* target_ = nullptr;
  GestureStart start_;
  PointerReading start_pointer_;
  PixelRect start_rect_;
};

// The pointer over the application's X connection: one xcb_query_pointer,
// Button1 as the primary button (the server applies a swapped mapping).
// Without X11 it logs once and reads nothing.
std::unique_ptr<GesturePointer> MakeX11GesturePointer(NativeLog& log);

}  // namespace runner
