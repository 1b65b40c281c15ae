#pragma once
// The overlay and tour-card engines' start, as far as they are built: each
// shows its placeholder screen in its window.

namespace uiruntime {
class Engine;
}

namespace app {

// The overlay engine's bootstrap: run by overlayMain, and by main when its
// arguments hold "--overlay".
void runOverlayApp(uiruntime::Engine& engine);

// The tour-card engine's bootstrap, run by tourCardMain.
void runTourCardApp(uiruntime::Engine& engine);

}  // namespace app
