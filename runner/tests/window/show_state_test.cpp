#include "runner/window/show_state.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/window/desktop_identity.h"
#include "updater/layout/desktop_entry.h"

namespace {

using runner::ShowState;
using runner::StartFlags;

// Records what the show logic did.
class RecordingWindow : public runner::ShownWindow {
 public:
  bool visible() const override { return visible_; }
  void Show() override { act("show"); }
  void ShowWithoutActivation() override { act("show without activation"); }
  void RestoreAndActivate() override { act("restore and activate"); }

  std::vector<std::string> actions;

 private:
  void act(const char* what) {
    actions.emplace_back(what);
    visible_ = true;
  }
  bool visible_ = false;
};

struct ShowCase {
  const char* name;
  StartFlags flags;
  bool activation_before_first_frame;
  std::vector<std::string> at_first_frame;
};

TEST(ShowState, TheFirstFrameShowsTheWindowAsTheStartAsked) {
  const std::array cases{
      ShowCase{"plain start", {true, true}, false, {"show"}},
      ShowCase{"--show-inactive", {true, false}, false, {"show without activation"}},
      ShowCase{"--background", {false, true}, false, {}},
      ShowCase{"--background with --show-inactive stays hidden", {false, false}, false, {}},
      ShowCase{"an early activation overrides --background", {false, false}, true, {"show"}},
      ShowCase{"an early activation overrides --show-inactive", {true, false}, true, {"show"}},
  };
  for (const auto& c : cases) {
    ShowState state;
    state.setStartFlags(c.flags);
    RecordingWindow window;
    if (c.activation_before_first_frame) state.HandleActivationRequest(window, false);
    EXPECT_TRUE(window.actions.empty()) << c.name;
    state.OnFirstFrame(window);
    EXPECT_EQ(window.actions, c.at_first_frame) << c.name;
    EXPECT_TRUE(state.firstFrameShown()) << c.name;
  }
}

TEST(ShowState, AnActivationAfterTheFirstFrameRestoresUnlessQuitting) {
  ShowState state;
  state.setStartFlags({false, true});
  RecordingWindow window;
  state.OnFirstFrame(window);
  state.HandleActivationRequest(window, true);
  EXPECT_TRUE(window.actions.empty());
  state.HandleActivationRequest(window, false);
  EXPECT_EQ(window.actions, (std::vector<std::string>{"restore and activate"}));
}

TEST(DesktopIdentity, TheIdKeepsOnlyPlainCharactersOfTheProgramId) {
  EXPECT_EQ(runner::BuildAppUserModelId("ovelin_dareduziv"), "Ovelin.ovelin_dareduziv");
  EXPECT_EQ(runner::BuildAppUserModelId("ove lin-dar\xC3\xA9.v2"), "Ovelin.ovelindar.v2");
  EXPECT_EQ(runner::BuildAppUserModelId(std::string(200, 'a')).size(), 128u);
}

TEST(DesktopIdentity, StableLauncherPathLeavesTheVersionFolder) {
  struct Case {
    const char* path;
    const char* stable;
  };
  const Case cases[] = {
      {"/opt/O/app/1.4.2/ovelin_dareduziv", "/opt/O/ovelin_dareduziv"},
      {"/opt/O/APP/01.4.2/ovelin_dareduziv", "/opt/O/ovelin_dareduziv"},
      {"C:\\Programs\\Ovelin Dareduziv\\app\\1.4.2\\ovelin_dareduziv.exe",
       "C:/Programs/Ovelin Dareduziv/ovelin_dareduziv.exe"},
      {"/app/1.4.2/ovelin_dareduziv", "/ovelin_dareduziv"},
      {"/opt/O/ovelin_dareduziv", "/opt/O/ovelin_dareduziv"},
      {"/opt/O/app/1.4/ovelin_dareduziv", "/opt/O/app/1.4/ovelin_dareduziv"},
      {"/opt/O/app/1.4.2.0/ovelin_dareduziv", "/opt/O/app/1.4.2.0/ovelin_dareduziv"},
      {"/opt/O/app/123456.0.1/ovelin_dareduziv", "/opt/O/app/123456.0.1/ovelin_dareduziv"},
      {"/opt/O/apps/1.4.2/ovelin_dareduziv", "/opt/O/apps/1.4.2/ovelin_dareduziv"},
      {"/opt/O/app/1.4.2/", "/opt/O/app/1.4.2/"},
      {"app/1.4.2/ovelin_dareduziv", "app/1.4.2/ovelin_dareduziv"},
  };
  for (const Case& c : cases) EXPECT_EQ(runner::StableLauncherPath(c.path), c.stable) << c.path;
}

std::string ReadEntry(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The menu entry a start from an installed version leaves behind: it starts
// the stable launcher whatever the entry held before, and an entry that
// already does is not touched (whatever else the user put in it). Another
// copy (a build tree, an unpacked archive) leaves the entry alone.
TEST(DesktopIdentity, TheMenuEntryOfAnInstalledStartNamesTheStableLauncher) {
  using runner::DesktopEntryUpdate;
  const std::string installed = "/opt/Ovelin Dareduziv/app/1.4.2/ovelin_dareduziv";
  const std::string launcher = "/opt/Ovelin Dareduziv/ovelin_dareduziv";
  const std::string current = ovelin::updater::DesktopEntryText(launcher);
  const std::string pinned = "[Desktop Entry]\nName=Mine\nExec = " +
                             ovelin::updater::QuoteDesktopExecArgument(launcher) + "\nX-Pinned=true\n";
  struct Case {
    const char* name;
    std::string program;
    std::optional<std::string> before;  // none: no entry
    DesktopEntryUpdate outcome;
    std::string after;  // empty: no entry
  };
  const Case cases[] = {
      {"no entry yet", installed, std::nullopt, DesktopEntryUpdate::written, current},
      {"the entry of an older layout", installed,
       ovelin::updater::DesktopEntryText("/opt/Ovelin Dareduziv/app/1.4.1/ovelin_dareduziv"),
       DesktopEntryUpdate::written, current},
      {"an Exec in another group only", installed,
       "[Desktop Action new]\nExec=" + ovelin::updater::QuoteDesktopExecArgument(launcher) + "\n",
       DesktopEntryUpdate::written, current},
      {"already current, the user's keys kept", installed, pinned, DesktopEntryUpdate::alreadyCurrent, pinned},
      {"not started from an installed version", "/home/dev/build/runner/ovelin_dareduziv", std::nullopt,
       DesktopEntryUpdate::notInstalled, ""},
      {"not started from an installed version: the installed entry stays", "/home/dev/build/runner/ovelin_dareduziv",
       current, DesktopEntryUpdate::notInstalled, current},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::filesystem::path folder = std::filesystem::path(home.path().toStdString()) / "share/applications";
    const std::filesystem::path entry = folder / "Ovelin.ovelin_dareduziv.desktop";
    if (c.before) {
      std::filesystem::create_directories(folder);
      std::ofstream(entry, std::ios::binary) << *c.before;
    }
    std::string error;
    EXPECT_EQ(runner::ApplyWindowAppUserModelProperties(c.program, folder, &error), c.outcome) << error;
    if (c.after.empty()) {
      EXPECT_FALSE(std::filesystem::exists(entry));
    } else {
      EXPECT_EQ(ReadEntry(entry), c.after);
    }
    // Nothing but the entry is left in the folder (no temporary file).
    if (std::filesystem::exists(folder)) {
      std::size_t files = 0;
      for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(folder)) ++files;
      EXPECT_EQ(files, c.after.empty() && !c.before ? 0u : 1u);
    }
  }
}

TEST(DesktopIdentity, AnEntryThatCannotBeWrittenIsToldAndLeavesNothing) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // A file where the applications folder should be.
  const std::filesystem::path blocked = std::filesystem::path(home.path().toStdString()) / "applications";
  std::ofstream(blocked) << "not a folder";
  std::string error;
  EXPECT_EQ(runner::ApplyWindowAppUserModelProperties("/opt/O/app/1.4.2/ovelin_dareduziv", blocked, &error),
            runner::DesktopEntryUpdate::failed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadEntry(blocked), "not a folder");
}

}  // namespace
