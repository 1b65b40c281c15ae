#pragma once
// The overlay and tour-card engines' start: the overlay shows its screen
// over its state, the tour card its card window over the card's model.
#include <QUrl>

#include <functional>
#include <string>

#include "app/shell/boot/error_handlers.h"

class QObject;
class QQuickItem;

namespace uiruntime {
class Engine;
}

namespace app {

// The overlay engine's bootstrap: run by overlayMain, and by main when its
// arguments hold "--overlay".
void runOverlayApp(uiruntime::Engine& engine);

// Shows `screen` with `model` as its model; a screen that cannot be built
// gives way to `errorScreen` with the reason as its description, which also
// goes to the overlay's log. Null when neither could be shown.
QQuickItem* showOverlayScreen(uiruntime::Engine& engine, const QUrl& screen, const QUrl& errorScreen, QObject* model);

// The overlay's error hooks over `handlers`: each error caught is two lines
// of `log`, "[OverlayBootstrap] <label>: <error>" and "[OverlayBootstrap]
// Stack: <stack>"; the overlay's log is on the console already, so nothing
// else presents it.
void installOverlayErrorHooks(ErrorHandlerSet& handlers, std::function<void(const std::string&)> log);

// The tour-card engine's bootstrap, run by tourCardMain.
void runTourCardApp(uiruntime::Engine& engine);

}  // namespace app
