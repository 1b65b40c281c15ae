// What the engine hands every recognition client it builds (the command
// vocabulary, the biasing lists, its hooks, the spellcheck-of-finals
// provider only with a proxy client), and the session's mode flags as the
// active client and the environment decide them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/postedit/llm_proxy_client.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_keyterms.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/stt/assembly_stt_client.h"
#include "corvane/stt/serving_socket_client.h"
#include "corvane/stt/stt_failover.h"
#include "corvane/intake/engine_dispatch_views.h"
#include "corvane/tests/fakes/config_recording_stt_client.h"
#include "corvane/tests/fakes/dispatch_fakes.h"
#include "corvane/tests/fakes/fake_llm_proxy.h"
#include "corvane/tests/support/engine_harness.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::ConfigClientScript;
using test::ConfigRecordingSttClient;
using test::EngineHarness;
using test::read_until;
using test::send_json;

using Env = std::map<std::string, std::string>;

using NoopLlmProxy = test::FakeLlmProxy;

// The match is on the whole line, so a logged message that differs only in its millisecond figure
// does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Order and repeats are kept, because the result is compared as a list with what a client
// recorded.
std::vector<std::string> utf8_all(const std::vector<std::u32string>& phrases) {
  std::vector<std::string> out;
  for (const std::u32string& phrase : phrases) out.push_back(base::u32_to_utf8(phrase));
  return out;
}

// An engine whose clients come from `script`, over `env` only.
test::HarnessOptions options_for(const std::shared_ptr<ConfigClientScript>& script,
                                 const std::shared_ptr<Env>& env, bool with_proxy = false) {
  test::HarnessOptions options;
  // The lambda holds shared pointers by value, so it can run after this function has returned.
  // Sharing `env` rather than copying the map lets a test change the variables of an engine that
  // is already built, as the mode flag cases below do.
  options.tweak = [script, env, with_proxy](EngineServices& services) {
    services.stt_clients = test::config_recording_clients(script);
    services.getenv = test::env_of(env);
    // Without the flag the harness's own setting stays, and the tests expect that to give a client
    // no spellcheck provider.
    if (with_proxy) services.vestrel_llm = std::make_shared<NoopLlmProxy>();
  };
  return options;
}

// The list is compared whole with a client's recorded calls, so a setter that is missing, called
// twice or called out of turn fails the tests. A new setter in the engine's configuration needs
// its place here.
const std::vector<std::string> kConfigOrder = {
    "set_command_phrases",        "set_parameterized_starters",  "set_newline_command_phrases",
    "set_dedup_command_vocab",    "set_voice_commands",          "set_keyterms",
    "set_engine_config_listener", "set_session_config_listener", "set_sync_caret_conversation_context",
    "set_document_context_payload"};

// Positions in `script->built` tell the clients apart: 0 and 1 come from the engine's
// construction, 2 and 3 from the session start. The macro phrase is sent between the two, so only
// the session's pair is expected to carry it.
TEST(ConfigureSttClient, EveryBuiltClientGetsTheVocabularyListsAndHooksInOrder) {
  struct Case {
    const char* name;
    bool with_proxy;
    std::vector<std::string> expected;
  };
  std::vector<std::string> with_spellcheck = kConfigOrder;
  with_spellcheck.push_back("set_commit_spellcheck");
  const Case cases[] = {
      {"no proxy client: finals are not spellchecked", false, kConfigOrder},
      {"proxy client: the spellcheck provider last", true, with_spellcheck},
  };
  for (const Case& c : cases) {
    // A new script for each case makes the positions start from 0 again.
    auto script = std::make_shared<ConfigClientScript>();
    EngineHarness h(options_for(script, std::make_shared<Env>(), c.with_proxy));
    Corvane::Impl& impl = h.engine->impl();
    // The construction's client, configured once the registry exists, and a
    // session's fresh one: each a primary and its failover fallback.
    ASSERT_EQ(script->built.size(), 2U) << c.name;
    // `set_keyterms` is already among the expected calls here, so at construction it is called
    // with an empty list rather than skipped.
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(script->built[i]->config_calls, c.expected) << c.name;
      EXPECT_TRUE(script->built[i]->keyterms.empty()) << c.name;
    }
    ASSERT_TRUE(h.start()) << c.name;
    test::WsTestClient& ui = h.connect();
    // This has to be answered before the session starts, since the session's clients are expected
    // to get the phrase while they are being configured.
    ASSERT_TRUE(send_json(ui, command("commands.configure", "c1", Json{{"phrases", Json::array({"insert exam"})}})));
    ASSERT_TRUE(read_until(ui, "commands.configure.response", std::string("c1")).back().is_object()) << c.name;
    ASSERT_TRUE(send_json(ui, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
    ASSERT_TRUE(read_until(ui, "session.start.response", std::string("r1")).back().is_object()) << c.name;
    ASSERT_EQ(script->built.size(), 4U) << c.name;

    // The registry is read after the macro was added. The loop below holds all four clients to
    // these same lists, so the macro trigger must not leave the construction's pair different from
    // them.
    const commands::CommandRegistry& registry = impl.text.command_processor->registry();
    EXPECT_EQ(script->built[2]->config_calls, c.expected) << c.name;
    EXPECT_EQ(script->built[3]->config_calls, c.expected) << c.name;
    for (const auto& client : script->built) {
      EXPECT_EQ(client->command_phrases, registry.get_multi_word_phrases()) << c.name;
      EXPECT_EQ(client->starters, registry.get_holdback_starter_phrases()) << c.name;
      EXPECT_EQ(client->newline_phrases, registry.get_newline_command_phrases()) << c.name;
      EXPECT_EQ(client->dedup_vocab, registry.get_model_formatted_trigger_phrases()) << c.name;
      // Without this check, two empty lists would compare equal above and the test would pass with
      // no vocabulary at all.
      EXPECT_FALSE(client->command_phrases.empty()) << c.name;
      EXPECT_EQ(client->voice_commands, utf8_all(registry.get_keyterm_phrases())) << c.name;
      EXPECT_EQ(client->caret_context, std::optional<bool>(true)) << c.name;
      EXPECT_EQ(static_cast<bool>(client->commit_spellcheck), c.with_proxy) << c.name;
    }
    // The session's client gets the macro triggers on their own list,
    // apart from the voice commands.
    for (std::size_t i = 2; i < 4; ++i) {
      EXPECT_EQ(script->built[i]->keyterms, std::vector<std::string>{"insert exam"}) << c.name;
    }

    // The arm hook reaches the engine.
    script->built[2]->session_listener(
        SttSessionConfig::from_session_created(Json{{"type", "session_created"}, {"commit_mode", "partial"}}));
    // The listener was called directly on the recorded client, with no socket involved, so a value
    // here shows that the hook was wired to this engine's state.
    ASSERT_TRUE(impl.recognition.stt_session_config.has_value()) << c.name;
    EXPECT_EQ(impl.recognition.stt_session_config->commit_mode, "partial") << c.name;

    // The caret snapshot hook reads the engine's caret tracker: a field
    // blank on both sides gives no snapshot.
    const DocumentContextProvider& snapshot = script->built[2]->document_context;
    // This is the stored hook itself, called twice below. The second call must see the new caret
    // text without the client being configured again, so the hook may not capture the text when it
    // is set.
    ASSERT_TRUE(snapshot) << c.name;
    // Space, newline and tab all count as blank here, so a field holding only white space is
    // treated like an empty one.
    impl.text.caret_tracker.update_caret(U" \n", U"\t", "f-1", "");
    EXPECT_FALSE(snapshot().has_value()) << c.name;
    impl.text.caret_tracker.update_caret(U"Plan: rest", U"", "f-1", "");
    const std::optional<Json> reading = snapshot();
    ASSERT_TRUE(reading.has_value()) << c.name;
    EXPECT_EQ(reading->value("text_before", ""), "Plan: rest") << c.name;
  }
}

// Here the registry's own factory returns the failover client, so the engine gets one object and
// has to reach both children through it. The children record the calls, which is how the test sees
// that neither was passed over.
TEST(ConfigureSttClient, AFailoverClientsChildrenAreBothConfigured) {
  auto script = std::make_shared<ConfigClientScript>();
  test::HarnessOptions options;
  options.tweak = [script](EngineServices& services) {
    auto registry = std::make_shared<SttClientRegistry>();
    registry->classes[SttMode::ASSEMBLY] =
        SttClientClass{"FailoverSttClient", [script](const SttClientConfig&) -> std::shared_ptr<SttClient> {
                         // The two `make` calls are arguments of one call, so C++ does not fix
                         // which runs first and `built[0]` may be either child. The test can live
                         // with that because it expects the same calls on both.
                         return std::make_shared<FailoverSttClient>(script->make("assembly"), script->make("mistral"),
                                                                    FailoverSttClientOptions{});
                       }};
    services.stt_clients = registry;
    services.vestrel_llm = std::make_shared<NoopLlmProxy>();
  };
  options.settings.stt_mode = SttMode::ASSEMBLY;
  EngineHarness h(options);
  // Two clients mean the factory ran once: the construction built one failover pair and no session
  // has started.
  ASSERT_EQ(script->built.size(), 2U);
  std::vector<std::string> expected = kConfigOrder;
  expected.push_back("set_commit_spellcheck");
  EXPECT_EQ(script->built[0]->config_calls, expected);
  EXPECT_EQ(script->built[1]->config_calls, expected);
}

// The configuration frame a real provider client sends on its next
// connection: the spellcheck entry only with a proxy client, and the
// protected terms as of that connection: the words of the dictionary the
// app pushed, lower-case, each once, sorted.
TEST(ConfigureSttClient, EachConnectCarriesTheCurrentProtectedTerms) {
  // Both rounds push the same dictionaries, so the proxy client alone accounts for the entry being
  // there or not.
  for (const bool with_proxy : {false, true}) {
    test::HarnessOptions options;
    options.settings.stt_mode = SttMode::ASSEMBLY;
    options.tweak = [with_proxy](EngineServices& services) {
      services.stt_clients = std::make_shared<const SttClientRegistry>(production_stt_clients());
      if (with_proxy) services.vestrel_llm = std::make_shared<NoopLlmProxy>();
    };
    EngineHarness h(options);
    ASSERT_TRUE(h.start());
    test::WsTestClient& app = h.connect();
    Corvane::Impl& impl = h.engine->impl();
    // The session client may be wrapped, so the socket client is looked up through it before the
    // cast; the cast gives null if another provider's client is found. The pointer does not own
    // the client and is used across both pushes, so the second frame shows that the same client
    // picks up new terms.
    auto* client = dynamic_cast<AssemblySttClient*>(serving_socket_client(*impl.recognition.stt_client));
    ASSERT_NE(client, nullptr);
    // An ASSERT needs a function that returns void, and it leaves only this lambda: after a failed
    // push the test body goes on to its next line.
    const auto push = [&](const char* request_id, Json entries) {
      ASSERT_TRUE(send_json(app, command("personal_dictionary.update", request_id, Json{{"entries", entries}})));
      ASSERT_TRUE(read_until(app, "personal_dictionary.update.response", std::string(request_id)).back().is_object());
    };
    push("d1", Json::array({Json{{"misspelled", "lasics"}, {"correct", "Lasix"}}}));
    // The frame is taken between the two pushes and kept as a value, so the later dictionary
    // cannot change it.
    const Json first = client->config_frame();
    // Only the correct spellings count, split into words: "Lasix", "Dr Smith" and "Smith" give
    // lasix, dr, smith and smith, which come out as dr, lasix, smith. The misspelled "smyth" must
    // not appear.
    push("d2", Json::array({Json{{"misspelled", "lasics"}, {"correct", "Lasix"}},
                            Json{{"misspelled", "dr smyth"}, {"correct", "Dr Smith"}},
                            Json{{"misspelled", "smyth"}, {"correct", "Smith"}}}));
    const Json reconnect = client->config_frame();
    if (!with_proxy) {
      EXPECT_FALSE(first.contains("commit_spellcheck"));
      EXPECT_FALSE(reconnect.contains("commit_spellcheck"));
      continue;
    }
    ASSERT_TRUE(first.contains("commit_spellcheck"));
    ASSERT_TRUE(reconnect.contains("commit_spellcheck"));
    // The whole entry is compared, so a second key beside `protected_terms` would fail as well.
    EXPECT_EQ(first["commit_spellcheck"], (Json{{"protected_terms", Json::array({"lasix"})}}));
    EXPECT_EQ(reconnect["commit_spellcheck"], (Json{{"protected_terms", Json::array({"dr", "lasix", "smith"})}}));
  }
}

// The defaults describe a word-by-word client, which is why a case can write `{}` for it. The
// cases fill the struct by position, so a field added in the middle shifts the values in every row
// that lists them.
struct ModeFlags {
  bool sync_slice = false;
  bool coarse = false;
  bool final_only = false;
  bool dez = false;
  bool turn_replace = false;
  bool punctuation_authoritative = false;
  // The defaulted comparison takes in new fields by itself, but `flags_of` and the printer have to
  // be extended by hand.
  bool operator==(const ModeFlags&) const = default;
};

// GoogleTest uses this to print both sides of a failed comparison; the flags show as 0 or 1.
std::ostream& operator<<(std::ostream& out, const ModeFlags& f) {
  return out << "{sync=" << f.sync_slice << " coarse=" << f.coarse << " final_only=" << f.final_only
             << " dez=" << f.dez << " turn_replace=" << f.turn_replace
             << " punct_authoritative=" << f.punctuation_authoritative << "}";
}

// The values are given by position and must follow the field order of `ModeFlags`. The last one
// comes from the post processor, the others from the recognition state.
ModeFlags flags_of(const Corvane::Impl& impl) {
  return ModeFlags{impl.recognition.sync_slice_stt,       impl.recognition.coarse_segment_stt,
                   impl.recognition.final_only_commits,   impl.recognition.dez_endpointing,
                   impl.recognition.turn_replace_enabled, impl.text.post_processor->stream_punctuation_is_authoritative};
}

// This is compared letter for letter with the engine's log, so the two texts have to change
// together.
const std::string kSyncLine =
    "Assembly Sync STT active: slices close on stop / max duration / optional VAD pause; transcripts commit on "
    "arrival unless a parameterized command is still forming (select / go to / select X through Y)";

// The number is the speaking age of the case: 2900 for a partial-commit client, 10000 for a
// final-only one. A line that quotes another age does not match.
std::string dez_line(std::int64_t ms) {
  return "U3-Pro DEZ endpointing active: commits driven by DEZ end_of_turn; Silero VAD is UI-only and the max-age "
         "backstop bounds pending text at " +
         std::to_string(ms) + "ms while speaking";
}

TEST(SttModeAttributes, TheActiveClientAndTheEnvironmentDecideTheFlags) {
  struct Case {
    const char* name;
    bool coarse_client;
    bool sync_client;
    bool no_auto_punct;
    Env env;
    ModeFlags expected;
    std::int64_t max_age_ms;
    std::int64_t speaking_ms;
    std::int64_t settle_ms;
  };
  // The rows show which setting wins. With the lean profile off, the partial-commit pin and turn
  // replace have no effect, and the ages return to 1800 and 2200. A sync-slice client likewise
  // ignores both knobs, even when it also reports coarse segments.
  const Case cases[] = {
      {"word-by-word client", false, false, false, {}, {}, 1800, 2200, 0},
      {"coarse client, pin unset: partial", true, false, false, {}, {false, true, false, true, false, true}, 2800,
       2900, 300},
      {"coarse client, pin 0: final-only", true, false, false, {{"U3PRO_PARTIAL_COMMITS_ENABLED", "0"}},
       {false, true, true, true, false, true}, 10000, 10000, 0},
      {"coarse client, pin 1: partial", true, false, false, {{"U3PRO_PARTIAL_COMMITS_ENABLED", "1"}},
       {false, true, false, true, false, true}, 2800, 2900, 300},
      {"lean profile off: like a word-by-word client", true, false, false,
       {{"U3PRO_LEAN_PROFILE_ENABLED", "false"}, {"U3PRO_PARTIAL_COMMITS_ENABLED", "0"},
        {"U3PRO_TURN_REPLACE_ENABLED", "1"}},
       {}, 1800, 2200, 0},
      {"endpointing off", true, false, false, {{"U3PRO_DEZ_ENDPOINTING_ENABLED", "off"}},
       {false, true, false, false, false, true}, 2800, 2900, 300},
      {"turn replace on", true, false, false, {{"U3PRO_TURN_REPLACE_ENABLED", "yes"}},
       {false, true, false, true, true, true}, 2800, 2900, 300},
      {"sync-slice client: no coarse profile whatever it reports", true, true, false,
       {{"U3PRO_PARTIAL_COMMITS_ENABLED", "0"}, {"U3PRO_TURN_REPLACE_ENABLED", "1"}},
       {true, false, false, false, false, false}, 1800, 2200, 0},
      {"coarse client without auto-punctuation", true, false, true, {}, {false, true, false, true, false, false},
       2800, 2900, 300},
  };
  for (const Case& c : cases) {
    auto script = std::make_shared<ConfigClientScript>();
    auto env = std::make_shared<Env>();
    EngineHarness h(options_for(script, env));
    Corvane::Impl& impl = h.engine->impl();
    *env = c.env;
    // Each client takes these values when it is made, so they are set before `make_stt_client`
    // runs. The engine was built with an empty environment, and the case's own variables apply
    // only from the refresh below.
    script->coarse_segments = c.coarse_client;
    script->sync_slices = c.sync_client;
    impl.recognition.stt_client = impl.make_stt_client();
    impl.text.no_auto_punct_active = c.no_auto_punct;
    // Left over from an earlier connection: cleared by every refresh.
    impl.recognition.stt_session_config = SttSessionConfig::from_session_created(Json{{"commit_mode", "final_only"}});
    // The capture opens after the engine is built and before the refresh, so it holds the
    // refresh's lines and none from the construction.
    base::log::Capture capture;
    impl.refresh_stt_mode_attributes();

    EXPECT_EQ(flags_of(impl), c.expected) << c.name;
    EXPECT_TRUE(impl.recognition.max_age_backstop_enabled) << c.name;
    EXPECT_FALSE(impl.recognition.stt_session_config.has_value()) << c.name;
    EXPECT_EQ(impl.session.llm_max_pending_age_ms, c.max_age_ms) << c.name;
    EXPECT_EQ(impl.recognition.max_pending_age_while_speaking_ms, c.speaking_ms) << c.name;
    EXPECT_EQ(impl.recognition.u3pro_word_count_settle_ms, c.settle_ms) << c.name;
    // The scheduler has to report the same limit as the recognition state; a refresh that updated
    // only one of them would fail here.
    EXPECT_EQ(impl.token_path->scheduler().max_pending_age_while_speaking_ms(), c.speaking_ms) << c.name;
    const std::vector<std::string> lines = capture.messages("corvane.engine");
    // Each line is checked both ways: it must be logged when its flag is on and be absent when the
    // flag is off.
    EXPECT_EQ(contains(lines, kSyncLine), c.expected.sync_slice) << c.name;
    EXPECT_EQ(contains(lines, dez_line(c.speaking_ms)), c.expected.dez) << c.name;
  }
}

TEST(SttModeAttributes, TheConstructionsRefreshLeavesThePostProcessorToTheSessionStart) {
  auto script = std::make_shared<ConfigClientScript>();
  // This is set before the harness exists because the engine makes its first client while it is
  // being constructed.
  script->coarse_segments = true;
  EngineHarness h(options_for(script, std::make_shared<Env>()));
  Corvane::Impl& impl = h.engine->impl();
  EXPECT_TRUE(impl.recognition.coarse_segment_stt);
  EXPECT_TRUE(impl.recognition.dez_endpointing);
  // Built after the first refresh: its flag keeps its start value.
  EXPECT_FALSE(impl.text.post_processor->stream_punctuation_is_authoritative);
  // Unlike the post processor, the scheduler already has the coarse client's speaking age before
  // any session starts.
  EXPECT_EQ(impl.token_path->scheduler().max_pending_age_while_speaking_ms(), 2900);

  ASSERT_TRUE(h.start());
  test::WsTestClient& ui = h.connect();
  ASSERT_TRUE(send_json(ui, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
  ASSERT_TRUE(read_until(ui, "session.start.response", std::string("r1")).back().is_object());
  EXPECT_TRUE(impl.text.post_processor->stream_punctuation_is_authoritative);
}

// The construction's pair brings `script->built` to two and the session's pair to four. The size
// check in the factory therefore lets the first primary stand and makes only the session's primary
// fail, so the coarse flags can be seen set before they are cleared.
TEST(SttModeAttributes, AFailoverToAProviderWithoutCoarseSegmentsClearsTheirFlags) {
  auto script = std::make_shared<ConfigClientScript>();
  test::HarnessOptions options;
  options.settings.stt_mode = SttMode::ASSEMBLY;
  options.tweak = [script](EngineServices& services) {
    auto registry = std::make_shared<SttClientRegistry>();
    registry->classes[SttMode::ASSEMBLY] = SttClientClass{
        "FailoverSttClient", [script](const SttClientConfig& config) -> std::shared_ptr<SttClient> {
          // The switch is turned between two separate statements, so the primary is made with
          // coarse segments and the fallback without. Making both within one call would leave that
          // order open.
          script->coarse_segments = true;
          std::shared_ptr<ConfigRecordingSttClient> primary = script->make("assembly");
          script->coarse_segments = false;
          std::shared_ptr<ConfigRecordingSttClient> fallback = script->make("mistral");
          for (const auto& child : {primary, fallback}) {
            child->set_on_status(config.on_status);
            child->set_on_terminal_failure(config.on_terminal_failure);
          }
          // The session's primary gives up as soon as it runs.
          if (script->built.size() > 2) primary->fail_run_with = SttFailure{.code = "stt_provider_down"};
          FailoverSttClientOptions failover;
          // The engine's callback is passed on so that it hears of the switch and can refresh its
          // flags.
          failover.on_failover = config.on_failover;
          return std::make_shared<FailoverSttClient>(primary, fallback, std::move(failover));
        }};
    services.stt_clients = registry;
    // The lookup finds nothing, so the engine's defaults apply and variables set on the machine
    // cannot change the flags.
    services.getenv = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  };
  EngineHarness h(options);
  Corvane::Impl& impl = h.engine->impl();
  EXPECT_TRUE(impl.recognition.coarse_segment_stt);
  EXPECT_TRUE(impl.recognition.dez_endpointing);
  ASSERT_TRUE(h.start());
  test::WsTestClient& ui = h.connect();
  ASSERT_TRUE(send_json(ui, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
  ASSERT_TRUE(read_until(ui, "session.start.response", std::string("r1")).back().is_object());
  // The client's switch and the engine's reaction are awaited one after the other, because the
  // flags need not have changed yet when the client reports the failover.
  ASSERT_TRUE(h.run_until([&] { return impl.recognition.stt_client->failed_over(); }));
  ASSERT_TRUE(h.run_until([&] { return !impl.recognition.coarse_segment_stt; }));
  // These are read with no further wait, so they must have been cleared by the time
  // `coarse_segment_stt` is.
  EXPECT_FALSE(impl.recognition.final_only_commits);
  EXPECT_FALSE(impl.recognition.dez_endpointing);
  EXPECT_FALSE(impl.recognition.turn_replace_enabled);
  EXPECT_FALSE(impl.text.post_processor->stream_punctuation_is_authoritative);
  // A coarse client with partial commits has 300 here; falling back to the other provider takes it
  // to 0.
  EXPECT_EQ(impl.recognition.u3pro_word_count_settle_ms, 0);
}

// The boundary holds an engine takes from the recognition client it is
// built with.
struct Holds {
  std::int64_t in_word_continuation_ms = 0;
  std::int64_t fragment_grace_ms = 0;
  std::int64_t command_ms = 0;
  bool operator==(const Holds&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Holds& h) {
  return out << "{in_word=" << h.in_word_continuation_ms << " grace=" << h.fragment_grace_ms
             << " command=" << h.command_ms << "}";
}

// The struct is filled by position: the in-word hold, the grace at maximum age, then the command
// hold.
Holds holds_of(const Corvane::Impl& impl) {
  const BoundaryConfig& config = impl.text.boundary_detector->config();
  return Holds{config.in_word_continuation_hold_ms, config.max_age_fragment_grace_ms, config.command_hold_ms};
}

TEST(RecognitionModeHolds, TheEngineBuildsTheHoldsOfItsRecognitionModeOnce) {
  struct Case {
    const char* name;
    bool coarse_client;
    bool sync_client;
    Env env;                                // the engine's environment lookup
    platform::env::ScopedEnv::Vars process;  // knobs read from the process environment
    Holds expected;
  };
  // In the clamped row, 9000 is cut to 5000 and "soon" cannot be read, so the grace stays at 300.
  // The command hold is only ever raised: 900 becomes 1200, while a configured 1500 stays. A value
  // of 0 for `U3PRO_COMMAND_HOLD_MS` turns the raise off and leaves 900.
  const Case cases[] = {
      {"word-by-word client", false, false, {}, {}, {450, 900, 900}},
      {"word-by-word client: the coarse knobs are not read", false, false,
       {{"U3PRO_IN_WORD_CONTINUATION_HOLD_MS", "100"}, {"U3PRO_MAX_AGE_FRAGMENT_GRACE_MS", "100"}}, {},
       {450, 900, 900}},
      {"sync-slice client: the command hold raised", false, true, {}, {}, {450, 900, 1200}},
      {"coarse client, endpointed", true, false, {}, {}, {150, 300, 1200}},
      {"coarse client, endpointing off: the command hold stays", true, false,
       {{"U3PRO_DEZ_ENDPOINTING_ENABLED", "0"}}, {}, {150, 300, 900}},
      {"coarse client, lean profile off: like a word-by-word client", true, false,
       {{"U3PRO_LEAN_PROFILE_ENABLED", "false"}}, {}, {450, 900, 900}},
      {"coarse client, a knob clamped and one unreadable", true, false,
       {{"U3PRO_IN_WORD_CONTINUATION_HOLD_MS", "9000"}, {"U3PRO_MAX_AGE_FRAGMENT_GRACE_MS", "soon"}}, {},
       {5000, 300, 1200}},
      {"coarse client, a longer command hold is never shortened", true, false, {}, {{"COMMAND_HOLD_MS", "1500"}},
       {150, 300, 1500}},
      {"coarse client, the command-hold raise off", true, false, {}, {{"U3PRO_COMMAND_HOLD_MS", "0"}},
       {150, 300, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The process variables must be in place before the harness builds the engine, which is when
    // the holds are worked out. The object lasts until the end of the round, so the session start
    // sees them too.
    const platform::env::ScopedEnv process(c.process);
    auto script = std::make_shared<ConfigClientScript>();
    script->coarse_segments = c.coarse_client;
    script->sync_slices = c.sync_client;
    EngineHarness h(options_for(script, std::make_shared<Env>(c.env)));
    Corvane::Impl& impl = h.engine->impl();
    EXPECT_EQ(holds_of(impl), c.expected);

    // A session on a client of the other kind keeps them.
    script->coarse_segments = !c.coarse_client;
    // The session's clients are made from the changed script, so the session runs in the other
    // mode from the one the holds were built for.
    script->sync_slices = false;
    ASSERT_TRUE(h.start());
    test::WsTestClient& ui = h.connect();
    ASSERT_TRUE(send_json(ui, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
    ASSERT_TRUE(read_until(ui, "session.start.response", std::string("r1")).back().is_object());
    // This proves that the session did change mode; without it, unchanged holds would show
    // nothing. In the first row they stay at 450, 900 and 900, although an engine built with a
    // coarse client gets 150, 300 and 1200.
    EXPECT_EQ(impl.recognition.coarse_segment_stt, !c.coarse_client);
    EXPECT_EQ(holds_of(impl), c.expected);
  }
}

// The maximum-age backstop over the holds and ages the engine built: a
// speaking buffer that ends inside a word is cut once its mode's fragment
// grace has passed.
TEST(RecognitionModeHolds, AMaxAgeCutWaitsOnlyForTheFragmentGraceOfTheMode) {
  struct Case {
    const char* name;
    bool coarse_client;
    // The value is the speaking age plus the grace: 2200 + 900 = 3100, and 2900 + 300 = 3200. The
    // coarse client waits longer before the age limit but is cut sooner after it.
    std::int64_t cut_at;  // after the buffer opened
  };
  const Case cases[] = {
      {"word-by-word client: 2200 ms and 900 ms of grace", false, 3100},
      {"coarse client: 2900 ms and 300 ms of grace", true, 3200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<ConfigClientScript>();
    script->coarse_segments = c.coarse_client;
    EngineHarness h(options_for(script, std::make_shared<Env>()));
    const Corvane::Impl& impl = h.engine->impl();

    // The rig takes its ages and boundary settings from the engine instead of repeating the
    // numbers, so a change in what the engine builds shows up as a different cut time.
    test::SchedulerRig rig(impl.recognition.max_pending_age_while_speaking_ms);
    rig.session.llm_max_pending_age_ms = impl.session.llm_max_pending_age_ms;
    rig.session.pause_state = PauseState::SPEAKING;
    rig.bd.config = dispatch_settings_from(impl.text.boundary_detector->config());
    // Any text counts as ending inside a word, so the cut has to wait for the grace period and
    // does not depend on how "pa" would be judged.
    rig.bd.fragment = [](std::u32string_view) { return true; };
    rig.fill(U"the patient denies chest pa", 5, 0, 0);
    rig.run_max_age_loop();
    // One millisecond short of the limit nothing may be committed, and the next millisecond must
    // bring the cut. Together the two steps pin the exact time, where a single long advance would
    // also accept an early cut.
    rig.clock.advance(c.cut_at - 1);
    EXPECT_TRUE(rig.commits.empty());
    rig.clock.advance(1);
    ASSERT_EQ(rig.commits.size(), 1U);
    EXPECT_EQ(rig.commits[0].at, c.cut_at);
    // The commit has to be marked as splitting a word, which tells this forced cut from one at a
    // word boundary.
    EXPECT_TRUE(rig.commits[0].word_split);
  }
}

}  // namespace
}  // namespace corvane
