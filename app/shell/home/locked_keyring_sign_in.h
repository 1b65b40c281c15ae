#pragma once
// The sign-in page shown because the stored sign-in cannot be read yet:
// its keyring is locked, so the protection key of the credential store has
// not come. The page says so while it lasts; once the key arrives (the
// keyring unlocked), the stored sign-in is read again and the window goes
// home as a start with it would have.
#include <string>

#include "uiruntime/plugins/listeners.h"

namespace app {

class AppRouter;
class SecureStorage;
class SignInScreens;
class StoredLogin;

class LockedKeyringSignIn {
 public:
  static constexpr const char* kNotice =
      "Your saved sign-in can't be read because your login keyring is locked. Unlock the keyring to continue.";

  LockedKeyringSignIn(SecureStorage& storage, StoredLogin& login, SignInScreens& screens, AppRouter& router);
  ~LockedKeyringSignIn();
  LockedKeyringSignIn(const LockedKeyringSignIn&) = delete;
  LockedKeyringSignIn& operator=(const LockedKeyringSignIn&) = delete;

 private:
  void keyArrived();

  SecureStorage& storage_;
  StoredLogin& login_;
  SignInScreens& screens_;
  AppRouter& router_;
  uiruntime::ListenerId listener_ = 0;
};

}  // namespace app
