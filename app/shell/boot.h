#pragma once
// The main entry's boot, as far as the module is built: the window's minimum
// size, the boot diagnostics file, the boot lines, then the first screen:
// the overlay application when the arguments hold "--overlay", else the
// splash screen of the main application.
#include <functional>
#include <string>
#include <string_view>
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

// What the splash says when the start failed: that it failed, `reason`,
// and what the user can do.
std::string startFailureText(std::string_view reason);

class MainWorld;
// The main application's boot after the splash. A failure (written as its
// boot line already) is handed to `onFailure` with its reason; a world that
// ended under the boot is no failure.
QCoro::Task<> runBootGuarded(MainWorld& world, std::function<void(const std::string&)> onFailure);

// runBoot on the main engine: builds its world and shows its first screen.
void runBoot(uiruntime::Engine& engine);

}  // namespace app
