// The in-app target pushed to the desktop program: one call at a time for
// the latest wanted state, a refusal and a failure retried on a fake clock,
// the give-up line, a host without the method, a host that is gone, an
// owner that goes while a call or a retry waits, and the desktop program's
// answers as the call over the engine's messenger reads them.
#include "app/injection/in_app_target_sync.h"

#include <gtest/gtest.h>

#include <memory>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

struct Host {
  // The reply of each call in turn; the last repeats.
  std::vector<std::string> replies{"ok"};
  std::vector<bool> calls;
  ManualGate* hold = nullptr;

  // The call's frame holds the host by pointer, not the closure's capture:
  // the closure lives in the sync, which may go while a call waits.
  static QCoro::Task<NativeReply> call(Host* self, bool active) {
    self->calls.push_back(active);
    if (self->hold != nullptr) co_await self->hold->wait();
    const std::string reply = self->replies[std::min(self->calls.size(), self->replies.size()) - 1];
    if (reply == "fail") throw std::runtime_error("host busy");
    if (reply == "gone") co_return NativeReply::hostGone;
    if (reply == "false") co_return NativeReply::refused;
    co_return reply == "missing" ? NativeReply::notImplemented : NativeReply::applied;
  }
  InAppTargetSync::Send send() {
    return [this](bool active) { return call(this, active); };
  }
};

std::size_t count(RecordedLogging& log, std::string_view prefix) {
  std::size_t n = 0;
  for (const LogRecord& record : log.records()) n += record.message.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(InAppTargetSync, RepliesOfTheHost) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::size_t calls;
    std::size_t errors;
    std::size_t refusals;
    std::size_t debugLines;
  };
  const Case cases[] = {
      {"applied", {"ok"}, 1, 0, 0, 0},
      {"not implemented: no retry", {"missing"}, 1, 0, 0, 1},
      {"fails once, then applied", {"fail", "ok"}, 2, 1, 0, 0},
      {"refused once, then applied", {"false", "ok"}, 2, 0, 1, 0},
  };
  for (const Case& c : cases) {
    RecordedLogging log;
    FakeScheduler scheduler;
    Host host;
    host.replies = c.replies;
    InAppTargetSync sync(host.send(), scheduler, log.service);
    sync.setActive(true);
    scheduler.advance(10s);
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !sync.inFlight(); })) << c.name;
    EXPECT_EQ(host.calls.size(), c.calls) << c.name;
    EXPECT_EQ(count(log, "Error syncing in-app text target (active=true)"), c.errors) << c.name;
    EXPECT_EQ(count(log, "Failed to sync in-app text target (active=true)"), c.refusals) << c.name;
    EXPECT_EQ(count(log, "Native in-app target sync is not available here"), c.debugLines) << c.name;
  }
}

TEST(InAppTargetSync, RetriesAfterGrowingWaitsFiveTimesThenGivesUp) {
  RecordedLogging log;
  FakeScheduler scheduler;
  Host host;
  host.replies = {"false"};
  InAppTargetSync sync(host.send(), scheduler, log.service);
  sync.setActive(true);
  EXPECT_EQ(host.calls.size(), 1u);
  // 250, 500, 750, 1000 and 1250 ms after each failure.
  const std::chrono::milliseconds waits[] = {250ms, 500ms, 750ms, 1000ms, 1250ms};
  for (std::size_t i = 0; i < std::size(waits); ++i) {
    scheduler.advance(waits[i] - 1ms);
    EXPECT_EQ(host.calls.size(), i + 1) << i;
    scheduler.advance(1ms);
    EXPECT_EQ(host.calls.size(), i + 2) << i;
  }
  EXPECT_FALSE(sync.inFlight());
  EXPECT_EQ(count(log, "Failed to sync in-app text target (active=true)"), 6u);
  EXPECT_EQ(log.records().back().message,
            "Giving up on native in-app target sync after 5 retries \u2014 waiting for the next focus change");
  scheduler.advance(60s);
  EXPECT_EQ(host.calls.size(), 6u);
  // The next change sends again; failing, it gives up at once: only a
  // success starts the count of retries again.
  sync.setActive(false);
  EXPECT_EQ(host.calls.size(), 7u);
  EXPECT_EQ(count(log, "Giving up on native in-app target sync after 5 retries"), 2u);
  scheduler.advance(60s);
  EXPECT_EQ(host.calls.size(), 7u);
  host.replies = {"ok"};
  sync.setActive(true);
  EXPECT_EQ(host.calls.size(), 8u);
  host.replies = {"false"};
  sync.setActive(false);
  EXPECT_EQ(host.calls.size(), 9u);
  scheduler.advance(250ms);
  EXPECT_EQ(host.calls.size(), 10u);
}

// Not busy while a retry waits: a change is sent at once, and its success
// ends the retry. A state the host already holds is not sent again.
TEST(InAppTargetSync, AChangeWhileARetryWaitsIsSentAtOnceAndAHeldStateIsNotSentAgain) {
  RecordedLogging log;
  FakeScheduler scheduler;
  Host host;
  host.replies = {"false", "ok"};
  InAppTargetSync sync(host.send(), scheduler, log.service);
  sync.setActive(true);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_TRUE(sync.inFlight());
  sync.setActive(false);
  EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(sync.inFlight());
  scheduler.advance(10s);
  EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
  sync.setActive(false);
  EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
  sync.setActive(true);
  EXPECT_EQ(host.calls, (std::vector<bool>{true, false, true}));
}

// Back to the state the host holds while a retry waits: the retry is
// dropped and the count of retries starts again.
TEST(InAppTargetSync, ARetryIsDroppedAndItsCountResetWhenTheHostAlreadyHoldsTheWantedState) {
  RecordedLogging log;
  FakeScheduler scheduler;
  Host host;
  host.replies = {"ok", "false"};
  InAppTargetSync sync(host.send(), scheduler, log.service);
  sync.setActive(true);
  sync.setActive(false);
  ASSERT_EQ(host.calls, (std::vector<bool>{true, false}));
  ASSERT_TRUE(sync.inFlight());
  sync.setActive(true);
  EXPECT_FALSE(sync.inFlight());
  scheduler.advance(10s);
  EXPECT_EQ(host.calls.size(), 2u);
  // A new failing change gets all five retries.
  sync.setActive(false);
  scheduler.advance(60s);
  EXPECT_EQ(host.calls.size(), 8u);
  EXPECT_EQ(count(log, "Giving up on native in-app target sync after 5 retries"), 1u);
}

TEST(InAppTargetSync, OneCallAtATimeAndTheLatestStateWins) {
  RecordedLogging log;
  FakeScheduler scheduler;
  ManualGate gate;
  Host host;
  host.hold = &gate;
  InAppTargetSync sync(host.send(), scheduler, log.service);
  sync.setActive(true);
  sync.setActive(false);
  sync.setActive(true);
  sync.setActive(false);
  EXPECT_EQ(host.calls, std::vector<bool>{true});
  host.hold = nullptr;
  gate.open();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !sync.inFlight(); }));
  EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
}

TEST(InAppTargetSync, AfterTheHostIsGoneNothingMoreIsSent) {
  RecordedLogging log;
  FakeScheduler scheduler;
  Host host;
  host.replies = {"gone"};
  InAppTargetSync sync(host.send(), scheduler, log.service);
  sync.setActive(true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !sync.inFlight(); }));
  sync.setActive(false);
  scheduler.advance(10s);
  EXPECT_EQ(host.calls, std::vector<bool>{true});
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  EXPECT_EQ(count(log, "Error syncing in-app text target"), 0u);
}

// Under the sanitizers a frame that touched its gone owner, or one left
// suspended for ever, fails the run.
TEST(InAppTargetSync, AnOwnerThatGoesWhileACallOrARetryWaitsLeavesNothingBehind) {
  struct Case {
    const char* name;
    bool holdTheCall;
  };
  const Case cases[] = {{"the call is waiting", true}, {"the retry is waiting", false}};
  for (const Case& c : cases) {
    RecordedLogging log;
    FakeScheduler scheduler;
    ManualGate gate;
    Host host;
    host.replies = {"fail"};
    if (c.holdTheCall) host.hold = &gate;
    auto sync = std::make_unique<InAppTargetSync>(host.send(), scheduler, log.service);
    sync->setActive(true);
    ASSERT_TRUE(sync->inFlight()) << c.name;
    sync.reset();
    gate.open();
    scheduler.advance(10s);
    uiruntime::testing::drainEvents();
    EXPECT_EQ(host.calls, std::vector<bool>{true}) << c.name;
  }
}

// The desktop program's side of the call: it answers every
// "setInAppTextTargetActive" with the same result and keeps the states
// asked for.
struct DesktopEnd {
  DesktopEnd(uiruntime::Messenger& messenger, uiruntime::MethodResult answer)
      : channel(messenger, uiruntime::MessengerSide::Host, "com.ovelin/ui_automation") {
    channel.setMethodCallHandler([this, answer](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      const uiruntime::ChannelMap* arguments = call.arguments.get<uiruntime::ChannelMap>();
      const uiruntime::ChannelValue* active = arguments == nullptr ? nullptr : arguments->find("active");
      const bool* value = active == nullptr ? nullptr : active->get<bool>();
      asked.push_back(call.method + (value == nullptr ? " ?" : *value ? " true" : " false"));
      reply.send(answer);
    });
  }
  uiruntime::MethodChannel channel;
  std::vector<std::string> asked;
};

TEST(InAppTargetSync, TheDesktopProgramsAnswersOverTheMessenger) {
  using uiruntime::MethodResult;
  struct Case {
    const char* name;
    MethodResult answer;
    std::size_t calls;
    std::size_t refusals;
    std::size_t errors;
    std::size_t debugLines;
  };
  const Case cases[] = {
      {"true: applied", MethodResult::success(uiruntime::ChannelValue(true)), 1, 0, 0, 0},
      {"false: refused, retried five times", MethodResult::success(uiruntime::ChannelValue(false)), 6, 6, 0, 0},
      {"null: refused, retried five times", MethodResult::success(), 6, 6, 0, 0},
      {"not a bool: refused", MethodResult::success(uiruntime::ChannelValue(std::string("yes"))), 6, 6, 0, 0},
      {"a platform error: retried five times", MethodResult::error("TARGET_FAILED", "no window"), 6, 0, 6, 0},
      {"no such method: not retried", MethodResult::notImplemented(), 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uiruntime::Messenger messenger;
    DesktopEnd desktop(messenger, c.answer);
    RecordedLogging log;
    FakeScheduler scheduler;
    InAppTargetSync sync(nativeTextTargetCall(messenger), scheduler, log.service);
    sync.setActive(true);
    for (int step = 0; step < 40 && (sync.inFlight() || step == 0); ++step) {
      uiruntime::testing::drainEvents();
      scheduler.advance(250ms);
    }
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !sync.inFlight(); }));
    EXPECT_EQ(desktop.asked, std::vector<std::string>(c.calls, "setInAppTextTargetActive true"));
    EXPECT_EQ(count(log, "Failed to sync in-app text target (active=true)"), c.refusals);
    EXPECT_EQ(count(log, "Error syncing in-app text target (active=true)"), c.errors);
    EXPECT_EQ(count(log, "Native in-app target sync is not available here"), c.debugLines);
  }

  // A messenger already closed: the desktop program is gone, and nothing
  // is asked of it again.
  uiruntime::Messenger messenger;
  DesktopEnd desktop(messenger, MethodResult::success(uiruntime::ChannelValue(true)));
  messenger.close();
  RecordedLogging log;
  FakeScheduler scheduler;
  InAppTargetSync sync(nativeTextTargetCall(messenger), scheduler, log.service);
  sync.setActive(true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !sync.inFlight(); }));
  sync.setActive(false);
  scheduler.advance(10s);
  uiruntime::testing::drainEvents();
  EXPECT_TRUE(desktop.asked.empty());
  EXPECT_EQ(count(log, "Error syncing in-app text target"), 0u);
}

}  // namespace
}  // namespace app::test
