#pragma once
// The program's window as a desktop test looks at it between two steps of
// a user's: its picture once it comes to rest, once a part of it changed,
// a click on one of its points, and the pictures kept as the run's
// artefacts under a name of the test's own.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_pointer.h"

namespace runner::testing {

class WindowPictures {
 public:
  // Pictures are kept as `<folder>/<prefix><name>.png`.
  WindowPictures(XDisplay& display, XPointer& pointer, QString folder, QString prefix)
      : display_(display), pointer_(pointer), folder_(std::move(folder)), prefix_(std::move(prefix)) {}

  // The window's picture (or `area` of it) once it stops changing: the
  // same in several grabs in a row and for longer than an animation lasts;
  // a null image at the deadline.
  QImage settled(std::uint32_t window, const QRect& area = {});
  // The window's picture once `area` of it (the whole window when null)
  // changed from `before` and came to rest (`area` should hold no caret,
  // whose blinking never rests); null when it did not change or never
  // rested. Kept as `name` either way.
  QImage changedFrom(std::uint32_t window, const QImage& before, const char* name, const QRect& area = {});
  bool clickAt(std::uint32_t window, const QPoint& point);
  // False when the picture could not be written.
  bool keep(const QImage& picture, const char* name) const;

 private:
  XDisplay& display_;
  XPointer& pointer_;
  QString folder_;
  QString prefix_;
};

}  // namespace runner::testing
