#pragma once
// A user's D-Bus session of the test's own whose keyring daemon was started
// unlocked (with a password of the test's own, its keyrings in the given
// data folder): the program's protection key is then made and read without a
// prompt, as on a desktop whose login unlocked the keyring.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "runner/tests/fakes/private_bus.h"

namespace runner::testing {

class UnlockedKeyring {
 public:
  // `environment` is the user's (its XDG folders); ready() says whether the
  // default collection is there and unlocked.
  explicit UnlockedKeyring(QProcessEnvironment environment);
  ~UnlockedKeyring();
  UnlockedKeyring(const UnlockedKeyring&) = delete;
  UnlockedKeyring& operator=(const UnlockedKeyring&) = delete;

  bool ready() const { return ready_; }
  // The user's environment on this session's bus.
  QProcessEnvironment environment() const { return environment_; }

 private:
  PrivateBus bus_;
  QProcessEnvironment environment_;
  QProcess daemon_;
  bool ready_ = false;
};

}  // namespace runner::testing
