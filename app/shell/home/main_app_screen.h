#pragma once
// Shows the main window's application (MainApp.qml) in the main engine
// with the window's view models; the first navigation goes to "/", which
// the redirect turns into "/login" without a stored login.
namespace uiruntime {
class Engine;
}

namespace app {

class ShellViewModels;

// False when the screen cannot be made (a fault of the build, reported on
// the console).
bool showMainApp(uiruntime::Engine& engine, ShellViewModels& shell);

}  // namespace app
