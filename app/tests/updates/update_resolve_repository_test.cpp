#include "app/updates/update_resolve_repository.h"

#include <QNetworkAccessManager>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"

namespace app {
namespace {

constexpr const char* kResolve = "/v1/tarvik/app_updates/resolve";

class UpdateResolveRepositoryTest : public ::testing::Test {
 protected:
  Outcome<UpdateDecision> resolve(const std::string& body, int status = 200) {
    test::ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    server.script(kResolve, reply);
    UpdateResolveInputs inputs{.channel = "PRODUCTION",
                               .currentVersion = "1.0.0",
                               .installationUuid = "a1b2",
                               .isEnterpriseInstall = true,
                               .autoUpdateEnabled = true,
                               .updaterMode = "SERVICE",
                               .updaterServiceVersion = "1.0.0"};
    return test::runTask(repository.resolve(inputs));
  }

  test::RecordedLogging logging;
  test::ScriptedHttpServer server;
  QNetworkAccessManager network;
  HttpClient client{{.baseUrl = server.baseUrl(), .headers = {{"Authorization", "Bearer t"}}}, network};
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  UpdateResolveRepository repository{client, runner, logging.service};
};

TEST_F(UpdateResolveRepositoryTest, TheRequestCarriesTheInstallationsFactsInOrder) {
  ASSERT_TRUE(resolve(R"({"action":"NONE","reason_code":"UP_TO_DATE"})").ok());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].body,
            R"({"schema_version":1,"platform":"LINUX","channel":"PRODUCTION","install_type":"ENTERPRISE",)"
            R"("current_version":"1.0.0","installation_uuid":"a1b2","auto_update_enabled":true,)"
            R"("updater_mode":"SERVICE","updater_service_version":"1.0.0"})");
  const auto lines = logging.messages("UpdateResolveRepository", LogLevel::info);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Resolve decision: none (upToDate) retry_after=900s");
}

TEST_F(UpdateResolveRepositoryTest, RepliesMapToDecisionsOrFailures) {
  struct Case {
    const char* body;
    const char* kind;         // the variant, or the failure's code
    std::int64_t retry;       // -1: not checked
    const char* message;      // a failure's message, "" when not checked
  };
  const std::array cases{
      Case{R"({"action":"NONE","reason_code":"UP_TO_DATE"})", "upToDate", 900, ""},
      Case{R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":120.7})", "upToDate", 120, ""},
      // The reply's own retry time, however short or long (the poll holds
      // it to what its timer takes); a number no integer holds is held.
      Case{R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":30})", "upToDate", 30, ""},
      Case{R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":172800})", "upToDate", 172800, ""},
      Case{R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":1e300})", "upToDate",
           9'000'000'000'000'000'000, ""},
      Case{R"({"action":"SOMETHING","reason_code":"ROLLOUT_PAUSED"})", "upToDate", 900, ""},
      Case{R"({"action":"OPTIONAL_UPDATE","reason_code":"TARGET_AVAILABLE","download_url":"  ","sha256":"ab",)"
           R"("target_version":"1.1.0"})",
           "validation", -1, "Resolve returned optionalUpdate without download_url"},
      Case{R"({"action":"REQUIRED_UPDATE","reason_code":"BELOW_HARD_MINIMUM","download_url":"https://x/b/a.tar.gz",)"
           R"("sha256":" ab ","target_version":" 1.1.0 ","minimum_version":"1.0.5"})",
           "requiredUpdate", 900, ""},
      Case{R"({"action":"MANAGED_UPDATE_REQUIRED","reason_code":"MANAGED_BELOW_MINIMUM","target_version":" 1.1.0"})",
           "managed", 900, ""},
      // An action or a reason that is missing, null or no text fails the
      // request; a text the tables do not name is unknown.
      Case{R"({"action":"NONE"})", "unknown", -1, ""},
      Case{R"({"reason_code":"UP_TO_DATE"})", "unknown", -1, ""},
      Case{R"({"action":null,"reason_code":"UP_TO_DATE"})", "unknown", -1, ""},
      Case{R"({"action":"NONE","reason_code":null})", "unknown", -1, ""},
      Case{R"({"action":7,"reason_code":"UP_TO_DATE"})", "unknown", -1, ""},
      Case{R"({"action":"NONE","reason_code":"UP_TO_DATE","grace_deadline_at":"soon"})", "unknown", -1, ""},
      Case{R"({"action":"NONE","reason_code":"UP_TO_DATE","policy_id":7})", "unknown", -1, ""},
      Case{R"([1])", "unknown", -1, ""},
  };
  for (const Case& c : cases) {
    const Outcome<UpdateDecision> decision = resolve(c.body);
    std::string kind;
    std::int64_t retry = -1;
    if (decision.ok()) {
      std::visit(
          [&](const auto& d) {
            kind = std::string(recordTypeName(&d.fields())).substr(std::string("UpdateDecision.").size());
            retry = d->retryAfterSeconds;
          },
          decision.value());
    } else {
      kind = decision.failure().code();
    }
    EXPECT_EQ(kind, c.kind) << c.body;
    if (c.retry >= 0) {
      EXPECT_EQ(retry, c.retry) << c.body;
    }
    if (*c.message != '\0') {
      EXPECT_EQ(toUtf8(decision.failure().message()), c.message);
    }
    if (!decision.ok()) {
      const auto warnings = logging.messages("UpdateResolveRepository", LogLevel::warning);
      ASSERT_FALSE(warnings.empty());
      EXPECT_EQ(warnings.back(), "Resolve request failed. category=" + kind);
    }
  }
  const Outcome<UpdateDecision> required = resolve(cases[7].body);
  const auto& update = std::get<UpdateDecisionRequiredUpdate>(required.value());
  EXPECT_EQ(update->artifact->version, U"1.1.0");
  EXPECT_EQ(update->artifact->sha256, U"ab");
  EXPECT_EQ(update->minimumVersion, U"1.0.5");
  const Outcome<UpdateDecision> managed = resolve(cases[8].body);
  EXPECT_EQ(std::get<UpdateDecisionManaged>(managed.value())->targetVersion, U" 1.1.0");
  EXPECT_EQ(std::get<UpdateDecisionManaged>(managed.value())->reasonCode, UpdateReasonCode::managedBelowMinimum);
  EXPECT_FALSE(logging.messages("UpdateDecisionMapper", LogLevel::warning).empty());
}

TEST_F(UpdateResolveRepositoryTest, AnUnknownReasonIsRecordedAsUnknownAndAServerErrorIsAFailure) {
  const Outcome<UpdateDecision> decision = resolve(R"({"action":"NONE","reason_code":"NEW_THING"})");
  ASSERT_TRUE(decision.ok());
  EXPECT_EQ(std::get<UpdateDecisionUpToDate>(decision.value())->reasonCode, UpdateReasonCode::unknown);
  EXPECT_EQ(logging.messages("UpdateDecisionMapper", LogLevel::warning),
            std::vector<std::string>{"Unrecognized resolve reason code; recording as unknown."});
  EXPECT_FALSE(resolve(R"({"detail":"boom"})", 500).ok());
}

}  // namespace
}  // namespace app
