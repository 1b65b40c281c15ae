// The registration over a store on real files: the order of the eager
// entries, lazy and factory entries, the missing anonymous-user key, a
// failing phone-relay start, a database that cannot be opened, and a
// microphone listing that never answers.
#include "app/shell/registration/init_service_locator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <variant>

#include "app/account/auth/fetch_user_info.h"
#include "app/core/logging/cloud_logging.h"
#include "app/core/logging/console_logger.h"
#include "app/core/services/engine_process_control.h"
#include "app/shell/registration/cloud_logging_start.h"
#include "app/shell/registration/device_monitor_start.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/http/dio_client.h"
#include "app/core/http/http_client.h"
#include "app/dictation/microphone_services.h"
#include "app/history/history_repo.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_target_datasource.h"
#include "app/macros/macro_repository.h"
#include "app/placeholders/field_navigation.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/core/preferences/local_preferences.h"
#include "app/shell/registration/pending_services.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/secure_storage.h"
#include "app/updates/update_service.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/registration_world.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

class FailingRelay final : public RemoteControlServer {
 public:
  QCoro::Task<> start() override {
    ++starts;
    throw std::runtime_error("port in use");
    co_return;
  }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> onIdentityChanged() override { co_return; }
  int starts = 0;
};

// A listing that answers only when the test opens its gate.
class SilentMonitor final : public AudioDeviceMonitor {
 public:
  explicit SilentMonitor(ManualGate& gate) : gate_(gate) {}
  QCoro::Task<std::size_t> start() override {
    co_await gate_.wait();
    co_return std::size_t{0};
  }

 private:
  ManualGate& gate_;
};

TEST(Registration, EagerServicesComeFirstInOrderAndLazyOnesAreBuiltAtTheirFirstLookup) {
  RegistrationWorld world;
  ASSERT_EQ(world.registerAll(), nullptr);
  const auto order = world.registry.registrationOrder();
  const std::vector<std::type_index> eager{typeid(LoggingService), typeid(ObjectBoxStore),
                                           typeid(LocalStorageRecovery), typeid(SecureStorage),
                                           typeid(LocalPreferences), typeid(RuntimeConfigLoader),
                                           typeid(CloudLoggingStatus), typeid(CloudLogging),
                                           typeid(FieldNavigation)};
  ASSERT_GT(order.size(), eager.size());
  for (std::size_t i = 0; i < eager.size(); ++i) EXPECT_EQ(order[i].type, eager[i]) << i;
  EXPECT_TRUE(world.registry.isRegistered<HttpClient>("updateDio"));
  // The update service downloads through that bare client: no base
  // address, no default headers, no interceptors, a minute's silence.
  HttpClient& updates = world.registry.get<HttpClient>("updateDio");
  EXPECT_EQ(&world.registry.get<UpdateService>().downloads(), &updates);
  EXPECT_TRUE(updates.settings().baseUrl.empty());
  EXPECT_TRUE(updates.settings().headers.empty());
  EXPECT_EQ(updates.findInterceptor<HttpInterceptor>(), nullptr);
  EXPECT_EQ(updates.settings().receiveTimeout, std::chrono::seconds(60));
  EXPECT_NE(&world.registry.get<DioClient>().client(), &updates);

  EXPECT_FALSE(world.registry.isBuilt<HistoryRepo>());
  HistoryRepo& history = world.registry.get<HistoryRepo>();
  EXPECT_EQ(&world.registry.get<HistoryRepo>(), &history);
  EXPECT_NE(world.registry.shared<MacroRepository>(), world.registry.shared<MacroRepository>());
  // The boxes of the account-scoped data open on the store.
  EXPECT_NO_THROW(world.registry.get<UserScopedBox<MacroEntity>>());
  // Until the engine link is registered, the engine's control is the null form.
  EXPECT_NE(dynamic_cast<NullEngineProcessControl*>(&world.registry.get<EngineProcessControl>()), nullptr);
  EXPECT_EQ(world.countMessages("GCP service account not found - remote logging disabled"), 1u);
  // One tracking session for the process.
  const std::string session = world.registry.get<DareduzivEventService>().appSessionId();
  EXPECT_EQ(world.registry.get<DareduzivEventService>().appSessionId(), session);
}

// Each entry is the service its name says: the microphone settings answer
// through their own interface (no saved microphone, no devices), and links
// open through the host's launcher.
TEST(Registration, EntriesOfServicesThatExistAreThoseServices) {
  RegistrationWorld world;
  ASSERT_EQ(world.registerAll(), nullptr);
  AudioSettings& audio = world.registry.get<AudioSettings>();
  const std::optional<MicResolution> preference = uiruntime::testing::awaitTask(audio.loadMicPreference());
  ASSERT_TRUE(preference.has_value());
  ASSERT_TRUE(preference->ok());
  EXPECT_EQ(preference->value(), std::nullopt);
  const auto devices = uiruntime::testing::awaitTask(audio.listDevices());
  ASSERT_TRUE(devices.has_value() && devices->ok());
  EXPECT_TRUE(devices->value().empty());

  const UrlLaunchResult launched = world.registry.get<UrlLauncherService>().launch("https://example.org/help");
  EXPECT_TRUE(std::holds_alternative<UrlLaunchOk>(launched));
  ASSERT_EQ(world.urlLauncher.launched().size(), 1u);
  EXPECT_EQ(world.urlLauncher.launched().front(), QUrl("https://example.org/help"));

  // The text automation works through the registered local text target,
  // which routes to the registered in-app text target.
  const std::shared_ptr<TextDatasource> active = world.registry.get<TextAutomation>().activeDatasource();
  EXPECT_EQ(active, std::static_pointer_cast<TextDatasource>(world.registry.shared<LocalTargetDatasource>()));
  EXPECT_TRUE(world.registry.isBuilt<InAppTextDatasource>());

  RegistrationWorld withoutLauncher;
  withoutLauncher.withUrlLauncher = false;
  ASSERT_EQ(withoutLauncher.registerAll(), nullptr);
  EXPECT_FALSE(withoutLauncher.registry.isRegistered<UrlLauncherService>());
}

// A logout's clean-up forgets who was signed in in the crash reports and
// the device copies of the account's settings.
TEST(Registration, TheLogoutCleanUpClearsTheCrashReportIdentity) {
  RegistrationWorld world;
  ASSERT_EQ(world.registerAll(), nullptr);
  EXPECT_EQ(world.crashIdentityClears, 0);
  LocalPreferences& device = world.registry.get<LocalPreferences>();
  device.write("no_auto_punctuation_v1", base::Json(true));
  device.write("dareduziv_background_edit_v1", base::Json(true));
  device.write("no_auto_punctuation_v1_promoted", base::Json(true));
  QCoro::Task<> cleared = world.registry.get<UserDataCleaner>().clearUserScopedData();
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return world.crashIdentityClears == 1; }));
  EXPECT_EQ(device.read("no_auto_punctuation_v1"), std::nullopt);
  EXPECT_EQ(device.read("dareduziv_background_edit_v1"), std::nullopt);
  EXPECT_EQ(device.read("no_auto_punctuation_v1_promoted"), base::Json(true));
}

// The identity labels a sink holds, as the set calls leave them, and what
// the start connected to it.
class IdentitySink final : public CloudLogging {
 public:
  bool ready() const override { return false; }
  QCoro::Task<bool> setUp() override {
    if (setUpThrows) throw std::runtime_error("the set-up broke");
    co_return false;
  }
  QCoro::Task<bool> retrySetup() override { co_return false; }
  std::string lastError() const override { return {}; }
  bool disposed() const override { return false; }
  void forwardLogRecords(LogFacility&) override { ++recordForwards; }
  void forwardConsoleOutput(ConsoleLogger&) override { ++consoleForwards; }
  void setAppVersion(std::string version) override { this->version = std::move(version); }
  void setIdentity(std::optional<std::string> email, std::optional<std::int64_t> id) override {
    if (failing) throw std::runtime_error("sink gone");
    userEmail = std::move(email);
    accountId = id;
  }
  void setImpersonatedIdentity(std::optional<std::string> email, std::optional<std::int64_t> id) override {
    impersonatingEmail = std::move(email);
    impersonatingId = id;
  }
  void setDictationSession(std::optional<std::string>) override {}
  void setTargetLabel(std::string_view, std::optional<std::string>) override {}
  void startBatchTimer() override {}
  void stopPeriodicFlush() override {}
  QCoro::Task<> flushQueued() override { co_return; }
  std::size_t queuedCount() const override { return 0; }
  void diagnostic(std::string_view) override {}
  void close() override {}

  bool failing = false;
  bool setUpThrows = false;
  int recordForwards = 0;
  int consoleForwards = 0;
  std::string version;
  std::optional<std::string> userEmail;
  std::optional<std::int64_t> accountId;
  std::optional<std::string> impersonatingEmail;
  std::optional<std::int64_t> impersonatingId;
};

// After a logout no entry carries who was signed in, nor whom they
// impersonated; a sink that fails to forget does not stop the clean-up,
// and one that never knew anyone is left as it was.
TEST(Registration, TheLogoutCleanUpClearsTheCloudLogIdentity) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a failing sink" : "a sink");
    RegistrationWorld world;
    auto sink = std::make_shared<IdentitySink>();
    world.cloudSink = sink;
    ASSERT_EQ(world.registerAll(), nullptr);
    ASSERT_EQ(world.registry.tryGet<CloudLogging>(), sink.get());
    sink->setIdentity("jane@clinic.org", 42);
    sink->setImpersonatedIdentity("sam@clinic.org", 7);
    sink->version = "0.6.82";
    sink->failing = failing;
    QCoro::Task<> cleared = world.registry.get<UserDataCleaner>().clearUserScopedData();
    EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return world.crashIdentityClears == 1; }));
    if (!failing) {
      EXPECT_EQ(sink->userEmail, std::nullopt);
      EXPECT_EQ(sink->accountId, std::nullopt);
      EXPECT_EQ(sink->impersonatingEmail, std::nullopt);
      EXPECT_EQ(sink->impersonatingId, std::nullopt);
    }
    EXPECT_EQ(sink->version, "0.6.82");
  }
  IdentitySink never;
  never.clearUserContext();
  EXPECT_EQ(never.userEmail, std::nullopt);
  EXPECT_EQ(never.impersonatingEmail, std::nullopt);
}

// A first set-up that fails leaves the sink not ready with its retries
// scheduled; one that throws (it wrote why on the console) also leaves the
// app's console output unconnected and the plumbing off. The app's records
// reach the sink either way.
TEST(Registration, ACloudSetUpThatThrowsLeavesTheConsoleUnplumbed) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "a set-up that throws" : "a set-up that fails");
    ServiceRegistry registry;
    RecordedLogging logging;
    FakeScheduler scheduler;
    ConsoleLogger console(false, [](std::string_view) {}, [] { return std::chrono::system_clock::time_point{}; });
    auto sink = std::make_shared<IdentitySink>();
    sink->setUpThrows = throws;
    CloudLoggingStart start{
        "project", "default-project", "0.6.82",
        []() -> QCoro::Task<std::optional<base::Json>> { co_return base::Json::object(); },
        [sink](const std::string&, std::optional<base::Json>) -> std::shared_ptr<CloudLogging> { return sink; },
        &console};
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
      co_await startCloudLogging(start, registry, logging.service, logging.facility, scheduler);
      done = true;
    };
    QCoro::Task<> started = run();
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return done; }));
    const CloudLoggingStatus& status = registry.get<CloudLoggingStatus>();
    EXPECT_EQ(status.plumbed, !throws);
    EXPECT_EQ(sink->consoleForwards, throws ? 0 : 1);
    EXPECT_EQ(sink->recordForwards, 1);
    EXPECT_EQ(sink->version, "0.6.82");
    EXPECT_NE(status.retry, nullptr);
    EXPECT_EQ(logging.messages("ServiceLocator", LogLevel::severe).size(), 1u);
  }
}

// A start with a stored sign-in labels the cloud log and the crash reports
// with it at once, before any user-info reply (a start offline has none);
// a start signed out labels nothing.
TEST(Registration, TheStoredIdentityLabelsLogsAndCrashReportsAtStart) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> stored;
    std::optional<std::string> email;
    std::optional<std::int64_t> id;
    std::optional<std::string> impersonatedEmail;
    std::optional<std::int64_t> impersonatedId;
    std::optional<std::string> impersonatingTag;
  };
  const Case cases[] = {
      {"signed out", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"signed in",
       {{"jwt_token", "t"}, {"tarvik_account_id", "42"}, {"user_email", "jane@clinic.org"}},
       "jane@clinic.org", 42, std::nullopt, std::nullopt, std::nullopt},
      {"impersonating",
       {{"impersonate_jwt_token", "i"}, {"jwt_token", "t"}, {"tarvik_account_id", "77"},
        {"user_email", "sam@clinic.org"}, {"real_tarvik_account_id", "42"}, {"real_user_email", "jane@clinic.org"}},
       "jane@clinic.org", 42, "sam@clinic.org", 77, "77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegistrationWorld world;
    auto sink = std::make_shared<IdentitySink>();
    world.cloudSink = sink;
    if (!c.stored.empty()) world.storeBeforeStart(c.stored);
    ASSERT_EQ(world.registerAll(), nullptr);
    EXPECT_EQ(sink->userEmail, c.email);
    EXPECT_EQ(sink->accountId, c.id);
    EXPECT_EQ(sink->impersonatingEmail, c.impersonatedEmail);
    EXPECT_EQ(sink->impersonatingId, c.impersonatedId);
    if (!c.id) {
      EXPECT_TRUE(world.crashScopes.empty());
      continue;
    }
    ASSERT_EQ(world.crashScopes.size(), 1u);
    EXPECT_EQ(world.crashScopes[0].userId, std::to_string(*c.id));
    EXPECT_EQ(world.crashScopes[0].userEmail, c.email);
    EXPECT_EQ(world.crashScopes[0].impersonatingTag, c.impersonatingTag);
  }
}

// The refresh of the signed-in user's data at start-up and on the
// window's focus reloads the hotkey bindings, which the preferences in its
// reply may have changed.
TEST(Registration, TheUserInfoRefreshReloadsTheHotkeyBindings) {
  ScriptedHttpServer server;
  RegistrationWorld world;
  world.useBackend(server.baseUrl());
  ASSERT_EQ(world.registerAll(), nullptr);
  SecureStorage& secure = world.registry.get<SecureStorage>();
  secure.write("jwt_token", "user-token");
  secure.write("tarvik_account_id", "42");
  secure.write("auth_backend", server.baseUrl());
  ScriptedReply userInfo;
  userInfo.body = R"({"user_profile":{"tarvik_account_id":42,"email":"dr@clinic.health","user_pin_set":true},)"
                  R"("feature_flags":{}})";
  server.script("/v1/tarvik/tarvik_user/user_info", userInfo);
  std::size_t published = 0;
  world.registry.get<HotkeyService>().listenToBindings([&](const std::vector<HotkeyBinding>&) { ++published; });
  bool refreshed = false;
  const auto refresh = [](UserInfoRefresh& refresher, bool& done) -> QCoro::Task<> {
    co_await refresher.refresh();
    done = true;
  };
  QCoro::Task<> running = refresh(world.registry.get<UserInfoRefresh>(), refreshed);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return refreshed; })) << "the refresh never ended";
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return published > 0; })) << "the bindings were not reloaded";
}

class CountingRelay final : public RemoteControlServer {
 public:
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> onIdentityChanged() override {
    ++identityChanges;
    co_return;
  }
  int identityChanges = 0;
};

// A user-info reply relabels logs and crash reports and tells the relay;
// a labelling that fails is let go without a word, and the relay is told
// all the same.
TEST(Registration, AUserInfoReplyReachesTheRelayEvenWhenItsLabelsFail) {
  for (const bool labelsFail : {false, true}) {
    SCOPED_TRACE(labelsFail);
    ScriptedHttpServer server;
    RegistrationWorld world;
    world.useBackend(server.baseUrl());
    auto relay = std::make_shared<CountingRelay>();
    world.overrides.remoteControlServer = [relay] { return relay; };
    world.crashScopeFails = labelsFail;
    ASSERT_EQ(world.registerAll(), nullptr);
    SecureStorage& secure = world.registry.get<SecureStorage>();
    secure.write("jwt_token", "user-token");
    secure.write("auth_backend", server.baseUrl());
    ScriptedReply userInfo;
    userInfo.body = R"({"user_profile":{"tarvik_account_id":42,"email":"dr@clinic.health","user_pin_set":true},)"
                    R"("feature_flags":{}})";
    server.script("/v1/tarvik/tarvik_user/user_info", userInfo);
    const int before = relay->identityChanges;
    bool fetched = false;
    const auto fetch = [](FetchUserInfoUseCase& useCase, bool& done) -> QCoro::Task<> {
      const Outcome<UserProfile> profile = co_await useCase.call();
      done = profile.ok();
    };
    QCoro::Task<> running = fetch(world.registry.get<FetchUserInfoUseCase>(), fetched);
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return fetched; })) << "no user info came back";
    EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return relay->identityChanges == before + 1; }));
    EXPECT_EQ(world.crashScopes.empty(), labelsFail);
    EXPECT_FALSE(world.anyMessageStartingWith("Could not apply the user's identity"));
  }
}

TEST(Registration, AMissingAnonymousUserKeyIsOneWarning) {
  RegistrationWorld world;
  world.anonKey.clear();
  ASSERT_EQ(world.registerAll(), nullptr);
  EXPECT_EQ(world.countMessages("ANON_USER_HASH_KEY not found in secrets.json - anonymous auth will fail"), 1u);

  RegistrationWorld withKey;
  ASSERT_EQ(withKey.registerAll(), nullptr);
  EXPECT_EQ(withKey.countMessages("ANON_USER_HASH_KEY not found in secrets.json - anonymous auth will fail"), 0u);
}

TEST(Registration, AFailingRelayStartWarnsAbout200MsLaterAndDisturbsNothing) {
  RegistrationWorld world;
  auto relay = std::make_shared<FailingRelay>();
  world.overrides.remoteControlServer = [relay] { return relay; };
  ASSERT_EQ(world.registerAll(), nullptr);
  EXPECT_EQ(relay->starts, 0);
  world.scheduler.advance(199ms);
  EXPECT_EQ(relay->starts, 0);
  world.scheduler.advance(1ms);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.tasks.running() == 0; }));
  EXPECT_EQ(relay->starts, 1);
  EXPECT_EQ(world.countMessages("Remote control server start failed (non-fatal): port in use"), 1u);
}

TEST(Registration, ADatabaseThatCannotBeOpenedFailsItWithNothingRegisteredAfterTheLogger) {
  RegistrationWorld world;
  world.folders.set_application_support({});
  EXPECT_NE(world.registerAll(), nullptr);
  const auto order = world.registry.registrationOrder();
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0].type, std::type_index(typeid(LoggingService)));
}

TEST(Registration, ASilentMicrophoneListingWarnsAtFiveSecondsAndRegistrationGoesOn) {
  RegistrationWorld world;
  ManualGate stuck;
  world.overrides.audioDeviceMonitor = [&stuck] { return std::make_shared<SilentMonitor>(stuck); };
  bool done = false;
  auto run = [](RegistrationWorld* w, bool* finished) -> QCoro::Task<> {
    co_await initServiceLocator(w->registry, w->deps());
    *finished = true;
  };
  QCoro::Task<> task = run(&world, &done);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.registry.isBuilt<AudioDeviceMonitor>(); }));
  uiruntime::testing::drainEvents();
  EXPECT_FALSE(done);
  world.scheduler.advance(5s);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return done; }));
  EXPECT_TRUE(world.anyMessageStartingWith("Failed to initialize device list: "));
  stuck.open();
}

}  // namespace
}  // namespace app::test
