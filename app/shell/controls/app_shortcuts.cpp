#include "app/shell/controls/app_shortcuts.h"

#include <algorithm>

#include <QKeyEvent>
#include <QQuickWindow>
#include <QVariant>

namespace app {

namespace {

enum class Axis { vertical, horizontal };

// Flickable's flick directions (Flickable.HorizontalFlick, VerticalFlick).
constexpr int kHorizontalFlick = 0x1;
constexpr int kVerticalFlick = 0x2;
constexpr int kBothFlicks = kHorizontalFlick | kVerticalFlick;

qreal real(const QObject* object, const char* name) { return object->property(name).toReal(); }

// A Flickable: a ScrollView's, a ListView's and a GridView's included.
bool isScrollingView(const QObject* item) { return item->inherits("QQuickFlickable"); }

struct Range {
  qreal start = 0;
  qreal end = 0;
};

// The offsets the view's content can be scrolled to along the axis.
Range rangeOf(const QQuickItem& view, Axis axis) {
  if (axis == Axis::vertical) {
    const qreal start = real(&view, "originY") - real(&view, "topMargin");
    return {start, std::max(start, real(&view, "originY") + real(&view, "contentHeight") +
                                       real(&view, "bottomMargin") - view.height())};
  }
  const qreal start = real(&view, "originX") - real(&view, "leftMargin");
  return {start, std::max(start, real(&view, "originX") + real(&view, "contentWidth") +
                                     real(&view, "rightMargin") - view.width())};
}

// The user may scroll it along the axis: it takes the user's scrolling, its
// directions do not rule the axis out, and its content is larger than it.
bool scrollsAlong(const QQuickItem& view, Axis axis) {
  if (!view.isVisible() || !view.property("interactive").toBool())
    return false;
  const int direction = view.property("flickableDirection").toInt();
  const int only = direction & kBothFlicks;
  if (only == kHorizontalFlick && axis == Axis::vertical)
    return false;
  if (only == kVerticalFlick && axis == Axis::horizontal)
    return false;
  const Range range = rangeOf(view, axis);
  return range.end > range.start;
}

}  // namespace

AppShortcuts::AppShortcuts(QQuickItem* parent) : QQuickItem(parent) {}

AppShortcuts::~AppShortcuts() { watch(nullptr); }

void AppShortcuts::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange)
    watch(value.window);
  QQuickItem::itemChange(change, value);
}

void AppShortcuts::watch(QQuickWindow* window) {
  if (window_ == window)
    return;
  if (window_ != nullptr) {
    window_->removeEventFilter(this);
    window_->contentItem()->removeEventFilter(this);
  }
  window_ = window;
  if (window_ == nullptr)
    return;
  // The window sees a key before anything in it: the dialogs and scroll
  // views around the keyboard are listened to then. Its content item sees a
  // key only after the control with the keyboard and every item around it
  // passed it on.
  window_->installEventFilter(this);
  window_->contentItem()->installEventFilter(this);
}

void AppShortcuts::adoptViewsAround(QQuickItem* focused) {
  for (QQuickItem* node = focused; node != nullptr; node = node->parentItem()) {
    if (node->inherits("QQuickPopupItem") || node->inherits("QQuickScrollView"))
      node->installEventFilter(this);
  }
}

bool AppShortcuts::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || window_ == nullptr)
    return QQuickItem::eventFilter(watched, event);
  if (watched == window_) {
    adoptViewsAround(window_->activeFocusItem());
    return false;
  }
  return scrollFocusedView(*static_cast<QKeyEvent*>(event));
}

bool AppShortcuts::scrollFocusedView(const QKeyEvent& key) const {
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return false;
  Axis axis = Axis::vertical;
  qreal step = 0;
  switch (key.key()) {
    case Qt::Key_Up:
      step = -kLineStep;
      break;
    case Qt::Key_Down:
      step = kLineStep;
      break;
    case Qt::Key_Left:
      axis = Axis::horizontal;
      step = -kLineStep;
      break;
    case Qt::Key_Right:
      axis = Axis::horizontal;
      step = kLineStep;
      break;
    default:
      return false;
  }
  for (QQuickItem* node = window_->activeFocusItem(); node != nullptr; node = node->parentItem()) {
    if (!isScrollingView(node) || !scrollsAlong(*node, axis))
      continue;
    const char* offset = axis == Axis::vertical ? "contentY" : "contentX";
    const Range range = rangeOf(*node, axis);
    QMetaObject::invokeMethod(node, "cancelFlick");
    node->setProperty(offset, std::clamp(real(node, offset) + step, range.start, range.end));
    return true;
  }
  return false;
}

}  // namespace app
