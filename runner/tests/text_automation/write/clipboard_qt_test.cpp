#include "runner/text_automation/clipboard_qt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace runner::text_automation {
namespace {

class ClipboardQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    auto* user = new QMimeData;
    user->setText(QStringLiteral("the user's copy"));
    user->setHtml(QStringLiteral("<b>the user's copy</b>"));
    user->setData(QStringLiteral("application/x-ovelin-test"), QByteArray("\x00\x01\x02", 3));
    clipboard->setMimeData(user);
  }
  void TearDown() override { clipboard->clear(); }

  QClipboard* clipboard = nullptr;
  QtClipboardStore store{QGuiApplication::clipboard()};
};

TEST_F(ClipboardQtTest, EveryFormatComesBackAfterThePaste) {
  const std::optional<ClipboardSnapshot> before = store.read();
  ASSERT_TRUE(before);
  ASSERT_GE(before->formats.size(), 3U);

  auto served = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(store.publishText("dictated", served));
  EXPECT_FALSE(served->load());
  EXPECT_EQ(clipboard->text(), QStringLiteral("dictated"));  // a target fetches it
  EXPECT_TRUE(served->load());

  ASSERT_TRUE(store.restore(*before));
  EXPECT_EQ(store.read(), before);
  EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("application/x-ovelin-test")), QByteArray("\x00\x01\x02", 3));
}

TEST_F(ClipboardQtTest, ACopyMadeDuringThePasteIsKept) {
  const std::optional<ClipboardSnapshot> before = store.read();
  ASSERT_TRUE(before);
  ASSERT_TRUE(store.publishText("dictated", nullptr));
  clipboard->setText(QStringLiteral("copied meanwhile"));
  EXPECT_FALSE(store.restore(*before));
  EXPECT_EQ(clipboard->text(), QStringLiteral("copied meanwhile"));
}

TEST_F(ClipboardQtTest, AnEmptyClipboardIsEmptyAgain) {
  clipboard->clear();
  const std::optional<ClipboardSnapshot> before = store.read();
  ASSERT_TRUE(before && before->formats.empty());
  ASSERT_TRUE(store.publishText("dictated", nullptr));
  ASSERT_TRUE(store.restore(*before));
  EXPECT_TRUE(clipboard->text().isEmpty());
  EXPECT_FALSE(store.restore(*before));  // once only
}

}  // namespace
}  // namespace runner::text_automation
