// The permission check: how a reply reads, one check at a time on resume,
// the microphone reported once, the awaited grant, a screen gone during a
// check, and the Linux desktop program, which has no handler for the
// channel.
#include "app/shell/permissions/permission_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/targets/scripted_channel.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

MethodResult granted(ChannelValue microphone, ChannelValue accessibility) {
  return MethodResult::success(ChannelMap{{"microphone", std::move(microphone)}, {"accessibility", std::move(accessibility)}});
}

bool finishes(QCoro::Task<>& task) {
  return uiruntime::testing::waitUntil([&] { return task.isReady(); });
}

struct Checked {
  ScriptedChannel channel;
  PermissionStatusService service{channel.invoke()};
  int microphoneReports = 0;
  PermissionCheckState state{service, [this] { ++microphoneReports; }};
};

TEST(PermissionCheck, TheReplyGrantsOnlyWhatIsExactlyTrueAndAnythingButAStatusIsTheErrorText) {
  const std::string failed(kPermissionCheckFailedText);
  struct Case {
    const char* name;
    std::optional<MethodResult> reply;
    PermissionStatus status;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"true and the text yes", granted(true, "yes"), {.microphone = true, .accessibility = false}, std::nullopt},
      {"both true", granted(true, true), {.microphone = true, .accessibility = true}, std::nullopt},
      {"a number is not true", granted(std::int32_t{1}, false), {}, std::nullopt},
      {"a null reply is an empty map", MethodResult::success(), {}, std::nullopt},
      {"a map without the keys", MethodResult::success(ChannelMap{}), {}, std::nullopt},
      {"a list", MethodResult::success(ChannelList{true, true}), {}, failed},
      {"an error", MethodResult::error("denied", "no"), {}, failed},
      {"no handler", MethodResult::notImplemented(), {}, failed},
      {"no answer", std::nullopt, {}, failed},
  };
  for (const Case& c : cases) {
    Checked checked;
    checked.channel.replies.push_back(c.reply);
    QCoro::Task<> check = checked.state.refresh();
    ASSERT_TRUE(finishes(check)) << c.name;
    ASSERT_EQ(checked.channel.calls.size(), 1u) << c.name;
    EXPECT_EQ(checked.channel.calls[0].method, "getStatus") << c.name;
    EXPECT_TRUE(checked.channel.calls[0].arguments.isNull()) << c.name;
    EXPECT_EQ(checked.state.status(), c.status) << c.name;
    EXPECT_EQ(checked.state.errorText(), c.error) << c.name;
    EXPECT_EQ(checked.state.errorShown(), c.error.has_value()) << c.name;
    EXPECT_FALSE(checked.state.refreshing()) << c.name;
  }
}

TEST(PermissionCheck, ResumingChecksOnlyWhileWatchingAndOneCheckAtATime) {
  Checked checked;
  ManualGate gate;
  checked.channel.gate = &gate;
  checked.channel.replies = {granted(false, false), granted(false, false)};
  QCoro::Task<> notWatching = checked.state.onAppResumed();
  ASSERT_TRUE(finishes(notWatching));
  EXPECT_TRUE(checked.channel.calls.empty());

  checked.state.setWatching(true);
  QCoro::Task<> first = checked.state.onAppResumed();
  QCoro::Task<> second = checked.state.onAppResumed();
  ASSERT_TRUE(finishes(second));
  EXPECT_TRUE(checked.state.refreshing());
  EXPECT_EQ(checked.channel.calls.size(), 1u);
  gate.open();
  ASSERT_TRUE(finishes(first));
  EXPECT_FALSE(checked.state.refreshing());
  QCoro::Task<> later = checked.state.onAppResumed();
  ASSERT_TRUE(finishes(later));
  EXPECT_EQ(checked.channel.calls.size(), 2u);
}

TEST(PermissionCheck, TheMicrophoneIsReportedOnceAndTheAwaitedGrantEndsTheWatch) {
  Checked checked;
  checked.state.setWatching(true);
  checked.state.setAwaitingGrant(true);
  checked.channel.replies = {MethodResult::notImplemented(), granted(true, false), granted(true, true),
                             granted(true, true)};
  std::vector<QCoro::Task<>> checks;
  for (int i = 0; i < 4; ++i) {
    checks.push_back(checked.state.refresh());
    ASSERT_TRUE(finishes(checks.back())) << i;
    if (i == 0) {
      EXPECT_TRUE(checked.state.errorShown());
    }
    if (i == 1) {
      // A check clears the error shown before it; only the check right
      // after the request counts as the grant.
      EXPECT_FALSE(checked.state.errorShown());
      EXPECT_EQ(checked.state.errorText(), std::nullopt);
      EXPECT_FALSE(checked.state.awaitingGrant());
      EXPECT_FALSE(checked.state.allGranted());
    }
  }
  EXPECT_EQ(checked.microphoneReports, 1);
  EXPECT_TRUE(checked.state.microphoneReported());
  EXPECT_TRUE(checked.state.watching());

  Checked requested;
  requested.state.setWatching(true);
  requested.state.setAwaitingGrant(true);
  requested.channel.replies = {granted(true, true)};
  QCoro::Task<> check = requested.state.refresh();
  ASSERT_TRUE(finishes(check));
  EXPECT_TRUE(requested.state.allGranted());
  EXPECT_FALSE(requested.state.watching());
  EXPECT_FALSE(requested.state.awaitingGrant());
}

TEST(PermissionCheck, AScreenGoneDuringACheckIsLeftAsItWas) {
  const std::optional<MethodResult> replies[] = {granted(true, true), MethodResult::notImplemented()};
  for (const auto& reply : replies) {
    Checked checked;
    ManualGate gate;
    checked.channel.gate = &gate;
    checked.channel.replies = {reply};
    QCoro::Task<> check = checked.state.refresh();
    checked.state.dispose();
    gate.open();
    ASSERT_TRUE(finishes(check));
    EXPECT_EQ(checked.state.status(), PermissionStatus{});
    EXPECT_EQ(checked.microphoneReports, 0);
    EXPECT_FALSE(checked.state.errorShown());
    EXPECT_FALSE(checked.state.refreshing());
  }
}

TEST(PermissionCheck, TheLinuxDesktopProgramHasNoHandlerSoTheCheckShowsTheErrorText) {
  uiruntime::Messenger messenger;
  PermissionStatusService service(channelInvoke(messenger, std::string(kPermissionsChannel)));
  PermissionCheckState state(service, [] {});
  QCoro::Task<> check = state.refresh();
  ASSERT_TRUE(finishes(check));
  EXPECT_EQ(state.errorText(), "Couldn\u2019t check access. Please try again.");
  EXPECT_EQ(state.status(), PermissionStatus{});
}

}  // namespace
}  // namespace app::test
