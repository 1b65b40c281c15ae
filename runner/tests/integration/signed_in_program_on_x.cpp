#include "runner/tests/integration/signed_in_program_on_x.h"

#include <csignal>
#include <cstdio>
#include <optional>

#include "runner/tests/integration/sign_in_page.h"

namespace runner::testing {

void SignedInProgramOnX::SetUp() {
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(start());
}

void SignedInProgramOnX::prepare() {
  ASSERT_TRUE(desktop_.ready()) << desktop_.problem();
  ASSERT_TRUE(display_.connected() && keyboard_.connected() && pointer_.connected()) << "no X display with XTest";
  ASSERT_TRUE(folders_.valid());
  keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
  ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
  backend_ = std::make_unique<SignInBackend>(folders_.path("tmp") + "/backend");
  ASSERT_EQ(backend_->problem(), "");
  environment_ = keyring_->environment();
  environment_.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
  environment_.remove("BROWSER");
  // The program serves its tree on the desktop's accessibility bus, named
  // on its own session bus as on a user's desktop.
  // (With the bus given by AT_SPI_BUS_ADDRESS instead, this Qt connects to
  // it before anything listens and never serves its tree.)
  busName_ = std::make_unique<AccessibilityBusName>(environment_.value("DBUS_SESSION_BUS_ADDRESS"),
                                                    accessibilityBusAddress());
  ASSERT_EQ(busName_->problem(), "");
}

void SignedInProgramOnX::TearDown() {
  if (HasFailure() && program_) {
    std::fprintf(stderr, "%s\n", output().constData());
    printTree(visible());
  }
  stop();
}

void SignedInProgramOnX::start() {
  program_ = launch();
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(waitUntil([&] {
    window = display_.findWindow(kProgramTitle);
    return (window && display_.isViewable(*window) && display_.inputFocus() == *window) || !program_->running();
  }) && program_->running()) << program_->ending();
  window_ = *window;
}

void SignedInProgramOnX::stop() {
  if (!program_) return;
  const bool failedBefore = HasFailure();
  const std::vector<ProcessIdentity> children = program_->descendants();
  program_->signal(SIGTERM);
  const std::optional<int> code = program_->exitCode();
  EXPECT_EQ(code, 0) << program_->ending();
  // Its log tells why it did not end cleanly.
  if (code != 0 && !failedBefore) std::fprintf(stderr, "%s\n", output().constData());
  EXPECT_TRUE(waitUntilGone(children)) << "a process the program started outlived it";
  program_.reset();
}

void SignedInProgramOnX::signIn(const corvane::tools::TestAccount& account) {
  ASSERT_EQ(SignInPage(display_, pointer_, keyboard_, window_).signInWithPassword(*backend_, account), "");
  ASSERT_TRUE(SignInPage(display_, pointer_, keyboard_, window_).homeShellDrawn()) << output().toStdString();
}

bool SignedInProgramOnX::shows(const std::string& name) {
  return waitUntil([&] { return named(visible(), name).has_value(); }, kDesktopDeadline);
}

bool SignedInProgramOnX::showsNo(const std::string& name) {
  return waitUntil([&] { return !named(visible(), name).has_value(); }, kDesktopDeadline);
}

bool SignedInProgramOnX::press(const std::string& name) {
  if (!program_ || !TestDesktop::activateWindow(kProgramTitle)) return false;
  const std::optional<Shown> target = restingNamed(program_->pid(), name);
  return target && pointer_.moveTo(display_.root(), target->box.center().x(), target->box.center().y()) &&
         pointer_.click();
}

}  // namespace runner::testing
