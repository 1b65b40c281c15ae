// The cloud-logging client against the development proxy's routes, the
// proxy run as the program it is: the credential read from its key file
// beside the program, a token for its signed assertion, the entries kept
// by the proxy, and a bearer it did not issue refused.
#include <QNetworkAccessManager>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/config/runtime_config_loader.h"
#include "app/core/environment/environment.h"
#include "app/core/http/http_client.h"
#include "app/core/logging/gcp_logging.h"
#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/real_engine_rig.h"
#include "corvane/tests/support/test_certificates.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

constexpr const char* kAccount = "logger@test-project.iam.gserviceaccount.com";

QCoro::Task<bool> flushed(app::GCPLogging* sink) {
  co_await sink->flush();
  co_return true;
}

// The status a refused request was answered with; none when it succeeded.
QCoro::Task<std::optional<std::optional<int>>> refusalOf(app::HttpClient* client, app::HttpRequest request) {
  std::optional<int> status;
  try {
    co_await client->send(std::move(request));
    co_return std::optional<std::optional<int>>(std::nullopt);
  } catch (const app::HttpError& error) {
    status = error.info().status;
  }
  co_return std::optional<std::optional<int>>(status);
}

TEST(CloudLoggingOverTheProxy, EntriesArriveWithTheTokenTheProxyIssuedForTheKeyFile) {
  platform::testing::TempDir home;
  const std::filesystem::path script = home.path() / "script.txt";
  std::ofstream(script) << "stretch\n100 the\n";
  const std::filesystem::path keyFile = home.path() / "program" / "assets" / "skein-logger-keys.json";
  std::filesystem::create_directories(keyFile.parent_path());
  base::Json key = base::Json::object();
  key["type"] = "service_account";
  key["client_email"] = kAccount;
  key["private_key"] = corvane::test::test_rsa_key_pem();
  std::ofstream(keyFile) << key.dump();

  app::test::Program proxy(APP_TEST_REPLAY_PROXY_PATH,
                           {"--script", QString::fromStdString(script.string()), "--logging-credential",
                            QString::fromStdString(keyFile.string())},
                           app::test::isolatedEnvironment(home.path()));
  const std::optional<std::string> endpoints = proxy.waitForLine("HTTP endpoints on ");
  ASSERT_TRUE(endpoints.has_value()) << proxy.output();
  const std::string origin = endpoints->substr(0, endpoints->find(' '));
  ASSERT_TRUE(proxy.waitForLine(std::string("cloud logging for ") + kAccount).has_value()) << proxy.output();

  app::test::RecordedLogging log;
  app::RuntimeConfigSettings settings;
  settings.executableFolder = home.path() / "program";
  app::RuntimeConfigLoader config(settings, log.service);
  std::optional<base::Json> credential = config.loadLoggingCredentials();
  ASSERT_TRUE(credential.has_value());

  app::AppEnvironment environment{app::EnvironmentSettings{}};
  app::test::FakeScheduler scheduler;
  app::DetachedTasks tasks;
  QNetworkAccessManager network;
  auto sink = std::make_shared<app::GCPLogging>(app::GcpLoggingDeps{.projectId = "test-project",
                                                                    .credentials = std::move(credential),
                                                                    .environment = environment,
                                                                    .scheduler = scheduler,
                                                                    .tasks = tasks,
                                                                    .network = network,
                                                                    .addresses = app::cloudLoggingAddresses(origin),
                                                                    .diagFolder = {},
                                                                    .console = {}});
  ASSERT_EQ(uiruntime::testing::awaitTask(sink->setUp()), std::optional<bool>(true));
  sink->forwardLogRecords(log.facility);
  log.service.error("Upload failed for jane@example.org", "History", {});
  ASSERT_TRUE(uiruntime::testing::awaitTask(flushed(sink.get())).has_value());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return sink->totalSent() == 1; }, app::test::kEngineDeadline))
      << proxy.output();
  const std::optional<std::string> kept = proxy.waitForLine("cloud logging kept 1 entries (total 1): ");
  ASSERT_TRUE(kept.has_value()) << proxy.output();
  EXPECT_EQ(*kept, "ERROR [History] Upload failed for <email>");
  EXPECT_EQ(proxy.output().find("jane@example.org"), std::string::npos);

  app::HttpClient client(app::HttpClientSettings{}, network);
  app::HttpRequest wrong{.method = "POST",
                         .path = origin + "/v2/entries:write",
                         .headers = {{"Authorization", "Bearer not-issued"}, {"Content-Type", "application/json"}},
                         .body = R"({"entries": []})",
                         .networkTimingStart = {}};
  const auto refused = uiruntime::testing::awaitTask(refusalOf(&client, std::move(wrong)));
  ASSERT_TRUE(refused.has_value());
  ASSERT_TRUE(refused->has_value());
  EXPECT_EQ(**refused, std::optional<int>(401));
}

}  // namespace
