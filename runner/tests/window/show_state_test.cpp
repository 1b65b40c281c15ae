#include "runner/window/show_state.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/window/desktop_identity.h"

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

}  // namespace
