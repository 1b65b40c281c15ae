#pragma once
// One engine: the world of one entry point of the user-interface module. It
// is started with an entry point, its arguments and its window; it owns its
// own QQmlEngine, its object graph (the entry point's composition root), its
// screen and its messenger, and shares none of them with other engines.
// Everything between engines, and between an engine and the host, crosses a
// method channel on the engine's messenger.
//
// The host owns the window and outlives the engine. Destroying the engine
// closes its messenger first (calls to it are refused from then on), then
// removes its screen, its object graph and its QQmlEngine, in that order,
// and last releases the textures its pictures left in the window.
// GUI thread only.
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uiruntime/channel/messenger.h"
#include "uiruntime/engine/entry_point.h"
#include "uiruntime/engine/plugin_registry.h"

class QObject;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace uiruntime {

class Engine {
 public:
  struct Options {
    // For log lines: "main", "overlay", "tour_card".
    std::string name;
    // The entry arguments, UTF-8, in order.
    std::vector<std::string> arguments;
    // Where the engine shows its screens; not owned.
    QQuickWindow* window = nullptr;
  };

  explicit Engine(Options options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const std::string& name() const { return name_; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  QQuickWindow* window() const;
  QQmlEngine& qmlEngine() { return *qml_; }
  Messenger& messenger() { return *messenger_; }
  PluginRegistry& plugins() { return plugins_; }

  // Runs the entry point once. False when it was run already or threw.
  bool run(UiEntryPoint entry);
  bool started() const { return started_; }

  // The entry point's composition root; destroyed with the engine, before
  // its screen's QML engine.
  void setObjectGraph(std::unique_ptr<QObject> root);
  QObject* objectGraph() const { return graph_.get(); }

  // Creates the QML component at `url` in this engine's QQmlEngine and makes
  // it the window's screen, filling the window and replacing an earlier
  // screen. Null when the component cannot be created; `error` then says
  // why.
  QQuickItem* showScreen(const QUrl& url, QString* error = nullptr);
  QQuickItem* screen() const;

  // Runs `callback` once, through the event loop, when the engine's first
  // screen is in its window. A hidden window draws nothing, so the screen
  // being in place is what counts as the first frame; with a screen shown
  // already, the callback runs on the next turn of the loop.
  void onFirstFrame(std::function<void()> callback);
  // Asks the window to draw again.
  void requestRedraw();

 private:
  void runFirstFrameCallbacks();
  void releaseSceneTextures();

  std::string name_;
  std::vector<std::string> arguments_;
  QPointer<QQuickWindow> window_;
  std::unique_ptr<QQmlEngine> qml_;
  std::unique_ptr<Messenger> messenger_;
  PluginRegistry plugins_;
  std::unique_ptr<QObject> graph_;
  std::unique_ptr<QQuickItem> screen_;
  bool started_ = false;
  std::vector<std::function<void()>> first_frame_callbacks_;
  // Lets a queued first-frame run tell that the engine is gone.
  std::unique_ptr<QObject> context_;
};

}  // namespace uiruntime
