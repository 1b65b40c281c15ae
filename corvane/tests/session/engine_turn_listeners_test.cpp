// The recognition client's pause reports and the proxy's pause requests
// land on the turn-timing tracker of the session the client was built for:
// both children of a failover client report, and a stopped session's
// client that reports late, after the next session started, stamps its own
// session's tracker, never the new one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "corvane/session/engine_impl.h"
#include "corvane/stt/stt_failover.h"
#include "corvane/tests/fakes/fake_warm_stt_client.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::EngineHarness;
using test::read_until;
using test::send_json;

// Keeps the pause listeners the engine hands it.
class PauseListeningClient final : public test::FakeWarmSttClient {
 public:
  using FakeWarmSttClient::FakeWarmSttClient;

  std::function<void(const std::string&)> sent;
  std::function<void(const Json&)> requested;

  void set_vad_pause_sent_listener(std::function<void(const std::string&)> listener) override {
    sent = std::move(listener);
  }
  void set_vad_pause_requested_listener(std::function<void(const Json&)> listener) override {
    requested = std::move(listener);
  }
};

struct BuiltPair {
  std::shared_ptr<PauseListeningClient> primary;
  std::shared_ptr<PauseListeningClient> fallback;
};

std::shared_ptr<const SttClientRegistry> listening_clients(const std::shared_ptr<std::vector<BuiltPair>>& built) {
  auto registry = std::make_shared<SttClientRegistry>();
  registry->classes[SttMode::ASSEMBLY] = SttClientClass{
      "FailoverSttClient", [built](const SttClientConfig& config) -> std::shared_ptr<SttClient> {
        BuiltPair pair{std::make_shared<PauseListeningClient>("assembly"),
                       std::make_shared<PauseListeningClient>("mistral")};
        FailoverSttClientOptions options;
        options.on_failover = config.on_failover;
        built->push_back(pair);
        return std::make_shared<FailoverSttClient>(pair.primary, pair.fallback, std::move(options));
      }};
  return registry;
}

// Opens `turn` on the tracker and sends out every row it holds; the rows
// it delivered, by turn order. A report or request parked while no turn
// was open belongs to the turn opened here.
std::map<std::int64_t, Json> rows_after_opening(TurnTimingTracker& tracker, std::int64_t turn) {
  auto rows = std::make_shared<std::map<std::int64_t, Json>>();
  tracker.set_row_sink([rows](Json row) {
    const auto turn_order = row["turn_order"].get<std::int64_t>();
    (*rows)[turn_order] = std::move(row);
  });
  tracker.on_token({.turn_order = turn, .has_text = true});
  tracker.flush_at_stop();
  return *rows;
}

class EngineTurnListenersTest : public ::testing::Test {
 protected:
  EngineTurnListenersTest()
      : h([this] {
          test::HarnessOptions options;
          options.settings.stt_mode = SttMode::ASSEMBLY;
          options.tweak = [built = built](EngineServices& services) { services.stt_clients = listening_clients(built); };
          return options;
        }()) {}

  void start_session(const std::string& request_id) {
    ASSERT_TRUE(send_json(*app, command("session.start", request_id, Json{{"audio_source", "websocket"}})));
    ASSERT_TRUE(read_until(*app, "session.start.response", request_id).back().is_object());
  }
  void stop_session(const std::string& request_id) {
    ASSERT_TRUE(send_json(*app, command("session.stop", request_id)));
    ASSERT_TRUE(read_until(*app, "session.stats").back().is_object());
  }

  std::shared_ptr<std::vector<BuiltPair>> built = std::make_shared<std::vector<BuiltPair>>();
  EngineHarness h;
  test::WsTestClient* app = nullptr;
};

TEST_F(EngineTurnListenersTest, ALateReportOfAStoppedSessionsClientStampsItsOwnSession) {
  ASSERT_TRUE(h.start());
  app = &h.connect();
  start_session("r1");
  ASSERT_EQ(built->size(), 2U);
  const BuiltPair first = built->back();
  const std::shared_ptr<TurnTimingTracker> first_tracker = h.engine->impl().turn_timings.current();
  stop_session("s1");

  start_session("r2");
  ASSERT_EQ(built->size(), 3U);
  const BuiltPair second = built->back();
  const std::shared_ptr<TurnTimingTracker> second_tracker = h.engine->impl().turn_timings.current();
  ASSERT_NE(first_tracker, second_tracker);
  for (const BuiltPair& pair : {first, second}) {
    for (const auto& child : {pair.primary, pair.fallback}) {
      ASSERT_TRUE(child->sent && child->requested) << child->class_name();
    }
  }

  // The stopped session's primary drains its stop report and a request;
  // the live session's fallback reports its own.
  first.primary->sent("hard_pause");
  first.primary->requested(Json{{"type", "request_vad_pause"}, {"turn_order", 4}, {"reason", "max_turn_age"}});
  second.fallback->sent("soft_pause");

  const std::map<std::int64_t, Json> stopped = rows_after_opening(*first_tracker, 4);
  ASSERT_TRUE(stopped.contains(4));
  EXPECT_EQ(stopped.at(4)["force_state"], "hard_pause");
  EXPECT_EQ(stopped.at(4)["request_reason"], "max_turn_age");

  const std::map<std::int64_t, Json> live = rows_after_opening(*second_tracker, 4);
  ASSERT_TRUE(live.contains(4));
  EXPECT_EQ(live.at(4)["force_state"], "soft_pause");
  EXPECT_TRUE(live.at(4)["request_reason"].is_null());
}

}  // namespace
}  // namespace corvane
