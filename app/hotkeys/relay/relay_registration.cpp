#include "app/hotkeys/relay/relay_registration.h"

#include <QSysInfo>

#include <random>

#include "app/account/auth/auth_repository.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/hotkeys/relay/qt_relay_socket.h"
#include "app/hotkeys/relay/relay_remote_control_server.h"
#include "app/shell/registration/engine_link_start.h"
#include "app/store/db/secure_storage.h"

namespace app {

namespace {

// The client with the dialer it dials through.
struct RelayClientWithDialer {
  explicit RelayClientWithDialer(LoggingService& logging) : dialer(logging) {}
  QtRelayDialer dialer;
  std::unique_ptr<RelayRemoteControlServer> client;
};

}  // namespace

uiruntime::MethodCall phoneButtonCall(const PhoneButtonEvent& button) {
  return {std::string(HIDService::kMethod), uiruntime::ChannelMap{{"action", button.action},
                                                                  {"pressed", button.pressed},
                                                                  {"deviceName", button.deviceName},
                                                                  {"buttonName", button.buttonName}}};
}

std::shared_ptr<RemoteControlServer> makeRelayRemoteControlServer(ServiceRegistry& registry,
                                                                  const AppEnvironment& environment,
                                                                  Scheduler& scheduler) {
  LoggingService& logging = registry.get<LoggingService>();
  SecureStorage* secure = &registry.get<SecureStorage>();
  ServiceRegistry* r = &registry;
  const AppEnvironment* env = &environment;
  auto generator = std::make_shared<std::mt19937>(std::random_device{}());
  auto owner = std::make_shared<RelayClientWithDialer>(logging);
  owner->client = std::make_unique<RelayRemoteControlServer>(RelayClientDeps{
      .logging = logging,
      .scheduler = scheduler,
      .dialer = owner->dialer,
      // Phone buttons are handheld buttons of the device "Mobile Remote".
      .onHIDButtonEvent = [r](const PhoneButtonEvent& button) {
        [[maybe_unused]] const uiruntime::MethodResult answer =
            r->get<HIDService>().handleMethodCall(phoneButtonCall(button));
      },
      .activeToken = [secure]() -> std::optional<std::string> {
        std::optional<base::Secret> token = readActiveJwt(*secure);
        if (!token) return std::nullopt;
        return token->reveal();
      },
      .impersonating = [secure] {
        const std::optional<std::string> token = secure->read("impersonate_jwt_token");
        return token && !token->empty();
      },
      .currentFlags = [r] { return r->get<AuthRepository>().currentFlags(); },
      .listenToFlags = [r](std::function<void(const FeatureFlag&)> listener) {
        return r->get<AuthRepository>().listenToFlags(std::move(listener));
      },
      .stopListeningToFlags = [r](uiruntime::ListenerId id) {
        if (r->isRegistered<AuthRepository>()) r->get<AuthRepository>().stopListeningToFlags(id);
      },
      .socketBaseUrl = [env] { return sttSocketBaseUrl(*env); },
      .hostName = []() -> std::optional<std::string> {
        const QString name = QSysInfo::machineHostName();
        if (name.isEmpty()) return std::nullopt;
        return name.toStdString();
      },
      .random = [generator](std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(*generator);
      },
  });
  RelayRemoteControlServer* client = owner->client.get();
  return std::shared_ptr<RemoteControlServer>(std::move(owner), client);
}

}  // namespace app
