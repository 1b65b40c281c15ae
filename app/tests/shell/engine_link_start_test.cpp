// The engine link as the registration makes it: the engine's environment
// from what the credential store, the configuration and the app's own
// environment hold at the start, the registry's entries for the link, and
// the link's clock ending the waits still pending when the link goes.
#include "app/shell/registration/engine_link_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/account/auth/auth_repository.h"
#include "app/core/logging/logging_service.h"
#include "app/engine_link/engine_clock.h"
#include "app/engine_link/engine_link_world.h"
#include "app/engine_link/engine_process.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

// Copies the value out so that a name that is absent (nullopt) and one set to an empty string
// compare as different.
std::optional<std::string> valueOf(const EngineEnvironment& env, std::string_view name) {
  const std::string* value = env.find(name);
  return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

// Each row gives the stored keys and the app's environment, and expects the token, user id and
// speech mode that result. The impersonation token beats the user's own, and evaluation flags beat
// the stored switch.
TEST(EngineLinkStart, TheEnginesEnvironmentComesFromTheStoreTheConfigurationAndTheAppsEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> stored;
    std::map<std::string, std::string> appEnv;
    std::optional<std::string> authToken;
    std::optional<std::string> userId;
    std::string sttMode;
  };
  const Case cases[] = {
      {"signed out", {}, {}, std::nullopt, std::nullopt, "ASSEMBLY"},
      {"signed in", {{"jwt_token", "user-token"}, {"tarvik_account_id", "42"}}, {}, "user-token", "42", "ASSEMBLY"},
      {"an impersonation's token wins",
       {{"jwt_token", "user-token"}, {"impersonate_jwt_token", "support-token"}, {"tarvik_account_id", "42"}},
       {},
       "support-token",
       "42",
       "ASSEMBLY"},
      {"the stored speech-mode switch", {{"stt_assembly_sync_api_enabled", "true"}}, {}, std::nullopt, std::nullopt,
       "ASSEMBLY_SYNC"},
      {"evaluation flags decide alone",
       {{"stt_assembly_sync_api_enabled", "true"}},
       {{"EVAL_FEATURE_FLAGS_JSON", R"({"tarvik_dareduziv_assembly_u35pro": false})"}},
       std::nullopt,
       std::nullopt,
       "MISTRAL"},
  };
  for (const Case& c : cases) {
    // A new world for each row, so keys stored by one case cannot reach the next.
    RegistrationWorld world;
    ASSERT_EQ(world.registerAll(), nullptr) << c.name;
    SecureStorage& secure = world.registry.get<SecureStorage>();
    for (const auto& [key, value] : c.stored) secure.write(key, value);
    // The chunk duration is handed in as a setting and has to turn up unchanged as "40" in the
    // engine's environment.
    RuntimeConfigLoader config(
        RuntimeConfigSettings{{{"STT_CHUNK_DURATION_MS", "40"}}, true, world.root.path().toStdString()},
        world.registry.get<LoggingService>());
    EngineLinkStart start;
    const std::map<std::string, std::string> appEnv = c.appEnv;
    // The lambda holds its own copy of the map and so does not depend on the loop's variables. An
    // unknown name gives nullopt, which means unset, not empty.
    start.appEnv = [appEnv](std::string_view name) -> std::optional<std::string> {
      auto found = appEnv.find(std::string(name));
      return found != appEnv.end() ? std::optional<std::string>(found->second) : std::nullopt;
    };

    const EngineEnvironment env = buildEngineEnvironment(
        engineEnvironmentInputs(secure, config, world.environment, start), world.registry.get<LoggingService>());
    EXPECT_EQ(valueOf(env, "VESTREL_AUTH_TOKEN"), c.authToken) << c.name;
    EXPECT_EQ(valueOf(env, "SENTRY_USER_ID"), c.userId) << c.name;
    EXPECT_EQ(valueOf(env, "STT_MODE"), c.sttMode) << c.name;
    // The local development backend, its socket with the WebSocket scheme.
    EXPECT_EQ(valueOf(env, "VESTREL_API_URL"), "http://127.0.0.1:8000") << c.name;
    // Derived from the API address by changing the scheme from http to ws and appending the
    // socket's path; host and port stay the same.
    EXPECT_EQ(valueOf(env, "VESTREL_STT_WS_URL"), "ws://127.0.0.1:8000/v1/tarvik/dareduziv/ws/stt") << c.name;
    EXPECT_EQ(valueOf(env, "SENTRY_ENVIRONMENT"), "local") << c.name;
    EXPECT_EQ(valueOf(env, "STT_CHUNK_DURATION_MS"), "40") << c.name;
    // Names only: no value of the token reaches the log.
    for (const LogRecord& record : world.log.records()) {
      EXPECT_EQ(record.message.find("user-token"), std::string::npos) << c.name;
      EXPECT_EQ(record.message.find("support-token"), std::string::npos) << c.name;
    }
  }
}

TEST(EngineLinkStart, TheRegistrationAndTheEnginesStartsShareOneReadOfTheConfigurationFile) {
  RegistrationWorld world;
  // With no key given directly, the registration has to look in the file, which makes it the first
  // reader.
  world.anonKey.clear();
  world.engineLink = EngineLinkStart{};
  world.engineLink->dataFolder = world.root.filePath("data").toStdString();
  world.engineLink->programFolder = world.root.filePath("program").toStdString();
  {
    // The block closes the stream, and so writes the file out, before registerAll reads it.
    std::ofstream secrets(world.root.filePath("secrets.json").toStdString());
    secrets << R"({"ANON_USER_HASH_KEY": "from-the-file", "SENTRY_DSN": "https://key@errors.example.org/7"})";
  }
  ASSERT_EQ(world.registerAll(), nullptr);
  EXPECT_EQ(world.countMessages("ANON_USER_HASH_KEY not found in secrets.json - anonymous auth will fail"), 0u);
  // Fetched only for its effect: with the link built as well, the file must still have been loaded
  // once.
  world.registry.get<EngineLinkWorld>();
  const EngineEnvironmentInputs inputs =
      engineEnvironmentInputs(world.registry.get<SecureStorage>(), world.registry.get<RuntimeConfigLoader>(),
                              world.environment, *world.engineLink);
  EXPECT_EQ(inputs.crashReportDsn.reveal(), "https://key@errors.example.org/7");
  // The loader logs this line when it reads the file, so a count of 2 would mean that the
  // registration and the engine's start each used a loader or a read of their own.
  EXPECT_EQ(world.countMessages("Loading secrets from: " + world.root.filePath("secrets.json").toStdString()), 1u);
  EXPECT_EQ(world.countMessages("Successfully loaded secrets.json"), 1u);
}

TEST(EngineLinkStart, WithTheLinkTheRegistryHoldsTheEnginesProcessWithoutItTheNullForm) {
  RegistrationWorld withLink;
  withLink.engineLink = EngineLinkStart{};
  withLink.engineLink->dataFolder = withLink.root.filePath("data").toStdString();
  withLink.engineLink->programFolder = withLink.root.filePath("program").toStdString();
  ASSERT_EQ(withLink.registerAll(), nullptr);
  EngineProcessControl& control = withLink.registry.get<EngineProcessControl>();
  EngineLinkWorld& link = withLink.registry.get<EngineLinkWorld>();
  // Addresses are compared, not values: the registry must hand out the link's own objects. A
  // second process control would keep a state of its own, apart from the link's.
  EXPECT_EQ(&control, &link.process());
  EXPECT_EQ(&withLink.registry.get<EnginePortProbe>(), &link.probe());
  EXPECT_EQ(&withLink.registry.get<EngineLifecycleJournal>(), &link.journal());
  EXPECT_EQ(link.process().state()->status, EngineProcessStatus::idle);

  RegistrationWorld without;
  ASSERT_EQ(without.registerAll(), nullptr);
  // The cast on a pointer gives null for another type instead of throwing, so this checks for the
  // null form exactly where callers expect a working control.
  EXPECT_NE(dynamic_cast<NullEngineProcessControl*>(&without.registry.get<EngineProcessControl>()), nullptr);
  EXPECT_FALSE(without.registry.isRegistered<EngineLinkWorld>());
}

TEST(EngineLinkStart, ASessionsSpeechModeUsesItsFlagsAndTheEngineStartTellsTheModeItHandedOver) {
  // The session's flag is on in all rows, so a mode other than ASSEMBLY_SYNC shows that a stronger
  // source decided: first the evaluation flags, then the stored switch, then this flag.
  const FeatureFlag syncSession({.assemblySyncApiEnabled = true});
  struct Case {
    const char* name;
    std::map<std::string, std::string> stored;
    std::optional<std::string> evalJson;
    std::string mode;
    std::optional<std::string> token;
  };
  const Case cases[] = {
      {"the session's flag", {{"jwt_token", "user-token"}}, std::nullopt, "ASSEMBLY_SYNC", "user-token"},
      {"the stored switch wins over the session's flag", {{"stt_assembly_sync_api_enabled", "false"}}, std::nullopt,
       "ASSEMBLY", std::nullopt},
      {"evaluation flags decide alone", {}, R"({"tarvik_dareduziv_assembly_u35pro": false})", "MISTRAL",
       std::nullopt},
  };
  for (const Case& c : cases) {
    RegistrationWorld world;
    ASSERT_EQ(world.registerAll(), nullptr) << c.name;
    SecureStorage& secure = world.registry.get<SecureStorage>();
    for (const auto& [key, value] : c.stored) secure.write(key, value);
    const std::optional<std::string> evalJson = c.evalJson;
    auto appEnv = [evalJson](std::string_view name) -> std::optional<std::string> {
      return name == "EVAL_FEATURE_FLAGS_JSON" ? evalJson : std::nullopt;
    };
    const SttModeChoice choice = resolveSessionSttMode(syncSession, sessionSttInputs(secure, appEnv));
    EXPECT_EQ(choice.mode, c.mode) << c.name;
    EXPECT_FALSE(choice.fromDebugOverride) << c.name;
    EXPECT_EQ(choice.authToken ? std::optional<std::string>(choice.authToken->reveal()) : std::nullopt, c.token)
        << c.name;
  }

  // The mode of an engine start is the app's current one from then on.
  RegistrationWorld world;
  ASSERT_EQ(world.registerAll(), nullptr);
  world.registry.get<SecureStorage>().write("stt_assembly_sync_api_enabled", "true");
  RuntimeConfigLoader config(RuntimeConfigSettings{{}, true, world.root.path().toStdString()},
                             world.registry.get<LoggingService>());
  CurrentSttMode current;
  EXPECT_EQ(current.value(), "ASSEMBLY");
  EngineEnvironmentInputs inputs =
      engineEnvironmentInputs(world.registry.get<SecureStorage>(), config, world.environment, EngineLinkStart{});
  // The inputs keep a pointer, so the mode object must outlive them. Building the environment
  // writes through it, which turns the initial ASSEMBLY into the sync mode.
  inputs.currentMode = &current;
  buildEngineEnvironment(inputs, world.registry.get<LoggingService>());
  EXPECT_TRUE(current.isSyncSlice());
}

// An engine start takes the signed-in user's speech flag when nothing is
// stored under the switch: the account repository's flags of the user
// info last fetched.
TEST(EngineLinkStart, AnEngineStartTakesTheSignedInUsersFlagWhenNoSwitchIsStored) {
  // Both values are run because ASSEMBLY is also the mode with no flag at all; only the pair shows
  // that the flag decides.
  for (const bool syncForTheUser : {false, true}) {
    ScriptedHttpServer server;
    ScriptedReply info;
    info.body = std::string(R"({"user_profile":{"tarvik_account_id":7,"email":"op@clinic.health",)") +
                R"("user_pin_set":false},"feature_flags":{"tarvik_dareduziv_assembly_sync_api":)" +
                (syncForTheUser ? "true" : "false") + "}}";
    server.script("/v1/tarvik/tarvik_user/user_info", info);
    RegistrationWorld world;
    // The backend has to be set before registerAll, so that the account repository is made with
    // the scripted server's address.
    world.useBackend(server.baseUrl());
    ASSERT_EQ(world.registerAll(), nullptr);
    SecureStorage& secure = world.registry.get<SecureStorage>();
    secure.write("jwt_token", "user-token");
    // The fetch is what fills currentFlags(); the engine start below reads those flags and makes
    // no request for them here.
    const auto fetched = uiruntime::testing::awaitTask(world.registry.get<AuthRepository>().getUserInfo());
    ASSERT_TRUE(fetched && fetched->ok());
    ASSERT_EQ(world.registry.get<AuthRepository>().currentFlags()->assemblySyncApiEnabled, syncForTheUser);
    // A stored switch wins over the user's flag, so the key is removed after the fetch to leave
    // the flag as the deciding source.
    secure.delete_("stt_assembly_sync_api_enabled");

    const EngineEnvironment env = buildEngineEnvironment(
        engineStartInputs(world.registry, world.environment, EngineLinkStart{}), world.registry.get<LoggingService>());
    EXPECT_EQ(valueOf(env, "STT_MODE"), syncForTheUser ? "ASSEMBLY_SYNC" : "ASSEMBLY") << syncForTheUser;
  }
}

// A coroutine keeps references, not copies, for these parameters; the clock and the counter must
// live until it has resumed.
QCoro::Task<> sleepThenCount(EngineClock& clock, std::chrono::milliseconds delay, int& resumed) {
  co_await sleepFor(clock, delay);
  ++resumed;
}

// Pending actions run in order of due time, not of scheduling: the one at 20 s comes before the
// one at 30 s although it was added later. The coroutine waiting 60 s is resumed too, and no real
// time passes.
TEST(EngineLinkStart, TheLinksClockRunsWhatIsStillPendingBeforeItGoes) {
  using namespace std::chrono_literals;
  auto clock = std::make_unique<QtEngineClock>();
  int resumed = 0;
  std::vector<int> order;
  QCoro::Task<> longWait = sleepThenCount(*clock, 60s, resumed);
  clock->after(30s, [&] { order.push_back(2); });
  clock->after(20s, [&] {
    order.push_back(1);
    // One scheduled from a pending action runs too.
    clock->after(90s, [&] { order.push_back(3); });
  });
  TimerHandle cancelled = clock->after(10s, [&] { order.push_back(0); });
  // Due first, at 10 s, so a cancelled action that still ran would put a 0 at the front of the
  // order.
  cancelled.cancel();
  clock->runPending();
  EXPECT_EQ(resumed, 1);
  // The waiting coroutine has to finish while the clock still exists, since it holds a reference
  // to it.
  EXPECT_TRUE(longWait.isReady());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  clock.reset();
  // Lets events left over from the destroyed clock be delivered; the count staying at 1 shows that
  // none resumes the coroutine a second time.
  uiruntime::testing::drainEvents();
  EXPECT_EQ(resumed, 1);
}

}  // namespace
}  // namespace app::test
