#pragma once
// A user who signed in before, as a desktop's login leaves one: folders of
// their own (UserFolders), a D-Bus session of the test's own whose keyring
// was unlocked with the session, and the sign-in in the credential store,
// left there by runner_test_store_login through the module's own store.
// The program started in environment() opens on the home shell.
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/unlocked_keyring.h"

namespace runner::testing {

class SignedInUser {
 public:
  SignedInUser();
  SignedInUser(const SignedInUser&) = delete;
  SignedInUser& operator=(const SignedInUser&) = delete;

  // Empty when the user is ready; else what is missing.
  const std::string& problem() const { return problem_; }
  const UserFolders& folders() const { return folders_; }
  // The user's environment on the session's bus.
  QProcessEnvironment environment() const { return keyring_->environment(); }

  // The "state" the engine's lifecycle journal holds ("running",
  // "stopped", ...); none while there is no readable journal.
  std::optional<QString> engineJournalState() const;

 private:
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::string problem_;
};

}  // namespace runner::testing
