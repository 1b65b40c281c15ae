/*
 * Takes the login view model through its e-mail, password and browser steps, with SignInWorld
 * answering the account calls and holding the browser attempts. The tests type through the model's
 * update methods, run a task to its end with finish, and read the state back. A completed sign-in
 * shows as isSuccess, one LOGIN event and one token sync. A browser attempt outlives the task that
 * opened it and waits until the test delivers a token or a failure, so those tests turn the event
 * loop afterwards. The later ones deliver it after a cancel, after another sign-in or after the
 * model's end.
 */
#include "app/account/signin/login_view_model.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/signin/email_rules.h"
#include "app/tests/account/signin/sign_in_fixture.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {


// build() replaces the model but keeps the world, so recorded calls and browser attempts carry
// over from one model to the next within a test. TearDown ends the model while the world whose
// services it was built from still exists.
struct Login : ::testing::Test {
  SignInWorld world;
  std::unique_ptr<LoginViewModel> model;

  void build() { model = std::make_unique<LoginViewModel>(world.services()); }
  void SetUp() override { build(); }
  void TearDown() override { model.reset(); }

  void typeEmail(const char* email) { model->updateEmail(QString::fromUtf8(email)); }
  void typePassword(const char* password) { model->updatePassword(QString::fromUtf8(password)); }
  // Keeps "no notice" (nullopt) apart from a notice with empty text.
  std::optional<std::string> generalError() const {
    const auto& e = model->state()->generalError;
    return e ? std::optional<std::string>(toUtf8(*e)) : std::nullopt;
  }
  // To the password step through an account without single sign-on.
  void toPasswordStep() {
    // Relies on the scripted lookup still giving its default answer. After toBrowserStep() a test
    // has to put that answer back first.
    typeEmail("jane@clinic.org");
    finish(model->checkEmailTask());
    // A fatal assertion in a helper leaves only the helper; the test that called it goes on.
    ASSERT_EQ(model->step(), "password");
  }
  // To the browser step, the attempt waiting.
  void toBrowserStep() {
    // This answer stays in the world after the helper returns, so later lookups in the same test
    // also lead to the browser.
    world.auth.ssoCheckAnswer = SSOCheckResult({.ssoEnabled = true, .ssoUrl = U"https://idp.example.org/start"});
    typeEmail("jane@clinic.org");
    finish(model->checkEmailTask());
    ASSERT_EQ(model->step(), "browser");
    // finish() has returned while the attempt still waits: the e-mail task does not last until the
    // browser is done.
    ASSERT_TRUE(world.sso.waiting());
  }
};

// The view model's rule is narrower than the form validator's: word
// characters, "-" and "." before the "@" and a last part of two to four
// characters, so an address whose top-level domain has five or more
// letters passes the form validator and fails here.
TEST_F(Login, ValidateEmailHasItsOwnNarrowerRule) {
  struct Case {
    const char* typed;
    const char* fieldError;  // "" when it passes
    const char* formError;
  };
  // "info" has four characters and passes both rules. "health" has six and fails only the narrower
  // one, as does the "+" in jane+dx, while the single "h" fails both. Blanks and tabs around the
  // address are ignored, and text of blanks alone counts as empty.
  const std::array cases{
      Case{"a@clinic.org", "", ""},
      Case{"  jane.doe-dx@north-clinic.co.uk\t", "", ""},
      Case{"a@clinic.info", "", ""},
      Case{"a@clinic.health", "Please enter a valid email", ""},
      Case{"jane+dx@clinic.org", "Please enter a valid email", ""},
      Case{"", "Email is required", "Email is required"},
      Case{"   ", "Email is required", "Email is required"},
      Case{"a@b", "Please enter a valid email", "Please enter a valid email address"},
      Case{"a b@clinic.org", "Please enter a valid email", "Please enter a valid email address"},
      Case{"jane@clinic.h", "Please enter a valid email", "Please enter a valid email address"},
      Case{"jane@@clinic.org", "Please enter a valid email", "Please enter a valid email address"},
  };
  for (const Case& c : cases) {
    // A new model for each row, so no field error is left from the row before.
    build();
    typeEmail(c.typed);
    EXPECT_EQ(model->validateEmail(), std::string(c.fieldError).empty()) << c.typed;
    EXPECT_EQ(toUtf8(model->state()->emailError), c.fieldError) << c.typed;
    // This check takes the text as its argument, and its message ends in "address", unlike the
    // view model's own.
    EXPECT_EQ(model->formEmailError(QString::fromUtf8(c.typed)).toStdString(), c.formError) << c.typed;
  }
}

// Every row of the e-mail step's table: Continue, and where it leads.
TEST_F(Login, ContinueFromTheEmailStep) {
  // An answer of nullopt leaves the scripted lookup as it was; the local row can do so because it
  // never asks.
  struct Case {
    const char* name;
    bool local;
    std::optional<Outcome<SSOCheckResult>> answer;
    const char* step;
    std::optional<std::string> generalError;
    bool lookedUp;
    bool browserOpened;
  };
  const std::string notFound = "Account not found. Please check your email or sign up.";
  // Being enabled is not enough for the browser step: with an empty ssoUrl the same flag leads to
  // the password. A failed lookup and an unknown account both stay on the e-mail step and differ
  // only in the notice.
  const std::vector<Case> cases{
      {"local backend", true, std::nullopt, "password", std::nullopt, false, false},
      {"lookup fails", false, failure("network", "No internet connection"), "email", "No internet connection", true,
       false},
      {"single sign-on", false, SSOCheckResult({.ssoEnabled = true, .ssoUrl = U"https://idp.example.org/s"}),
       "browser", std::nullopt, true, true},
      {"account without single sign-on", false, SSOCheckResult({.emailExists = true}), "password", std::nullopt, true,
       false},
      {"single sign-on without a page", false, SSOCheckResult({.ssoEnabled = true, .ssoUrl = U""}), "password",
       std::nullopt, true, false},
      {"no such account", false, SSOCheckResult({.emailExists = false}), "email", notFound, true, false},
  };
  for (const Case& c : cases) {
    world.auth.calls.clear();
    world.local = c.local;
    if (c.answer) world.auth.ssoCheckAnswer = *c.answer;
    // Built after the backend kind and the answer are set, so the row holds whether the model
    // reads them now or on Continue.
    build();
    typeEmail("  jane@clinic.org ");
    finish(model->checkEmailTask());
    EXPECT_EQ(model->step().toStdString(), c.step) << c.name;
    EXPECT_EQ(generalError(), c.generalError) << c.name;
    EXPECT_FALSE(model->isLoading()) << c.name;
    // The address was typed with blanks around it, so this also checks that the lookup gets it
    // trimmed.
    EXPECT_EQ(world.auth.called("checkEmailForSSO jane@clinic.org"), c.lookedUp) << c.name;
    // The list is tested first because back() on an empty vector is undefined. It is cleared after
    // each row, so an attempt found here belongs to this row.
    EXPECT_EQ(!world.sso.attempts.empty() && world.sso.attempts.back()->url == "https://idp.example.org/s",
              c.browserOpened)
        << c.name;
    // The order matters. The waiting attempt is ended while its model exists, the events let its
    // remaining work run, and only then do the model and the list go. With the list cleared first,
    // endWaiting() could no longer reach the attempt and its coroutine would stay suspended.
    world.sso.endWaiting();
    uiruntime::testing::drainEvents();
    model.reset();
    world.sso.attempts.clear();
  }
  world.local = false;
}

TEST_F(Login, TypingClearsTheNoticeAndTheFieldError) {
  world.auth.ssoCheckAnswer = SSOCheckResult({.emailExists = false});
  typeEmail("jane@clinic.org");
  finish(model->checkEmailTask());
  ASSERT_TRUE(model->hasGeneralError());
  typeEmail("jane@clinic.healt");
  EXPECT_FALSE(model->hasGeneralError());
  // The first lookup is already recorded and would match the prefix checked below.
  world.auth.calls.clear();
  typeEmail("");
  finish(model->checkEmailTask());
  EXPECT_EQ(model->emailError(), "Email is required");
  // The prefix has no address, so a lookup of any text would be caught.
  EXPECT_FALSE(world.auth.called("checkEmailForSSO "));
  typeEmail("j");
  EXPECT_EQ(model->emailError(), "");
}

// Every row of the password step's table.
TEST_F(Login, SignInFromThePasswordStep) {
  // tracked holds the full event lines in order, so an empty list means that nothing may be
  // tracked.
  struct Case {
    const char* name;
    Outcome<LoginResult> login;
    Outcome<UserProfile> profile;
    bool success;
    bool codeScreen;
    std::optional<std::string> generalError;
    std::vector<std::string> tracked;
    int tokenSyncs;
  };
  const Outcome<LoginResult> signedIn = LoginResult{base::Secret("t"), std::nullopt};
  const Outcome<UserProfile> profile = UserProfile({.tarvikAccountId = 9, .email = U"jane@clinic.org"});
  // A request for a code is not treated as a failed login: no notice and no LOGIN_FAILED. When the
  // login works but the profile does not load, there is a notice, yet neither event is tracked and
  // no token sync runs.
  const std::vector<Case> cases{
      {"428 asks for a code", failure("otp", "OTP required"), profile, false, true, std::nullopt, {}, 0},
      {"wrong password", failure("server", "Invalid credentials"), profile, false, false, "Invalid credentials",
       {R"js(LOGIN_FAILED {"method":"password","error_type":"ServerFailure","error_message":"Invalid credentials"})js"},
       0},
      {"signed in", signedIn, profile, true, false, std::nullopt,
       {R"js(LOGIN {"method":"password","email":"masked(jane@clinic.org)"})js"}, 1},
      {"signed in, profile not loaded", signedIn, failure("network", "timeout"), false, false,
       "Login succeeded but failed to load your profile. Please try again.", {}, 0},
  };
  for (const Case& c : cases) {
    // Events and token syncs add up in a world, so each row gets its own.
    SignInWorld fresh;
    fresh.auth.loginAnswer = c.login;
    fresh.auth.userInfoAnswer = c.profile;
    LoginViewModel vm(fresh.services());
    vm.updateEmail(" jane@clinic.org");
    finish(vm.checkEmailTask());
    // The quote, the inner blank, the non-ASCII letter and the blank at the end must all reach the
    // repository unchanged, while the blank before the e-mail is dropped.
    vm.updatePassword("p'ss w\u00f6rd ");
    finish(vm.loginWithPasswordTask());
    EXPECT_TRUE(fresh.auth.called("login jane@clinic.org p'ss w\u00f6rd ")) << c.name;
    EXPECT_EQ(vm.isSuccess(), c.success) << c.name;
    EXPECT_EQ(vm.otpRequired(), c.codeScreen) << c.name;
    EXPECT_FALSE(vm.isLoading()) << c.name;
    EXPECT_EQ(vm.step(), "password") << c.name;
    const auto& e = vm.state()->generalError;
    EXPECT_EQ(e ? std::optional<std::string>(toUtf8(*e)) : std::nullopt, c.generalError) << c.name;
    EXPECT_EQ(fresh.tracked(), c.tracked) << c.name;
    EXPECT_EQ(fresh.tokenSyncs, c.tokenSyncs) << c.name;
  }
}

TEST_F(Login, SignInWithoutAPasswordAsksForOne) {
  toPasswordStep();
  finish(model->loginWithPasswordTask());
  EXPECT_EQ(model->passwordError(), "Password is required");
  // The blank after "login" keeps a recorded loginWithOtp call from matching.
  EXPECT_FALSE(world.auth.called("login "));
  typePassword("x");
  EXPECT_EQ(model->passwordError(), "");
  EXPECT_TRUE(model->hasPassword());
}

TEST_F(Login, SendMeACode) {
  toPasswordStep();
  world.auth.sendOtpAnswer = failure("not_found", "Email does not exist. Please sign up.");
  finish(model->sendCodeTask());
  EXPECT_FALSE(model->sendingOtp());
  EXPECT_FALSE(model->otpRequired());
  EXPECT_EQ(generalError(), "Email does not exist. Please sign up.");
  // The second try starts with the first one's notice still showing, so the checks below also
  // prove that a sent code clears it.
  world.auth.sendOtpAnswer = Unit{};
  finish(model->sendCodeTask());
  EXPECT_TRUE(model->otpRequired());
  EXPECT_FALSE(model->hasGeneralError());
  EXPECT_TRUE(world.auth.called("sendOtpToEmail jane@clinic.org"));
}

// With the gate set, each scripted request stops before it answers, which holds the model in its
// busy state long enough to read the flag. checkEmail() and sendCode() are used instead of the
// task forms because they return while the request is still waiting.
TEST_F(Login, BusyFlagsWhileTheRequestsRun) {
  ManualGate gate;
  world.auth.gate = &gate;
  typeEmail("jane@clinic.org");
  model->checkEmail();
  EXPECT_TRUE(model->isLoading());
  gate.open();
  // The first request must be over before the gate is exchanged, so that each flag is seen for its
  // own request.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !model->isLoading(); }));
  ManualGate second;
  world.auth.gate = &second;
  model->sendCode();
  EXPECT_TRUE(model->sendingOtp());
  second.open();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !model->sendingOtp(); }));
}

TEST_F(Login, BackClearsThePasswordAndKeepsTheEmail) {
  toPasswordStep();
  typePassword("secret");
  model->backToEmail();
  EXPECT_EQ(model->step(), "email");
  EXPECT_EQ(model->email(), "jane@clinic.org");
  EXPECT_FALSE(model->hasPassword());
}

TEST_F(Login, BrowserSignInCompletes) {
  toBrowserStep();
  world.sso.deliverToken(0, "sso-token");
  // Delivering the token only opens the attempt's gate. Storing it and loading the profile follow
  // as further asynchronous steps, so success is waited for.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return model->isSuccess(); }));
  EXPECT_FALSE(model->ssoInProgress());
  EXPECT_EQ(world.auth.savedSsoTokens, std::vector<std::string>{"sso-token"});
  EXPECT_EQ(world.tokenSyncs, 1);
  EXPECT_EQ(world.tracked(), std::vector<std::string>{R"js(LOGIN {"method":"sso","email":"masked(jane@clinic.org)"})js"});
}

TEST_F(Login, BrowserSignInFailures) {
  // browser chooses the path: a failure there is delivered as the attempt's result, while null
  // delivers a token so that the sign-in gets as far as storing it, where save makes it fail.
  struct Case {
    const char* name;
    FailurePtr browser;
    std::optional<Outcome<Unit>> save;
    std::string errorType;
  };
  const std::vector<Case> cases{
      {"browser", failure("sso", "SSO platform error: no token"), std::nullopt, "SsoPlatformFailure"},
      {"storing the token", nullptr, Outcome<Unit>(makeFailure<StorageFailure>("keyring locked")), "StorageFailure"},
  };
  for (const Case& c : cases) {
    SignInWorld fresh;
    fresh.auth.ssoCheckAnswer = SSOCheckResult({.ssoEnabled = true, .ssoUrl = U"https://idp.example.org/s"});
    if (c.save) fresh.auth.saveSsoAnswer = *c.save;
    LoginViewModel vm(fresh.services());
    vm.updateEmail("jane@clinic.org");
    finish(vm.checkEmailTask());
    if (c.browser) {
      fresh.sso.deliverFailure(0, c.browser);
    } else {
      fresh.sso.deliverToken(0, "t");
    }
    // Waits for the attempt to end, since success never comes in these rows.
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !vm.ssoInProgress(); })) << c.name;
    EXPECT_FALSE(vm.isSuccess()) << c.name;
    EXPECT_TRUE(vm.hasGeneralError()) << c.name;
    // The failed attempt shows the e-mail step again, so the user can retry.
    EXPECT_EQ(vm.step(), "email") << c.name;
    ASSERT_EQ(fresh.tracked().size(), 1u) << c.name;
    // Only the method and the error type are compared; the message in the event is left open.
    EXPECT_NE(fresh.tracked()[0].find("\"method\":\"sso\",\"error_type\":\"" + c.errorType + "\""), std::string::npos)
        << fresh.tracked()[0];
    EXPECT_EQ(fresh.tokenSyncs, 0) << c.name;
  }
}

// Cancel leaves the browser attempt running: completed later in the
// browser, it still signs the user in.
TEST_F(Login, ACancelledBrowserAttemptCompletedLaterStillSignsIn) {
  toBrowserStep();
  model->backToEmail();
  EXPECT_TRUE(world.sso.waiting());
  EXPECT_EQ(model->step(), "email");
  // The index counts attempts in the order they were opened, starting at 0.
  world.sso.deliverToken(0, "later-token");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return model->isSuccess(); })) << "the later sign-in was dropped";
  EXPECT_EQ(world.auth.savedSsoTokens, std::vector<std::string>{"later-token"});
}

// A password sign-in made after the Cancel is not replaced by the browser
// attempt's token when that comes later.
TEST_F(Login, ALateBrowserTokenDoesNotReplaceASignInMadeMeanwhile) {
  toBrowserStep();
  model->backToEmail();
  world.auth.userInfoAnswer = UserProfile({.tarvikAccountId = 3, .email = U"other@clinic.org"});
  // The other address signs in with a password.
  world.auth.ssoCheckAnswer = SSOCheckResult(SSOCheckResultFields{});
  typeEmail("other@clinic.org");
  finish(model->checkEmailTask());
  typePassword("pw");
  // This sign-in has to be complete before the token is delivered; the test above shows that
  // without it the late token would sign the user in.
  finish(model->loginWithPasswordTask());
  EXPECT_TRUE(model->isSuccess());
  world.sso.deliverToken(0, "late-token");
  // Nothing is expected to change, so there is no condition to wait for. Draining gives a wrongly
  // accepted token the chance to show itself.
  uiruntime::testing::drainEvents();
  // The token is dropped before saveSsoToken is called, so it never reaches the repository that
  // holds the password session.
  EXPECT_TRUE(world.auth.savedSsoTokens.empty());
  EXPECT_EQ(world.tracked(), std::vector<std::string>{R"js(LOGIN {"method":"password","email":"masked(other@clinic.org)"})js"});
}

// Going back and continuing again opens a second attempt beside the first. The older token neither
// ends the progress of the newer attempt nor gets stored.
TEST_F(Login, OnlyTheNewestBrowserAttemptCounts) {
  toBrowserStep();
  model->backToEmail();
  toBrowserStep();
  ASSERT_EQ(world.sso.attempts.size(), 2u);
  world.sso.deliverToken(0, "first");
  EXPECT_TRUE(model->ssoInProgress());
  world.sso.deliverToken(1, "second");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return model->isSuccess(); }));
  EXPECT_EQ(world.auth.savedSsoTokens, std::vector<std::string>{"second"});
}

// Leaving the screen (the view model's end) leaves the browser attempt
// running; the token it brings later signs nobody in through the gone page.
TEST_F(Login, LeavingTheScreenLeavesTheBrowserAttemptRunningWithoutEffect) {
  // Two endings are tried: leave() on a model that still exists, then the model's destruction. In
  // both the attempt's coroutine resumes afterwards and must do nothing for the page.
  toBrowserStep();
  model->leave();
  EXPECT_TRUE(world.sso.waiting());
  world.sso.deliverToken(0, "after-leaving");
  uiruntime::testing::drainEvents();
  // Shows that the token really was delivered, so the empty list below is not just an attempt
  // still waiting.
  EXPECT_FALSE(world.sso.waiting());
  EXPECT_TRUE(world.auth.savedSsoTokens.empty());
  build();
  toBrowserStep();
  model.reset();
  EXPECT_TRUE(world.sso.waiting());
  // Index 1, because the world still lists the attempt from the first half.
  world.sso.deliverToken(1, "after-the-end");
  uiruntime::testing::drainEvents();
  EXPECT_TRUE(world.auth.savedSsoTokens.empty());
  EXPECT_TRUE(world.tracked().empty());
}

// Starts single sign-on without a lookup, so the model has no page address. It must stop before
// opening an attempt and leave both a notice and a log line.
TEST_F(Login, MissingSignOnPageIsAConfigurationError) {
  finish(model->startSsoLoginTask());
  EXPECT_EQ(generalError(), "SSO configuration error. Please try again.");
  EXPECT_TRUE(world.sso.attempts.empty());
  EXPECT_TRUE(world.logged("SSO URL is null or empty"));
}

// The single-sign-on service reaches the screen through the seam as it is.
TEST(SsoServiceSignInTest, ForwardsTheAttempt) {
  ScriptedBrowserSignIn service;
  SsoServiceSignIn<ScriptedBrowserSignIn> seam(service);
  // Called through the interface, as the view model does, so the forwarding override is what runs.
  BrowserSignIn& signIn = seam;
  // The task is kept but not awaited, since nobody delivers a result. The attempt is already
  // listed when login() returns.
  auto attempt = signIn.login("https://idp.example.org/start");
  ASSERT_EQ(service.attempts.size(), 1u);
  EXPECT_EQ(service.attempts[0]->url, "https://idp.example.org/start");
  EXPECT_TRUE(service.waiting());
}

}  // namespace
}  // namespace app::test
