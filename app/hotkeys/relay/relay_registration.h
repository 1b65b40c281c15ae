#pragma once
// The program's phone relay client as the service registration makes it:
// over QWebSocket, the credential store's tokens, the account's flags, the
// environment's speech-cloud address and the machine's host name.
#include <memory>

namespace app {

class AppEnvironment;
class RemoteControlServer;
class Scheduler;
class ServiceRegistry;

std::shared_ptr<RemoteControlServer> makeRelayRemoteControlServer(ServiceRegistry& registry,
                                                                  const AppEnvironment& environment,
                                                                  Scheduler& scheduler);

}  // namespace app
