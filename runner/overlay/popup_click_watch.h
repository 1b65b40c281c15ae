#pragma once
// Closing the overlay's popups on a click elsewhere: while a popup is open,
// the raw button presses of every pointer are selected on the root window
// (XInput 2, on a connection of its own read from the GUI thread's event
// loop); a press of button 1, 2, 3, 8 or 9 outside the overlay's content
// box is reported. Nothing is grabbed: the click still reaches the window
// under it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "runner/overlay/overlay_geometry.h"

namespace runner {

class NativeLog;

// The decision itself: a watched button pressed outside the content box
// (left and top inclusive, right and bottom exclusive), or with no box to
// compare with.
bool IsOutsidePopupClick(std::uint32_t button, std::int32_t x, std::int32_t y,
                         const std::optional<PixelRect>& content);

class PopupClickWatch {
 public:
  // `content` gives the overlay's content box (none without a window);
  // `clicked_outside` sends "overlayClickedOutside".
  PopupClickWatch(NativeLog& log, std::function<std::optional<PixelRect>()> content,
                  std::function<void()> clicked_outside);
  ~PopupClickWatch();
  PopupClickWatch(const PopupClickWatch&) = delete;
  PopupClickWatch& operator=(const PopupClickWatch&) = delete;

  // setOverlayPopupOpen: open selects the presses (logging "installed" or
  // "failed"), closed ends the watch (logging "removed").
  void SetPopupMouseHook(bool open);
  bool installed() const { return watch_ != nullptr; }

 private:
  struct Watch;
  void readEvents();

  NativeLog& log_;
  std::function<std::optional<PixelRect>()> content_;
  std::function<void()> clicked_outside_;
  std::unique_ptr<Watch> watch_;
};

}  // namespace runner
