// The sign-in page of a start whose keyring was locked: it says why the
// stored sign-in is asked for, and once the keyring is unlocked the stored
// sign-in is read and the window goes home; a start with nothing stored
// says nothing.
#include "app/shell/home/locked_keyring_sign_in.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/account/signin/sign_in_screens.h"
#include "app/shell/routing/app_router.h"
#include "app/shell/routing/route_guards.h"
#include "app/tests/account/signin/sign_in_fixture.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;

// A sign-in stored by an earlier run, whose keyring is locked at this
// start (the key's lookups are tried again every 20 ms).
struct LockedStart {
  explicit LockedStart(bool stored) {
    if (stored) {
      earlier.init();
      earlier.secure.write("jwt_token", "user-token");
      earlier.secure.write("tarvik_account_id", "42");
      now.vault->setKey(earlier.vault->loadOrCreateKey());
      now.folders.set_application_support(earlier.root.filePath("support"));
    }
    now.vault->setLocked(true);
    now.init();
  }

  SignedInStore earlier;
  SignedInStore now{std::chrono::milliseconds(100), std::chrono::milliseconds(20)};
  SecureStorageLogin login{now.secure};
  SignInWorld signIn;
  AppRouter router{login, signIn.log.service};
  SignInScreens screens{signIn.services()};
};

TEST(LockedKeyringSignIn, TheLockIsToldAndTheUnlockGoesHomeWithTheStoredSignIn) {
  LockedStart start(true);
  start.router.go("/");
  ASSERT_FALSE(start.router.inShell()) << "an unreadable sign-in is no sign-in";
  LockedKeyringSignIn page(start.now.secure, start.login, start.screens, start.router);
  EXPECT_EQ(start.screens.storedSignInNotice().toStdString(), LockedKeyringSignIn::kNotice);

  start.now.vault->setLocked(false);
  ASSERT_TRUE(waitUntil([&] { return start.router.inShell(); })) << "the window stayed on the sign-in page";
  EXPECT_TRUE(start.screens.storedSignInNotice().isEmpty());
  EXPECT_TRUE(start.login.hasStoredLogin());
}

TEST(LockedKeyringSignIn, WithNothingStoredTheLockIsNotTheReasonAndTheKeyChangesNothing) {
  LockedStart start(false);
  start.router.go("/");
  LockedKeyringSignIn page(start.now.secure, start.login, start.screens, start.router);
  EXPECT_TRUE(start.screens.storedSignInNotice().isEmpty());
  start.now.vault->setLocked(false);
  ASSERT_TRUE(waitUntil([&] { return start.now.secure.hasKey(); }));
  EXPECT_FALSE(start.router.inShell());
}

}  // namespace
}  // namespace app::test
