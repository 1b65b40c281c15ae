// The engine's small callbacks over the real UI link: the colon policy and
// section-demo phrases a session start brings, the literal-transcript
// switch, the proxy token refresh and the log of the input-level write.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/audio/endpoint_volume.h"
#include "corvane/postedit/llm_proxy_client.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/tests/fakes/fake_llm_proxy.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using base::log::Level;
using base::log::Record;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;
using test::WsTestClient;

// Keeps the engine logger's records whose message begins with the prefix. Searching backwards from
// position 0 can match only at the start, so the prefix in mid-message does not count.
std::vector<Record> engine_records(const base::log::Capture& capture, std::string_view prefix) {
  std::vector<Record> out;
  for (const Record& r : capture.records()) {
    if (r.logger == "corvane.engine" && r.message.rfind(prefix, 0) == 0) out.push_back(r);
  }
  return out;
}

// Runs a started engine with one connected client and talks to it only through the link, while
// impl() lets a test look at the state behind the answers. The capture is a member, so it is
// already in place when SetUp starts the engine.
class EngineOverLink : public ::testing::Test {
 protected:
  explicit EngineOverLink(HarnessOptions options = {}) : h(std::move(options)) {}
  void SetUp() override {
    ASSERT_TRUE(h.start());
    client = &h.connect();
  }
  // Sends a command and reads frames up to the response with the same request id. That response is
  // the last frame read, so events arriving before it are passed over.
  Json respond(std::string_view type, std::string_view request_id, Json fields = Json::object()) {
    EXPECT_TRUE(send_json(*client, command(type, request_id, std::move(fields))));
    return read_until(*client, std::string(type) + ".response", std::string(request_id)).back();
  }
  Json start_session(std::string_view request_id, Json fields = Json::object()) {
    // The attempt id is derived from the request id, "r1" giving "a-r1", so starts with different
    // request ids also differ in their attempt id.
    fields["start_attempt_id"] = std::string("a-") + std::string(request_id);
    return respond("session.start", request_id, std::move(fields));
  }
  void stop_session(std::string_view request_id) {
    ASSERT_TRUE(send_json(*client, command("session.stop", request_id)));
    // Waits for the stop to be complete, so that a following start does not meet a session still
    // shutting down.
    ASSERT_TRUE(read_until(*client, "pipeline.stopped").back().is_object());
  }
  Corvane::Impl& impl() { return h.engine->impl(); }

  EngineHarness h;
  WsTestClient* client = nullptr;
  base::log::Capture capture;
};

// ---- Colon policy and section-demo phrases -----------------------------------

using ColonCommandModeTest = EngineOverLink;

// Walks one engine through five starts, each compared with the state the one before left. A
// rebuild shows as a new registry address and one more log line. The readers of the registry are
// checked after every step, rebuilt or not, since one left on the old registry would still answer
// with the old phrases.
TEST_F(ColonCommandModeTest, OnlyAChangedModeOrDemoSettingRebuildsTheRegistryAndEverythingSeededFromIt) {
  struct Step {
    const char* mode;  // the start's colon_command_mode
    bool demo;         // its cerner_section_demo
    bool rebuilt;
  };
  const Step steps[] = {
      // The construction's own policy: nothing changes.
      {"standard", false, false},
      // The demo alone, then the mode alone, each rebuilds.
      {"standard", true, true},
      {"explicit", true, true},
      {"explicit", true, false},
      {"standard", false, true},
  };
  const std::u32string demo_phrase = U"go to review of systems";
  std::string request = "r0";
  // The capture is not cleared between steps, so this is a running total: 0, 1, 2, 2, 3.
  std::size_t logged = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.mode) + (step.demo ? " + demo" : ""));
    const commands::CommandRegistry* before = &impl().text.command_processor->registry();
    // Counts the digit up in place, giving r1 to r5; a single digit is enough for up to nine
    // steps.
    request[1] = static_cast<char>(request[1] + 1);
    ASSERT_EQ(start_session(request, Json{{"colon_command_mode", step.mode}, {"cerner_section_demo", step.demo}})
                  .value("success", false),
              true);
    // Fetched again after the start, since a rebuild replaces the registry that before points to.
    const commands::CommandRegistry& registry = impl().text.command_processor->registry();
    EXPECT_EQ(&registry != before, step.rebuilt);
    EXPECT_EQ(wire_value(impl().text.colon_command_mode), step.mode);
    EXPECT_EQ(impl().text.cerner_section_demo, step.demo);
    const auto lines = engine_records(capture, "Colon command mode configured");
    if (step.rebuilt) ++logged;
    ASSERT_EQ(lines.size(), logged);
    if (step.rebuilt) {
      EXPECT_EQ(lines.back().message, std::string("Colon command mode configured (mode=") + step.mode + ")");
      EXPECT_EQ(lines.back().level, Level::info);
    }

    // The app's caret-action phrases: the scratchpad's always, the demo's
    // only with the demo on; each stays literal as the app's own action.
    const auto passes_through = [&registry](std::u32string_view phrase) {
      const auto& served = registry.pass_through_commands();
      return std::any_of(served.begin(), served.end(),
                         [&](const commands::VoiceCommandDef& c) { return c.trigger_phrase() == phrase; });
    };
    EXPECT_TRUE(passes_through(U"open the scratchpad"));
    EXPECT_TRUE(passes_through(U"open scratchpad"));
    EXPECT_EQ(passes_through(demo_phrase), step.demo);
    EXPECT_EQ(passes_through(U"open progress note"), step.demo);

    // What the detector's matcher and the token intake read follows the
    // registry in place.
    EXPECT_EQ(impl().text.boundary_detector->command_prefix_matcher().matches_prefix(U"go to review of"), step.demo);
    const auto& isolated = impl().token_path->isolator().phrases();
    EXPECT_EQ(std::find(isolated.begin(), isolated.end(), demo_phrase) != isolated.end(), step.demo);
    const CommandFirstWords& words = impl().token_path->intake().command_words();
    // The intake keeps its own word sets, so they are compared with what the current registry
    // returns.
    EXPECT_EQ(words.all, registry.get_all_command_first_words());
    EXPECT_EQ(words.action, registry.get_action_command_first_words());
    EXPECT_EQ(words.punct, registry.get_punctuation_command_first_words());
    stop_session("s" + request);
  }
}

TEST_F(ColonCommandModeTest, ARebuildKeepsTheAppsStarterPhrasesAndMacroPhrases) {
  const Json configured = respond("commands.configure", "c1",
                                  Json{{"starter_phrases", Json::array({"jump to"})},
                                       {"phrases", Json::array({"insert normal exam"})}});
  ASSERT_EQ(configured.value("success", false), true);
  // Turning the demo on forces the rebuild after the app has configured its phrases, which is the
  // order in which they could be lost.
  ASSERT_EQ(start_session("r1", Json{{"cerner_section_demo", true}}).value("success", false), true);
  const CommitBoundaryDetector& detector = *impl().text.boundary_detector;
  // The set is compared whole: the app's list stands in place of the registry's starter phrases
  // and is not merged with them.
  EXPECT_EQ(detector.command_starter_phrases(), std::set<std::string>{"jump to"});
  // The macro phrase and the demo phrase must match side by side: one comes from the app's
  // configuration, the other from the rebuilt registry.
  EXPECT_TRUE(detector.command_prefix_matcher().matches_prefix(U"insert normal"));
  EXPECT_TRUE(detector.command_prefix_matcher().matches_prefix(U"go to review of"));
  // The single-word starters have no app-side form: the registry's stay.
  EXPECT_TRUE(detector.holdback_starter_words().contains("select"));
}

// ---- Literal transcript ---------------------------------------------------------

using LiteralTranscriptTest = EngineOverLink;

TEST_F(LiteralTranscriptTest, TheSwitchTurnsReplacementOffAndOnUntilTheNextStart) {
  ASSERT_EQ(start_session("r1").value("success", false), true);
  struct Row {
    bool enabled;
    const char* line;
  };
  // The last row leaves the mode on, so the restart below has something to undo.
  const Row rows[] = {
      {true, "Literal transcript mode ON mid-session \u2014 voice-command replacements disabled"},
      {false, "Literal transcript mode OFF mid-session \u2014 voice-command replacements enabled"},
      {true, "Literal transcript mode ON mid-session \u2014 voice-command replacements disabled"},
  };
  for (const Row& row : rows) {
    // Cleared for each row so that exactly one line is expected, although the first and third rows
    // log the same text.
    capture.clear();
    const Json out = respond("session.set_literal_transcript", "l1", Json{{"enabled", row.enabled}});
    EXPECT_EQ(out.value("success", false), true);
    // The fallback is the opposite of the expected value, so a response without the field fails
    // the check.
    EXPECT_EQ(out.value("literal_transcript", !row.enabled), row.enabled);
    EXPECT_EQ(impl().text.command_processor->enabled(), !row.enabled) << row.line;
    const auto lines = engine_records(capture, "Literal transcript mode");
    ASSERT_EQ(lines.size(), 1u) << row.line;
    EXPECT_EQ(lines[0].message, row.line);
    EXPECT_EQ(lines[0].level, Level::info);
  }
  // The next start sets the switch from its own field.
  stop_session("s1");
  // This start does not send the field, and replacement is on again: the mid-session switch does
  // not outlive its session.
  ASSERT_EQ(start_session("r2").value("success", false), true);
  EXPECT_TRUE(impl().text.command_processor->enabled());
}

// ---- Proxy token -----------------------------------------------------------------

// What the clients were handed: per recognition client built, the token it
// was built with and every token set on it since; the language-model
// client's tokens.
struct TokenLog {
  // This list and the next grow together, one entry per client built, so the same index means the
  // same client in both.
  std::vector<std::string> built_with;
  std::vector<std::vector<std::string>> set_on_client;
  std::vector<std::string> set_on_llm;
};

// A recognition client that does no recognition. It writes the tokens it receives to the shared
// log, which outlives it, so a test can still read what a replaced client was given.
class TokenRecordingSttClient final : public SttClient {
 public:
  TokenRecordingSttClient(std::shared_ptr<TokenLog> log, SttClientConfig config)
      : log_(std::move(log)), config_(std::move(config)), index_(log_->built_with.size()) {
    log_->built_with.push_back(config_.auth_token.reveal());
    log_->set_on_client.emplace_back();
  }
  std::string_view class_name() const override { return "TokenRecordingSttClient"; }
  const std::string& proxy_url() const override { return config_.ws_url; }
  boost::asio::awaitable<void> run(audio::AudioRingBuffer&, base::CancelToken token) override {
    // Waits without a time limit until a stop is requested or the token is cancelled, so the
    // session stays up as long as the test needs it.
    co_await stopped_.wait(std::nullopt, token);
  }
  void request_stop() override { stopped_.set(); }
  void set_session_id(std::string) override {}
  void set_build_info(std::string) override {}
  void set_auth_token(base::Secret token) override { log_->set_on_client[index_].push_back(token.reveal()); }

 private:
  std::shared_ptr<TokenLog> log_;
  SttClientConfig config_;
  std::size_t index_;
  base::AsyncEvent stopped_;
};

class RecordingLlmClient final : public test::FakeLlmProxy {
 public:
  explicit RecordingLlmClient(std::shared_ptr<TokenLog> log) : log_(std::move(log)) {}
  void set_auth_token(base::Secret token) override { log_->set_on_llm.push_back(token.reveal()); }

 private:
  std::shared_ptr<TokenLog> log_;
};

// Puts the recording clients in place of the engine's own. The lambdas hold the log by shared
// pointer, because the engine may build further clients long after this function has returned.
HarnessOptions token_options(const std::shared_ptr<TokenLog>& log, bool with_llm) {
  HarnessOptions options;
  options.tweak = [log, with_llm](EngineServices& services) {
    auto registry = std::make_shared<SttClientRegistry>();
    // The three modes share one class, so the test does not depend on which of them the engine
    // picks.
    for (SttMode mode : {SttMode::MISTRAL, SttMode::ASSEMBLY, SttMode::ASSEMBLY_SYNC}) {
      registry->classes[mode] = SttClientClass{"TokenRecordingSttClient", [log](const SttClientConfig& config) {
                                                 return std::make_shared<TokenRecordingSttClient>(log, config);
                                               }};
    }
    services.stt_clients = registry;
    // Without this client, the engine's log line names only the recognition side.
    if (with_llm) services.vestrel_llm = std::make_shared<RecordingLlmClient>(log);
  };
  return options;
}

class AuthTokenTest : public EngineOverLink {
 protected:
  // The log must exist before the base class is built, because the harness options capture it, and
  // a member of this class would be initialised too late for that. So this constructor makes the
  // log and passes it to the private one, which hands it to both the base and the member.
  explicit AuthTokenTest(bool with_llm = true) : AuthTokenTest(std::make_shared<TokenLog>(), with_llm) {}
  void SetUp() override {
    // Lowered before the engine starts, so that the start-up lines are captured at debug level too
    // and can be searched for tokens.
    base::log::set_threshold(Level::debug);
    EngineOverLink::SetUp();
  }
  void TearDown() override { base::log::set_threshold(threshold_); }
  // No line at any level carries a token's text.
  void expect_never_logged(const std::string& token) {
    for (const Record& r : capture.records()) {
      EXPECT_EQ(r.message.find(token), std::string::npos) << r.logger << ": " << r.message;
    }
  }

  std::shared_ptr<TokenLog> log;

 private:
  AuthTokenTest(std::shared_ptr<TokenLog> l, bool with_llm) : EngineOverLink(token_options(l, with_llm)), log(l) {}
  // Read during construction, before SetUp lowers the threshold, so TearDown puts back the value
  // from before the test.
  Level threshold_ = base::log::threshold();
};

// Sends refreshes first without a session, then with one. Each must reach the current recognition
// client and the language-model client, and the stored token must be the one the session's client
// is built with.
TEST_F(AuthTokenTest, ARefreshReachesTheCurrentClientTheLanguageModelClientAndTheNextClient) {
  const std::string first = "eyJ-tok-7f3a91";
  const std::string second = "eyJ-tok-c40d22";
  ASSERT_EQ(log->built_with.size(), 1u);  // the construction's client

  struct Row {
    Json token;
    std::string stored;
    const char* line;
  };
  // An empty string and a null both clear the token and reach the clients as an empty string. The
  // last row sets a token again, which the session start below relies on.
  const std::vector<Row> rows = {
      {first, first, "Vestrel auth token refreshed for STT + LLM proxy"},
      {"", "", "Vestrel auth token cleared for STT + LLM proxy"},
      {nullptr, "", "Vestrel auth token cleared for STT + LLM proxy"},
      {first, first, "Vestrel auth token refreshed for STT + LLM proxy"},
  };
  std::vector<std::string> handed;
  for (const Row& row : rows) {
    capture.clear();
    const Json out = respond("auth.token_update", "t1", Json{{"token", row.token}});
    EXPECT_EQ(out.value("success", false), true) << row.line;
    // The fallback is again the opposite of the expected value, so a missing field fails.
    EXPECT_EQ(out.value("cleared", !row.stored.empty()), row.stored.empty());
    // The expected list grows with the rows, so comparing it whole shows that each refresh arrived
    // once and in order.
    handed.push_back(row.stored);
    EXPECT_EQ(log->set_on_client[0], handed);
    EXPECT_EQ(log->set_on_llm, handed);
    const auto lines = engine_records(capture, "Vestrel auth token");
    ASSERT_EQ(lines.size(), 1u) << row.line;
    EXPECT_EQ(lines[0].message, row.line);
    EXPECT_EQ(lines[0].level, Level::info);
  }

  // The session's client is built with the stored token and is the one a
  // later refresh reaches.
  ASSERT_EQ(start_session("r1").value("success", false), true);
  ASSERT_EQ(log->built_with.size(), 2u);
  EXPECT_EQ(log->built_with[1], first);
  respond("auth.token_update", "t2", Json{{"token", second}});
  EXPECT_EQ(log->set_on_client[1], std::vector<std::string>{second});
  // The replaced client still has its four entries from the rows, so the later refresh went to the
  // new client only.
  EXPECT_EQ(log->set_on_client[0].size(), rows.size());
  EXPECT_EQ(log->set_on_llm.back(), second);
  expect_never_logged(first);
  expect_never_logged(second);
}

class AuthTokenWithoutLlmTest : public AuthTokenTest {
 protected:
  // Leaves out the language-model client; the recognition side is set up as in the base.
  AuthTokenWithoutLlmTest() : AuthTokenTest(false) {}
};

TEST_F(AuthTokenWithoutLlmTest, TheLineEndsInSttAlone) {
  const std::string token = "eyJ-tok-55e0b8";
  struct Row {
    std::string token;
    const char* line;
  };
  const Row rows[] = {{token, "Vestrel auth token refreshed for STT"}, {"", "Vestrel auth token cleared for STT"}};
  for (const Row& row : rows) {
    capture.clear();
    respond("auth.token_update", "t1", Json{{"token", row.token}});
    const auto lines = engine_records(capture, "Vestrel auth token");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, row.line);
  }
  // The refresh and the clearing both arrive, in that order, and the language-model list stays
  // empty.
  EXPECT_EQ(log->set_on_client[0], (std::vector<std::string>{token, ""}));
  EXPECT_TRUE(log->set_on_llm.empty());
  expect_never_logged(token);
}

// ---- Input-level write log ------------------------------------------------------

// Answers each write with the next scripted outcome; runs on the audio
// thread.
struct VolumeScript {
  enum class Outcome { raise, unsupported, failed };
  // The test thread fills the queue and the audio thread empties it, so both take this lock.
  std::mutex mutex;
  std::deque<Outcome> outcomes;
};

class ScriptedVolumeWriter final : public audio::EndpointVolumeWriter {
 public:
  explicit ScriptedVolumeWriter(std::shared_ptr<VolumeScript> script) : script_(std::move(script)) {}
  audio::EndpointVolumeWriteResult ensure_minimum_level(const std::string& endpoint_id, double, bool) override {
    VolumeScript::Outcome outcome;
    {
      std::lock_guard lock(script_->mutex);
      // Each write uses up one entry and the queue must not be empty here, so a test has to script
      // as many outcomes as it causes writes.
      outcome = script_->outcomes.front();
      script_->outcomes.pop_front();
    }
    audio::EndpointVolumeWriteResult result;
    switch (outcome) {
      case VolumeScript::Outcome::raise:
        throw std::runtime_error("driver fault");
      case VolumeScript::Outcome::unsupported:
        // No write is marked as attempted, and this is the outcome that leaves no log line.
        result.error = audio::ENDPOINT_VOLUME_UNSUPPORTED;
        break;
      case VolumeScript::Outcome::failed:
        // A refused write: it was attempted, and the level read before and after is the same 0.3,
        // unmuted. In the log line this becomes 30% for both levels and changed=False.
        result.write_attempted = true;
        result.previous = audio::EndpointCapabilities{.endpoint_id = endpoint_id, .volume_scalar = 0.3, .is_muted = false};
        result.capabilities = result.previous;
        result.error = audio::SET_LEVEL_REFUSED;
        break;
    }
    return result;
  }

 private:
  std::shared_ptr<VolumeScript> script_;
};

class EndpointVolumeLogTest : public EngineOverLink {
 protected:
  EndpointVolumeLogTest() : EndpointVolumeLogTest(std::make_shared<VolumeScript>()) {}
  std::shared_ptr<VolumeScript> script;

 private:
  // Here too the script is made first and handed to the base through the options. The endpoint id
  // is set in the body, before SetUp starts the engine, and returns in the warning for the refused
  // write.
  explicit EndpointVolumeLogTest(std::shared_ptr<VolumeScript> s) : EngineOverLink(options_for(s)), script(s) {
    h.mic_script->endpoint_id = "{0.0.1.00000000}.{77aa}";
  }
  static HarnessOptions options_for(const std::shared_ptr<VolumeScript>& s) {
    HarnessOptions options;
    options.tweak = [s](EngineServices& services) {
      // Writers built by separate calls share one script, so the outcomes go on in order even if
      // the engine asks for a new writer.
      services.make_endpoint_volume_writer = [s] { return std::make_unique<ScriptedVolumeWriter>(s); };
    };
    return options;
  }
};

TEST_F(EndpointVolumeLogTest, AWriterFaultAndARefusedWriteWarnAndTheNoOpWriterLogsNothing) {
  using Outcome = VolumeScript::Outcome;
  {
    std::lock_guard lock(script->mutex);
    // One outcome for each of the three device selections below, with the silent one in the
    // middle.
    script->outcomes = {Outcome::raise, Outcome::unsupported, Outcome::failed};
  }
  // The audio thread runs the writes in order and their results reach the
  // log in that order, so the last line shows the others are in.
  for (const char* id : {"d1", "d2", "d3"}) {
    // The selection succeeds whatever the level write does; a fault in the writer shows only in
    // the log.
    EXPECT_EQ(respond("audio.select_device", id, Json{{"device_name", "Desk Mic"}}).value("success", false), true);
  }
  // Three writes give two lines, because the unsupported one logs nothing.
  ASSERT_TRUE(h.run_until([&] { return engine_records(capture, "mic_auto_level").size() == 2; }));
  const auto lines = engine_records(capture, "mic_auto_level");
  // The exception does not end the audio thread's work: its type and text go on the second line of
  // the warning, and the writes after it still run.
  EXPECT_EQ(lines[0],
            (Record{"corvane.engine", Level::warning,
                    "mic_auto_level writer raised reason=device_selected\nstd::runtime_error: driver fault"}));
  EXPECT_EQ(lines[1], (Record{"corvane.engine", Level::warning,
                              "mic_auto_level reason=device_selected endpoint={0.0.1.00000000}.{77aa} "
                              "outcome=failed error=set_level_refused target_level=90% previous_level=30% "
                              "current_level=30% previous_muted=False current_muted=False changed=False"}));
}

}  // namespace
}  // namespace corvane
