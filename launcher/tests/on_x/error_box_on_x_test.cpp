// The launcher's error box on a real (virtual) X display: shown with its
// caption, drawn, closed by Return as a user would, and the exit code 1.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QString>

#include <filesystem>

#include <gtest/gtest.h>

#include "launcher/tests/on_x/x_user.h"
#include "runner/tests/integration/x_display.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/wait_until.h"

extern char** environ;

namespace ovelin::launcher {
namespace {

namespace fs = std::filesystem;
using updater::testing::ReadWhole;
using updater::testing::TempFolder;
using updater::testing::WaitUntil;

TEST(ErrorBoxOnX, ShowsTheErrorUntilTheUserClosesIt) {
  runner::testing::XDisplay display;
  ASSERT_TRUE(display.connected()) << "needs an X display";

  TempFolder folder;
  const std::string root = fs::canonical(folder.path()).string();
  const std::string launcher = root + "/ovelin_dareduziv";
  fs::copy_file(LAUNCHER_PROGRAM, launcher);
  fs::permissions(launcher, fs::perms::owner_all);
  const std::string errors = root + "/stderr";

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(launcher.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv, environ), 0);
  ::posix_spawn_file_actions_destroy(&actions);

  std::optional<std::uint32_t> box;
  ASSERT_TRUE(WaitUntil([&] {
    box = display.findWindow("Ovelin Dareduziv");
    return box && display.isViewable(*box);
  }));
  // Drawn: the icon, the text and the button, not an empty frame.
  QImage picture;
  ASSERT_TRUE(WaitUntil([&] {
    picture = display.grab(*box);
    return !picture.isNull() && runner::testing::distinctColours(picture) > 8;
  }));
  ASSERT_TRUE(QDir().mkpath(LAUNCHER_ARTIFACTS_DIR));
  EXPECT_TRUE(picture.save(QString(LAUNCHER_ARTIFACTS_DIR "/launcher_error_box.png")));

  // Still open: the launcher waits for the user.
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
  testing::FocusWindow(*box);
  ASSERT_TRUE(WaitUntil([&] { return display.within(display.inputFocus(), *box); }));
  ASSERT_TRUE(testing::PressReturn());
  pid_t ended = 0;
  ASSERT_TRUE(WaitUntil([&] {
    ended = ::waitpid(pid, &status, WNOHANG);
    return ended != 0;
  }));
  ASSERT_EQ(ended, pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The text first; Qt's own warnings may follow it.
  const std::string text = "Ovelin Dareduziv could not start.\n\nNo complete application version was found in " +
                           root + ".\n\nReinstall Ovelin Dareduziv, or contact your IT administrator.\n";
  EXPECT_EQ(ReadWhole(errors).substr(0, text.size()), text);
}

}  // namespace
}  // namespace ovelin::launcher
