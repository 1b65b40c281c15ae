// The recognition status the app receives over the UI link when the
// session's client is a failover client: plain transitions, the switch to
// the fallback and the fallback's own transitions and give-up; the shed
// lease, the session's failover record, and the biasing lists on both
// children.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/session/engine_impl.h"
#include "corvane/stt/stt_failover.h"
#include "corvane/tests/fakes/bias_recording_stt_client.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::BiasRecordingSttClient;
using test::command;
using test::EngineHarness;
using test::read_until;
using test::send_json;

struct FailoverPair {
  std::shared_ptr<BiasRecordingSttClient> primary;
  std::shared_ptr<BiasRecordingSttClient> fallback;
};

struct FailoverScript {
  // Reported by the primary of every client built from now on, at once.
  std::optional<SttFailure> primary_fails;
  std::vector<FailoverPair> built;
  // The engine's callbacks handed to each build.
  std::vector<SttClientConfig> configs;
};

std::shared_ptr<const SttClientRegistry> failover_clients(const std::shared_ptr<FailoverScript>& script) {
  auto registry = std::make_shared<SttClientRegistry>();
  registry->classes[SttMode::ASSEMBLY] = SttClientClass{
      "FailoverSttClient", [script](const SttClientConfig& config) -> std::shared_ptr<SttClient> {
        FailoverPair pair{std::make_shared<BiasRecordingSttClient>("assembly"),
                          std::make_shared<BiasRecordingSttClient>("mistral")};
        for (const auto& child : {pair.primary, pair.fallback}) {
          child->set_on_status(config.on_status);
          child->set_on_terminal_failure(config.on_terminal_failure);
        }
        pair.primary->fail_run_with = script->primary_fails;
        FailoverSttClientOptions options;
        options.primary_mode = SttMode::ASSEMBLY;
        options.fallback_mode = SttMode::MISTRAL;
        options.on_failover = config.on_failover;
        script->built.push_back(pair);
        script->configs.push_back(config);
        return std::make_shared<FailoverSttClient>(pair.primary, pair.fallback, std::move(options));
      }};
  return registry;
}

Json status_payload(std::string state, std::string code, std::string reason, std::string message, bool retryable,
                    std::int64_t attempts) {
  return Json{{"state", state},     {"code", code},           {"reason", reason},
              {"message", message}, {"retryable", retryable}, {"attempts", attempts}};
}

class EngineFailoverTest : public ::testing::Test {
 protected:
  EngineFailoverTest()
      : h([this] {
          test::HarnessOptions options;
          options.settings.stt_mode = SttMode::ASSEMBLY;
          options.tweak = [script = script](EngineServices& services) {
            services.stt_clients = failover_clients(script);
          };
          return options;
        }()) {}

  // The payload of the next stt.status; null when none came.
  Json next_status() {
    const std::vector<Json> frames = read_until(*app, "stt.status");
    return frames.back().is_object() ? frames.back()["payload"] : Json();
  }

  std::shared_ptr<FailoverScript> script = std::make_shared<FailoverScript>();
  EngineHarness h;
  test::WsTestClient* app = nullptr;
};

TEST_F(EngineFailoverTest, BothChildrenGetTheSameBiasingListsOnBuildAndOnReconfiguration) {
  ASSERT_EQ(script->built.size(), 1U);
  const FailoverPair first = script->built[0];
  EXPECT_FALSE(first.primary->voice_commands.empty());
  EXPECT_EQ(first.fallback->voice_commands, first.primary->voice_commands);
  EXPECT_TRUE(first.fallback->keyterms.empty());

  ASSERT_TRUE(h.start());
  app = &h.connect();
  const Json phrases = Json::array({" Insert Normal Exam ", "Chest Clear"});
  ASSERT_TRUE(send_json(*app, command("commands.configure", "c1", Json{{"phrases", phrases}})));
  ASSERT_TRUE(read_until(*app, "commands.configure.response", std::string("c1")).back().is_object());
  const std::vector<std::string> cleaned = {"Insert Normal Exam", "Chest Clear"};
  for (const auto& child : {first.primary, first.fallback}) {
    EXPECT_EQ(child->keyterms, cleaned) << child->class_name();
    EXPECT_EQ(child->voice_commands, first.primary->voice_commands) << child->class_name();
  }

  // A session's fresh failover client: both children before either runs.
  ASSERT_TRUE(send_json(*app, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
  ASSERT_TRUE(read_until(*app, "session.start.response", std::string("r1")).back().is_object());
  ASSERT_EQ(script->built.size(), 2U);
  for (const auto& child : {script->built[1].primary, script->built[1].fallback}) {
    EXPECT_EQ(child->keyterms, cleaned) << child->class_name();
    EXPECT_EQ(child->voice_commands, first.primary->voice_commands) << child->class_name();
  }
}

TEST_F(EngineFailoverTest, StatusRowsBeforeDuringAndAfterTheSwitch) {
  ASSERT_TRUE(h.start());
  app = &h.connect();

  // On the primary, a transition carries no code.
  script->built[0].primary->on_status()(
      SttStatus{.state = "reconnecting", .provider = "mistral", .attempt = 2, .detail = "socket closed"});
  EXPECT_EQ(next_status(), status_payload("reconnecting", "", "mistral", "socket closed", true, 2));

  script->primary_fails = SttFailure{.code = "stt_provider_shed",
                                     .reason = "proxy_shed",
                                     .detail = "assembly overloaded",
                                     .retryable = false,
                                     .attempts = 3,
                                     .routing_lease_s = 600};
  ASSERT_TRUE(send_json(*app, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
  const std::vector<Json> started = read_until(*app, "session.start.response", std::string("r1"));
  ASSERT_TRUE(started.back().is_object());
  // The primary gives up as soon as it runs, which may come before the
  // start's answer.
  const Json* switched = test::first_of(started, "stt.status");
  EXPECT_EQ(switched ? (*switched)["payload"] : next_status(), status_payload("reconnecting", "provider_failover", "mistral",
                                          "Switching transcription provider after ASSEMBLY failed: assembly overloaded",
                                          true, 3));
  // The shed is remembered for the next sessions.
  SttRoutingLease& lease = *h.engine->impl().recognition.stt_routing_lease;
  EXPECT_EQ(lease.fallback_for(SttMode::ASSEMBLY), SttMode::MISTRAL);
  EXPECT_GT(lease.remaining_s(), 590.0);
  EXPECT_LE(lease.remaining_s(), 600.0);

  // The fallback's own transitions say the session runs on it.
  const FailoverPair session = script->built.back();
  session.fallback->on_status()(SttStatus{.state = "connected", .provider = "mistral"});
  EXPECT_EQ(next_status(), status_payload("connected", "provider_failover", "mistral", "", true, 0));

  // A second switch in the session (no detail) is reported, but the
  // session keeps its first record.
  h.engine->impl().on_stt_failover(SttMode::ASSEMBLY, SttMode::MISTRAL, SttFailure{.attempts = 1});
  EXPECT_EQ(next_status(), status_payload("reconnecting", "provider_failover", "mistral",
                                          "Switching transcription provider after ASSEMBLY failed: ", true, 1));

  // The fallback giving up is the session's terminal failure.
  session.fallback->on_terminal_failure()(SttFailure{
      .code = "stt_unreachable", .reason = "reconnect", .detail = "gave up", .retryable = false, .attempts = 5});
  EXPECT_EQ(next_status(), status_payload("failed", "stt_unreachable", "reconnect", "gave up", false, 5));

  ASSERT_TRUE(send_json(*app, command("session.stop", "s1")));
  const std::vector<Json> frames = read_until(*app, "session.stats");
  ASSERT_TRUE(frames.back().is_object());
  EXPECT_EQ(frames.back()["payload"]["stt_provider_failover"],
            (Json{{"from_provider", "assembly"}, {"to_provider", "mistral"}, {"attempts", 3},
                  {"message", "assembly overloaded"}}));
}

// A stopped session's client keeps draining while the next session runs:
// its connection reports, its give-up and its provider switch belong to a
// session that is over, and reach neither the app nor the live session.
TEST_F(EngineFailoverTest, AStoppedSessionsClientNoLongerSpeaksForTheLiveSession) {
  ASSERT_TRUE(h.start());
  app = &h.connect();
  ASSERT_TRUE(send_json(*app, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
  ASSERT_TRUE(read_until(*app, "session.start.response", std::string("r1")).back().is_object());
  ASSERT_TRUE(send_json(*app, command("session.stop", "s1")));
  ASSERT_TRUE(read_until(*app, "session.stats").back().is_object());
  ASSERT_TRUE(send_json(*app, command("session.start", "r2", Json{{"audio_source", "websocket"}})));
  ASSERT_TRUE(read_until(*app, "session.start.response", std::string("r2")).back().is_object());
  ASSERT_EQ(script->configs.size(), 3U);
  const SttClientConfig& stopped = script->configs[1];
  const SttClientConfig& live = script->configs[2];

  stopped.on_status(SttStatus{.state = "reconnecting", .provider = "assembly", .attempt = 1});
  stopped.on_terminal_failure(
      SttFailure{.code = "stt_unreachable", .reason = "reconnect", .retryable = false, .attempts = 5});
  stopped.on_failover(SttMode::ASSEMBLY, SttMode::MISTRAL,
                      SttFailure{.code = "stt_provider_shed", .detail = "shed", .attempts = 2, .routing_lease_s = 600});
  // The live client's report is the next one the app hears.
  live.on_status(SttStatus{.state = "connected", .provider = "assembly"});
  EXPECT_EQ(next_status(), status_payload("connected", "", "assembly", "", true, 0));
  EXPECT_FALSE(h.engine->impl().recognition.stt_routing_lease->fallback_for(SttMode::ASSEMBLY).has_value());

  ASSERT_TRUE(send_json(*app, command("session.stop", "s2")));
  const std::vector<Json> frames = read_until(*app, "session.stats");
  ASSERT_TRUE(frames.back().is_object());
  EXPECT_FALSE(frames.back()["payload"].contains("stt_provider_failover"));
}

}  // namespace
}  // namespace corvane
