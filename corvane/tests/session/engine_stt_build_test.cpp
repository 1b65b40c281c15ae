// The session client the engine builds: the provider client behind a
// press facade where it keeps warm sockets, behind a failover client where
// a fallback applies (the fallback never behind a facade), a routing lease
// that opens the fallback at once, and the stale guard, which compares the
// outermost object with the engine's current client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/session/engine_impl.h"
#include "corvane/stt/stt_failover.h"
#include "corvane/stt/warm_stt_facade.h"
#include "corvane/tests/fakes/fake_warm_stt_client.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::EngineHarness;
using test::FakeWarmSttClient;
using test::read_until;
using test::send_json;

// Every provider client built, in order, with the mode it was built for.
struct BuiltClients {
  std::vector<std::pair<SttMode, std::shared_ptr<FakeWarmSttClient>>> built;
};

std::shared_ptr<const SttClientRegistry> fake_clients(const std::shared_ptr<BuiltClients>& script) {
  auto registry = std::make_shared<SttClientRegistry>();
  for (const SttMode mode : {SttMode::ASSEMBLY, SttMode::MISTRAL}) {
    registry->classes[mode] =
        SttClientClass{"FakeWarmSttClient", [script](const SttClientConfig& config) -> std::shared_ptr<SttClient> {
                         auto client = std::make_shared<FakeWarmSttClient>(std::string(wire_value(config.mode)));
                         client->set_on_token(config.on_token);
                         client->set_on_status(config.on_status);
                         client->set_on_terminal_failure(config.on_terminal_failure);
                         script->built.emplace_back(config.mode, client);
                         return client;
                       }};
  }
  return registry;
}

// The failover switch lives in the process environment.
class ScopedFailoverSwitch {
 public:
  explicit ScopedFailoverSwitch(const char* value) {
    if (const char* old = std::getenv(STT_FAILOVER_ENABLED_ENV.data())) previous_ = old;
    setenv(STT_FAILOVER_ENABLED_ENV.data(), value, 1);
  }
  ~ScopedFailoverSwitch() {
    if (previous_) {
      setenv(STT_FAILOVER_ENABLED_ENV.data(), previous_->c_str(), 1);
    } else {
      unsetenv(STT_FAILOVER_ENABLED_ENV.data());
    }
  }
  ScopedFailoverSwitch(const ScopedFailoverSwitch&) = delete;
  ScopedFailoverSwitch& operator=(const ScopedFailoverSwitch&) = delete;

 private:
  std::optional<std::string> previous_;
};

// The wrappers around the provider clients, outermost first.
std::string shape(const SttClient& client) {
  if (const auto* failover = dynamic_cast<const FailoverSttClient*>(&client)) {
    return "failover(" + shape(*failover->primary()) + ", " + shape(*failover->fallback()) + ")";
  }
  if (const auto* facade = dynamic_cast<const SttSegmentFacade*>(&client)) {
    return "facade(" + shape(*facade->press_client()) + ")";
  }
  return std::string(client.class_name());
}

int count_of(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

test::HarnessOptions options_for(const std::shared_ptr<BuiltClients>& script, SttMode mode) {
  test::HarnessOptions options;
  options.settings.stt_mode = mode;
  options.tweak = [script](EngineServices& services) { services.stt_clients = fake_clients(script); };
  return options;
}

TEST(MakeSttClient, WrapsTheProviderInAFacadeAndAFailoverClientWhereTheyApply) {
  struct Case {
    const char* failover_switch;
    SttMode mode;
    const char* shape;
  };
  const Case cases[] = {
      {"1", SttMode::ASSEMBLY, "failover(facade(ASSEMBLY), MISTRAL)"},
      {"0", SttMode::ASSEMBLY, "facade(ASSEMBLY)"},
      {"1", SttMode::MISTRAL, "facade(MISTRAL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const ScopedFailoverSwitch failover(c.failover_switch);
    auto script = std::make_shared<BuiltClients>();
    EngineHarness h(options_for(script, c.mode));
    EXPECT_EQ(shape(*h.engine->impl().recognition.stt_client), c.shape);
    // Only the facade's client advertises warm segments; the fallback never
    // sits in the pool.
    for (const auto& [mode, client] : script->built) {
      EXPECT_EQ(count_of(client->calls, "request_warm_segments"), mode == c.mode ? 1 : 0) << client->class_name();
    }
  }
}

class MakeSttClientSession : public ::testing::Test {
 protected:
  MakeSttClientSession() : h(options_for(script, SttMode::ASSEMBLY)) {}

  // The frames up to the start's answer.
  std::vector<Json> start_session(const char* request_id) {
    EXPECT_TRUE(send_json(*app, command("session.start", request_id, Json{{"audio_source", "websocket"}})));
    std::vector<Json> frames = read_until(*app, "session.start.response", std::string(request_id));
    EXPECT_TRUE(frames.back().is_object());
    return frames;
  }
  // The provider clients of the session client the engine holds now.
  std::shared_ptr<FakeWarmSttClient> current(SttMode mode) const {
    std::shared_ptr<FakeWarmSttClient> last;
    for (const auto& [built_mode, client] : script->built) {
      if (built_mode == mode) last = client;
    }
    return last;
  }

  ScopedFailoverSwitch failover{"1"};
  std::shared_ptr<BuiltClients> script = std::make_shared<BuiltClients>();
  EngineHarness h;
  test::WsTestClient* app = nullptr;
};

// The provider client's callbacks carry the wrapped client's guard: the
// live session's reports reach the app, a stopped session's do not.
TEST_F(MakeSttClientSession, TheLiveWrappedClientSpeaksAndAStoppedOneDoesNot) {
  ASSERT_TRUE(h.start());
  app = &h.connect();
  start_session("r1");
  const std::shared_ptr<FakeWarmSttClient> stopped = current(SttMode::ASSEMBLY);
  ASSERT_TRUE(send_json(*app, command("session.stop", "s1")));
  ASSERT_TRUE(read_until(*app, "session.stats").back().is_object());
  start_session("r2");
  const std::shared_ptr<FakeWarmSttClient> live = current(SttMode::ASSEMBLY);
  ASSERT_NE(live, stopped);

  stopped->on_status()(SttStatus{.state = "reconnecting", .provider = "assembly", .attempt = 4});
  live->on_status()(SttStatus{.state = "connected", .provider = "assembly"});
  const std::vector<Json> frames = read_until(*app, "stt.status");
  ASSERT_TRUE(frames.back().is_object());
  EXPECT_EQ(frames.back()["payload"]["state"], "connected");
  EXPECT_EQ(frames.back()["payload"]["attempts"], 0);
}

// A provider the proxy shed opens the fallback at once, reported through
// the engine's failover path as a live switch would be.
TEST_F(MakeSttClientSession, ARoutingLeaseOpensTheFallbackAtOnce) {
  ASSERT_TRUE(h.start());
  app = &h.connect();
  h.engine->impl().recognition.stt_routing_lease->grant(SttMode::ASSEMBLY, SttMode::MISTRAL, 600.0);
  const std::vector<Json> started = start_session("r1");
  const auto* client = dynamic_cast<const FailoverSttClient*>(h.engine->impl().recognition.stt_client.get());
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->failed_over());
  // The switch is reported when the run starts, which may come before the
  // start's answer.
  const Json* switched = test::first_of(started, "stt.status");
  const Json status = switched ? (*switched)["payload"] : read_until(*app, "stt.status").back()["payload"];
  EXPECT_EQ(status["code"], "provider_failover");
  EXPECT_EQ(status["reason"], "mistral");
  EXPECT_EQ(current(SttMode::ASSEMBLY)->runs, 0);
}

}  // namespace
}  // namespace corvane
