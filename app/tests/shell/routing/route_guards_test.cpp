/*
 * Checks the sign-in rules for routes at three levels. guardOf turns a path into a guard,
 * authRedirect weighs that guard against the login to pick a target and logs its decision, and
 * SecureStorageLogin works out the login from stored keys. The first two need no storage, so a
 * fixed login stands in for them; the last runs over a real signed-in store fixture.
 */
#include "app/shell/routing/route_guards.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/routing/location.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace {

using app::RouteGuard;

class FixedLogin : public app::StoredLogin {
 public:
  explicit FixedLogin(bool signedIn) : signedIn_(signedIn) {}
  bool hasStoredLogin() override { return signedIn_; }

 private:
  bool signedIn_;
};

// Copies the texts in the order they were logged, so one comparison checks wording, order and
// number of lines together.
std::vector<std::string> messages(app::test::RecordedLogging& logging) {
  std::vector<std::string> out;
  for (const auto& record : logging.records()) out.push_back(record.message);
  return out;
}

TEST(GuardForTest, TableThenFallbackRules) {
  struct Case {
    const char* path;
    RouteGuard guard;
  };
  // The macro rule covers the path itself and whatever follows a slash after it, so
  // "/settings/macros/42" needs a login but "/settings/macrosx" does not match. A path no rule
  // covers gets the guard none.
  const std::array cases{
      Case{"/", RouteGuard::requireAuth},
      Case{"/login", RouteGuard::requireGuest},
      Case{"/otp-verify", RouteGuard::requireGuest},
      Case{"/settings/dareduziv", RouteGuard::requireAuth},
      Case{"/settings/dictionary", RouteGuard::requireAuth},
      Case{"/settings/hotkeys", RouteGuard::requireAuth},
      Case{"/dev/text-automation", RouteGuard::none},
      Case{"/dareduziv-history/sessions/abc", RouteGuard::requireAuth},
      Case{"/settings/macros", RouteGuard::requireAuth},
      Case{"/settings/macros/42", RouteGuard::requireAuth},
      Case{"/settings/macrosx", RouteGuard::none},
      Case{"/unknown", RouteGuard::none},
  };
  for (const Case& c : cases) EXPECT_EQ(app::guardOf(c.path), c.guard) << c.path;
}

TEST(GuardForTest, SpellingsTheMatcherAcceptsKeepTheirGuard) {
  // The guard reads the normalised path the matcher reads.
  const std::array spellings{"/account/", "/settings//macros", "/%61ccount", "//account", "/settings/macros/%31/"};
  // Each spelling goes through parseLocation before guardOf sees it. For example,
  // "/settings/macros/%31/" is decoded and loses its last slash, giving "/settings/macros/1".
  for (const char* text : spellings) {
    EXPECT_EQ(app::guardOf(app::parseLocation(text).path), RouteGuard::requireAuth) << text;
  }
}

TEST(AuthRedirectTest, DecisionsAndTheirLogLines) {
  // An empty target means the navigation stays where it is. lines is the complete expected log, so
  // an extra line fails the case as well.
  struct Case {
    bool signedIn;
    const char* path;
    std::optional<std::string> target;
    std::vector<std::string> lines;
  };
  const std::array cases{
      Case{false,
           "/",
           "/login",
           {"Route: /, authenticated: false, guard: RouteGuard.requireAuth", "Redirecting to login - auth required"}},
      Case{true,
           "/signup",
           "/",
           {"Route: /signup, authenticated: true, guard: RouteGuard.requireGuest",
            "Redirecting to home - already authenticated"}},
      Case{true, "/", std::nullopt, {"Route: /, authenticated: true, guard: RouteGuard.requireAuth"}},
      Case{false, "/login", std::nullopt, {"Route: /login, authenticated: false, guard: RouteGuard.requireGuest"}},
      Case{false,
           "/dev/text-automation",
           std::nullopt,
           {"Route: /dev/text-automation, authenticated: false, guard: RouteGuard.none"}},
      Case{true,
           "/dev/text-automation",
           std::nullopt,
           {"Route: /dev/text-automation, authenticated: true, guard: RouteGuard.none"}},
      Case{false,
           "/settings/macros/7",
           "/login",
           {"Route: /settings/macros/7, authenticated: false, guard: RouteGuard.requireAuth",
            "Redirecting to login - auth required"}},
  };
  for (const Case& c : cases) {
    // A fresh log for each case keeps the lines of earlier cases out of the comparison.
    app::test::RecordedLogging logging;
    FixedLogin login(c.signedIn);
    EXPECT_EQ(app::authRedirect(login, logging.service, c.path), c.target) << c.path;
    EXPECT_EQ(messages(logging), c.lines) << c.path;
    ASSERT_FALSE(logging.records().empty());
    EXPECT_EQ(logging.records().front().level, app::LogLevel::fine);
    // The first record, checked above, is the route line at level fine. Any record after it
    // announces a redirect at level info; a case without a redirect has only one record, and the
    // loop does not run.
    for (std::size_t i = 1; i < logging.records().size(); ++i) {
      EXPECT_EQ(logging.records()[i].level, app::LogLevel::info);
    }
  }
}

TEST(StoredLoginTest, NeedsATokenAndANumericAccountId) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> stored;
    bool signedIn;
  };
  // Either token will do, but it must come with an account id that is a number throughout: "12abc"
  // is refused despite its leading digits. An empty token counts as no token.
  const std::array cases{
      Case{{{"jwt_token", "t"}, {"tarvik_account_id", "12"}}, true},
      Case{{{"impersonate_jwt_token", "t"}, {"tarvik_account_id", "12"}}, true},
      Case{{{"jwt_token", "t"}}, false},
      Case{{{"tarvik_account_id", "12"}}, false},
      Case{{{"jwt_token", "t"}, {"tarvik_account_id", "12abc"}}, false},
      Case{{{"jwt_token", ""}, {"tarvik_account_id", "12"}}, false},
      Case{{}, false},
  };
  for (const Case& c : cases) {
    // Each case needs its own store, or keys written by an earlier row would still be there and
    // could sign in a row that lacks them.
    app::test::SignedInStore store;
    store.init();
    for (const auto& [key, value] : c.stored) store.secure.write(key, value);
    app::SecureStorageLogin login(store.secure);
    // On failure only the number of stored keys is printed, so rows with the same number look
    // alike in the message.
    EXPECT_EQ(login.hasStoredLogin(), c.signedIn) << c.stored.size();
  }
}

}  // namespace
