#include "uiruntime/plugins/screen_info/qt_screen_info.h"

#include <QGuiApplication>
#include <QScreen>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

Monitor describe(const QScreen& screen, bool primary) {
  const double scale = screen.devicePixelRatio();
  const QPoint origin = screen.geometry().topLeft();
  return Monitor{screen.name(), to_physical(screen.geometry(), origin, scale),
                 to_physical(screen.availableGeometry(), origin, scale), scale, primary};
}

}  // namespace

ScreenRect to_physical(const QRect& logical, QPoint origin, double scale) {
  // QRect's right() and bottom() are the last pixel inside; the edges here
  // lie one past it.
  const auto x = [&](int v) { return origin.x() + (v - origin.x()) * scale; };
  const auto y = [&](int v) { return origin.y() + (v - origin.y()) * scale; };
  return ScreenRect{x(logical.left()), y(logical.top()), x(logical.left() + logical.width()),
                    y(logical.top() + logical.height())};
}

std::vector<Monitor> QtScreenInfo::monitors() {
  std::vector<Monitor> out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return out;
  out.push_back(describe(*primary, true));
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) out.push_back(describe(*screen, false));
  }
  return out;
}

Monitor QtScreenInfo::primary() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) throw PluginError("the platform reports no screen");
  return describe(*primary, true);
}

}  // namespace uiruntime
