#include "app/overlay/overlay_app.h"

#include "app/shell/screens.h"

namespace app {

void runOverlayApp(uiruntime::Engine& engine) { showScreenOrWarn(engine, Screen::OverlayPlaceholder); }

void runTourCardApp(uiruntime::Engine& engine) { showScreenOrWarn(engine, Screen::TourCardPlaceholder); }

}  // namespace app
