// The Support dialog's links from the installation settings: "mailto:"
// with the address, "tel:" with the dialling form without its spaces, no
// link where a setting is empty; a link that cannot be opened says so
// while the dialog is there.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "app/account/support_contacts.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"

namespace app::test {
namespace {

struct SupportRig {
  RecordedLogging log;
  KeptToasts toasts;
  AppSnackbar snackbar{toasts, log.service};
  uiruntime::FakeUrlLauncher launcher;
  UrlLauncherService links{launcher, log.service};
};

TEST(SupportContactsTest, TheLinksFromTheSettings) {
  SupportRig rig;
  struct Case {
    SupportSettings settings;
    QString email;
    QString phone;
  };
  const Case cases[] = {
      {{.email = "help@example.org", .phoneDisplay = "(555) 010-0199", .phoneTel = "+1 555 010 0199",
        .helpCenterUrl = "https://help.example.org"},
       "mailto:help@example.org", "tel:+15550100199"},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    SupportContacts contacts(c.settings, rig.links, rig.snackbar);
    EXPECT_EQ(contacts.emailLink(), c.email);
    EXPECT_EQ(contacts.phoneLink(), c.phone);
  }
}

TEST(SupportContactsTest, ALinkThatCannotBeOpenedSaysSoWhileTheDialogIsThere) {
  SupportRig rig;
  rig.launcher.fail_launches_of("tel");
  SupportContacts contacts({.email = "help@example.org", .phoneTel = "+15550100199"}, rig.links, rig.snackbar);
  auto dialog = std::make_unique<QObject>();
  contacts.open(contacts.emailLink(), dialog.get());
  EXPECT_TRUE(rig.toasts.shown.empty());
  contacts.open(contacts.phoneLink(), dialog.get());
  ASSERT_EQ(rig.toasts.shown.size(), 1u);
  EXPECT_TRUE(rig.toasts.shown[0].starts_with("Failed to open link")) << rig.toasts.shown[0];
  dialog.reset();
  contacts.open(contacts.phoneLink(), nullptr);
  EXPECT_EQ(rig.toasts.shown.size(), 1u);
  ASSERT_EQ(rig.launcher.launched().size(), 1u);
  EXPECT_EQ(rig.launcher.launched()[0].toString(), "mailto:help@example.org");
}

}  // namespace
}  // namespace app::test
