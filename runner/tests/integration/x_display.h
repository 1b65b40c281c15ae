#pragma once
// The X display as a user's desktop would see the program's windows: found
// by title, their state and size, the input focus, a polite close request
// (WM_DELETE_WINDOW), their pixels and pop-up menus.
#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace runner::testing {

// How many colours a picture shows (every second pixel of every second row):
// a drawn screen has many, an empty one few.
int distinctColours(const QImage& image);
// Whether two pictures show the same: one size, and no colour of any pixel
// more than a few steps apart (Qt Quick's default renderer may round the
// edge of a glyph a step differently when it draws it again).
bool samePicture(const QImage& a, const QImage& b);

class XDisplay {
 public:
  // The display of $DISPLAY; connected() is false without one.
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool connected() const { return connection_ != nullptr; }

  // A top-level window whose title is `title`.
  std::optional<std::uint32_t> findWindow(const std::string& title);
  bool isViewable(std::uint32_t window);
  // Width and height of the window's inside.
  std::optional<std::pair<int, int>> size(std::uint32_t window);
  std::uint32_t inputFocus();
  // The root's child shown at the point (root coordinates), as the server
  // sees it through the windows' shapes; 0 when none.
  std::uint32_t topLevelAt(int x, int y);
  // Whether `window` is `ancestor` or a window inside it (a toolkit's focus
  // window inside its top level).
  bool within(std::uint32_t window, std::uint32_t ancestor);
  // Asks the window to close, as a window manager's close button does.
  void requestClose(std::uint32_t window);
  // The window's pixels; a null image when it cannot be read.
  QImage grab(std::uint32_t window);
  // A shown top-level window that no window manager would frame (a menu or
  // tool tip), when there is one.
  std::optional<std::uint32_t> findPopup();
  // Every such window, in the tree's order.
  std::vector<std::uint32_t> popups();
  // The windows a process made that the server shows (their _NET_WM_PID),
  // in the tree's order.
  std::vector<std::uint32_t> viewableWindowsOf(std::int64_t pid);
  // The window's inside on the screen (root coordinates).
  std::optional<QRect> screenRect(std::uint32_t window);
  // The widths of the window manager's frame around the window
  // (_NET_FRAME_EXTENTS: left, right, top, bottom); empty when unframed.
  std::vector<std::uint32_t> frameExtents(std::uint32_t window);
  // The window manager's work area (_NET_WORKAREA) of the first desktop.
  std::optional<QRect> workArea();
  // The root window: the whole screen.
  std::uint32_t root() const { return root_; }
  // The window's title (_NET_WM_NAME, else WM_NAME); "" without one.
  std::string title(std::uint32_t window);

 private:
  std::uint32_t atom(const char* name);
  // The CARDINAL values of a property, empty when it has none.
  std::vector<std::uint32_t> cardinals(std::uint32_t window, const char* property);

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
};

}  // namespace runner::testing
