#pragma once
// What the editor restore reads of the screen and sends to it: the windows
// (class, process, title, the active one, the stacking), one capture of a
// client area, the pointer and its buttons, and the one click. The system's
// form is over X (restore_screen_x11.cpp); the tests script one. Its calls
// are made from the restore worker and from the GUI thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/scratchpad/source_match.h"

namespace runner::text_automation::scratchpad {

struct PointerState {
  int x = 0;
  int y = 0;
  bool left_down = false;
  bool right_down = false;
};

// A mapped client window and its client area in root pixels.
struct StackedWindow {
  WindowId window = 0;
  PixelBox rect;
};

// The topmost of `top_first` whose area holds the point; nullopt over none.
std::optional<WindowId> WindowAt(const std::vector<StackedWindow>& top_first, int x, int y);

class RestoreScreen {
 public:
  virtual ~RestoreScreen() = default;
  virtual std::optional<WindowId> activeWindow() = 0;
  // The class part of WM_CLASS.
  virtual std::optional<std::string> windowClass(WindowId window) = 0;
  virtual std::optional<std::uint32_t> windowPid(WindowId window) = 0;
  // UTF-8.
  virtual std::optional<std::string> windowTitle(WindowId window) = 0;
  // The client area as the screen shows it (windows over it included).
  // All zero when the window is unmapped, gone, off the screen or larger
  // than kMaxCaptureSide; the area set but no pixels when the read failed.
  virtual ClientCapture captureClientArea(WindowId window) = 0;
  // The mapped clients, topmost first.
  virtual std::vector<StackedWindow> stackedWindows() = 0;
  virtual std::optional<PointerState> queryPointer() = 0;
  // The pointer moved to (x, y), button 1 pressed and let go, the pointer
  // moved back to (back_x, back_y): how many of the four events were sent.
  // When only the move and the press went, a lone release follows.
  virtual int click(int x, int y, int back_x, int back_y) = 0;
};

// Over the display of $DISPLAY; every read answers "nothing" without one.
std::unique_ptr<RestoreScreen> MakeX11RestoreScreen(NativeLog& log);

}  // namespace runner::text_automation::scratchpad
