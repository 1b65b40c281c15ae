// URL launching through QDesktopServices, with an application handler in
// place of the desktop's, and the fake.
#include <QDesktopServices>
#include <gtest/gtest.h>

#include "uiruntime/plugins/tests/url_receiver.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"
#include "uiruntime/plugins/url_launcher/qt_url_launcher.h"

namespace uiruntime {
namespace {

TEST(QtUrlLauncher, CanLaunchValidAddressesWithAScheme) {
  struct Case {
    const char* text;
    bool expected;
  };
  const std::array<Case, 6> cases{{
      {"https://status.example.org/incidents", true},
      {"mailto:support@example.org", true},
      {"tel:+15550100", true},
      {"no scheme at all", false},
      {"", false},
      {"http://[::1", false},
  }};
  QtUrlLauncher launcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(launcher.can_launch(QUrl(c.text)), c.expected);
  }
}

class QtUrlLauncherTest : public ::testing::Test {
 protected:
  QtUrlLauncherTest() { QDesktopServices::setUrlHandler("https", &receiver_, "handle"); }
  ~QtUrlLauncherTest() override { QDesktopServices::unsetUrlHandler("https"); }

  UrlReceiver receiver_;
  QtUrlLauncher launcher_;
};

TEST_F(QtUrlLauncherTest, AHandledAddressReachesTheHandlerOnce) {
  const QUrl url("https://status.example.org/incidents?id=7");
  EXPECT_TRUE(launcher_.launch(url));
  EXPECT_EQ(receiver_.received(), QList<QUrl>{url});
}

TEST_F(QtUrlLauncherTest, AnAddressNoHandlerTakesIsReportedNotLaunched) {
  // The offscreen platform has no desktop handler to fall back on.
  EXPECT_FALSE(launcher_.launch(QUrl("mailto:support@example.org")));
  EXPECT_FALSE(launcher_.launch(QUrl("no scheme at all")));
  EXPECT_TRUE(receiver_.received().isEmpty());
}

TEST(FakeUrlLauncher, AnswersPerSchemeAndKeepsWhatItLaunched) {
  FakeUrlLauncher launcher;
  launcher.refuse_scheme("tel");
  launcher.fail_launches_of("mailto");
  EXPECT_FALSE(launcher.can_launch(QUrl("tel:+15550100")));
  EXPECT_TRUE(launcher.can_launch(QUrl("mailto:support@example.org")));
  EXPECT_FALSE(launcher.launch(QUrl("mailto:support@example.org")));
  EXPECT_TRUE(launcher.launch(QUrl("https://example.org")));
  EXPECT_EQ(launcher.launched(), std::vector<QUrl>{QUrl("https://example.org")});
}

}  // namespace
}  // namespace uiruntime
