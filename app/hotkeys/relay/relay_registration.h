#pragma once
// The program's phone relay client as the service registration makes it:
// over QWebSocket, the credential store's tokens, the account's flags, the
// environment's speech-cloud address and the machine's host name.
#include <memory>

#include "uiruntime/channel/method_result.h"

namespace app {

struct PhoneButtonEvent;

class AppEnvironment;
class RemoteControlServer;
class Scheduler;
class ServiceRegistry;

std::shared_ptr<RemoteControlServer> makeRelayRemoteControlServer(ServiceRegistry& registry,
                                                                  const AppEnvironment& environment,
                                                                  Scheduler& scheduler);

// A phone button as the HID service takes it: the call the desktop
// program's readers make, with the phone's four arguments.
uiruntime::MethodCall phoneButtonCall(const PhoneButtonEvent& button);

}  // namespace app
