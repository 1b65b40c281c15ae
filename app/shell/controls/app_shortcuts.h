#pragma once
// The keyboard map every application root carries: an arrow key pressed
// without modifiers scrolls the scrolling view that holds the keyboard by
// one line in its direction (Up and Down vertically, Left and Right
// horizontally). The map acts only on a key the control with the keyboard
// and the items around it left unhandled (a list that walks its rows with Up
// and Down keeps them), in the window's pages and in its dialogs alike.
// A menu keeps its arrows for its items.
#include <QPointer>
#include <QQuickItem>

class QKeyEvent;
class QQuickWindow;

namespace app {

class AppShortcuts : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(qreal lineStep READ lineStep CONSTANT)

 public:
  // One line: about a line of the app's 15 px body text.
  static constexpr qreal kLineStep = 20;

  explicit AppShortcuts(QQuickItem* parent = nullptr);
  ~AppShortcuts() override;

  qreal lineStep() const { return kLineStep; }

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QQuickWindow* window);
  // The dialogs and scroll views around the control with the keyboard: a
  // dialog takes every key that reaches it, and a scroll view moves by a
  // tenth of its content on an arrow, so the map listens where the key
  // reaches them.
  void adoptViewsAround(QQuickItem* focused);
  bool scrollFocusedView(const QKeyEvent& key) const;

  QPointer<QQuickWindow> window_;
};

}  // namespace app
