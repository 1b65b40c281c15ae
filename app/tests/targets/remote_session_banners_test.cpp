#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/targets/remote_session_banners.h"

namespace app::test {
namespace {

using Mode = TextAutomationMode;
using Link = CitrixConnectionState;

TextAutomationModeState stateOf(bool available, Mode mode, Link link, bool dismissed) {
  return TextAutomationModeState(
      {.mode = mode, .connectionState = link, .citrixAvailable = available, .userDismissedPrompt = dismissed});
}

TEST(RemoteSessionBanners, WhichBannerShowsWithWhatWords) {
  struct Case {
    const char* label;
    TextAutomationModeState state;
    std::optional<std::string> promptTitle;
    std::optional<std::string> lostTitle;
  };
  const std::vector<Case> cases = {
      {"a bridge while local", stateOf(true, Mode::local, Link::disconnected, false), "Citrix Session Detected",
       std::nullopt},
      {"no bridge", stateOf(false, Mode::local, Link::disconnected, false), std::nullopt, std::nullopt},
      {"connected to the session", stateOf(true, Mode::citrix, Link::connected, false), std::nullopt, std::nullopt},
      {"dictating into a MEDITECH page", stateOf(true, Mode::meditechBridge, Link::disconnected, false),
       std::nullopt, std::nullopt},
      {"connecting", stateOf(true, Mode::local, Link::connecting, false), std::nullopt, std::nullopt},
      {"a failed connect", stateOf(true, Mode::local, Link::failed, false), "Connection Failed", std::nullopt},
      {"a failed connect, dismissed", stateOf(true, Mode::local, Link::failed, true), std::nullopt, std::nullopt},
      {"dismissed", stateOf(true, Mode::local, Link::disconnected, true), std::nullopt, std::nullopt},
      {"the session was lost", stateOf(true, Mode::local, Link::connectionLost, false), std::nullopt,
       "Citrix Connection Lost"},
      {"lost with the bridge gone too", stateOf(false, Mode::local, Link::connectionLost, false), std::nullopt,
       "Citrix Connection Lost"},
      {"lost after an earlier dismiss", stateOf(true, Mode::local, Link::connectionLost, true), std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto prompt = remoteSessionPromptLook(c.state);
    const auto lost = connectionLostLook(c.state);
    EXPECT_EQ(prompt ? std::optional<std::string>(prompt->title) : std::nullopt, c.promptTitle);
    EXPECT_EQ(lost ? std::optional<std::string>(lost->title) : std::nullopt, c.lostTitle);
  }
  EXPECT_EQ(remoteSessionPromptLook(stateOf(true, Mode::local, Link::disconnected, false)),
            (RemoteSessionBannerLook{"info", "Citrix Session Detected", "Connect for remote dictation support",
                                     "Connect"}));
  EXPECT_EQ(remoteSessionPromptLook(stateOf(true, Mode::local, Link::failed, false)),
            (RemoteSessionBannerLook{"danger", "Connection Failed", "Unable to connect to remote session. Retry?",
                                     "Retry"}));
  EXPECT_EQ(connectionLostLook(stateOf(true, Mode::local, Link::connectionLost, false)),
            (RemoteSessionBannerLook{"warning", "Citrix Connection Lost",
                                     "Using local mode. Reconnect to resume remote dictation.", "Reconnect"}));
}

// The target as the banners see it: connecting moves through connecting
// to the outcome the test sets.
struct ScriptedTarget {
  TextAutomationModeState state = stateOf(true, Mode::local, Link::disconnected, false);
  Link connectOutcome = Link::failed;
  std::vector<Link> seenWhileConnecting;
  RemoteSessionBannersModel* model = nullptr;

  RemoteSessionBannerHooks hooks() {
    return {.state = [this] { return state; },
            .replaceState = [this](TextAutomationModeState next) { state = std::move(next); },
            .connectRemoteSession =
                [this] {
                  set(Link::connecting);
                  seenWhileConnecting.push_back(state->connectionState);
                  set(connectOutcome);
                }};
  }
  void set(Link link) {
    TextAutomationModeStateFields fields = state.fields();
    fields.connectionState = link;
    if (link == Link::connected) fields.mode = Mode::citrix;
    state = TextAutomationModeState(std::move(fields));
    if (model != nullptr) model->refresh();
  }
};

TEST(RemoteSessionBanners, ConnectFailsThenRetryThenDismissForGood) {
  ScriptedTarget target;
  RemoteSessionBannersModel model(target.hooks());
  target.model = &model;
  int changes = 0;
  QObject::connect(&model, &RemoteSessionBannersModel::changed, [&] { ++changes; });
  ASSERT_TRUE(model.promptShown());
  EXPECT_EQ(model.promptAction(), "Connect");
  EXPECT_EQ(model.promptType(), "info");

  model.connectSession();
  EXPECT_EQ(target.seenWhileConnecting, std::vector<Link>{Link::connecting});
  EXPECT_TRUE(model.promptShown());
  EXPECT_EQ(model.promptTitle(), "Connection Failed");
  EXPECT_EQ(model.promptAction(), "Retry");
  EXPECT_EQ(model.promptType(), "danger");
  EXPECT_GE(changes, 2) << "hidden while connecting, shown again with the failure";

  model.dismiss();
  EXPECT_TRUE(target.state->userDismissedPrompt);
  EXPECT_EQ(target.state->connectionState, Link::failed) << "only the dismissed flag changes";
  EXPECT_TRUE(target.state->citrixAvailable);
  EXPECT_FALSE(model.promptShown());
  target.set(Link::connectionLost);
  EXPECT_FALSE(model.lostShown()) << "a dismiss holds for the rest of the run";
  target.set(Link::failed);
  EXPECT_FALSE(model.promptShown());
}

TEST(RemoteSessionBanners, ReconnectAfterALostSessionHidesTheNotice) {
  ScriptedTarget target;
  target.state = stateOf(true, Mode::local, Link::connectionLost, false);
  target.connectOutcome = Link::connected;
  RemoteSessionBannersModel model(target.hooks());
  target.model = &model;
  ASSERT_TRUE(model.lostShown());
  EXPECT_FALSE(model.promptShown());
  EXPECT_EQ(model.lostAction(), "Reconnect");
  EXPECT_EQ(model.lostType(), "warning");
  model.connectSession();
  EXPECT_EQ(target.state->mode, Mode::citrix);
  EXPECT_FALSE(model.lostShown());
  EXPECT_FALSE(model.promptShown());
  model.connectSession();
  EXPECT_EQ(target.seenWhileConnecting.size(), 1u) << "no banner shown, nothing to connect from";
}

}  // namespace
}  // namespace app::test
