#include "app/shell/home/locked_keyring_sign_in.h"

#include "app/account/signin/sign_in_screens.h"
#include "app/shell/routing/app_router.h"
#include "app/shell/routing/route_guards.h"
#include "app/store/db/secure_storage.h"

namespace app {

LockedKeyringSignIn::LockedKeyringSignIn(SecureStorage& storage, StoredLogin& login, SignInScreens& screens,
                                         AppRouter& router)
    : storage_(storage), login_(login), screens_(screens), router_(router) {
  if (storage_.waitingForKey()) screens_.setStoredSignInNotice(QString::fromUtf8(kNotice));
  listener_ = storage_.listenKeyArrival([this] { keyArrived(); });
}

LockedKeyringSignIn::~LockedKeyringSignIn() { storage_.stopListeningKeyArrival(listener_); }

void LockedKeyringSignIn::keyArrived() {
  screens_.setStoredSignInNotice(QString());
  // Signed in meanwhile, or no sign-in stored after all: nothing to take up.
  if (router_.inShell() || !login_.hasStoredLogin()) return;
  router_.go("/");
}

}  // namespace app
