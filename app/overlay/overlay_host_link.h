#pragma once
// The overlay engine of the program: the main engine's two channels to the
// desktop program, its handler installed on the overlay host channel and
// the display scale of the first view. Without a messenger every call goes
// unanswered (no desktop program).
#include <memory>

#include "app/overlay/overlay_engine.h"

namespace app {

std::shared_ptr<DesktopOverlayEngine> hostOverlayEngine(uiruntime::Messenger* messenger, Scheduler& scheduler,
                                                        LocalPreferences& preferences, AppLogger& logger);

}  // namespace app
