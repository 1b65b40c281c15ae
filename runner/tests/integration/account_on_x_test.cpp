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
// The header's Help with the development installation's support settings:
// every row of the Support dialog shown, each link opened by the desktop.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devproxy/app_endpoints.h"
#include "runner/tests/integration/browser_script.h"
#include "runner/tests/integration/host_program.h"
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

// The program installed with the development installation's settings
// (devproxy/development-install/secrets.json, its addresses on this test's
// proxy). The header's Help: the Support dialog shows the help centre's
// row and both contacts, and each opens what it names through the
// desktop's handler of its scheme: the help centre's page from the proxy
// in the browser, the e-mail address in the mail program, the number in
// the phone program. The macro editor's "Learn more" opens the macro help
// page from the proxy in the browser.
class SupportAccountOnX : public AccountOnX {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(prepare());
    install_ = std::make_unique<ProgramInstall>(folders_.path("install"));
    ASSERT_TRUE(install_->valid() && install_->linkEngine());
    QFile file(QStringLiteral(RUNNER_SOURCE_DIR "/devproxy/development-install/secrets.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    settings_ = QJsonDocument::fromJson(file.readAll()).object();
    // Each address on the development proxy's origin goes to this test's
    // proxy instead.
    QJsonObject installed = settings_;
    for (auto setting = installed.begin(); setting != installed.end(); ++setting) {
      const QUrl address(setting.value().toString());
      if (address.scheme() != "http" || address.host() != "127.0.0.1" || address.port() != 18080) continue;
      ASSERT_FALSE(address.path().isEmpty()) << setting.key().toStdString();
      setting.value() = backend_->baseUrl() + address.path();
    }
    installed_ = installed;
    helpCenter_ = installedAddress("HELP_CENTER_URL");
    ASSERT_FALSE(helpCenter_.isEmpty());
    ASSERT_TRUE(writeDevelopmentProxySecrets(install_->folder(), installed));
    browser_ = std::make_unique<BrowserScript>(folders_.path("tmp") + "/browser", backend_->caFile());
    ASSERT_TRUE(browser_->valid());
    ASSERT_TRUE(browser_->makeDefaultFor(folders_.path("config"), folders_.path("data")));
    for (const char* scheme : {"mailto", "tel"}) ASSERT_TRUE(addHandler(scheme)) << scheme;
    ASSERT_NO_FATAL_FAILURE(start());
  }
  std::unique_ptr<HostProgram> launch() override { return install_->start(environment_, RUNNER_SOURCE_DIR); }

  // A program of the desktop that handles `scheme`: it writes the address
  // it is given to a file of the scheme's name.
  bool addHandler(const QString& scheme) {
    const QString script = folders_.path("tmp") + "/" + scheme + "-handler.sh";
    QFile program(script);
    if (!program.open(QIODevice::WriteOnly) ||
        program.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                          .arg(openedFile(scheme))
                          .toUtf8()) < 0) {
      return false;
    }
    program.close();
    if (!program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) return false;
    QFile entry(folders_.path("data") + "/applications/test-" + scheme + ".desktop");
    QFile defaults(folders_.path("config") + "/mimeapps.list");
    return entry.open(QIODevice::WriteOnly) &&
           entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Test %1 handler\nExec=%2 %u\n"
                                      "MimeType=x-scheme-handler/%1;\n")
                           .arg(scheme, script)
                           .toUtf8()) > 0 &&
           defaults.open(QIODevice::Append) &&
           defaults.write(QStringLiteral("x-scheme-handler/%1=test-%1.desktop\n").arg(scheme).toUtf8()) > 0;
  }
  QString openedFile(const QString& scheme) const { return folders_.path("tmp") + "/" + scheme + "-opened"; }
  // The address the handler of `scheme` was given, once it was.
  std::optional<std::string> opened(const QString& scheme) {
    std::optional<std::string> address;
    waitUntil([&] {
      QFile file(openedFile(scheme));
      if (file.open(QIODevice::ReadOnly)) address = file.readAll().trimmed().toStdString();
      return address.has_value();
    });
    return address;
  }

  // The address the installation gives the program for `key`.
  QString installedAddress(const char* key) const { return installed_.value(key).toString(); }
  // The browser ended fetching `address`: what it was given, and the page.
  void expectBrowserShowed(const QString& address, const char* heading) {
    ASSERT_TRUE(waitUntil([&] { return browser_->curlStatus().has_value(); })) << output().toStdString();
    EXPECT_EQ(browser_->openedUrl(), std::optional<QString>(address));
    EXPECT_EQ(browser_->curlStatus(), std::optional<int>(0));
    QFile page(folders_.path("tmp") + "/browser/page");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains(heading)) << heading;
  }

  std::unique_ptr<ProgramInstall> install_;
  std::unique_ptr<BrowserScript> browser_;
  QJsonObject settings_;
  QJsonObject installed_;
  QString helpCenter_;
};

TEST_F(SupportAccountOnX, TheSupportDialogShowsTheInstallationsHelpCentreAndContactsAndEachOpensItsAddress) {
  ASSERT_NO_FATAL_FAILURE(signIn(backend_->app().account()));
  const std::string email = settings_.value("SUPPORT_EMAIL").toString().toStdString();
  const std::string phone = settings_.value("SUPPORT_PHONE_DISPLAY").toString().toStdString();
  ASSERT_FALSE(email.empty() || phone.empty());
  ASSERT_TRUE(press("Help")) << output().toStdString();
  for (const std::string& shown : {std::string("Visit Help Center"), "Email " + email, "Call " + phone}) {
    EXPECT_TRUE(shows(shown)) << shown << "\n" << output().toStdString();
  }
  ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
  EXPECT_TRUE(display_.grab(window_).save(RUNNER_ARTIFACTS_DIR "/support_dialog.png"));

  ASSERT_TRUE(press("Visit Help Center")) << output().toStdString();
  ASSERT_NO_FATAL_FAILURE(expectBrowserShowed(helpCenter_, "How to use Dareduziv"));

  ASSERT_TRUE(press("Email " + email)) << output().toStdString();
  EXPECT_EQ(opened("mailto"), std::optional<std::string>("mailto:" + email));
  ASSERT_TRUE(press("Call " + phone)) << output().toStdString();
  EXPECT_EQ(opened("tel"), std::optional<std::string>(
                               "tel:" + settings_.value("SUPPORT_PHONE_TEL").toString().toStdString()));
  EXPECT_FALSE(output().contains("Failed to open link")) << output().toStdString();
  EXPECT_FALSE(output().contains("Cannot launch URL")) << output().toStdString();
}

TEST_F(SupportAccountOnX, TheMacroEditorsLearnMoreOpensTheInstallationsMacroHelpPage) {
  ASSERT_NO_FATAL_FAILURE(signIn(backend_->app().account()));
  const QString help = installedAddress("MACRO_HELP_URL");
  ASSERT_TRUE(help.endsWith("/ovelin-dareduziv/macros")) << help.toStdString();
  ASSERT_TRUE(press("Macros: Manage")) << output().toStdString();
  ASSERT_TRUE(shows("Create Macro")) << output().toStdString();
  ASSERT_TRUE(press("Create Macro")) << output().toStdString();
  ASSERT_TRUE(shows("Learn more")) << output().toStdString();
  ASSERT_TRUE(press("Learn more")) << output().toStdString();
  ASSERT_NO_FATAL_FAILURE(expectBrowserShowed(help, "Macros in Dareduziv"));
  EXPECT_FALSE(output().contains("Could not open link")) << output().toStdString();
}

}  // namespace
}  // namespace runner::testing
