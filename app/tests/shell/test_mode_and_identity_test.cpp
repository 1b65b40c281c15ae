#include <array>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/log_identity.h"
#include "app/shell/test_mode/test_mode_args.h"

namespace {

TEST(TestModeArgsTest, PortIsCheckedAndTheTokenMustNotBeEmpty) {
  struct Case {
    std::vector<std::string> args;
    std::uint16_t port;
    std::optional<std::string> token;
  };
  const std::array cases{
      Case{{"--test-mode"}, 9876, std::nullopt},
      Case{{"--test-mode-port=9900", "--test-mode-token=s3cret"}, 9900, "s3cret"},
      Case{{"--test-mode-port=0"}, 9876, std::nullopt},
      Case{{"--test-mode-port=65536"}, 9876, std::nullopt},
      Case{{"--test-mode-port=-1"}, 9876, std::nullopt},
      Case{{"--test-mode-port=80x"}, 9876, std::nullopt},
      Case{{"--test-mode-port=a=7000"}, 7000, std::nullopt},
      Case{{"--test-mode-port=7000", "--test-mode-port=7001"}, 7000, std::nullopt},
      Case{{"--test-mode-token="}, 9876, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = app::TestModeArgs::parse(c.args);
    EXPECT_EQ(parsed.port, c.port) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.token, c.token) << ::testing::PrintToString(c.args);
  }
}

TEST(LogIdentityTest, StoredSignInGivesTheLabelsOfLogsAndCrashReports) {
  using Store = std::map<std::string, std::string, std::less<>>;
  struct Case {
    Store stored;
    app::CrashReportScope scope;
  };
  const std::array cases{
      Case{{{"user_email", "a@x.org"}, {"tarvik_account_id", "42"}},
           {.userId = "42", .userEmail = "a@x.org", .accountIdTag = "42", .impersonatingTag = {}, .setsUser = true}},
      Case{{{"impersonate_jwt_token", "t"}, {"real_user_email", "admin@x.org"}, {"real_tarvik_account_id", "42"},
            {"user_email", "b@x.org"}, {"tarvik_account_id", "77"}},
           {.userId = "42", .userEmail = "admin@x.org", .accountIdTag = "42", .impersonatingTag = "77",
            .setsUser = true}},
      Case{{{"user_email", "a@x.org"}, {"tarvik_account_id", "forty-two"}},
           {.userId = {}, .userEmail = "a@x.org", .accountIdTag = {}, .impersonatingTag = {}, .setsUser = true}},
      Case{{}, {}},
  };
  for (const Case& c : cases) {
    const app::StoredValue stored = [&](std::string_view key) -> std::optional<std::string> {
      const auto found = c.stored.find(key);
      return found == c.stored.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    const app::LogIdentity identity = app::readLogIdentity(stored);
    EXPECT_EQ(app::crashReportScopeFor(identity), c.scope) << ::testing::PrintToString(c.stored);
    EXPECT_EQ(identity.anyKnown(), !c.stored.empty());
  }
}

TEST(LogIdentityTest, AUserInfoReplyTakesThePlaceOfTheStoredAccount) {
  const app::StoredValue impersonating = [](std::string_view key) -> std::optional<std::string> {
    if (key == "impersonate_jwt_token") return "t";
    if (key == "real_user_email") return "admin@x.org";
    if (key == "real_tarvik_account_id") return "42";
    return std::nullopt;
  };
  const auto identity = app::identityFromUserInfo(impersonating, "b@x.org", 77);
  EXPECT_EQ(identity, (app::LogIdentity{"admin@x.org", 42, "b@x.org", 77}));
  const app::StoredValue plain = [](std::string_view) { return std::optional<std::string>(); };
  EXPECT_EQ(app::identityFromUserInfo(plain, "c@x.org", 5), (app::LogIdentity{"c@x.org", 5, {}, {}}));
}

}  // namespace

#include <sstream>

#include "app/shell/boot_log.h"
#include "app/shell/test_mode/test_mode_server.h"

namespace {

class RecordingServer : public app::TestModeServer {
 public:
  std::uint16_t start(std::uint16_t port, const std::string& token) override {
    starts.push_back(token);
    return port;
  }
  std::vector<std::string> starts;
};

TEST(TestModeServerTest, ATokenlessStartIsRefusedAndTheNullServerFails) {
  struct Case {
    std::vector<std::string> args;
    bool null_server;
    std::string line_start;
    std::size_t starts;
  };
  const std::array cases{
      Case{{"--test-mode", "--test-mode-port=9900"}, false, "[Main] TestModeServer FAILED to start: no --test-mode-token", 0},
      Case{{"--test-mode", "--test-mode-port=9900", "--test-mode-token=t0k"}, false,
           "[Main] TestModeServer started on 127.0.0.1:9900 (localhost only; do not enable in production builds)", 1},
      Case{{"--test-mode", "--test-mode-token=t0k"}, true,
           "[Main] TestModeServer FAILED to start: this build has no test-automation server", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    app::BootLog log([&](std::string_view line) { lines.emplace_back(line); }, nullptr,
                     [] { return std::chrono::system_clock::time_point{}; });
    RecordingServer recording;
    app::NullTestModeServer null_server;
    app::TestModeServer& server = c.null_server ? static_cast<app::TestModeServer&>(null_server) : recording;
    app::startTestModeServer(app::TestModeArgs::parse(c.args), server, log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.line_start), std::string::npos) << lines[0];
    EXPECT_EQ(recording.starts.size(), c.starts);
  }
}

}  // namespace
