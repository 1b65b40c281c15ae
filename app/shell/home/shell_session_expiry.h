#pragma once
// The account's answer to a rejected sign-in over the registry's services
// and the home shell: each part of the shell is looked up when it is
// needed, so a rejection before the home shell is up still signs out.
#include <functional>
#include <memory>

namespace app {

class CorvaneClient;
class DetachedTasks;
class MainAppShell;
class ServiceRegistry;
class SessionExpiredHandler;

struct ShellSessionExpiryParts {
  // The home shell; none before it is up.
  std::function<MainAppShell*()> shell;
  DetachedTasks& tasks;
  // Brings the main window back for a new sign-in; a failure is its own
  // to log.
  std::function<void()> restoreWindow;
};

std::shared_ptr<SessionExpiredHandler> shellSessionExpiredHandler(ServiceRegistry& registry,
                                                                  ShellSessionExpiryParts parts);

// The engine link's client; none where the module starts no engine link.
CorvaneClient* engineClient(ServiceRegistry& registry);

}  // namespace app
