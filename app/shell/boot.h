#pragma once
// The main entry's boot, as far as the module is built: the window's minimum
// size, the boot diagnostics file, the boot lines, then the first screen:
// the overlay application when the arguments hold "--overlay", else the
// splash screen of the main application.
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/shell/boot/error_handlers.h"
#include "app/shell/boot_log.h"
#include "app/shell/build_flags.h"

namespace uiruntime {
class Engine;
}

namespace app {

enum class BootRoute { Overlay, MainApp };

// Writes the boot lines up to the choice of the first screen (flushing the
// diagnostics file before the overlay starts) and says which one to show.
// Between the arguments line and the choice: the built-in roots trusted and
// the error handlers chained (without a callback).
BootRoute bootToFirstScreen(BootLog& log, const BuildFlags& flags, const std::vector<std::string>& arguments,
                            ErrorHandlerSet& handlers);

class MainWorld;
// The main application's boot after the splash, its failure kept to its
// boot line.
QCoro::Task<> runBootGuarded(MainWorld& world);

// runBoot on the main engine: builds its world and shows its first screen.
void runBoot(uiruntime::Engine& engine);

}  // namespace app
