#pragma once
// An X11 tray that takes the desktop's tray selection announces itself
// with a MANAGER message on the root window (the freedesktop system tray
// protocol); this watches for that message on a connection of its
// own to the display, so that a tray started after the program is seen.
#include <functional>
#include <memory>
#include <string>

namespace uiruntime {

class X11TrayAnnouncements {
 public:
  // `display_name` empty: the display of $DISPLAY. Nothing is watched when
  // the display cannot be reached. `announced` runs on the event loop and
  // must not end this watch.
  X11TrayAnnouncements(std::string display_name, std::function<void()> announced);
  ~X11TrayAnnouncements();
  X11TrayAnnouncements(const X11TrayAnnouncements&) = delete;
  X11TrayAnnouncements& operator=(const X11TrayAnnouncements&) = delete;

  bool watching() const { return watch_ != nullptr; }
  // Whether a tray owns the tray selection now.
  bool tray_owned() const;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace uiruntime
