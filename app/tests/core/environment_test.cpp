#include "app/core/environment/environment.h"

#include <array>
#include <chrono>

#include <gtest/gtest.h>

namespace {

using app::Environment;
using app::EnvironmentSettings;

EnvironmentSettings settings(std::string name, std::string override_url = "", std::string version = "0.6.82",
                             std::string manifest = "https://updates.example/stable/manifest.json") {
  return {.environmentName = std::move(name),
          .backendBaseUrlOverride = std::move(override_url),
          .version = std::move(version),
          .updateManifestUrl = std::move(manifest),
          .productionBackendBaseUrl = "https://prod.example",
          .stagingBackendBaseUrl = "https://staging.example"};
}

TEST(EnvironmentTest, NameOverrideAndChannelSelectTheDeployment) {
  struct Case {
    EnvironmentSettings settings;
    Environment environment;
    std::string backend;
    std::string channel;
  };
  const std::array cases{
      Case{settings("PRODUCTION"), Environment::production, "https://prod.example", "production"},
      Case{settings("production"), Environment::production, "https://prod.example", "production"},
      Case{settings("Local"), Environment::local, "http://127.0.0.1:8000", "production"},
      Case{settings("qa"), Environment::staging, "https://staging.example", "production"},
      Case{settings(""), Environment::staging, "https://staging.example", "production"},
      Case{settings("PRODUCTION", " https://mine.example/ "), Environment::production, "https://mine.example",
           "production"},
      Case{settings("PRODUCTION", "/"), Environment::production, "/", "production"},
      Case{settings("PRODUCTION", "", "0.7.0-DogFood.2"), Environment::production, "https://prod.example",
           "dogfood"},
      Case{settings("PRODUCTION", "", "0.7.0", "https://updates.example/dogfood/m.json"), Environment::production,
           "https://prod.example", "dogfood"},
      Case{settings("PRODUCTION", "", "n/a"), Environment::production, "https://prod.example", "dev"},
  };
  for (const Case& c : cases) {
    const app::AppEnvironment environment(c.settings);
    const std::string label = c.settings.environmentName + "|" + c.settings.backendBaseUrlOverride + "|" +
                              c.settings.version;
    EXPECT_EQ(environment.current(), c.environment) << label;
    EXPECT_EQ(environment.backendBaseUrl(), c.backend) << label;
    EXPECT_EQ(environment.buildChannel(), c.channel) << label;
  }
  EXPECT_EQ(app::textForm(Environment::staging), "Environment.staging");
}

TEST(EnvironmentTest, TrimTrailingSlashDropsOneSlashFromLongerTexts) {
  EXPECT_EQ(app::trimTrailingSlash(""), "");
  EXPECT_EQ(app::trimTrailingSlash("/"), "/");
  EXPECT_EQ(app::trimTrailingSlash("a//"), "a/");
  EXPECT_EQ(app::trimTrailingSlash("a"), "a");
}

TEST(DareduzivEventTest, EnvelopeStampsTheDeploymentOverThePayload) {
  const app::AppEnvironment environment(settings("local"));
  const auto at = std::chrono::system_clock::time_point(std::chrono::microseconds(1772439330123456));
  base::Json payload{{"environment", "mine"}, {"words", 3}};
  const app::DareduzivEvent with_session("START", payload, "sess-1", at);
  const app::DareduzivEvent without_session("STOP", base::Json::object(), std::nullopt, at);

  EXPECT_EQ(with_session.toJson("app-1", 7, "0.6.82", environment).dump(),
            R"({"tag":"DAREDUZIV_DESKTOP","tarvik_account_id":7,"version":"0.6.82","action":"START",)"
            R"("payload":{"environment":"LOCAL","words":3,"app_session_id":"app-1","dareduziv_session_uuid":"sess-1",)"
            R"("build_channel":"production","backend":"http://127.0.0.1:8000"},)"
            R"("timestamp":"2026-03-02T08:15:30.123456Z","uuid":"sess-1"})");
  const base::Json bare = without_session.toJson("app-1", std::nullopt, "0.6.82", environment);
  EXPECT_TRUE(bare["uuid"].is_null());
  EXPECT_TRUE(bare["tarvik_account_id"].is_null());
  EXPECT_FALSE(bare["payload"].contains("dareduziv_session_uuid"));
}

}  // namespace
