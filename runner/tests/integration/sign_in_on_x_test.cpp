// Signing in as a user does, end to end: the program, its engine and the
// development proxy as the backend (OVELIN_BACKEND_BASE_URL), the keys
// typed on the X display. A password sign-in reaches the home shell, holds
// across a restart and, once the backend revoked its token, ends at the
// next start with the sign-in page and nothing left stored; single sign-on
// goes through the user's browser ($BROWSER), and after a Cancel a password
// sign-in made before the browser comes back is the only one.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "runner/tests/integration/browser_script.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

namespace {

using runner::testing::BrowserScript;
using runner::testing::distinctColours;
using runner::testing::HostProgram;
using runner::testing::SignInBackend;
using runner::testing::startBuiltProgram;
using runner::testing::UnlockedKeyring;
using runner::testing::UserFolders;
using runner::testing::waitUntil;
using runner::testing::XDisplay;
using runner::testing::XKeyboard;
using runner::testing::XPointer;

using runner::testing::kCancelX;
using runner::testing::kCancelY;
using runner::testing::onSignInPage;
using runner::testing::SignInPage;
const std::string kTitle = runner::testing::kProgramTitle;

const QByteArray kLoggedOn = "DAREDUZIV_DESKTOP - LOGIN";
const QByteArray kLoggedOff = "DAREDUZIV_DESKTOP - LOGOUT";
const std::string kUserInfoPath = "/v1/tarvik/tarvik_user/user_info";

// The first line of `out` that holds `text`; empty when none does.
QByteArray lineWith(const QByteArray& out, const QByteArray& text) {
  for (const QByteArray& line : out.split('\n')) {
    if (line.contains(text)) return line;
  }
  return {};
}

class SignInOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_TRUE(keyboard_.connected());
    ASSERT_TRUE(folders_.valid());
    keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
    ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
    backend_ = std::make_unique<SignInBackend>(folders_.path("tmp") + "/backend");
    ASSERT_EQ(backend_->problem(), "");
  }

  // The payloads of the tracking events of `action` the backend took, in
  // the order it took them.
  std::vector<base::Json> tracked(const std::string& action) const {
    std::vector<base::Json> payloads;
    for (const std::string& body : backend_->app().tracked_events()) {
      const base::Json event = base::parse_json(body);
      if (event.is_object() && event.value("action", "") == action && event.contains("payload")) {
        payloads.push_back(event["payload"]);
      }
    }
    return payloads;
  }
  bool trackedOnce(const std::string& action) const {
    return waitUntil([&] { return !tracked(action).empty(); });
  }

  std::unique_ptr<HostProgram> start(const QString& browser = {}) {
    QProcessEnvironment environment = keyring_->environment();
    environment.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
    if (browser.isEmpty()) {
      environment.remove("BROWSER");
    } else {
      environment.insert("BROWSER", browser);
    }
    return startBuiltProgram(environment);
  }

  // The main window once it is shown and holds the focus.
  std::optional<std::uint32_t> shownWindow() {
    std::optional<std::uint32_t> window;
    const bool shown = waitUntil([&] {
      window = display_.findWindow(kTitle);
      return window && display_.isViewable(*window) && display_.inputFocus() == *window;
    });
    return shown ? window : std::nullopt;
  }

  // The sign-in page drawn (the start-up screen gone); its picture, null at
  // the deadline.
  QImage signInPage(std::uint32_t window) {
    QImage shown;
    const bool drawn = waitUntil([&] {
      shown = display_.grab(window);
      return onSignInPage(shown);
    });
    return drawn ? shown : QImage();
  }

  bool homeShellDrawn(std::uint32_t window) { return page(window).homeShellDrawn(); }

  void keep(const QImage& picture, const char* name) {
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(RUNNER_ARTIFACTS_DIR "/") + name));
  }

  SignInPage page(std::uint32_t window) { return SignInPage(display_, pointer_, keyboard_, window); }
  bool typeEmail(std::uint32_t window, const std::string& email) { return page(window).typeEmail(email); }
  using Step = SignInPage::Step;
  bool stepDrawn(std::uint32_t window, Step step) { return page(window).stepDrawn(step); }

  // From the sign-in page's e-mail step through its password step, with
  // the account's e-mail and password typed, until the backend answered
  // the sign-in.
  void signInWithPassword(std::uint32_t window, const corvane::tools::TestAccount& account,
                          std::size_t replacing = 0) {
    const std::string failed = page(window).signInWithPassword(
        *backend_, account, replacing, [this](const QImage& step) { keep(step, "sign_in_password_step.png"); });
    ASSERT_EQ(failed, "");
  }

  // Every file of the user's folders that holds `bytes`.
  QStringList filesHolding(const std::string& bytes) const {
    QStringList found;
    QDirIterator files(folders_.path(""), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(bytes))) {
        found << file.fileName();
      }
    }
    return found;
  }

  // Whether the engine the program started had a token in its
  // environment (the engine environment's line names the variables only).
  static bool engineStartedWithToken(const QByteArray& out) {
    return lineWith(out, "engine env vars:").contains("VESTREL_AUTH_TOKEN");
  }

  void stop(HostProgram& host) {
    host.signal(SIGTERM);
    EXPECT_EQ(host.exitCode(), 0) << host.err().toStdString();
  }

  XDisplay display_;
  XPointer pointer_;
  XKeyboard keyboard_;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::unique_ptr<SignInBackend> backend_;
};

TEST_F(SignInOnX, APasswordSignInHoldsAcrossARestartUntilTheBackendRevokesItsToken) {
  const corvane::tools::TestAccount account = backend_->app().account();
  const std::string token = backend_->app().token_of(account.email);
  {
    auto host = start();
    ASSERT_TRUE(host->waitForOut("Redirecting to login")) << host->out().toStdString();
    const std::optional<std::uint32_t> window = shownWindow();
    ASSERT_TRUE(window) << host->err().toStdString();
    const QImage page = signInPage(*window);
    ASSERT_FALSE(page.isNull()) << "no sign-in page";
    keep(page, "sign_in_email_step.png");
    signInWithPassword(*window, account);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(homeShellDrawn(*window)) << "no home shell after the sign-in\n" << host->out().toStdString();
    keep(display_.grab(*window), "signed_in_home_shell.png");
    // Tracked with the e-mail masked; the engine took the token.
    ASSERT_TRUE(host->waitForOut(kLoggedOn)) << host->out().toStdString();
    ASSERT_TRUE(trackedOnce("LOGIN")) << host->out().toStdString();
    EXPECT_EQ(tracked("LOGIN").front().value("email", ""), "di***@example.org");
    EXPECT_EQ(tracked("LOGIN").front().value("method", ""), "password");
    EXPECT_FALSE(lineWith(host->out(), kLoggedOn).contains("example.org")) << lineWith(host->out(), kLoggedOn).toStdString();
    EXPECT_TRUE(host->waitForOut("Vestrel auth token refreshed")) << host->out().toStdString();
    EXPECT_GT(backend_->requestsWithBearer(token), 0u);
    stop(*host);
    // Neither the token nor the password lies anywhere in clear.
    EXPECT_EQ(filesHolding(token), QStringList());
    EXPECT_EQ(filesHolding(account.password), QStringList());
  }
  {
    // Against the same backend, the next start opens signed in.
    const std::size_t from = backend_->requests().size();
    auto host = start();
    ASSERT_TRUE(host->waitForOut("Main app launched")) << host->out().toStdString();
    const std::optional<std::uint32_t> window = shownWindow();
    ASSERT_TRUE(window) << host->err().toStdString();
    ASSERT_TRUE(homeShellDrawn(*window)) << "the restart did not open signed in\n" << host->out().toStdString();
    EXPECT_FALSE(host->out().contains("Redirecting to login")) << host->out().toStdString();
    ASSERT_TRUE(host->waitForOut("Engine process started")) << host->out().toStdString();
    EXPECT_TRUE(engineStartedWithToken(host->out())) << host->out().toStdString();
    EXPECT_TRUE(waitUntil([&] { return backend_->answered(kUserInfoPath, 200, from); }));
    stop(*host);
  }
  backend_->app().revoke(token);
  {
    // The revoked token's start signs out: the sign-in page, tracked as an
    // expired session, the engine's token cleared.
    const std::size_t from = backend_->requests().size();
    auto host = start();
    const std::optional<std::uint32_t> window = shownWindow();
    ASSERT_TRUE(window) << host->err().toStdString();
    ASSERT_TRUE(waitUntil([&] { return backend_->answered(kUserInfoPath, 401, from); }))
        << host->out().toStdString();
    ASSERT_TRUE(host->waitForOut(kLoggedOff)) << host->out().toStdString();
    ASSERT_TRUE(trackedOnce("LOGOUT")) << host->out().toStdString();
    EXPECT_EQ(tracked("LOGOUT").back().value("reason", ""), "session_expired");
    const QImage page = signInPage(*window);
    ASSERT_FALSE(page.isNull()) << "no sign-in page after the revoked token\n" << host->out().toStdString();
    keep(page, "sign_in_after_revoked_token.png");
    EXPECT_TRUE(host->waitForOut("Vestrel auth token cleared")) << host->out().toStdString();
    // The overlay flashes "Please log in again." and hides: the program is
    // stopped once it hid, not while its calls to the overlay are on their way.
    EXPECT_TRUE(host->waitForErr("[Overlay] hideOverlay")) << host->err().toStdString();
    stop(*host);
  }
  {
    // Nothing of the session is left for the start after it.
    const std::size_t bearing = backend_->requestsWithBearer(token);
    auto host = start();
    ASSERT_TRUE(host->waitForOut("Redirecting to login")) << host->out().toStdString();
    const std::optional<std::uint32_t> window = shownWindow();
    ASSERT_TRUE(window) << host->err().toStdString();
    ASSERT_FALSE(signInPage(*window).isNull()) << "no sign-in page";
    ASSERT_TRUE(host->waitForOut("Engine is ready")) << host->out().toStdString();
    EXPECT_FALSE(engineStartedWithToken(host->out())) << host->out().toStdString();
    stop(*host);
    EXPECT_EQ(backend_->requestsWithBearer(token), bearing);
    EXPECT_EQ(filesHolding(token), QStringList());
  }
}

TEST_F(SignInOnX, SingleSignOnReturnsThroughTheBrowserToTheHomeShell) {
  const corvane::tools::TestAccount account = corvane::tools::sso_test_account();
  BrowserScript browser(folders_.path("tmp") + "/browser", backend_->caFile());
  ASSERT_TRUE(browser.valid());
  ASSERT_TRUE(browser.makeDefaultFor(folders_.path("config"), folders_.path("data")));
  auto host = start(browser.program());
  const std::optional<std::uint32_t> window = shownWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  ASSERT_FALSE(signInPage(*window).isNull()) << "no sign-in page";
  ASSERT_TRUE(typeEmail(*window, account.email));

  // The program opened the identity provider's page, whose redirect the
  // browser followed back to the program.
  ASSERT_TRUE(waitUntil([&] { return browser.curlStatus().has_value(); })) << host->out().toStdString();
  EXPECT_EQ(browser.curlStatus(), 0);
  EXPECT_TRUE(browser.openedUrl().value_or("").startsWith(backend_->identityProviderPage()))
      << browser.openedUrl().value_or("").toStdString();
  ASSERT_TRUE(homeShellDrawn(*window)) << "no home shell after single sign-on\n" << host->out().toStdString();
  keep(display_.grab(*window), "sso_home_shell.png");
  ASSERT_TRUE(host->waitForOut(kLoggedOn)) << host->out().toStdString();
  ASSERT_TRUE(trackedOnce("LOGIN")) << host->out().toStdString();
  EXPECT_EQ(tracked("LOGIN").front().value("method", ""), "sso");
  EXPECT_GT(backend_->requestsWithBearer(account.token), 0u);
  EXPECT_TRUE(host->waitForOut("Vestrel auth token refreshed")) << host->out().toStdString();
  stop(*host);
  EXPECT_EQ(filesHolding(account.token), QStringList());
}

// Cancel leaves the browser's attempt running (completed there, it would
// still sign in). A password sign-in made meanwhile leaves the sign-in page:
// the browser coming back afterwards still finds the call's listener, which
// answers it, and the token it brings signs nobody in and replaces nothing.
TEST_F(SignInOnX, ABrowserThatReturnsAfterAnotherSignInSignsNobodyIn) {
  const corvane::tools::TestAccount sso = corvane::tools::sso_test_account();
  const corvane::tools::TestAccount account = backend_->app().account();
  BrowserScript browser(folders_.path("tmp") + "/browser", backend_->caFile(), BrowserScript::Start::held);
  ASSERT_TRUE(browser.valid());
  ASSERT_TRUE(browser.makeDefaultFor(folders_.path("config"), folders_.path("data")));
  auto host = start(browser.program());
  const std::optional<std::uint32_t> window = shownWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  ASSERT_FALSE(signInPage(*window).isNull()) << "no sign-in page";
  ASSERT_TRUE(typeEmail(*window, sso.email));
  ASSERT_TRUE(waitUntil([&] { return browser.openedUrl().has_value(); })) << host->out().toStdString();
  ASSERT_TRUE(host->waitForOut("waiting for callback")) << host->out().toStdString();
  ASSERT_TRUE(stepDrawn(*window, Step::past_email)) << "no browser step";
  const QImage waiting = display_.grab(*window);
  keep(waiting, "sso_browser_step.png");

  ASSERT_TRUE(pointer_.moveTo(*window, kCancelX, kCancelY));
  ASSERT_TRUE(pointer_.click());
  ASSERT_TRUE(stepDrawn(*window, Step::email)) << "the browser step stayed";
  EXPECT_FALSE(host->out().contains("SSO login cancelled")) << host->out().toStdString();

  // Another account's password sign-in meanwhile is that account's alone.
  signInWithPassword(*window, account, sso.email.size());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(homeShellDrawn(*window)) << host->out().toStdString();
  ASSERT_TRUE(host->waitForOut(kLoggedOn)) << host->out().toStdString();
  // The browser comes back once the other sign-in is made.
  ASSERT_TRUE(waitUntil([&] { return browser.release(); }));
  ASSERT_TRUE(waitUntil([&] { return browser.curlStatus().has_value(); }));
  EXPECT_EQ(browser.curlStatus(), 0) << "the call's listener was gone";
  ASSERT_TRUE(host->waitForOut("SSO login successful, token obtained")) << host->out().toStdString();
  ASSERT_TRUE(trackedOnce("LOGIN")) << host->out().toStdString();
  EXPECT_EQ(tracked("LOGIN").size(), 1u);
  EXPECT_EQ(tracked("LOGIN").front().value("method", ""), "password");
  EXPECT_EQ(host->out().count(kLoggedOn), 1);
  EXPECT_EQ(backend_->requestsWithBearer(sso.token), 0u);
  stop(*host);
  EXPECT_EQ(filesHolding(sso.token), QStringList());
}

}  // namespace
