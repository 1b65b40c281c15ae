// The account page as a user works it, end to end: the real program signed
// in against the development proxy, every button and list row found by its
// name in the program's accessibility tree and pressed by XTest.
//
// The Profile tab's "Medical specialty": a specialty picked from the list
// the proxy offers and saved reaches the account at the proxy, and after a
// restart the field shows it again, as the proxy reports it. A support
// account picks an account from the Advanced tab's list and impersonates
// it: the home shell's banner names the account; its "End Impersonation"
// has the program read the support account's own profile with its own
// token, the banner goes and the Advanced tab offers to impersonate again.
#include <QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devproxy/app_endpoints.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/signed_in_program_on_x.h"

namespace runner::testing {
namespace {

constexpr char kUserInfoPath[] = "/v1/tarvik/tarvik_user/user_info";
constexpr char kImpersonationPath[] = "/v1/openai/get_impersonation_token";

class AccountOnX : public SignedInProgramOnX {
 protected:
  // Whether the proxy answered a request to a path starting with `path`
  // with 200, carrying `token`, at or after the request numbered `from`.
  bool answeredWith(const std::string& path, const std::string& token, std::size_t from) const {
    const std::vector<corvane::tools::ProxyHttpRequest> seen = backend_->requests();
    for (std::size_t i = from; i < seen.size(); ++i) {
      if (seen[i].path.starts_with(path) && seen[i].status == 200 && seen[i].authorization == "Bearer " + token) {
        return true;
      }
    }
    return false;
  }
  // The specialty field's text once it is `expected`; what it held last
  // otherwise.
  std::optional<std::string> specialtyFieldShows(const std::string& expected) {
    std::optional<std::string> text;
    waitUntil(
        [&] {
          text = fieldText(program_->pid(), "Medical specialty");
          return text == expected;
        },
        kDesktopDeadline);
    return text;
  }
};

TEST_F(AccountOnX, APickedSpecialtySavedReachesTheAccountAndShowsAgainAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(signIn(backend_->app().account()));
  ASSERT_TRUE(press("Account")) << output().toStdString();
  // The account's own specialty, as the proxy gave it, lower-case.
  EXPECT_EQ(specialtyFieldShows("Family Medicine"), std::optional<std::string>("Family Medicine"));
  ASSERT_TRUE(press("Open specialties")) << output().toStdString();
  ASSERT_TRUE(press("Cardiology")) << output().toStdString();
  ASSERT_TRUE(press("Save specialty")) << output().toStdString();
  ASSERT_TRUE(waitUntil([&] { return backend_->app().settings().current_specialty() == "CARDIOLOGY"; }))
      << backend_->app().settings().current_specialty() << "\n"
      << output().toStdString();

  stop();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(SignInPage(display_, pointer_, keyboard_, window_).homeShellDrawn()) << output().toStdString();
  ASSERT_TRUE(press("Account")) << output().toStdString();
  EXPECT_EQ(specialtyFieldShows("Cardiology"), std::optional<std::string>("Cardiology"));
}

TEST_F(AccountOnX, ASupportAccountImpersonatesFromTheListAndEndingItReturnsToItsOwnAccount) {
  const std::vector<corvane::tools::TestAccount>& accounts = backend_->app().accounts();
  const auto support = std::find_if(accounts.begin(), accounts.end(),
                                    [](const corvane::tools::TestAccount& account) { return account.impersonation; });
  ASSERT_NE(support, accounts.end());
  const corvane::tools::TestAccount& user = backend_->app().account();
  ASSERT_NO_FATAL_FAILURE(signIn(*support));
  const std::string ownToken = backend_->app().token_of(support->email);

  // The account picked from the list of every account.
  ASSERT_TRUE(press("Account")) << output().toStdString();
  ASSERT_TRUE(press("Advanced")) << output().toStdString();
  ASSERT_TRUE(press(user.email)) << output().toStdString();
  const std::size_t beforeStart = backend_->requests().size();
  ASSERT_TRUE(press("Impersonate")) << output().toStdString();
  ASSERT_TRUE(waitUntil([&] { return answeredWith(kImpersonationPath, ownToken, beforeStart); }))
      << output().toStdString();
  const std::string banner = "Impersonating: " + user.email;
  ASSERT_TRUE(shows(banner)) << output().toStdString();

  const std::size_t beforeEnd = backend_->requests().size();
  ASSERT_TRUE(press("End Impersonation")) << output().toStdString();
  // The operator's own profile read again with the operator's own token.
  EXPECT_TRUE(waitUntil([&] { return answeredWith(kUserInfoPath, ownToken, beforeEnd); })) << output().toStdString();
  EXPECT_TRUE(showsNo(banner)) << output().toStdString();
  ASSERT_TRUE(press("Account")) << output().toStdString();
  ASSERT_TRUE(press("Advanced")) << output().toStdString();
  EXPECT_TRUE(shows("Impersonate")) << output().toStdString();
}

}  // namespace
}  // namespace runner::testing
