/*
 * Polls grabs of a window until they differ from an earlier picture, then until they stop
 * differing, and saves the outcome as a PNG. The wait for rest begins only after a change was
 * seen. Clicks go through the pointer.
 */
#include "runner/tests/integration/window_pictures.h"

#include <QElapsedTimer>

#include <utility>

#include "runner/tests/integration/host_program.h"

namespace runner::testing {
namespace {

// A moving picture is at rest once it stayed the same this long.
constexpr qint64 kRestMs = 1500;

QImage part(QImage picture, const QRect& area) {
  if (area.isNull() || picture.isNull()) return picture;
  return picture.copy(area);
}

}  // namespace

QImage WindowPictures::settled(std::uint32_t window, const QRect& area) {
  QImage last;
  int same = 0;
  QElapsedTimer unchanged;
  unchanged.start();
  const bool rested = waitUntil([&] {
    QImage now = part(display_.grab(window), area);
    if (now.isNull() || !samePicture(now, last)) {
      same = 0;
      unchanged.restart();
    } else {
      ++same;
    }
    last = std::move(now);
    // Both must hold: five matches within 300 ms could be a pause in an animation, and 1500 ms
    // with few grabs proves little.
    return same >= 5 && unchanged.elapsed() >= kRestMs;
  });
  return rested ? last : QImage();
}

QImage WindowPictures::changedFrom(std::uint32_t window, const QImage& before, const char* name, const QRect& area) {
  const bool changed = waitUntil([&] {
    const QImage now = display_.grab(window);
    // `before` must be the whole window's picture, since it is cropped here too.
    return !now.isNull() && !samePicture(part(now, area), part(before, area));
  });
  const bool rested = changed && !settled(window, area).isNull();
  // Grabbed anew because settled() gives only the area.
  const QImage now = display_.grab(window);
  keep(now, name);
  return rested ? now : QImage();
}

bool WindowPictures::clickAt(std::uint32_t window, const QPoint& point) {
  return pointer_.moveTo(window, point.x(), point.y()) && pointer_.click();
}

bool WindowPictures::keep(const QImage& picture, const char* name) const {
  // save() creates no directories: the folder must exist.
  return picture.save(folder_ + "/" + prefix_ + name + ".png");
}

}  // namespace runner::testing
