// The whole-turn provider client against the scripted proxy over loopback:
// its configuration frame per connection, and the tokens a scripted session
// turns into, through the base client's emission.
#include "corvane/stt/assembly_stt_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "base/utf.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/latency_rows.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using base::Json;
using test::close_socket;
using test::FakeProxyScript;
using test::on_audio_bytes;
using test::on_config;
using test::send_json;
using test::session_created_frame;

constexpr std::int64_t kChunkSamples = 800;  // 50 ms at 16 kHz
constexpr std::int64_t kChunkBytes = 1600;

Json delta(const char* fields) { return test::typed_frame("text_delta", Json::parse(fields)); }

// What a test compares of a token.
struct Tok {
  std::string text;
  bool final = false;
  std::optional<std::int64_t> turn = std::nullopt;
  std::int64_t connection = 1;
  std::optional<std::string> turn_text = std::nullopt;
  std::optional<std::string> streamed = std::nullopt;
  bool revised = false;
  bool operator==(const Tok&) const = default;
};

std::optional<std::string> utf8(const std::optional<std::u32string>& text) {
  return text ? std::optional<std::string>(base::u32_to_utf8(*text)) : std::nullopt;
}

void PrintTo(const Tok& t, std::ostream* os) {
  *os << "{'" << t.text << "' final=" << t.final << " turn=" << (t.turn ? std::to_string(*t.turn) : "-")
      << " conn=" << t.connection << " turn_text=" << t.turn_text.value_or("-") << " streamed=" << t.streamed.value_or("-")
      << " revised=" << t.revised << "}";
}

std::vector<std::string> keys_of(const Json& frame) {
  std::vector<std::string> out;
  for (const auto& item : frame.items()) out.push_back(item.key());
  return out;
}

class AssemblyOverProxy : public ::testing::Test {
 protected:
  AssemblyOverProxy() { ring_.bind_loop(io_); }
  ~AssemblyOverProxy() override {
    if (client_ && task_.valid() && !task_.done()) {
      client_->request_stop();
      run_ended();
    }
  }

  std::shared_ptr<AssemblySttClient> make_client() {
    SttClientServices services;
    services.monotonic_s = stop_clock_.monotonic();
    services.stop_sleep = stop_clock_.sleeper();
    services.sleep = [](double, base::CancelToken token) -> asio::awaitable<void> {
      token.throw_if_cancelled();
      co_return;
    };
    services.unit_draw = [] { return 0.5; };
    SttClientConfig config;
    config.mode = SttMode::ASSEMBLY;
    config.ws_url = proxy_->url();
    config.auth_token = base::Secret("tok-1");
    config.on_status = [this](const SttStatus& status) { connected_ = connected_ || status.state == "connected"; };
    config.on_token = [this](const SttToken& token) {
      tokens_.push_back(Tok{base::u32_to_utf8(token.text), token.is_final, token.turn_order, token.connection,
                            utf8(token.turn_text), utf8(token.streamed_turn_text), token.turn_revised});
    };
    client_ = std::make_shared<AssemblySttClient>(config, services);
    return client_;
  }

  void register_commands() {
    const std::vector<std::u32string> phrases{U"new line", U"next line", U"new paragraph"};
    const std::vector<std::u32string> starters{U"select", U"go to"};
    client_->set_command_phrases(phrases);
    client_->set_parameterized_starters(starters);
    client_->set_newline_command_phrases(phrases);
  }

  void start() {
    task_ = base::spawn_task(io_.get_executor(), "stt", [client = client_, ring = &ring_](base::CancelToken t) {
      return client->run(*ring, std::move(t));
    });
  }

  // The proxy's thread never wakes this loop, so it runs in short slices
  // until `done` holds (bounded).
  bool until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      io_.restart();
      io_.run_for(2ms);
    }
    return true;
  }
  bool run_ended() { return until([&] { return task_.done(); }); }
  void stop_and_wait() {
    client_->request_stop();
    ASSERT_TRUE(run_ended());
  }
  void write_chunk(std::int64_t index) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kChunkSamples), static_cast<std::int16_t>(index + 1));
    ring_.write(samples);
  }
  Json config_of(std::size_t connection) const {
    const auto record = proxy_->connection(connection);
    if (!record || record->frames.empty() || !record->frames[0].json) return Json();
    return *record->frames[0].json;
  }

  std::unique_ptr<test::FakeSttProxy> proxy_ = std::make_unique<test::FakeSttProxy>();
  test::FakeStopClock stop_clock_;
  bool connected_ = false;
  asio::io_context io_;
  audio::AudioRingBuffer ring_;
  base::TaskHandle task_;
  std::shared_ptr<AssemblySttClient> client_;
  std::vector<Tok> tokens_;
};

TEST_F(AssemblyOverProxy, ConfigurationFrameKeysAndSettersFromTheNextConnection) {
  platform::env::ScopedEnv env{{"ASSEMBLY_STT_MODEL", std::nullopt}, {"ASSEMBLY_USE_MEDICAL_MODE", "off"}};
  proxy_->add_script("assembly", {on_config(send_json(session_created_frame())),
                                 on_audio_bytes(kChunkBytes, close_socket(1011))});
  proxy_->add_script("assembly", {on_config(send_json(session_created_frame()))});
  auto client = make_client();
  start();
  ASSERT_TRUE(until([&] { return connected_; }));
  const std::vector<std::string> keyterms{"Lasix", "  lasix ", "", "metoprolol"};
  const std::vector<std::string> commands{"new paragraph", "New Paragraph", "scratch that"};
  client->set_keyterms(keyterms);
  client->set_voice_commands(commands);
  client->set_session_id("sess-9");
  client->set_build_info("beta");
  client->set_commit_spellcheck([] { return std::optional<Json>(Json::parse(R"({"protected_terms":["Lasix"]})")); });
  write_chunk(0);
  ASSERT_TRUE(until([&] { return !config_of(1).is_null(); }));
  stop_and_wait();

  const Json first = config_of(0);
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"model", "sample_rate", "mode", "use_medical_mode",
                                                      "client_source", "capabilities", "voice_commands"}));
  EXPECT_EQ(first["model"], "universal-3-5-pro");
  EXPECT_EQ(first["sample_rate"], 16000);
  EXPECT_EQ(first["mode"], "max_accuracy");
  EXPECT_EQ(first["use_medical_mode"], false);
  EXPECT_EQ(first["voice_commands"], Json::array());

  const Json second = config_of(1);
  EXPECT_EQ(keys_of(second),
            (std::vector<std::string>{"model", "sample_rate", "mode", "use_medical_mode", "client_source",
                                      "capabilities", "session_id", "keyterms", "voice_commands",
                                      "build_channel", "commit_spellcheck"}));
  EXPECT_EQ(second["session_id"], "sess-9");
  EXPECT_EQ(second["keyterms"], Json::parse(R"(["Lasix","metoprolol"])"));
  EXPECT_EQ(second["voice_commands"], Json::parse(R"(["new paragraph","scratch that"])"));
  EXPECT_EQ(second["build_channel"], "beta");
  EXPECT_EQ(second["commit_spellcheck"], Json::parse(R"({"protected_terms":["Lasix"]})"));
}

TEST_F(AssemblyOverProxy, AFailingSpellcheckBuilderLeavesItsKeyOutAndTheFrameStillGoesOut) {
  base::log::Capture capture;
  proxy_->add_script("assembly", {on_config(send_json(session_created_frame())),
                                 on_config(send_json(delta(R"({"turn_order":1,"final_text":"ok then"})")))});
  auto client = make_client();
  client->set_commit_spellcheck([]() -> std::optional<Json> { throw std::runtime_error("terms unavailable"); });
  start();
  ASSERT_TRUE(until([&] { return !tokens_.empty(); }));
  stop_and_wait();
  EXPECT_FALSE(config_of(0).contains("commit_spellcheck"));
  // The stop's flush ends the open turn, with nothing left to add.
  EXPECT_EQ(tokens_, (std::vector<Tok>{{" ok then", false, 1}, {"", true, 1}}));
  bool warned = false;
  for (const std::string& line : capture.messages("corvane.stt")) {
    warned = warned || line.starts_with("V STT commit_spellcheck payload failed; finals use /spellcheck");
  }
  EXPECT_TRUE(warned);
}

struct TurnScenario {
  const char* name;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::vector<const char*> frames;
  std::vector<Tok> tokens;
  // The last ones, which only the stop's flush gives.
  std::size_t flushed_at_stop = 0;
};

TEST_F(AssemblyOverProxy, ScriptedTurnsGiveTheExactTokens) {
  const std::vector<TurnScenario> scenarios{
      {"growing final_text, a command straddling frames cut into its own token, a repeated final",
       {},
       {R"({"turn_order":1,"final_text":"the knee is stable new","text":"The knee is stable new"})",
        R"({"turn_order":1,"final_text":"the knee is stable new paragraph"})",
        R"({"turn_order":1,"final_text":"the knee is stable new paragraph plan"})",
        R"({"turn_order":1,"final_text":"the knee is stable new paragraph plan rest","end_of_turn":true})",
        R"({"turn_order":1,"final_text":"the knee is stable new paragraph plan rest","end_of_turn":true})"},
       {{" the knee is stable", false, 1},
        {" new paragraph", false, 1},
        {" plan", false, 1},
        {" rest", true, 1},
        {"", true, 1}}},
      {"a glued sentence held until the turn ends",
       {},
       {R"({"turn_order":1,"final_text":"She was here today.She"})",
        R"({"turn_order":1,"final_text":"She was here today.She said"})",
        R"({"turn_order":1,"final_text":"She was here today.She said","end_of_turn":true})"},
       {{" She was here", false, 1}, {" today.She said", true, 1}}},
      {"a leaked You before a newline command",
       {},
       {R"({"turn_order":1,"final_text":"You new line"})",
        R"({"turn_order":1,"final_text":"You new line.","end_of_turn":true})"},
       {{" new line.", true, 1}}},
      {"frames without final_text anchor by content and a back-filled final is not repeated",
       {},
       {R"({"turn_order":1,"text":"pain in her right knee. MRI"})",
        R"({"turn_order":1,"text":"her right knee. MRI showed tears.","end_of_turn":true})",
        R"({"turn_order":2,"text":"MRI showed tears. Plan is rest"})"},
       // The stop's flush releases the unended turn's volatile last word.
       {{" pain in her right knee.", false, 1},
        {" MRI showed tears.", true, 1},
        {" Plan is", false, 2},
        {" rest", true, 2}},
       1},
      {"turn replace on: the last token carries the turn's final and streamed words",
       {{"U3PRO_TURN_REPLACE_ENABLED", "1"}},
       {R"({"turn_order":3,"final_text":"the patient","text":"the patient"})",
        R"({"turn_order":3,"final_text":"the patient is stable","text":"The patient is stable.","end_of_turn":true})"},
       {{" the patient", false, 3},
        {" is stable", true, 3, 1, "The patient is stable.", "the patient is stable", true}}},
      {"a word-by-word model publishes character growth, no command cut",
       {{"ASSEMBLY_STT_MODEL", "universal-streaming-english"}},
       {R"({"turn_order":1,"text":"hello new paragraph"})",
        R"({"turn_order":1,"text":"hello new paragraph there","end_of_turn":true})"},
       {{" hello new paragraph", false, 1}, {" there", true, 1}}},
  };
  for (const TurnScenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    std::vector<std::pair<std::string, std::optional<std::string>>> vars{
        {"ASSEMBLY_STT_MODEL", std::nullopt}, {"U3PRO_TURN_REPLACE_ENABLED", std::nullopt},
        {"U3PRO_TEXT_DEDUP_ENABLED", std::nullopt}};
    for (const auto& var : s.env) {
      for (auto& entry : vars) {
        if (entry.first == var.first) entry.second = var.second;
      }
    }
    platform::env::ScopedEnv env{platform::env::ScopedEnv::Vars(vars.begin(), vars.end())};
    proxy_ = std::make_unique<test::FakeSttProxy>();
    tokens_.clear();
    FakeProxyScript script{on_config(send_json(session_created_frame()))};
    for (const char* frame : s.frames) script.push_back(on_config(send_json(delta(frame))));
    proxy_->add_script("assembly", script);
    make_client();
    register_commands();
    start();
    EXPECT_TRUE(until([&] { return tokens_.size() >= s.tokens.size() - s.flushed_at_stop; }));
    stop_and_wait();
    EXPECT_EQ(tokens_, s.tokens);
  }
}

// The session-model row: what the proxy announced wins, each value on its
// own, over what the client asked for (the default model, medical mode on).
TEST_F(AssemblyOverProxy, TheSessionModelRowTakesEachAnnouncedValueOverTheClientsRequest) {
  struct Case {
    const char* name;
    Json announced;
    Json row;  // speech_model, medical_mode, announced
  };
  const std::string requested(assembly::ASSEMBLY_DEFAULT_MODEL);
  const Case cases[] = {
      {"nothing announced", Json::object(), Json::array({requested, true, false})},
      {"only the medical mode", Json{{"medical_mode", false}}, Json::array({requested, false, true})},
      {"only the model", Json{{"speech_model", "U3-RT-Pro"}}, Json::array({"u3-rt-pro", true, true})},
  };
  platform::env::ScopedEnv env{{"ASSEMBLY_STT_MODEL", std::nullopt}, {"ASSEMBLY_USE_MEDICAL_MODE", std::nullopt}};
  const test::LatencyRows telemetry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    telemetry.clear("sess-model");
    proxy_ = std::make_unique<test::FakeSttProxy>();
    proxy_->add_script("assembly", {on_config(send_json(session_created_frame(c.announced)))});
    connected_ = false;
    make_client()->set_session_id("sess-model");
    start();
    ASSERT_TRUE(until([&] { return connected_; }));
    stop_and_wait();
    const std::vector<Json> rows = telemetry.rows("sess-model", "stt_session_model");
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(Json::array({rows[0]["speech_model"], rows[0]["medical_mode"], rows[0]["announced"]}), c.row);
  }
}

TEST_F(AssemblyOverProxy, AReconnectsNewSessionNumbersTurnsAfreshAndItsFinalOfAnOldTurnNumberIsDelivered) {
  proxy_->add_script("assembly", {on_config(send_json(session_created_frame())),
                                  on_config(send_json(delta(R"({"turn_order":0,"final_text":"first words"})"))),
                                  on_config(send_json(delta(R"({"turn_order":0,"final_text":"first words here","end_of_turn":true})"))),
                                  on_config(send_json(delta(R"({"turn_order":1,"final_text":"second part"})"))),
                                  on_audio_bytes(kChunkBytes, close_socket(1011))});
  proxy_->add_script("assembly", {on_config(send_json(session_created_frame())),
                                  on_config(send_json(delta(R"({"turn_order":0,"final_text":"fresh start"})"))),
                                  on_config(send_json(delta(R"({"turn_order":0,"final_text":"fresh start ends","end_of_turn":true})")))});
  make_client();
  start();
  ASSERT_TRUE(until([&] { return tokens_.size() >= 3; }));
  write_chunk(0);
  EXPECT_TRUE(until([&] { return tokens_.size() >= 5; }));
  stop_and_wait();
  EXPECT_EQ(tokens_, (std::vector<Tok>{{" first words", false, 0, 1},
                                       {" here", true, 0, 1},
                                       {" second part", false, 1, 1},
                                       {" fresh start", false, 0, 2},
                                       {" ends", true, 0, 2}}));
  EXPECT_EQ(client_->last_turn_order(), 0);
}

TEST_F(AssemblyOverProxy, ARepeatedSessionCreatedOnTheSameSocketKeepsTheTurnSoFar) {
  proxy_->add_script("assembly", {on_config(send_json(session_created_frame())),
                                  on_config(send_json(delta(R"({"turn_order":1,"final_text":"the knee is"})"))),
                                  on_config(send_json(session_created_frame())),
                                  on_config(send_json(delta(R"({"turn_order":1,"final_text":"the knee is stable"})"))),
                                  on_config(send_json(delta(
                                      R"({"turn_order":1,"final_text":"the knee is stable today","end_of_turn":true})")))});
  make_client();
  start();
  ASSERT_TRUE(until([&] { return !tokens_.empty() && tokens_.back().final; }));
  stop_and_wait();
  // Each session_created counts a connection, as announced; the words of the
  // turn are typed once.
  EXPECT_EQ(tokens_, (std::vector<Tok>{{" the knee is", false, 1, 1}, {" stable", false, 1, 2}, {" today", true, 1, 2}}));
  EXPECT_EQ(proxy_->accepts(), 1u);
}

struct HoldbackCase {
  const char* name;
  std::vector<const char*> frames;
  std::size_t streamed;  // tokens before the stop
  // Sent by the proxy once the stop's silence pad is in, during the drain.
  std::vector<const char*> during_drain;
  std::vector<Tok> after_stop;
};

TEST_F(AssemblyOverProxy, TheStopFlushFinalizesAnUnendedTurnOnceAfterTheDrainAndDefersToARealFinal) {
  constexpr std::int64_t kPadBytes = 56 * kChunkBytes;  // 2.8 s of 50 ms chunks
  const std::vector<HoldbackCase> cases{
      {"a last turn without end_of_turn is flushed once, after the drain, the held command word included",
       {R"({"turn_order":2,"final_text":"the knee is stable new"})"},
       1,
       {},
       {{" new", true, 2}}},
      {"without final_text the volatile last word is released",
       {R"({"turn_order":2,"text":"she reports knee pain"})"},
       1,
       {},
       {{" pain", true, 2}}},
      {"a real final already ended the turn: the flush does nothing",
       {R"({"turn_order":2,"final_text":"the knee is stable new"})",
        R"({"turn_order":2,"final_text":"the knee is stable new line","end_of_turn":true})"},
       2,
       {},
       {}},
      {"a real final during the drain wins and the flush does nothing",
       {R"({"turn_order":2,"final_text":"the knee is stable new"})"},
       1,
       {R"({"turn_order":2,"final_text":"the knee is stable new line","end_of_turn":true})"},
       {{" new line", true, 2}}},
  };
  for (const HoldbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::env::ScopedEnv env{{"ASSEMBLY_STT_MODEL", std::nullopt}, {"U3PRO_TEXT_DEDUP_ENABLED", std::nullopt}};
    proxy_ = std::make_unique<test::FakeSttProxy>();
    stop_clock_ = test::FakeStopClock();
    tokens_.clear();
    FakeProxyScript script{on_config(send_json(session_created_frame()))};
    for (const char* frame : c.frames) script.push_back(on_config(send_json(delta(frame))));
    for (const char* frame : c.during_drain) script.push_back(on_audio_bytes(kPadBytes, send_json(delta(frame))));
    proxy_->add_script("assembly", script);
    make_client();
    register_commands();
    start();
    ASSERT_TRUE(until([&] { return tokens_.size() >= c.streamed; }));
    // The drain ends once the proxy's trailing frames are in; nothing may
    // be flushed before it ends.
    std::optional<std::size_t> at_drain_end;
    stop_clock_.hold_waits_of(4.0, [&] {
      if (tokens_.size() < c.streamed + c.during_drain.size()) return false;
      at_drain_end = tokens_.size();
      return true;
    });
    stop_and_wait();
    EXPECT_EQ(at_drain_end, c.streamed + c.during_drain.size());
    std::vector<Tok> after(tokens_.begin() + static_cast<std::ptrdiff_t>(c.streamed), tokens_.end());
    EXPECT_EQ(after, c.after_stop);
    // Harmless once the turn is finalized.
    client_->flush_holdback_on_stop();
    EXPECT_EQ(tokens_.size(), c.streamed + c.after_stop.size());
  }
}

TEST_F(AssemblyOverProxy, OnAWarmPressTheStopFlushLandsBeforeThePressEnds) {
  platform::env::ScopedEnv env{{"ASSEMBLY_STT_MODEL", std::nullopt}, {"U3PRO_TEXT_DEDUP_ENABLED", std::nullopt}};
  proxy_->add_script("assembly",
                     {on_config(send_json(session_created_frame({{"warm_segments", true},
                                                                 {"force_endpoint_policy", "hard_pause"}}))),
                      on_config(send_json(delta(R"({"turn_order":2,"final_text":"the knee is stable new"})"))),
                      test::on_vad_pause("stop", send_json(test::typed_frame("segment_done")))});
  make_client();
  register_commands();
  client_->request_warm_segments();
  start();
  ASSERT_TRUE(until([&] { return tokens_.size() == 1; }));
  std::optional<std::vector<Tok>> at_press_end;
  const base::TaskHandle waiter =
      base::spawn_task(io_.get_executor(), "press end", [this, &at_press_end](base::CancelToken) -> asio::awaitable<void> {
        co_await client_->wait_segment_end();
        at_press_end = tokens_;
      });
  // segment_done, not the wait's end, ends the press.
  stop_clock_.hold_waits_of(6.0, [] { return false; });
  client_->request_stop();
  ASSERT_TRUE(until([&] { return waiter.done(); }));
  EXPECT_TRUE(client_->segment_idle());
  EXPECT_TRUE(client_->segment_ended_cleanly());
  ASSERT_TRUE(at_press_end.has_value());
  EXPECT_EQ(*at_press_end, (std::vector<Tok>{{" the knee is stable", false, 2}, {" new", true, 2}}));
  client_->close_warm_connection();
  ASSERT_TRUE(run_ended());
}

TEST(AssemblySttClientConstruction, ItsOwnSocketPathAndAStopWaitThatCoversTheColdStop) {
  platform::env::ScopedEnv env{{"ASSEMBLY_STT_MODEL", std::nullopt}};
  SttClientConfig config;
  config.ws_url = "wss://proxy.test/v1/tarvik/dareduziv/ws/stt";
  const AssemblySttClient client(config);
  EXPECT_EQ(client.proxy_url(), "wss://proxy.test/v1/tarvik/dareduziv/ws/stt/assembly");
  EXPECT_TRUE(client.uses_coarse_stable_segments());
  // The engine's wait covers the send drain, the longer response wait and
  // the close, so a cold stop's flush is not cancelled.
  EXPECT_GT(client.stop_task_wait_s(), 1.0 + 2.8 + 4.0);
}

TEST(AssemblySttClientConstruction, PromptAndAgentContextReachTheNextFrameUntilCleared) {
  SttClientConfig config;
  config.ws_url = "wss://proxy.test/v1/tarvik/dareduziv/ws/stt";
  AssemblySttClient client(config);
  EXPECT_FALSE(client.config_frame().contains("prompt"));
  EXPECT_FALSE(client.config_frame().contains("agent_context"));

  client.set_prompt("Cardiology follow-up");
  client.set_agent_context("clinic note");
  const base::Json set = client.config_frame();
  EXPECT_EQ(set["prompt"], "Cardiology follow-up");
  EXPECT_EQ(set["agent_context"], "clinic note");

  // An empty text clears like none does.
  client.set_prompt("");
  client.set_agent_context(std::nullopt);
  const base::Json cleared = client.config_frame();
  EXPECT_FALSE(cleared.contains("prompt"));
  EXPECT_FALSE(cleared.contains("agent_context"));
}

TEST(AssemblySttClientConstruction, TheProductionRegistryServesEachModeWithItsClient) {
  const SttClientRegistry registry = production_stt_clients();
  SttClientConfig config;
  config.ws_url = "wss://proxy.test/v1/tarvik/dareduziv/ws/stt";
  for (const auto& [mode, name] : std::vector<std::pair<SttMode, std::string>>{
           {SttMode::ASSEMBLY, "AssemblySttClient"},
           {SttMode::MISTRAL, "MistralSttClient"},
           {SttMode::ASSEMBLY_SYNC, "AssemblySyncSttClient"}}) {
    const SttClientClass& entry = registry.classes.at(mode);
    EXPECT_EQ(entry.name, name);
    const std::shared_ptr<SttClient> client = entry.make(config);
    EXPECT_EQ(client->class_name(), name);
  }
  EXPECT_EQ(registry.classes.at(SttMode::ASSEMBLY).make(config)->proxy_url(),
            "wss://proxy.test/v1/tarvik/dareduziv/ws/stt/assembly");
  EXPECT_EQ(registry.classes.at(SttMode::ASSEMBLY_SYNC).make(config)->proxy_url(),
            "https://proxy.test/v1/tarvik/dareduziv/stt/sync");
}

}  // namespace
}  // namespace corvane
