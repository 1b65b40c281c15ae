// The program as a screen reader's user meets it, end to end: a desktop's
// accessibility bus (the bus launcher on the user's session bus, beside
// the user's unlocked keyring), the desktop's screen-reader status turned
// on as a screen reader turns it on, before the program starts or while
// it runs, and the program started as a user starts it (no bus address
// given to it). The program's main window must be in the bus's registry
// with the sign-in page's fields and buttons named and in their roles, and
// the user signs in through the accessibility interfaces alone: the
// e-mail and the password written through the fields' editable text, the
// buttons pressed through their actions, until the home screen's start
// button is read.
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/own_accessibility_bus.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"

namespace runner::testing {
namespace {

// When the screen reader comes, against the program's start.
enum class ScreenReader { startedBefore, startedAfter };

struct Expected {
  std::string role;
  std::string name;
};

class ScreenReaderOnX : public ::testing::TestWithParam<ScreenReader> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display";
    ASSERT_TRUE(folders_.valid());
    keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
    ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
    environment_ = keyring_->environment();
    bus_ = std::make_unique<OwnAccessibilityBus>(environment_.value("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_EQ(bus_->problem(), "");
    // A desktop without a screen reader has the status off.
    ASSERT_EQ(bus_->status("ScreenReaderEnabled"), false);
    backend_ = std::make_unique<SignInBackend>(folders_.path("tmp") + "/backend");
    ASSERT_EQ(backend_->problem(), "");
    environment_.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
    environment_.remove("BROWSER");
    // Nothing tells the program where the bus is, or to serve its tree
    // regardless: it finds both as a user's program does.
    environment_.remove("AT_SPI_BUS_ADDRESS");
    environment_.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
  }

  void TearDown() override {
    if (HasFailure() && program_) {
      std::fprintf(stderr, "%s\n%s\n", program_->out().right(4000).constData(), program_->err().constData());
      printTree(visibleTree(program_->pid(), environment_));
    }
    program_.reset();
    // The launcher keeps the status in the desktop's settings, which the
    // next test's launcher reads: the desktop is left without a screen
    // reader, as it was found.
    if (bus_) {
      EXPECT_TRUE(bus_->setScreenReaderEnabled(false));
    }
  }

  // The main window mapped on the display.
  bool windowShown() {
    return waitUntil([&] {
      const std::optional<std::uint32_t> window = display_.findWindow(kProgramTitle);
      return window && display_.isViewable(*window);
    });
  }

  // The first object of `role` named `name` that the tree shows, once it
  // stays where it is.
  std::optional<Shown> shown(const Expected& expected, std::vector<Shown>* tree = nullptr) {
    return resting(
        program_->pid(),
        [&](const std::vector<Shown>& read) -> std::optional<Shown> {
          for (const Shown& object : ofRole(read, expected.role)) {
            if (object.name == expected.name) return object;
          }
          return std::nullopt;
        },
        tree, environment_);
  }

  XDisplay display_;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::unique_ptr<OwnAccessibilityBus> bus_;
  std::unique_ptr<SignInBackend> backend_;
  QProcessEnvironment environment_;
  std::unique_ptr<HostProgram> program_;
};

TEST_P(ScreenReaderOnX, TheSignInPageIsReadAndTheUserSignsInThroughIt) {
  const bool before = GetParam() == ScreenReader::startedBefore;
  if (before) {
    ASSERT_TRUE(bus_->setScreenReaderEnabled(true));
  }
  program_ = startBuiltProgram(environment_);
  ASSERT_TRUE(windowShown()) << program_->ending();
  if (!before) {
    ASSERT_TRUE(bus_->setScreenReaderEnabled(true));
  }

  // The window and the e-mail step, each named in its role.
  std::vector<Shown> tree;
  ASSERT_TRUE(shown({"text", "Email"}, &tree)) << "no e-mail field in the program's tree";
  for (const Expected& expected : std::vector<Expected>{
           {"frame", kProgramTitle}, {"text", "Email"}, {"push button", "Continue"}}) {
    bool found = false;
    for (const Shown& object : ofRole(tree, expected.role)) found = found || object.name == expected.name;
    EXPECT_TRUE(found) << "no " << expected.role << " named \"" << expected.name << "\"";
  }

  const corvane::tools::TestAccount account;
  const std::size_t from = backend_->requests().size();
  ASSERT_TRUE(writeField(program_->pid(), "Email", account.email, environment_));
  EXPECT_EQ(fieldText(program_->pid(), "Email", environment_), account.email);
  ASSERT_TRUE(pressNamed(program_->pid(), "Continue", environment_));
  ASSERT_TRUE(waitUntil([&] { return backend_->answered("/v1/tarvik/check_sso_availability", 200, from); }))
      << "the e-mail was not checked";

  // The password step: its field, which has no name on the bus, found by
  // its description (the hint), its button pressed.
  ASSERT_TRUE(shown({"push button", "Sign In"})) << "no password step in the program's tree";
  ASSERT_TRUE(writeField(program_->pid(), "Enter your password", account.password, environment_));
  ASSERT_TRUE(pressNamed(program_->pid(), "Sign In", environment_));
  ASSERT_TRUE(waitUntil([&] { return backend_->answered("/v1/tarvik/authenticate_tarvik_user_with_pw", 200, from); }))
      << "the password was not taken";

  // Signed in: the home screen's start button is read.
  EXPECT_TRUE(shown({"push button", "Start dictation"})) << "no start button on the home screen";
}

INSTANTIATE_TEST_SUITE_P(Status, ScreenReaderOnX,
                         ::testing::Values(ScreenReader::startedBefore, ScreenReader::startedAfter),
                         [](const ::testing::TestParamInfo<ScreenReader>& info) {
                           return info.param == ScreenReader::startedBefore ? std::string("ScreenReaderBeforeStart")
                                                                            : std::string("ScreenReaderAfterStart");
                         });

}  // namespace
}  // namespace runner::testing
