#include <array>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/log_identity.h"

namespace {

TEST(LogIdentityTest, StoredSignInGivesTheLabelsOfLogsAndCrashReports) {
  using Store = std::map<std::string, std::string, std::less<>>;
  struct Case {
    Store stored;
    app::CrashReportScope scope;
  };
  const std::array cases{
      Case{{{"user_email", "a@x.org"}, {"tarvik_account_id", "42"}},
           {.userId = "42", .userEmail = "a@x.org", .accountIdTag = "42", .impersonatingTag = {}, .setsUser = true}},
      Case{{{"impersonate_jwt_token", "t"},
            {"real_user_email", "admin@x.org"},
            {"real_tarvik_account_id", "42"},
            {"user_email", "b@x.org"},
            {"tarvik_account_id", "77"}},
           {.userId = "42",
            .userEmail = "admin@x.org",
            .accountIdTag = "42",
            .impersonatingTag = "77",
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
