#include "uiruntime/engine/engine.h"

#include <QMetaObject>
#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <utility>

namespace uiruntime {

namespace {

// Where the module's QML files are compiled in.
constexpr const char* kModuleImportPath = "qrc:/qt/qml";

void fitToWindow(QQuickItem* item, QQuickWindow* window) {
  item->setSize(QSizeF(window->width(), window->height()));
  QObject::connect(window, &QWindow::widthChanged, item, [item](int width) { item->setWidth(width); });
  QObject::connect(window, &QWindow::heightChanged, item, [item](int height) { item->setHeight(height); });
}

}  // namespace

Engine::Engine(Options options)
    : name_(std::move(options.name)),
      arguments_(std::move(options.arguments)),
      window_(options.window),
      qml_(std::make_unique<QQmlEngine>()),
      messenger_(std::make_unique<Messenger>()),
      context_(std::make_unique<QObject>()) {
  qml_->addImportPath(QString::fromLatin1(kModuleImportPath));
}

Engine::~Engine() {
  messenger_->close();
  first_frame_callbacks_.clear();
  context_.reset();
  screen_.reset();
  graph_.reset();
  plugins_ = PluginRegistry();
  qml_.reset();
  messenger_.reset();
  releaseSceneTextures();
}

void Engine::releaseSceneTextures() {
  if (!window_) return;
  window_->releaseResources();
  // Qt Quick's software scene graph keeps the texture of each picture it
  // drew until the picture's cached image goes and a later frame is
  // synchronised; Qt drops the image cache only as the window is destroyed,
  // after its last frame, so those textures would outlive the window. With
  // the screen and its QML engine gone, the cache is emptied and one frame
  // is drawn off-screen (a closed window, whose surface is gone already,
  // still grabs one). That renderer draws on this thread. The other
  // renderers draw on a render thread of their own, which may be in a frame
  // right now, and a grab there makes the window anew under it; their scene
  // graph releases its textures itself when the window goes.
  if (!window_->isSceneGraphInitialized()) return;
  const QSGRendererInterface* renderer = window_->rendererInterface();
  if (renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software) window_->grabWindow();
}

QQuickWindow* Engine::window() const { return window_.data(); }

bool Engine::run(UiEntryPoint entry) {
  if (started_ || entry == nullptr) return false;
  started_ = true;
  try {
    entry(this);
  } catch (...) {
    return false;
  }
  return true;
}

void Engine::setObjectGraph(std::unique_ptr<QObject> root) { graph_ = std::move(root); }

QQuickItem* Engine::showScreen(const QUrl& url, QString* error) {
  auto fail = [error](QString why) -> QQuickItem* {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  QQmlComponent component(qml_.get(), url, QQmlComponent::PreferSynchronous);
  if (component.isLoading()) return fail(QStringLiteral("%1 is still loading").arg(url.toString()));
  if (!component.isReady()) return fail(component.errorString().trimmed());
  QObject* object = component.beginCreate(qml_->rootContext());
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr) {
    component.completeCreate();
    delete object;
    return fail(QStringLiteral("%1 is not an item").arg(url.toString()));
  }
  if (window_) item->setParentItem(window_->contentItem());
  component.completeCreate();
  if (window_) fitToWindow(item, window_.data());
  const bool first = screen_ == nullptr;
  screen_.reset(item);
  if (first && !first_frame_callbacks_.empty()) runFirstFrameCallbacks();
  return item;
}

QQuickItem* Engine::screen() const { return screen_.get(); }

void Engine::onFirstFrame(std::function<void()> callback) {
  first_frame_callbacks_.push_back(std::move(callback));
  if (screen_) runFirstFrameCallbacks();
}

void Engine::requestRedraw() {
  if (window_) window_->update();
}

void Engine::runFirstFrameCallbacks() {
  // Through the event loop, so that the caller finishes what it is doing
  // first; dropped with the context when the engine goes away.
  QMetaObject::invokeMethod(
      context_.get(),
      [this] {
        auto callbacks = std::move(first_frame_callbacks_);
        first_frame_callbacks_.clear();
        for (auto& callback : callbacks) {
          if (callback) callback();
        }
      },
      Qt::QueuedConnection);
}

}  // namespace uiruntime
