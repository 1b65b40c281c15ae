#include "runner/window/top_level_window.h"

#include <QEvent>
#include <QString>
#include <QVariant>

namespace runner {

namespace {

// Read by Qt's window-system code when a window is shown: the window does
// not take the focus.
constexpr const char* kShowWithoutActivating = "_q_showWithoutActivating";

}  // namespace

bool TopLevelWindow::Create(std::string_view title, QPoint origin, QSize size) {
  setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  // The origin is the frame's: the window manager puts the title bar's
  // corner there, not the client area's (which would put the title bar
  // above it, partly off the screen at a small origin).
  resize(size);
  setFramePosition(origin);
  create();
  return handle() != nullptr;
}

void TopLevelWindow::Show() {
  showNormal();
  raise();
  requestActivate();
}

void TopLevelWindow::ShowWithoutActivation() {
  setProperty(kShowWithoutActivating, true);
  showNormal();
  setProperty(kShowWithoutActivating, QVariant());
}

void TopLevelWindow::RestoreAndActivate() {
  if (!isVisible() || (windowStates() & Qt::WindowMinimized)) showNormal();
  raise();
  requestActivate();
}

bool TopLevelWindow::event(QEvent* event) {
  if (event->type() == QEvent::Close && on_close_) {
    auto on_close = std::move(on_close_);
    on_close();
  }
  return QQuickWindow::event(event);
}

}  // namespace runner
