#pragma once
// The onboarding tour card: a third engine ("tour_card") in a window of the
// overlay's treatment, made on the first card with a title, placed beside
// the visible overlay (flipped at the work area's right edge unless it is a
// banner) or where the main engine says, and following the overlay as it
// moves until the user drags it away. Each card is a generation: the card
// engine's answers and content heights for older cards change nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "runner/overlay/overlay_geometry.h"
#include "runner/overlay/overlay_gestures.h"
#include "runner/overlay/secondary_engine_window.h"
#include "uiruntime/channel/method_result.h"

namespace runner {

class AppModule;
class NativeLog;
class OverlayActionHandler;
class SessionLockTracker;

// The overlay as the card is placed beside it.
struct OverlayBeside {
  PixelRect rect;
  PixelRect work_area;
  std::uint32_t dpi = 96;
};

class TourCardWindow {
 public:
  // `overlay` gives the overlay while it is visible.
  TourCardWindow(const AppModule& module, SessionLockTracker& session_lock, NativeLog& log,
                 OverlayActionHandler& forward, OverlayGestures& gestures,
                 std::function<std::optional<OverlayBeside>()> overlay);
  // The main window's teardown: the card, its engine and channels go.
  ~TourCardWindow();
  TourCardWindow(const TourCardWindow&) = delete;
  TourCardWindow& operator=(const TourCardWindow&) = delete;

  // setTourCardWindow's card map.
  void SetTourCardWindow(const uiruntime::ChannelMap& card);
  // The overlay moved, resized or came back.
  void FollowOverlayWithTourCard();
  // The overlay went: the card hides with it.
  void hideWithOverlay();
  // The card was dragged from where it was.
  void userMoved() { user_moved_ = true; }

  uiruntime::MethodResult HandleTourCardActionCall(const uiruntime::MethodCall& call);

  SecondaryEngineWindow* card() { return card_.get(); }
  std::int32_t generation() const { return generation_; }
  bool userHasMoved() const { return user_moved_; }

 private:
  std::optional<PixelRect> ComputeTourCardRect() const;
  bool CreateTourCardWindow(const PixelRect& rect);
  void FinishTourCardUpdate(std::int32_t generation, bool rect_differs, bool was_hidden, const PixelRect& rect);
  void contentHeight(const uiruntime::ChannelMap* map);

  const AppModule& module_;
  SessionLockTracker& session_lock_;
  NativeLog& log_;
  OverlayActionHandler& forward_;
  OverlayGestures& gestures_;
  std::function<std::optional<OverlayBeside>()> overlay_;
  std::unique_ptr<SecondaryEngineWindow> card_;
  // Logical pixels.
  double width_ = 324;
  double height_ = 400;
  double content_height_ = 0;
  double anchor_offset_x_ = 0;
  double anchor_offset_bottom_ = 0;
  bool banner_ = false;
  bool user_moved_ = false;
  std::int32_t generation_ = 0;
  std::int32_t content_height_generation_ = 0;
  // Queued answers hold it weakly.
  std::shared_ptr<TourCardWindow*> alive_;
};

}  // namespace runner
