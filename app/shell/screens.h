#pragma once
// The module's screens, compiled into libapp.so as the QML module
// Ovelin.App.
#include <QUrl>

namespace uiruntime {
class Engine;
}

namespace app {

enum class Screen { SplashApp, OverlayEngineApp, OverlayErrorScreen, TourCardApp };

QUrl screenUrl(Screen screen);

// Shows `screen` in the engine's window; a screen that cannot be made is a
// fault of the build, reported on the console.
void showScreenOrWarn(uiruntime::Engine& engine, Screen screen);

}  // namespace app
