// The open-file dialog: the filter texts, the Qt dialog answered as a user
// would answer it, and the fake.
#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "uiruntime/plugins/file_selector/fake_file_selector.h"
#include "uiruntime/plugins/file_selector/qt_file_selector.h"
#include "uiruntime/plugins/plugin_error.h"
#include "uiruntime/plugins/tests/support/task_result.h"

namespace uiruntime {
namespace {

constexpr int kWaitMs = 5000;

TEST(NameFilter, GroupsBecomeDialogFilterTexts) {
  struct Case {
    FileTypeGroup group;
    const char* expected;
  };
  const std::array<Case, 4> cases{{
      {{"Text files", {"txt"}}, "Text files (*.txt)"},
      {{"Documents", {".md", "txt"}}, "Documents (*.md *.txt)"},
      {{"Anything", {}}, "Anything (*)"},
      {{"Blank", {"", "."}}, "Blank (*)"},
  }};
  for (const Case& c : cases) EXPECT_EQ(name_filter(c.group), c.expected);
}

QFileDialog* wait_for_dialog() {
  QFileDialog* found = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          auto* dialog = qobject_cast<QFileDialog*>(widget);
          if (dialog != nullptr && dialog->isVisible()) found = dialog;
        }
        return found != nullptr;
      },
      kWaitMs);
  return shown ? found : nullptr;
}

class QtFileSelectorTest : public ::testing::Test {
 protected:
  QtFileSelectorTest() {
    QFile file(folder_.filePath("vocabulary.txt"));
    file.open(QIODevice::WriteOnly);
    file.write("stenosis\n");
  }

  OpenFileOptions options() const {
    OpenFileOptions o;
    o.accepted = {{"Text files", {"txt"}}};
    o.initial_directory = folder_.path();
    return o;
  }

  QTemporaryDir folder_;
  QtFileSelector selector_;
};

TEST_F(QtFileSelectorTest, TheChosenFileComesBackWithItsName) {
  QCoro::Task<std::optional<SelectedFile>> task = selector_.open_file(options());
  QFileDialog* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameFilters(), QStringList{"Text files (*.txt)"});
  dialog->selectFile(folder_.filePath("vocabulary.txt"));
  // QFileDialog hides accept(); QDialog's reaches it.
  static_cast<QDialog*>(dialog)->accept();
  const std::optional<SelectedFile> chosen = test::task_result(std::move(task));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->path, folder_.filePath("vocabulary.txt"));
  EXPECT_EQ(chosen->name, "vocabulary.txt");
}

TEST_F(QtFileSelectorTest, CancellingAnswersNothing) {
  QCoro::Task<std::optional<SelectedFile>> task = selector_.open_file(options());
  QFileDialog* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  EXPECT_EQ(test::task_result(std::move(task)), std::nullopt);
}

TEST(FakeFileSelector, AnswersInOrderThenCancelsAndCanFail) {
  FakeFileSelector selector;
  selector.choose({"/data/terms.txt", "terms.txt"});
  EXPECT_EQ(test::task_result(selector.open_file({})), (SelectedFile{"/data/terms.txt", "terms.txt"}));
  EXPECT_EQ(test::task_result(selector.open_file({})), std::nullopt);
  selector.script().fail("open_file", "no portal", 1);
  EXPECT_THROW(test::task_result(selector.open_file({})), PluginError);
  EXPECT_EQ(selector.requests().size(), 3u);
}

}  // namespace
}  // namespace uiruntime
