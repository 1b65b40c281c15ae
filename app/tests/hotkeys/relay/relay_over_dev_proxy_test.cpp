// The relay client against the development proxy's relay (a child
// process) and each of its scripted faults: what the client logs, whether
// it stays registered and how far its back-off went. Its timers are on a
// fake clock; the sockets are real.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/relay/qt_relay_socket.h"
#include "app/hotkeys/relay/relay_remote_control_server.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/dev_proxy_process.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

constexpr char kToken[] = "relay-proxy-token";

struct ClientOverProxy {
  explicit ClientOverProxy(const DevProxyProcess& proxy) : base(proxy.socketBaseUrl()) {
    FeatureFlagFields flags;
    flags.mobileMicEnabled = true;
    client = std::make_unique<RelayRemoteControlServer>(RelayClientDeps{
        .logging = logging.service,
        .scheduler = scheduler,
        .dialer = dialer,
        .onHIDButtonEvent = {},
        .activeToken = [] { return std::optional<std::string>(kToken); },
        .impersonating = [] { return false; },
        .currentFlags = [flags] { return FeatureFlag(flags); },
        .listenToFlags = [](std::function<void(const FeatureFlag&)>) { return uiruntime::ListenerId{1}; },
        .stopListeningToFlags = [](uiruntime::ListenerId) {},
        .socketBaseUrl = [this] { return base; },
        .hostName = [] { return std::optional<std::string>("ward-pc.example.org"); },
        .random = [](std::uint32_t) { return 0u; },
    });
  }
  ~ClientOverProxy() {
    runTask(client->stop());
    client.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool logged(const std::string& prefix) {
    for (const LogRecord& record : logging.records()) {
      if (record.message.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  std::string base;
  RecordedLogging logging;
  FakeScheduler scheduler;
  QtRelayDialer dialer{logging.service};
  std::unique_ptr<RelayRemoteControlServer> client;
};

TEST(RelayOverDevProxy, EachScriptedFault) {
  const struct {
    const char* faults;
    // Logged by the client once the fault took effect.
    const char* line;
    bool registered;
    int attempt;
  } rows[] = {
      {"", "Registered with relay (session=relay-session-1, device=\"ward-pc\")", true, 0},
      {"refuse=503", "Relay connect failed: ", false, 1},
      {"close-after=100,no-ready", "Relay socket closed (code=1011 reason=Scripted close)", false, 1},
      {"malformed", "Failed to parse relay message: ", true, 0},
      {"error=relay overloaded", "Relay error frame: code=", true, 0},
      // A 2 MiB message is read whole: the link stays.
      {"oversized=2097152", "Unknown message type from relay: padding", true, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.faults);
    QStringList extra;
    if (*row.faults != '\0') extra << "--relay-faults" << row.faults;
    DevProxyProcess proxy(kToken, extra);
    ASSERT_FALSE(proxy.socketBaseUrl().empty()) << proxy.output();
    ClientOverProxy rig(proxy);
    runTask(rig.client->start());
    ASSERT_TRUE(waitUntil([&] { return rig.logged(row.line); })) << proxy.output();
    EXPECT_EQ(rig.client->registered(), row.registered);
    EXPECT_EQ(rig.client->attempt(), row.attempt);
  }
}

// Without relay_ready the socket stays open and unregistered, however long
// the client's clock runs: nothing closes it and no retry dials again.
TEST(RelayOverDevProxy, NoRelayReadyLeavesTheSocketOpenAndUnregistered) {
  DevProxyProcess proxy(kToken, {"--relay-faults", "no-ready"});
  ASSERT_FALSE(proxy.socketBaseUrl().empty()) << proxy.output();
  ClientOverProxy rig(proxy);
  runTask(rig.client->start());
  ASSERT_TRUE(waitUntil([&] { return rig.logged("Relay socket open, awaiting relay_ready"); }));
  rig.scheduler.advance(std::chrono::minutes(2));
  EXPECT_FALSE(rig.client->registered());
  EXPECT_EQ(rig.client->attempt(), 0);
  EXPECT_FALSE(rig.logged("Relay socket closed"));
  EXPECT_EQ(proxy.output().find("closed ("), std::string::npos) << proxy.output();
}

}  // namespace
}  // namespace app::test
