// The code screen, the sign-up and forgot-password screens' view models,
// the password rules, the code boxes and the sign-in steps' log lines.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/signin/forgot_password_view_model.h"
#include "app/account/signin/login_view_model.h"
#include "app/account/signin/otp_code_boxes.h"
#include "app/account/signin/otp_verification.h"
#include "app/account/signin/password_rules.h"
#include "app/account/signin/signup_view_model.h"
#include "app/tests/account/signin/sign_in_fixture.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::awaitTask;

// Joins the labels of the rules that did not pass with "|", in the order the validation lists
// them, so one string comparison shows which rules failed. Empty when every rule passes.
std::string rulesFailed(const PasswordValidation& validation) {
  std::string out;
  for (const PasswordRuleCheck& rule : validation->rules) {
    if (!rule->passes) out += (out.empty() ? "" : "|") + toUtf8(rule->label);
  }
  return out;
}

TEST(PasswordRules, EachRuleOnItsOwn) {
  struct Case {
    const char* password;
    const char* failed;
  };
  // Each password but the empty one breaks at most one rule, so a mismatch points at that rule.
  // "Abcdef1!" plus the emoji is 8 + 2 = 10 code units and passes the length rule, though it has
  // only 9 characters; "Abcdefg1!" has 9 units and fails it. The empty password fails five rules,
  // while the ASCII rule passes, as no character breaks it.
  const std::array cases{
      Case{"Abcdefgh1!", ""},
      // The apostrophe is no special character.
      Case{"Abcdefgh1'", "At least one special character"},
      Case{"Abcdefgh1!\u00e9", "Only ASCII characters"},
      Case{"Abcdefg1!", "At least 10 characters"},
      // The length counts UTF-16 code units: the emoji counts twice.
      Case{"Abcdef1!\U0001F600", "Only ASCII characters"},
      Case{"abcdefgh1!", "At least one uppercase letter"},
      Case{"ABCDEFGH1!", "At least one lowercase letter"},
      Case{"Abcdefghi!", "At least one number"},
      Case{"Abcdefgh1\"", ""},
      Case{"Abcdefgh1`", ""},
      Case{"", "At least 10 characters|At least one uppercase letter|At least one lowercase letter|At least one "
               "number|At least one special character"},
  };
  for (const Case& c : cases) {
    const PasswordValidation v = validatePassword(toText(c.password));
    EXPECT_EQ(rulesFailed(v), c.failed) << c.password;
    EXPECT_EQ(v->isValid, std::string(c.failed).empty()) << c.password;
    // Ends the test before the fixed indices below could reach past a shorter list.
    ASSERT_EQ(v->rules.size(), 6u);
    EXPECT_EQ(toUtf8(v->rules[0]->label), "At least 10 characters");
    EXPECT_EQ(toUtf8(v->rules[5]->label), "Only ASCII characters");
  }
}

TEST(OtpCodeBoxes, TypingAndPasting) {
  using Boxes = std::array<const char*, 6>;
  // `index` is the box that receives `text`, `focus` the box to go to next, with -1 where the
  // focus is not sent anywhere, and `verify` tells whether the change should start the check of
  // the code.
  struct Case {
    const char* name;
    Boxes before;
    int index;
    const char* text;
    Boxes after;
    int focus;
    bool verify;
  };
  const Boxes empty{"", "", "", "", "", ""};
  // Several digits fill from the first box wherever they land: "9876" put into box 5 ends up in
  // boxes 0 to 3, with the focus on box 4. The hyphen drops out, so "123-456" counts as six. Eight
  // digits fill the boxes with the first six but do not verify, where exactly six do. A single
  // digit stays in its box and verifies once no box is empty, even when it closes a gap in the
  // middle.
  const std::array cases{
      Case{"paste 6 into the first", empty, 0, "123456", {"1", "2", "3", "4", "5", "6"}, 5, true},
      Case{"paste 6 with a separator, into the fourth", empty, 3, "123-456", {"1", "2", "3", "4", "5", "6"}, 5, true},
      Case{"paste 4", empty, 0, "1234", {"1", "2", "3", "4", "", ""}, 4, false},
      Case{"paste 4 into the last", empty, 5, "9876", {"9", "8", "7", "6", "", ""}, 4, false},
      Case{"paste 8", empty, 2, "12345678", {"1", "2", "3", "4", "5", "6"}, 5, false},
      Case{"type a digit", empty, 2, "7", {"", "", "7", "", "", ""}, 3, false},
      Case{"type the sixth digit", {"1", "2", "3", "4", "5", ""}, 5, "6", {"1", "2", "3", "4", "5", "6"}, -1, true},
      Case{"fill the gap last", {"1", "2", "", "4", "5", "6"}, 2, "3", {"1", "2", "3", "4", "5", "6"}, 3, true},
      Case{"delete", {"1", "2", "3", "", "", ""}, 2, "", {"1", "2", "", "", "", ""}, -1, false},
  };
  for (const Case& c : cases) {
    std::array<Text, 6> before;
    for (std::size_t i = 0; i < 6; ++i) before[i] = toText(c.before[i]);
    const OtpBoxChange change = changeOtpBox(before, c.index, toText(c.text));
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(toUtf8(change.boxes[i]), c.after[i]) << c.name << " box " << i;
    EXPECT_EQ(change.focus, c.focus) << c.name;
    EXPECT_EQ(change.verify, c.verify) << c.name;
  }
  // Backspace in an empty box steps back one, from 3 to 2. The first box has none before it, and a
  // box that still holds a digit keeps the focus, so both give -1.
  EXPECT_EQ(otpBackspaceFocus(3, U""), 2);
  EXPECT_EQ(otpBackspaceFocus(0, U""), -1);
  EXPECT_EQ(otpBackspaceFocus(3, U"5"), -1);
}

// Every row of the code screen's table.
TEST(OtpVerificationTest, VerifyCode) {
  // `login` and `profile` are the scripted answers to the two requests, `clearBoxes` is what
  // verifyCode must return, and `requested` tells whether the login request must have gone out.
  struct Case {
    const char* name;
    const char* code;
    Outcome<LoginResult> login;
    Outcome<UserProfile> profile;
    bool clearBoxes;
    bool success;
    std::optional<std::string> error;
    bool requested;
  };
  const Outcome<LoginResult> ok = LoginResult{base::Secret("t"), std::nullopt};
  const Outcome<UserProfile> profile = UserProfile({.tarvikAccountId = 1, .email = U"jane@clinic.org"});
  // The boxes are emptied when the code was incomplete or refused. Once the login has accepted the
  // code, a failing profile request leaves them as they are and shows its own message, or the
  // fixed sentence when that message is empty. The incomplete row has a login answer that would
  // succeed, so its error can only come from a check made before the request.
  const std::vector<Case> cases{
      {"incomplete", "1234", ok, profile, true, false, "Please enter all 6 digits", false},
      {"wrong code", "123456", failure("server", "Invalid or expired code"), profile, true, false,
       "Invalid or expired code", true},
      {"signed in", "123456", ok, profile, false, true, std::nullopt, true},
      {"profile failed", "123456", ok, failure("network", "Request timed out"), false, false, "Request timed out",
       true},
      {"profile failed without a message", "123456", ok, failure("network", ""), false, false,
       "Login succeeded but failed to load profile. Please try again.", true},
  };
  for (const Case& c : cases) {
    SignInWorld world;
    world.auth.otpAnswer = c.login;
    world.auth.userInfoAnswer = c.profile;
    OtpVerification vm(world.services());
    EXPECT_EQ(awaitTask(vm.verifyCode("jane@clinic.org", c.code)), c.clearBoxes) << c.name;
    EXPECT_EQ(vm.isSuccess(), c.success) << c.name;
    EXPECT_FALSE(vm.isLoading()) << c.name;
    const auto& e = vm.state()->error;
    EXPECT_EQ(e ? std::optional<std::string>(toUtf8(*e)) : std::nullopt, c.error) << c.name;
    EXPECT_EQ(world.auth.called("loginWithOtp jane@clinic.org 123456"), c.requested) << c.name;
    // The token is pushed only after the profile has loaded too: the two profile failures expect 0
    // pushes although their login succeeded.
    EXPECT_EQ(world.tokenSyncs, c.success ? 1 : 0) << c.name;
    // The code screen sends no tracking event.
    EXPECT_TRUE(world.tracked().empty()) << c.name;
  }
}

TEST(OtpVerificationTest, TheScreenIsToldToEmptyTheBoxes) {
  SignInWorld world;
  OtpVerification vm(world.services());
  int clears = 0;
  QObject::connect(&vm, &OtpVerification::clearCodeRequested, [&] { ++clears; });
  // Holds the login answer back, so that the loading state can be checked while the request is
  // still under way.
  ManualGate gate;
  world.auth.gate = &gate;
  world.auth.otpAnswer = failure("server", "Invalid code");
  vm.verify("jane@clinic.org", "654321");
  EXPECT_TRUE(vm.isLoading());
  gate.open();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return clears == 1; }));
  EXPECT_EQ(vm.error(), "Invalid code");
}

TEST(SignupViewModelTest, PasswordRulesFollowTyping) {
  SignInWorld world;
  SignupViewModel vm(world.services());
  EXPECT_TRUE(vm.passwordRules().isEmpty());
  vm.updateEmail(" new@clinic.org ");
  vm.updatePassword("Abcdefgh1'");
  EXPECT_FALSE(vm.canSubmit());
  ASSERT_EQ(vm.passwordRules().size(), 6);
  // Index 4 is the special-character rule, the one an apostrophe does not satisfy; the same
  // password with "!" in its place may be submitted.
  EXPECT_FALSE(vm.passwordRules()[4].toMap()["satisfied"].toBool());
  vm.updatePassword("Abcdefgh1!");
  EXPECT_TRUE(vm.canSubmit());
  vm.updateEmail("  ");
  EXPECT_FALSE(vm.canSubmit());
  vm.togglePasswordVisibility();
  EXPECT_TRUE(vm.isPasswordVisible());
  vm.togglePasswordVisibility();
  EXPECT_FALSE(vm.isPasswordVisible());
}

TEST(SignupViewModelTest, SubmitSignup) {
  // The two field errors come from checks made before any request; a failed request goes to
  // `generalError` and leaves both field errors empty. No row expects more than one message.
  struct Case {
    const char* name;
    const char* email;
    const char* password;
    Outcome<Unit> answer;
    bool requested;
    bool otpSent;
    const char* emailError;
    const char* passwordError;
    std::optional<std::string> generalError;
  };
  const std::vector<Case> cases{
      {"code sent", " new@clinic.org", "Abcdefgh1!", Unit{}, true, true, "", "", std::nullopt},
      {"request fails", "new@clinic.org", "Abcdefgh1!", failure("server", "Email already registered"), true,
       false, "", "", "Email already registered"},
      {"long top-level domain", "new@clinic.healthcare", "Abcdefgh1!", Unit{}, false, false, "Please enter a valid email", "",
       std::nullopt},
      {"no e-mail", "", "Abcdefgh1!", Unit{}, false, false, "Email is required", "", std::nullopt},
      {"bad e-mail", "new@clinic", "Abcdefgh1!", Unit{}, false, false, "Please enter a valid email", "",
       std::nullopt},
      {"no password", "new@clinic.org", "", Unit{}, false, false, "", "Password is required", std::nullopt},
      {"weak password", "new@clinic.org", "short", Unit{}, false, false, "", "Password does not meet requirements",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SignInWorld world;
    world.auth.signupAnswer = c.answer;
    SignupViewModel vm(world.services());
    vm.updateEmail(QString::fromUtf8(c.email));
    vm.updatePassword(QString::fromUtf8(c.password));
    finish(vm.submitSignupTask());
    // The text stops after "new@clinic.", so a recorded call matches whatever follows the dot. It
    // also shows that the first row's leading space is gone, as a single space stands before the
    // address.
    EXPECT_EQ(world.auth.called("sendOtpForSignup new@clinic."), c.requested) << c.name;
    EXPECT_EQ(vm.otpSent(), c.otpSent) << c.name;
    EXPECT_FALSE(vm.sendingOtp()) << c.name;
    EXPECT_EQ(vm.emailError().toStdString(), c.emailError) << c.name;
    EXPECT_EQ(vm.passwordError().toStdString(), c.passwordError) << c.name;
    const auto& e = vm.state()->generalError;
    EXPECT_EQ(e ? std::optional<std::string>(toUtf8(*e)) : std::nullopt, c.generalError) << c.name;
  }
}

TEST(ForgotPasswordViewModelTest, SendResetLink) {
  SignInWorld world;
  ForgotPasswordViewModel vm(world.services());
  // Three spaces are an empty address once trimmed, so the task ends with the field error and
  // sends nothing.
  vm.updateEmail("   ");
  finish(vm.sendResetLinkTask());
  EXPECT_EQ(vm.emailError(), "Email is required");
  EXPECT_FALSE(world.auth.called("forgotPassword"));

  vm.updateEmail(" jane@clinic.org ");
  EXPECT_EQ(vm.emailError(), "");
  EXPECT_EQ(vm.trimmedEmail(), "jane@clinic.org");
  finish(vm.sendResetLinkTask());
  EXPECT_TRUE(world.auth.called("forgotPassword jane@clinic.org"));
  EXPECT_TRUE(vm.isSuccess());
  EXPECT_FALSE(vm.isLoading());
  EXPECT_TRUE(world.logged("Password reset link sent successfully"));
  // Typing removes the success notice.
  vm.updateEmail("jane@clinic.healt");
  EXPECT_FALSE(vm.isSuccess());

  // The address is still the one ending in ".healt", which passes the check before sending, so the
  // error shown comes from this scripted answer.
  world.auth.forgotAnswer = failure("network", "No internet connection");
  finish(vm.sendResetLinkTask());
  EXPECT_FALSE(vm.isSuccess());
  EXPECT_EQ(vm.error(), "No internet connection");
  EXPECT_TRUE(world.logged("Forgot password failed: No internet connection"));
  // formEmailError judges the text it is given, not the typed address, and its wording differs
  // from the sign-up screen's "Please enter a valid email".
  EXPECT_EQ(vm.formEmailError("jane@clinic"), "Please enter a valid email address");
}

// Each sign-in step's line names the address it works for; the password
// and the code stay out of every line.
TEST(SignInLogLines, EachStepNamesTheAddressItWorksFor) {
  // All steps share this world, so one log collects their lines for the two searches at the end.
  SignInWorld world;
  {
    LoginViewModel login(world.services());
    login.updateEmail(" jane@clinic.org ");
    finish(login.checkEmailTask());
    login.updatePassword("pw-4711");
    finish(login.loginWithPasswordTask());
    world.auth.ssoCheckAnswer = SSOCheckResult({.emailExists = false});
    login.updateEmail("nobody@clinic.org");
    finish(login.checkEmailTask());
  }
  {
    world.auth.ssoCheckAnswer = SSOCheckResult({.ssoEnabled = true, .ssoUrl = U"https://idp.example.org/s"});
    LoginViewModel login(world.services());
    login.updateEmail("jane@clinic.org");
    finish(login.checkEmailTask());
    // The e-mail check's task does not cover the whole browser sign-in, so the token is delivered
    // only once an attempt is waiting for it.
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.sso.waiting(); }));
    world.sso.deliverToken(0, "sso-token");
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return login.isSuccess(); }));
  }
  OtpVerification otp(world.services());
  awaitTask(otp.verifyCode("jane@clinic.org", "135790"));
  SignupViewModel signup(world.services());
  signup.updateEmail("new@clinic.org");
  signup.updatePassword("Abcdefgh1!");
  finish(signup.submitSignupTask());
  ForgotPasswordViewModel forgot(world.services());
  forgot.updateEmail(" jane@clinic.org");
  finish(forgot.sendResetLinkTask());

  // `logged` compares whole messages, so the addresses typed with spaces around them must appear
  // here trimmed.
  for (const char* line : {"Checking email for SSO: jane@clinic.org", "Login attempt for: jane@clinic.org",
                           "Fetched user profile: jane@clinic.org (ID: 7)",
                           "Checking email for SSO: nobody@clinic.org", "Email does not exist: nobody@clinic.org",
                           "SSO login successful: jane@clinic.org (ID: 7)", "Verifying OTP for jane@clinic.org",
                           "User profile fetched successfully: jane@clinic.org",
                           "Sending OTP for signup: new@clinic.org",
                           "Sending password reset link to jane@clinic.org"}) {
    EXPECT_TRUE(world.logged(line)) << line;
  }
  // Searches inside the messages of all steps, so a password or code embedded in a longer line is
  // found as well.
  for (const LogRecord& record : world.log.records()) {
    EXPECT_EQ(record.message.find("pw-4711"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("135790"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("Abcdefgh1!"), std::string::npos) << record.message;
  }
}

}  // namespace
}  // namespace app::test
