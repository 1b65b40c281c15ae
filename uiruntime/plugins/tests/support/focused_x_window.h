#pragma once
// A mapped window on an X display that holds the keyboard focus and records
// the key events it is given, for tests of what keys reach a program.
#include <cstddef>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace uiruntime::test {

struct KeyRecord {
  bool press = false;
  KeySym keysym = 0;
  unsigned int state = 0;
};

class FocusedWindow {
 public:
  // Throws std::runtime_error when the window is not mapped and focused in
  // time.
  explicit FocusedWindow(const std::string& display_name);
  ~FocusedWindow();
  FocusedWindow(const FocusedWindow&) = delete;
  FocusedWindow& operator=(const FocusedWindow&) = delete;

  // The next `n` key events, or fewer when the deadline passes.
  std::vector<KeyRecord> keys(std::size_t n);
  // Whether the window still holds the input focus.
  bool focused();

 private:
  bool next(XEvent& event);

  Display* display_;
  Window window_ = 0;
};

}  // namespace uiruntime::test
