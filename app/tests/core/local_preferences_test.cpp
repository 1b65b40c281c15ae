/*
 * Runs the preferences store and the takeover of an earlier preferences file against real files in
 * a temporary folder. The store tests write through one FileLocalPreferences and read through a
 * newly built one on the same path, so what they compare has to have gone through the disk. The
 * takeover tests lay out a data folder and a config folder, call takeOverPreviousPreferences, and
 * check both the path it chose and what is left at each place. GoogleTest builds a new fixture,
 * and with it a new temporary folder, for every test, so no test sees another's files.
 */
#include "app/core/preferences/local_preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

struct Preferences : ::testing::Test {
  // The app folder does not exist when a test starts. A test that writes without calling writeRaw
  // first therefore also proves that the store makes the parent folder itself.
  std::filesystem::path file() const { return std::filesystem::path(folder.path().toStdString()) / "app" / "preferences.json"; }
  // Puts bytes on disk behind the store's back, to stand for what an earlier run left. The QFile
  // closes when the function returns, so the bytes are there before a store is built on the path.
  // A failed ASSERT leaves only this helper, not the test that called it.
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
    // The inner scope destroys the first store before the next one is built, so the values can
    // reach the second store only through the file.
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
  // The first text does not parse at all, while the second is valid JSON of the wrong kind, an
  // array. Both must count as no preferences instead of making the constructor throw.
  for (const QByteArray& bytes : {QByteArray("{broken"), QByteArray("[1, 2]"), QByteArray("")}) {
    SCOPED_TRACE(bytes.toStdString());
    writeRaw(bytes);
    app::FileLocalPreferences preferences(file());
    EXPECT_FALSE(preferences.read("text"));
    preferences.write("text", base::Json("value"));
    // A store built here for the one read shows that the new content replaced the unusable bytes
    // on disk, not just in the first store's memory.
    EXPECT_EQ(app::FileLocalPreferences(file()).read("text"), base::Json("value"));
  }
}

// The file holds what the user keeps (the assistant's chats among it):
// every write leaves it to its owner alone, whatever the umask, also over
// an earlier file that was open to others.
TEST_F(Preferences, EveryWriteLeavesTheFileToItsOwnerAlone) {
  // The umask belongs to the whole process, so the old one is kept and put back before the
  // expectations run. With 022 a file created with the usual 0666 would end up 0644, so the 0600
  // expected below cannot come from the umask.
  const mode_t before = ::umask(022);
  writeRaw("{}");
  // Sets the open mode outright, so the starting point does not depend on how QFile created the
  // file.
  std::filesystem::permissions(file(), std::filesystem::perms(0644));
  app::FileLocalPreferences preferences(file());
  preferences.write("text", base::Json("value"));
  ::umask(before);
  EXPECT_EQ(std::filesystem::status(file()).permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(app::FileLocalPreferences(file()).read("text"), base::Json("value"));
}

TEST_F(Preferences, AFailedWriteKeepsTheValueBefore) {
  app::FileLocalPreferences preferences(file());
  preferences.write("text", base::Json("before"));
  // A folder where the file should be: the replacement cannot be made.
  std::filesystem::remove(file());
  // A directory at the file's own path makes the write fail whatever rights the test runs with,
  // which taking away write permission would not do for root.
  std::filesystem::create_directories(file());
  EXPECT_ANY_THROW(preferences.write("text", base::Json("after")));
  // The path now holds a directory, so this value can come only from the store's memory: a write
  // that throws must leave the old value there, not the new one.
  EXPECT_EQ(preferences.read("text"), base::Json("before"));
}

// Returns nullopt for a file that cannot be opened, so the takeover tests can tell a file that was
// moved away from one that is still there.
std::optional<std::string> contentOf(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the caller goes on.
  std::ofstream(path) << text;
}

// An earlier version kept the file in the data folder; the config folder
// holds it now.
TEST_F(Preferences, AnEarlierVersionsFileIsTakenOverOnceAndNothingIsLost) {
  const std::filesystem::path root = folder.path().toStdString();
  // One starting state and the state expected after it. In previousAfter, nullopt means that the
  // earlier file must be gone.
  struct Case {
    const char* label;
    std::optional<std::string> previous;  // in the data folder before the start
    std::optional<std::string> current;   // in the config folder before the start
    bool configFolderThere;
    std::optional<std::string> previousAfter;
    std::string currentAfter;
  };
  const std::array<Case, 4> cases{{
      {"only the earlier file: moved", R"({"a":1})", std::nullopt, true, std::nullopt, R"({"a":1})"},
      {"only the earlier file, no config folder yet: made and moved", R"({"a":1})", std::nullopt, false,
       std::nullopt, R"({"a":1})"},
      {"both: the config folder's is kept, the earlier left alone", R"({"a":1})", R"({"b":2})", true, R"({"a":1})",
       R"({"b":2})"},
      {"only the config folder's: used", std::nullopt, R"({"b":2})", true, std::nullopt, R"({"b":2})"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The label doubles as a folder name, so each case has its own data and config folders and
    // labels must stay unique.
    const std::filesystem::path previous = root / c.label / "data" / "preferences.json";
    const std::filesystem::path file = root / c.label / "config" / "preferences.json";
    if (c.previous) writeText(previous, *c.previous);
    if (c.current) writeText(file, *c.current);
    // Matters only where current is not set, since writeText has already made the folder
    // otherwise. The second case leaves it out, so the takeover has to create the folder before it
    // can move the file.
    if (c.configFolderThere) std::filesystem::create_directories(file.parent_path());
    const app::PreferencesFile chosen = app::takeOverPreviousPreferences(previous, file);
    EXPECT_EQ(chosen.file, file);
    EXPECT_EQ(chosen.failure, "");
    EXPECT_EQ(contentOf(previous), c.previousAfter);
    EXPECT_EQ(contentOf(file), c.currentAfter);
    // A second start finds nothing more to move.
    EXPECT_EQ(app::takeOverPreviousPreferences(previous, file).file, file);
    EXPECT_EQ(contentOf(file), c.currentAfter);
  }
}

TEST_F(Preferences, NoFileAnywhereStartsEmptyInTheConfigFolder) {
  const std::filesystem::path root = folder.path().toStdString();
  const app::PreferencesFile chosen =
      app::takeOverPreviousPreferences(root / "data" / "preferences.json", root / "config" / "preferences.json");
  EXPECT_EQ(chosen.file, root / "config" / "preferences.json");
  // The chosen path is only where a later write will go; choosing it must not create a file.
  EXPECT_FALSE(std::filesystem::exists(chosen.file));
}

TEST_F(Preferences, AnEarlierFileThatCannotBeMovedIsUsedWhereItIs) {
  const std::filesystem::path root = folder.path().toStdString();
  const std::filesystem::path previous = root / "data" / "preferences.json";
  writeText(previous, R"({"a":1})");
  // A file where the config folder would go.
  writeText(root / "config", "in the way");
  // Here config is a regular file, so no folder of that name can be made and the move has to fail.
  // The earlier path is then returned as the one to use, with a failure text that names it.
  const app::PreferencesFile chosen = app::takeOverPreviousPreferences(previous, root / "config" / "preferences.json");
  EXPECT_EQ(chosen.file, previous);
  EXPECT_NE(chosen.failure.find(previous.string()), std::string::npos) << chosen.failure;
  EXPECT_EQ(contentOf(previous), R"({"a":1})");
  // The returned path must work as it stands: a store built on it still finds the old value.
  EXPECT_EQ(app::FileLocalPreferences(chosen.file).read("a"), base::Json(1));
}

// The data and config folders may lie on different file systems, where a
// rename cannot move the file.
TEST_F(Preferences, AnEarlierFileOnAnotherFileSystemIsCopiedThenRemoved) {
  QTemporaryDir other(QStringLiteral("/dev/shm/preferences-XXXXXX"));
  struct stat here {};
  struct stat there {};
  // Differing st_dev values prove that the two folders lie on different file systems. If they
  // match, or either folder cannot be examined, a plain rename could succeed and the test would
  // show nothing, so it is skipped.
  if (!other.isValid() || ::stat(folder.path().toLocal8Bit().constData(), &here) != 0 ||
      ::stat(other.path().toLocal8Bit().constData(), &there) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::filesystem::path previous = std::filesystem::path(other.path().toStdString()) / "preferences.json";
  const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "config" / "preferences.json";
  writeText(previous, R"({"a":1})");
  const app::PreferencesFile chosen = app::takeOverPreviousPreferences(previous, file);
  EXPECT_EQ(chosen.file, file);
  EXPECT_EQ(chosen.failure, "");
  EXPECT_EQ(contentOf(file), R"({"a":1})");
  EXPECT_FALSE(std::filesystem::exists(previous));
}

}  // namespace
