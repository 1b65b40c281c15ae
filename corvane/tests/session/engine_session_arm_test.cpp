// The session's rollout arm: the proxy's announcement against the local
// pin, the profile re-sized only when the commit mode changes, the arm on
// the turn-timing rows and in session.stats over the UI link, and the
// effective model and medical mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/session/engine_commit_profile.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/tests/fakes/config_recording_stt_client.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::ConfigClientScript;
using test::EngineHarness;
using test::read_until;
using test::send_json;

using Env = std::map<std::string, std::string>;

// The order is part of the contract: the session.stats test collects these keys as it meets them
// in the payload and compares the resulting sequence with this array.
const char* const kArmKeys[] = {"commit_mode",       "force_endpoint_policy", "turn_protocol_v2", "turn_lifecycle_telemetry",
                                "confirm_turn_head", "shadow_stream",         "stt_model",        "medical_mode"};
// The announcement as the client reads it from a session_created frame.
SttSessionConfig announced(Json fields) {
  // `fields` is a by-value copy, so each case spells out just the settings it tests and the frame
  // type is filled in here.
  fields["type"] = "session_created";
  return SttSessionConfig::from_session_created(fields);
}

// The timing rows use `force_policy` where the statistics use `force_endpoint_policy`, and this
// list has no `shadow_stream`. The expected `row_arm` objects in the table below list their keys
// in this same order.
const char* const kRowArmKeys[] = {"commit_mode",  "force_policy", "turn_protocol_v2",        "confirm_turn_head",
                                   "stt_model",    "medical_mode", "turn_lifecycle_telemetry"};

// A running session whose client comes from `script`, over `env` only.
class ArmSession {
 public:
  // The harness options have to be complete before `h_` is constructed, so a lambda called on the
  // spot builds them inside the initialiser list.
  ArmSession(std::shared_ptr<ConfigClientScript> script, Env env)
      : script_(std::move(script)), h_([this, env = std::move(env)] {
          test::HarnessOptions options;
          // The map is held through a shared pointer, so copies of this tweak share one
          // environment. The outer lambda is not mutable, which makes its `env` const, hence the
          // map is copied here, not moved.
          options.tweak = [script = script_, env = std::make_shared<Env>(env)](EngineServices& services) {
            services.stt_clients = test::config_recording_clients(script);
            services.getenv = test::env_of(env);
          };
          return options;
        }()) {}

  // Has to succeed before `ui()`, `announce()` or `arm_on_next_row()` is used: it connects the
  // client behind `ui_` and brings up the session whose recognition client receives the
  // announcement. A false return means the engine did not start, the command was not sent, or no
  // response to r1 was read.
  bool start() {
    if (!h_.start()) return false;
    ui_ = &h_.connect();
    if (!send_json(*ui_, command("session.start", "r1", Json{{"audio_source", "websocket"}}))) return false;
    return read_until(*ui_, "session.start.response", std::string("r1")).back().is_object();
  }
  Corvane::Impl& impl() { return h_.engine->impl(); }
  EngineHarness& harness() { return h_; }
  test::WsTestClient& ui() { return *ui_; }
  // As the session's client calls it on the loop for its session_created.
  void announce(const SttSessionConfig& config) { script_->built.back()->session_listener(config); }

  // The arm the next finished turn's row carries, as the app receives it.
  Json arm_on_next_row() {
    // Each call finishes a turn of its own, numbered 1, 2 and so on, so a second call in the same
    // session never reuses a sealed turn.
    const std::int64_t turn = ++turns_;
    std::shared_ptr<TurnTimingTracker> tracker = impl().turn_timings.for_session();
    // One final token with text is enough to make a turn. Sealing closes it and the flush pushes
    // its row out, after which the row is read back from the UI link like the app would read it.
    tracker->on_token(TokenStamp{.turn_order = turn, .has_text = true, .is_final = true});
    tracker->seal_turn(turn);
    tracker->flush();
    const std::vector<Json> frames = read_until(*ui_, "turn.timing");
    const Json& frame = frames.back();
    // Without a usable frame the result is a null Json, so the caller's comparison fails with a
    // readable value instead of indexing into a payload that is not there.
    if (!frame.is_object() || !frame.contains("payload")) return Json();
    const Json& row = frame["payload"];
    Json arm = Json::object();
    // An absent key has to differ from a null one, because several expected arms hold nulls. With
    // the marker, a row that lacks `confirm_turn_head` does not equal one that carries it as null.
    for (const char* key : kRowArmKeys) arm[key] = row.contains(key) ? row[key] : Json("<missing>");
    return arm;
  }

 private:
  // Must stay declared before `h_`: members are initialised in declaration order, and the lambda
  // that builds the harness options reads `script_`.
  std::shared_ptr<ConfigClientScript> script_;
  EngineHarness h_;
  test::WsTestClient* ui_ = nullptr;
  std::int64_t turns_ = 0;
};

// The engine's log lines that start with one of `prefixes`.
std::vector<std::string> lines_starting(const base::log::Capture& capture, std::vector<std::string> prefixes) {
  // The engine's lines and the commit path's, in the order written.
  std::vector<std::string> lines;
  for (const base::log::Record& record : capture.records()) {
    if (record.logger != "corvane.engine" && record.logger != "corvane.commit") continue;
    for (const std::string& prefix : prefixes) {
      // `rfind` with position 0 matches at the start of the message and nowhere else. A line that
      // begins with two of the given prefixes would be listed twice, so callers pass prefixes that
      // exclude each other.
      if (record.message.rfind(prefix, 0) == 0) lines.push_back(record.message);
    }
  }
  return lines;
}

// Every case runs a fresh session: one row is read before the announcement, then the announcement
// is delivered, the engine's settings and log lines are checked, and a second row shows the arm
// that was stamped.
TEST(SessionArm, TheAnnouncementSettlesTheModeUnlessPinnedAndIsStampedOnTheRows) {
  struct Case {
    const char* name;
    // Decides whether the announcement is applied at all. In the last case it is false, so the
    // announced model "other" is stored but the row keeps "u3-rt-pro".
    bool coarse_client;
    Env env;
    SttSessionConfig announced;
    bool final_only;
    // The profile's log line when the announcement re-sized it.
    std::optional<std::string> resized;
    // The longest a pending text may wait during speech: 2900 for the partial cases with a coarse
    // client, 10000 for the final-only ones, 2200 for the client without coarse segments.
    std::int64_t speaking_ms;
    // The arm line; none when the announcement is only stored.
    std::optional<std::string> arm_line;
    Json row_arm;
  };
  const SttSessionConfig full = announced({{"force_endpoint_policy", "hard_pause"},
                                            {"commit_mode", "partial"},
                                            {"telemetry", {{"turn_lifecycle", true}}},
                                            {"confirm_turn_head", false},
                                            {"shadow_stream", "unformatted"}});
  // In the rows, `turn_protocol_v2` follows the announced mode and not the one in force: the first
  // case stays partial through its pin yet shows true, the pinned OFF case is final-only yet shows
  // null because no mode was announced, and an announced partial gives false. The value "
  // Final_Only " is accepted with its spaces and capitals and logged as `final_only`.
  const Case cases[] = {
      {"announced final-only, pinned partial: stays partial",
       true,
       {{"U3PRO_PARTIAL_COMMITS_ENABLED", "1"}},
       announced({{"commit_mode", "final_only"}}),
       false,
       std::nullopt,
       2900,
       "Session arm from Vestrel: commit_mode=final_only -> final_only=False policy=- turn_lifecycle_telemetry=None "
       "shadow_stream=-",
       Json{{"commit_mode", "partial"},
            {"force_policy", "soft_pause"},
            {"turn_protocol_v2", true},
            {"confirm_turn_head", nullptr},
            {"stt_model", "u3-rt-pro"},
            {"medical_mode", true},
            {"turn_lifecycle_telemetry", nullptr}}},
      {"announced final-only, no pin: re-sized to the final-only backstop",
       true,
       {},
       announced({{"commit_mode", " Final_Only "}}),
       true,
       "U3-Pro final-only commits: partial gates off, backstop=10000ms",
       10000,
       "Session arm from Vestrel: commit_mode=final_only -> final_only=True policy=- turn_lifecycle_telemetry=None "
       "shadow_stream=-",
       Json{{"commit_mode", "final_only"},
            {"force_policy", "soft_pause"},
            {"turn_protocol_v2", true},
            {"confirm_turn_head", nullptr},
            {"stt_model", "u3-rt-pro"},
            {"medical_mode", true},
            {"turn_lifecycle_telemetry", nullptr}}},
      {"pinned OFF, no announced mode: final-only from the start",
       true,
       {{"U3PRO_PARTIAL_COMMITS_ENABLED", "OFF"}},
       announced({{"speech_model", "u3-rt-pro-2"}, {"medical_mode", false}}),
       true,
       std::nullopt,
       10000,
       "Session arm from Vestrel: commit_mode=- -> final_only=True policy=- turn_lifecycle_telemetry=None "
       "shadow_stream=-",
       Json{{"commit_mode", "final_only"},
            {"force_policy", "soft_pause"},
            {"turn_protocol_v2", nullptr},
            {"confirm_turn_head", nullptr},
            {"stt_model", "u3-rt-pro-2"},
            {"medical_mode", false},
            {"turn_lifecycle_telemetry", nullptr}}},
      {"the same mode again: no re-size, the arm stamped anew",
       true,
       {},
       full,
       false,
       std::nullopt,
       2900,
       "Session arm from Vestrel: commit_mode=partial -> final_only=False policy=hard_pause "
       "turn_lifecycle_telemetry=True shadow_stream=unformatted",
       Json{{"commit_mode", "partial"},
            {"force_policy", "soft_pause"},
            {"turn_protocol_v2", false},
            {"confirm_turn_head", false},
            {"stt_model", "u3-rt-pro"},
            {"medical_mode", true},
            {"turn_lifecycle_telemetry", true}}},
      {"a client without coarse segments: stored only",
       false,
       {},
       announced({{"commit_mode", "final_only"}, {"speech_model", "other"}}),
       false,
       std::nullopt,
       2200,
       std::nullopt,
       Json{{"commit_mode", "partial"},
            {"force_policy", "soft_pause"},
            {"turn_protocol_v2", nullptr},
            {"confirm_turn_head", nullptr},
            {"stt_model", "u3-rt-pro"},
            {"medical_mode", true},
            {"turn_lifecycle_telemetry", nullptr}}},
  };
  for (const Case& c : cases) {
    auto script = std::make_shared<ConfigClientScript>();
    script->coarse_segments = c.coarse_client;
    // This is the policy the rows report as `force_policy`. The fourth case announces
    // `hard_pause`, which reaches the arm's log line, while its row still says `soft_pause`.
    script->policy = VadPauseReportPolicy::SOFT_PAUSE;
    script->model = "u3-rt-pro";
    script->medical = true;
    ArmSession s(script, c.env);
    ASSERT_TRUE(s.start()) << c.name;
    Corvane::Impl& impl = s.impl();

    // Before the announcement the session's arm is the engine's own.
    const Json before = s.arm_on_next_row();
    EXPECT_EQ(before["turn_protocol_v2"], nullptr) << c.name;
    EXPECT_EQ(before["stt_model"], "u3-rt-pro") << c.name;

    // Opened after the start, so the checks below see what the announcement causes. The pinned OFF
    // case is already final-only by then and must log no re-size.
    base::log::Capture capture;
    // The checks that follow do not turn the loop first, so the listener has to have applied the
    // announcement by the time it returns.
    s.announce(c.announced);
    EXPECT_EQ(impl.recognition.stt_session_config, std::optional<SttSessionConfig>(c.announced)) << c.name;
    EXPECT_EQ(impl.recognition.final_only_commits, c.final_only) << c.name;
    // Both re-size messages are searched for, so a change in either direction shows up. The whole
    // list is compared, which also catches the same line logged twice.
    EXPECT_EQ(lines_starting(capture, {"U3-Pro final-only commits", "U3-Pro partial backstop"}),
              c.resized ? std::vector<std::string>{*c.resized} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(impl.recognition.max_pending_age_while_speaking_ms, c.speaking_ms) << c.name;
    // The scheduler holds its own value of this limit. A re-size that updated the recognition
    // settings alone would pass the line above and fail here.
    EXPECT_EQ(impl.token_path->scheduler().max_pending_age_while_speaking_ms(), c.speaking_ms) << c.name;
    EXPECT_EQ(lines_starting(capture, {"Session arm from Vestrel"}), c.arm_line ? std::vector<std::string>{*c.arm_line} : std::vector<std::string>{})
        << c.name;
    // This covers the pinned case as well as the re-sized one: final-only mode must end with the
    // same limits whichever way it was reached.
    if (c.final_only) {
      EXPECT_EQ(impl.session.llm_max_pending_age_ms, 10000) << c.name;
      EXPECT_EQ(impl.recognition.u3pro_word_count_settle_ms, 0) << c.name;
    }
    EXPECT_EQ(s.arm_on_next_row(), c.row_arm) << c.name;
  }
}

TEST(SessionArm, TheAnnouncedModelAndMedicalModeWinEachOnItsOwn) {
  struct Case {
    const char* name;
    // An empty optional means that no announcement came, which is a different case from
    // `announced(Json::object())`, where one came with neither field in it.
    std::optional<SttSessionConfig> announced;
    std::optional<std::string> client_model;
    std::optional<bool> client_medical;
    SttModelFields expected;
  };
  // Each field falls back separately. With just `medical_mode` false announced and the client
  // asking for "u3-rt-pro" with medical on, the result is "u3-rt-pro" and false: an announced
  // false counts as a value, not as absent.
  const Case cases[] = {
      {"announced values win", announced({{"speech_model", "u3-rt-pro-2"}, {"medical_mode", false}}), "u3-rt-pro",
       true, {"u3-rt-pro-2", false}},
      {"an older proxy announces no model", announced({{"commit_mode", "partial"}}), "u3-rt-pro", true,
       {"u3-rt-pro", true}},
      {"announced medical mode off, requested on", announced({{"medical_mode", false}}), "u3-rt-pro", true,
       {"u3-rt-pro", false}},
      {"neither announced nor requested", announced(Json::object()), std::nullopt, std::nullopt, {}},
      {"no announcement: the client's request", std::nullopt, "u3-rt-pro", false, {"u3-rt-pro", false}},
  };
  for (const Case& c : cases) {
    auto script = std::make_shared<ConfigClientScript>();
    script->model = c.client_model;
    script->medical = c.client_medical;
    EngineHarness h(test::HarnessOptions{.tweak = [script](EngineServices& services) {
      services.stt_clients = test::config_recording_clients(script);
    }});
    Corvane::Impl& impl = h.engine->impl();
    // Set directly, since the function under test needs just the built engine; no session is
    // started here.
    impl.recognition.stt_session_config = c.announced;
    EXPECT_EQ(stt_model_fields(impl), c.expected) << c.name;
  }
}

TEST(SessionArm, WithoutAnAnnouncementTheArmKeepsTheEnginesModeAndNullsInTableOrder) {
  for (const bool final_only : {false, true}) {
    auto script = std::make_shared<ConfigClientScript>();
    script->policy = VadPauseReportPolicy::OFF;
    EngineHarness h(test::HarnessOptions{.tweak = [script](EngineServices& services) {
      services.stt_clients = test::config_recording_clients(script);
    }});
    Corvane::Impl& impl = h.engine->impl();
    impl.recognition.final_only_commits = final_only;
    // The dumped text is compared, not the parsed object, so key order and explicit nulls both
    // count. The policy OFF is written as "off", which keeps it apart from a client that has no
    // policy.
    EXPECT_EQ(session_arm_fields(impl).to_json().dump(),
              std::string(R"({"commit_mode":")") + (final_only ? "final_only" : "partial") +
                  R"(","force_endpoint_policy":"off","turn_protocol_v2":null,"turn_lifecycle_telemetry":null,)"
                  R"("confirm_turn_head":null,"shadow_stream":null,"stt_model":null,"medical_mode":null})");
  }
  // A client that keeps no pause policy reports none.
  auto script = std::make_shared<ConfigClientScript>();
  EngineHarness h(test::HarnessOptions{.tweak = [script](EngineServices& services) {
    services.stt_clients = test::config_recording_clients(script);
  }});
  EXPECT_EQ(session_arm_fields(h.engine->impl()).force_endpoint_policy, std::nullopt);
}

TEST(SessionArm, TheSessionStatsCarryTheArm) {
  auto script = std::make_shared<ConfigClientScript>();
  script->coarse_segments = true;
  script->policy = VadPauseReportPolicy::LONG_TURN;
  script->model = "u3-rt-pro";
  script->medical = true;
  ArmSession s(script, {});
  ASSERT_TRUE(s.start());
  // Three expected values are not announced under their own names: `turn_protocol_v2` is true
  // because of the final-only mode, while the policy "long_turn" and the model come from the
  // client. The announced `medical_mode` false overrides the client's true.
  s.announce(announced({{"commit_mode", "final_only"},
                        {"telemetry", {{"turn_lifecycle", false}}},
                        {"confirm_turn_head", true},
                        {"medical_mode", false},
                        {"shadow_stream", "unformatted"}}));
  ASSERT_TRUE(send_json(s.ui(), command("session.stop", "s1")));
  const std::vector<Json> frames = read_until(s.ui(), "session.stats");
  ASSERT_TRUE(frames.back().is_object());
  ASSERT_TRUE(frames.back().contains("payload"));
  const Json& stats = frames.back()["payload"];
  const Json expected = {{"commit_mode", "final_only"},    {"force_endpoint_policy", "long_turn"},
                         {"turn_protocol_v2", true},       {"turn_lifecycle_telemetry", false},
                         {"confirm_turn_head", true},      {"shadow_stream", "unformatted"},
                         {"stt_model", "u3-rt-pro"},       {"medical_mode", false}};
  std::vector<std::string> order;
  for (const auto& [key, value] : stats.items()) {
    if (expected.contains(key)) {
      order.push_back(key);
      EXPECT_EQ(value, expected[key]) << key;
    }
  }
  // Other statistics between the arm's keys are skipped by the loop, but a missing key leaves
  // `order` short and fails here, which the value checks inside the loop would not notice.
  EXPECT_EQ(order, std::vector<std::string>(std::begin(kArmKeys), std::end(kArmKeys)));
}

TEST(SessionArm, AFinalOnlyStopLeavesItsWordsForTheForcedFinalOnlyWhileTheClientsPausePolicyIsOn) {
  // The proxy answers the stop's pause report with a forced final only
  // under a policy that is on; otherwise the stop commits what it has at
  // once.
  struct Case {
    const char* name;
    std::optional<VadPauseReportPolicy> policy;
    std::vector<std::string> lines;
  };
  // The count of 3 comes from the words "chest pain today" that the test places in the buffer.
  const std::string deferred = "Stop flush deferred to the forced final [words=3]";
  const std::string committed = "Stop flush committing pending direct text [words=3]";
  // Deferred, the words wait for the final; none comes here, so the
  // catch-up after the drain commits them.
  const std::vector<Case> cases = {
      {"policy on: deferred", VadPauseReportPolicy::HARD_PAUSE, {deferred, committed}},
      {"policy off: committed at once", VadPauseReportPolicy::OFF, {committed}},
      {"no policy: committed at once", std::nullopt, {committed}},
  };
  for (const Case& c : cases) {
    auto script = std::make_shared<ConfigClientScript>();
    script->coarse_segments = true;
    script->policy = c.policy;
    // The "0" pin makes the session final-only from its start, so no announcement is needed; the
    // assertion below confirms that precondition before the stop is tried.
    ArmSession s(script, {{"U3PRO_PARTIAL_COMMITS_ENABLED", "0"}});
    ASSERT_TRUE(s.start()) << c.name;
    ASSERT_TRUE(s.impl().recognition.final_only_commits) << c.name;
    // The words go straight into the text buffer, so they are still pending when the stop arrives,
    // without any recognition result behind them.
    s.impl().text.buffer_mgr->append_token(U"chest pain today");
    base::log::Capture capture;
    ASSERT_TRUE(send_json(s.ui(), command("session.stop", "s1"))) << c.name;
    // Waiting for the statistics lets the stop run through its drain, so the catch-up commit is in
    // the log before the lines are compared.
    ASSERT_TRUE(read_until(s.ui(), "session.stats").back().is_object()) << c.name;
    EXPECT_EQ(lines_starting(capture, {"Stop flush "}), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace corvane
