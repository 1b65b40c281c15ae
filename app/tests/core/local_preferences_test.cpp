#include "app/core/preferences/local_preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

struct Preferences : ::testing::Test {
  std::filesystem::path file() const { return std::filesystem::path(folder.path().toStdString()) / "app" / "preferences.json"; }
  void writeRaw(const QByteArray& bytes) const {
    std::filesystem::create_directories(file().parent_path());
    QFile out(QString::fromStdString(file().string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  QTemporaryDir folder;
};

TEST_F(Preferences, WrittenValuesAreThereForTheNextRun) {
  {
    app::FileLocalPreferences first(file());
    first.write("text", base::Json("value"));
    first.write("flag", base::Json(true));
    first.write("gone", base::Json(1));
    first.remove("gone");
  }
  const app::FileLocalPreferences next(file());
  EXPECT_EQ(next.read("text"), base::Json("value"));
  EXPECT_EQ(next.read("flag"), base::Json(true));
  EXPECT_FALSE(next.read("gone"));
}

TEST_F(Preferences, AFileThatHoldsNoObjectStartsEmptyAndIsReplacedWhole) {
  for (const QByteArray& bytes : {QByteArray("{broken"), QByteArray("[1, 2]"), QByteArray("")}) {
    SCOPED_TRACE(bytes.toStdString());
    writeRaw(bytes);
    app::FileLocalPreferences preferences(file());
    EXPECT_FALSE(preferences.read("text"));
    preferences.write("text", base::Json("value"));
    EXPECT_EQ(app::FileLocalPreferences(file()).read("text"), base::Json("value"));
  }
}

TEST_F(Preferences, AFailedWriteKeepsTheValueBefore) {
  app::FileLocalPreferences preferences(file());
  preferences.write("text", base::Json("before"));
  // A folder where the file should be: the replacement cannot be made.
  std::filesystem::remove(file());
  std::filesystem::create_directories(file());
  EXPECT_ANY_THROW(preferences.write("text", base::Json("after")));
  EXPECT_EQ(preferences.read("text"), base::Json("before"));
}

}  // namespace
