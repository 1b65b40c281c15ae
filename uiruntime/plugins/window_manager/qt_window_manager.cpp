#include "uiruntime/plugins/window_manager/qt_window_manager.h"

#include <chrono>
#include <utility>

#include <QCloseEvent>
#include <QEvent>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include "platform/memory/heap_release.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

// Sees the window's close events before the window does, so that a held
// close never reaches it.
class QtWindowManager::CloseFilter final : public QObject {
 public:
  explicit CloseFilter(QtWindowManager& owner) : owner_(owner) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && owner_.on_close_request()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QtWindowManager& owner_;
};

QtWindowManager::QtWindowManager(QWindow& window, std::function<void()> on_destroyed)
    : window_(&window), on_destroyed_(std::move(on_destroyed)), filter_(std::make_unique<CloseFilter>(*this)) {
  window.installEventFilter(filter_.get());
  minimized_ = (window.windowStates() & Qt::WindowMinimized) != 0;
  // The filter is the connections' context: they end with it.
  QObject::connect(&window, &QWindow::activeChanged, filter_.get(), [this] { on_active_changed(); });
  QObject::connect(&window, &QWindow::windowStateChanged, filter_.get(),
                   [this](Qt::WindowState) { on_state_changed(window_->windowStates()); });
}

QtWindowManager::~QtWindowManager() {
  if (window_) window_->removeEventFilter(filter_.get());
}

QWindow& QtWindowManager::window() const {
  if (!window_) throw PluginError("the window is gone");
  return *window_;
}

void QtWindowManager::ensure_initialized() { window(); }

void QtWindowManager::set_minimum_size(QSize size) { window().setMinimumSize(size); }

void QtWindowManager::set_prevent_close(bool prevent) { prevent_close_ = prevent; }

void QtWindowManager::show(ShowActivation activation) {
  QWindow& w = window();
  // The X11 back end maps a window carrying this property without giving it
  // the input focus (the property Qt's own widgets set for the same purpose).
  w.setProperty("_q_showWithoutActivating", activation == ShowActivation::inactive);
  w.show();
  if (activation == ShowActivation::activate) {
    w.raise();
    w.requestActivate();
  }
}

namespace {
constexpr std::chrono::milliseconds kHeapReleaseAfterHide{1000};
}  // namespace

void QtWindowManager::hide() {
  QWindow& w = window();
  w.hide();
  // Hidden to the tray the window draws nothing until it is shown again:
  // its scene graph (textures, glyph caches, nodes) is given up now and
  // rebuilt at the next show, and once the render thread has let go of it
  // the heap's free memory goes back to the system.
  if (auto* quick = qobject_cast<QQuickWindow*>(&w)) quick->releaseResources();
  QTimer::singleShot(kHeapReleaseAfterHide, &w, [&w] {
    if (!w.isVisible()) platform::memory::release_free_heap();
  });
}

void QtWindowManager::focus() {
  QWindow& w = window();
  w.raise();
  w.requestActivate();
}

void QtWindowManager::minimize() { window().showMinimized(); }

void QtWindowManager::restore() {
  QWindow& w = window();
  if ((w.windowStates() & Qt::WindowMinimized) == 0) return;
  w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
  if (!w.isVisible()) w.show();
}

void QtWindowManager::close() { window().close(); }

void QtWindowManager::destroy() {
  QWindow& w = window();
  destroying_ = true;
  w.close();
  w.destroy();
  destroying_ = false;
  if (on_destroyed_) on_destroyed_();
}

bool QtWindowManager::request_quit() {
  if (!window_ || !prevent_close_ || destroying_) return false;
  listeners_.notify(WindowEvent::quit);
  return true;
}

bool QtWindowManager::is_visible() const { return window().isVisible(); }

bool QtWindowManager::is_minimized() const { return (window().windowStates() & Qt::WindowMinimized) != 0; }

bool QtWindowManager::is_focused() const { return window().isActive(); }

ListenerId QtWindowManager::add_listener(Listeners<WindowEvent>::Callback listener) {
  return listeners_.add(std::move(listener));
}

bool QtWindowManager::remove_listener(ListenerId id) { return listeners_.remove(id); }

bool QtWindowManager::on_close_request() {
  if (!prevent_close_ || destroying_) return false;
  listeners_.notify(WindowEvent::close);
  return true;
}

void QtWindowManager::on_active_changed() {
  listeners_.notify(window_->isActive() ? WindowEvent::focus : WindowEvent::blur);
}

void QtWindowManager::on_state_changed(Qt::WindowStates states) {
  const bool minimized = (states & Qt::WindowMinimized) != 0;
  if (minimized == minimized_) return;
  minimized_ = minimized;
  listeners_.notify(minimized ? WindowEvent::minimize : WindowEvent::restore);
}

}  // namespace uiruntime
