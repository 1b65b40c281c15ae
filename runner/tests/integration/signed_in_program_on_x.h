#pragma once
// The real program as a user works its pages, end to end: signed in
// against the development proxy (OVELIN_BACKEND_BASE_URL) in a D-Bus session
// and unlocked keyring of the test's own, on the test desktop (its
// accessibility bus and window manager). Buttons are found by their names
// in the program's accessibility tree and pressed by XTest; the user's
// folders stay across a restart, so the program comes back signed in.
#include <QByteArray>
#include <QProcessEnvironment>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/accessibility_bus_name.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

namespace runner::testing {

class SignedInProgramOnX : public ::testing::Test {
 protected:
  // The desktop, the keyring, the proxy and the program on its sign-in
  // page; no one signed in yet.
  void SetUp() override;
  // The program's log and tree when the test failed; the program ended.
  void TearDown() override;

  // The desktop, the keyring and the proxy, and the program's environment
  // (`environment_`), which a test may add to before `start`.
  void prepare();
  // The program started, its window shown with the input focus.
  void start();
  // How `start` starts the program: the build's, unless a test starts one
  // laid out as an install.
  virtual std::unique_ptr<HostProgram> launch() { return startBuiltProgram(environment_); }
  // SIGTERM: the program ends cleanly, every process it started with it;
  // its log is printed when it did not.
  void stop();
  // The accessibility bus named on the program's session bus: the test
  // desktop's, unless a test gives the program a bus of its own.
  virtual std::string accessibilityBusAddress() { return TestDesktop::accessibilityBusAddress(); }
  // The environment the accessible reader runs in: its session bus names
  // the accessibility bus it reads the program's tree on.
  virtual QProcessEnvironment readerEnvironment() const { return QProcessEnvironment::systemEnvironment(); }
  // `account` signed in with its password; the home shell drawn.
  void signIn(const corvane::tools::TestAccount& account);

  QByteArray output() const { return program_ ? program_->out() + program_->err() : QByteArray(); }
  std::vector<Shown> visible() {
    return program_ ? visibleTree(program_->pid(), readerEnvironment()) : std::vector<Shown>();
  }
  // Until an object named `name` is shown; false at the desktop's deadline.
  bool shows(const std::string& name);
  // Until no object named `name` is shown.
  bool showsNo(const std::string& name);
  // Clicks the middle of the object named `name` once two reads in a row
  // agree on where it is.
  virtual bool press(const std::string& name);

  TestDesktop desktop_;
  XDisplay display_;
  XPointer pointer_;
  XKeyboard keyboard_;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::unique_ptr<SignInBackend> backend_;
  QProcessEnvironment environment_;
  std::unique_ptr<AccessibilityBusName> busName_;
  std::unique_ptr<HostProgram> program_;
  std::uint32_t window_ = 0;
};

}  // namespace runner::testing
