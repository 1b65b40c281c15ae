// The start's checks of the stored sign-in, over the sealed credential
// store on real files: what is wiped for a sign-in of another backend and
// for a half-written one, and what stays.
#include "app/shell/registration/credential_checks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/store/db/box.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store.h"
#include "app/store/db/user_scoped_box.h"
#include "app/tests/shell/support/registration_world.h"

namespace app::test {
namespace {

constexpr const char* kForeign = "Detected auth state from a different backend. Clearing credentials and user-scoped cache before startup.";
constexpr const char* kPartial = "Detected partial auth state (JWT exists but tarvikAccountId missing). Clearing auth data to force fresh login.";
const std::string kHere = "http://127.0.0.1:8000";

struct CheckCase {
  const char* name;
  std::map<std::string, std::string> stored;
  bool foreign;
  bool partial;
  // What is left of the sign-in keys afterwards.
  std::map<std::string, std::string> left;
};

TEST(CredentialChecks, TheCasesOfTheStoredSignIn) {
  const CheckCase cases[] = {
      {"nothing stored", {}, false, false, {}},
      {"same backend",
       {{"jwt_token", "t"}, {"tarvik_account_id", "42"}, {"user_email", "a@x.org"}, {"auth_backend", kHere}},
       false, false,
       {{"jwt_token", "t"}, {"tarvik_account_id", "42"}, {"user_email", "a@x.org"}}},
      {"no backend stored", {{"jwt_token", "t"}, {"tarvik_account_id", "42"}, {"user_email", "a@x.org"}},
       true, false, {}},
      {"refresh token of another backend", {{"refresh_token", "r"}, {"auth_backend", "https://staging.example"}},
       true, false, {}},
      {"backend with a trailing slash", {{"jwt_token", "t"}, {"tarvik_account_id", "42"}, {"auth_backend", kHere + "/"}},
       true, false, {}},
      {"token without account", {{"jwt_token", "t"}, {"auth_backend", kHere}}, false, true, {}},
      {"impersonation, real account kept",
       {{"impersonate_jwt_token", "i"}, {"tarvik_account_id", "abc"}, {"real_tarvik_account_id", "42"},
        {"real_user_email", "real@x.org"}, {"auth_backend", kHere}},
       false, true, {}},
  };
  for (const CheckCase& c : cases) {
    RegistrationWorld world;
    auto secure = std::make_shared<SecureStorage>(world.store, world.vault, nullptr, world.log.service);
    bool ready = false;
    auto init = [](SecureStorage* s, bool* done) -> QCoro::Task<> {
      co_await s->init();
      *done = true;
    };
    QCoro::Task<> task = init(secure.get(), &ready);
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return ready; })) << c.name;
    for (const auto& [key, value] : c.stored) secure->write(key, value);
    // One macro and one cached server preference of account 42.
    Store& store = world.store.store();
    MacroEntity macro;
    macro.tarvikAccountId = 42;
    store.box<MacroEntity>().put(macro);
    UserPreferenceEntity preference;
    preference.tarvikAccountId = 42;
    store.box<UserPreferenceEntity>().put(preference);

    runCredentialChecks(*secure, world.store, kHere, world.log.service);

    EXPECT_EQ(world.countMessages(kForeign), c.foreign ? 1u : 0u) << c.name;
    EXPECT_EQ(world.countMessages(kPartial), c.partial ? 1u : 0u) << c.name;
    std::map<std::string, std::string> left;
    for (const char* key : {"jwt_token", "refresh_token", "user_email", "tarvik_account_id", "impersonate_jwt_token",
                            "real_tarvik_account_id", "real_user_email"}) {
      if (auto value = secure->read(key)) left[key] = *value;
    }
    EXPECT_EQ(left, c.left) << c.name;
    EXPECT_EQ(store.box<MacroEntity>().count(), c.foreign ? 0 : 1) << c.name;
    // The cached server preferences are the account's, kept apart by the
    // scope: the wipe of another backend's sign-in leaves them.
    EXPECT_EQ(store.box<UserPreferenceEntity>().count(), 1) << c.name;
    // "auth_backend" stays for the next sign-in to overwrite.
    EXPECT_EQ(secure->read("auth_backend").has_value(), c.stored.contains("auth_backend")) << c.name;
  }
}

}  // namespace
}  // namespace app::test
