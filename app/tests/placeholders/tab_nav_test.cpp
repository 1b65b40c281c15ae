/*
 * Drives PlaceholderTabNav through its decisions for a Tab request: probe for placeholders, let
 * the target navigate, run an edit, or pass the key on. A scripted set of operations records each
 * call in order and returns the outcome a test picks. Time and event loop turns come from a fake
 * scheduler, which the work queue also uses as its clock, so waits are stepped through without
 * real delay. The later tests cover the request queue, the ordering against dictated words, and a
 * failing hook.
 */
#include "app/placeholders/tab_nav.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/dareduziv_work_queue.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every operation records its call before it can suspend, throw or return, so calls shows the
// order in which operations started, including those that failed.
class ScriptedTabNavOperations final : public TabNavOperations {
 public:
  enum class Probe { found, none, throws };
  Probe probe = Probe::found;
  bool targetNavigates = false;
  // The edit's failure code; "" for success.
  std::string editFailure;
  // Not owned. While it is set, each probe is recorded and then waits for the gate, which keeps a
  // request in progress; null lets probes finish at once.
  test::ManualGate* probeGate = nullptr;
  std::vector<std::string> calls;

  QCoro::Task<bool> documentHasPlaceholders() override {
    calls.push_back("probe");
    if (probeGate) {
      auto waiter = probeGate->wait();
      co_await waiter;
    }
    // Thrown inside a coroutine, the exception is kept in the task and reaches the caller at its
    // co_await, not at the call.
    if (probe == Probe::throws) throw std::runtime_error("no tree");
    co_return probe == Probe::found;
  }
  QCoro::Task<bool> isFocusOnPendingPlaceholderField() override {
    calls.push_back("pending field");
    co_return false;
  }
  QCoro::Task<Outcome<bool>> tabNavigate(bool forward) override {
    calls.push_back(std::string("tabNavigate ") + (forward ? "fwd" : "back"));
    co_return targetNavigates;
  }
  QCoro::Task<Outcome<Unit>> navigateEdit(bool forward) override {
    calls.push_back(std::string("edit ") + (forward ? "fwd" : "back"));
    // Two codes select typed failures that the navigation reacts to differently. Any other
    // non-empty code becomes an UnknownFailure.
    if (editFailure == "no_nearby_placeholder") co_return makeFailure<NoNearbyPlaceholderFailure>("none near");
    if (editFailure == "full_disarm_placeholder") co_return makeFailure<FullDisarmPlaceholderFailure>("gone");
    if (!editFailure.empty()) co_return makeFailure<UnknownFailure>("Could not get text info");
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> acceptOrPreviousEdit(bool forward) override {
    calls.push_back(forward ? "accept" : "previous");
    co_return Unit{};
  }
  // Recorded as "edit", just like navigateEdit, so the expected calls do not tell the two apart.
  QCoro::Task<Outcome<Unit>> navigateWithinEdit(bool forward) override { return navigateEdit(forward); }
  QCoro::Task<Outcome<Unit>> passTabThrough(bool) override {
    calls.push_back("pass");
    co_return Unit{};
  }
  // Recorded as "pass once" to keep it distinct from the lasting "pass" of passTabThrough.
  QCoro::Task<Outcome<bool>> passTabThroughTemporarily(bool) override {
    calls.push_back("pass once");
    co_return true;
  }
};

// The empty beforeNavigating means that no hook runs before the navigation.
TabNavRequest request(bool forward, std::string source, bool placeholderActive = false) {
  return {.placeholderActive = placeholderActive, .forward = forward, .source = std::move(source), .beforeNavigating = {}};
}

// Member order matters. The queue's clock reads the scheduler, and tabNav is built from the four
// objects above it. Since members are destroyed in reverse, the tasks in requests go first, while
// everything they use still exists.
struct TabNavRig : ::testing::Test {
  test::RecordedLogging logging;
  test::FakeScheduler scheduler;
  DareduzivWorkQueue queue{[this] { return Clock::time_point(scheduler.now()); }};
  ScriptedTabNavOperations operations;
  PlaceholderTabNav tabNav{queue, scheduler, operations, logging.service};
  std::vector<QCoro::Task<>> requests;

  // The request and the turn of the event loop it lets pass first.
  void navigate(TabNavRequest next) {
    requests.push_back(tabNav.navigate(std::move(next)));
    scheduler.advance(0ms);
  }

  // Five readings, 100 ms apart, then one more step, so the last reading is 200 ms old on return.
  // A failed ASSERT leaves only this function, not the test that called it.
  void speak() {
    for (int i = 0; i < 5; ++i) {
      queue.noteSpeechActivity();
      scheduler.advance(100ms);
    }
    scheduler.advance(100ms);
    ASSERT_TRUE(queue.isSpeechPending());
  }
};

struct DecisionRow {
  const char* name;
  ScriptedTabNavOperations::Probe probe;
  bool targetNavigates;
  const char* editFailure;
  std::vector<std::string> calls;
  // True when the request must clear the speech readings recorded before it.
  bool burstEnded;
};

class TabNavDecision : public TabNavRig, public ::testing::WithParamInterface<DecisionRow> {};

// Each row fixes what the probe, the target and the edit answer, then checks how far the request
// got. A step that settles the request stops the chain: no placeholders means no target call, and
// a target that navigates means no edit.
TEST_P(TabNavDecision, ChoosesBetweenNavigatingAndPassingTheKeyOn) {
  const DecisionRow& row = GetParam();
  operations.probe = row.probe;
  operations.targetNavigates = row.targetNavigates;
  operations.editFailure = row.editFailure;
  // One reading on record: a request that ends the burst forgets it.
  queue.noteSpeechActivity();
  navigate(request(true, "native_tab", true));
  EXPECT_EQ(operations.calls, row.calls);
  EXPECT_FALSE(tabNav.running());
  // Four more readings make a burst only when the request did not end it.
  for (int i = 0; i < 4; ++i) queue.noteSpeechActivity();
  // Five readings make a burst, four do not. If the first was kept, 1 + 4 reaches five; if it was
  // forgotten, only the four new ones count.
  EXPECT_EQ(queue.isBurstActive(), !row.burstEnded);
}

// A throwing probe is treated as found, so navigation is still tried. The code "unknown" matches
// neither typed failure: the key is not passed on, and this is the only row where the burst
// survives.
INSTANTIATE_TEST_SUITE_P(
    Rows, TabNavDecision,
    ::testing::Values(
        DecisionRow{"NoPlaceholders", ScriptedTabNavOperations::Probe::none, false, "", {"probe", "pass"}, true},
        DecisionRow{"ProbeThrowsCountsAsFound", ScriptedTabNavOperations::Probe::throws, false, "",
                    {"probe", "tabNavigate fwd", "edit fwd"}, true},
        DecisionRow{"TargetNavigates", ScriptedTabNavOperations::Probe::found, true, "", {"probe", "tabNavigate fwd"},
                    true},
        DecisionRow{"EditSucceeds", ScriptedTabNavOperations::Probe::found, false, "",
                    {"probe", "tabNavigate fwd", "edit fwd"}, true},
        DecisionRow{"NoNearbyPassesOnce", ScriptedTabNavOperations::Probe::found, false, "no_nearby_placeholder",
                    {"probe", "tabNavigate fwd", "edit fwd", "pass once"}, true},
        DecisionRow{"FullDisarmPassesForGood", ScriptedTabNavOperations::Probe::found, false,
                    "full_disarm_placeholder", {"probe", "tabNavigate fwd", "edit fwd", "pass"}, true},
        DecisionRow{"OtherFailureIsOnlyLogged", ScriptedTabNavOperations::Probe::found, false, "unknown",
                    {"probe", "tabNavigate fwd", "edit fwd"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An intercepted key skips the probe; the hotkeys' request runs accept
// and next or previous instead of the intercepted key's edit.
TEST_F(TabNavRig, TheRequestSaysWhetherToProbeAndWhichEditRuns) {
  struct Row {
    const char* name;
    bool skipProbe;
    TabNavStep step;
    bool forward;
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows{
      {"an intercepted key", true, TabNavStep::interceptedKey, true, {"tabNavigate fwd", "edit fwd"}},
      {"a hotkey with a macro tracked", true, TabNavStep::acceptOrPrevious, true, {"tabNavigate fwd", "accept"}},
      {"a hotkey going back without one", false, TabNavStep::acceptOrPrevious, false,
       {"probe", "tabNavigate back", "previous"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one rig, so calls left from the previous row would appear in front of this
    // one's.
    operations.calls.clear();
    TabNavRequest next = request(row.forward, "hotkey_orchestrator");
    next.skipProbe = row.skipProbe;
    next.step = row.step;
    navigate(std::move(next));
    EXPECT_EQ(operations.calls, row.calls);
  }
}

TEST_F(TabNavRig, AFullQueueDropsItsOldestRequest) {
  test::ManualGate gate;
  operations.probeGate = &gate;
  operations.probe = ScriptedTabNavOperations::Probe::none;
  navigate(request(true, "first"));
  // The first request is held in its probe and does not count as queued. q0 to q3 fill the four
  // places, then q4 pushes out q0. Even numbers go forward, so q0 and q4 are both logged as
  // forward.
  for (int i = 0; i < 5; ++i) navigate(request(i % 2 == 0, "q" + std::to_string(i)));
  EXPECT_EQ(tabNav.queued(), PlaceholderTabNav::kQueueLimit);
  EXPECT_EQ(logging.messages("TabNav", LogLevel::fine).back(),
            "Tab navigation already in progress; queued (source=q4 direction=forward pending=4)");
  // Cleared before the gate opens, so the probes of the queued requests do not wait on it.
  operations.probeGate = nullptr;
  gate.open();
  scheduler.advance(0ms);
  // The first and the four newest ran, one after the other.
  EXPECT_EQ(operations.calls, (std::vector<std::string>{"probe", "pass", "probe", "pass", "probe", "pass", "probe",
                                                        "pass", "probe", "pass"}));
  const auto lines = logging.messages("TabNav", LogLevel::fine);
  // Each request logs its source when it passes the key through. No such line for q0 shows that
  // the dropped request was the oldest, which the list of calls alone cannot tell.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "No placeholders detected; passing Tab through (source=q0 "
                                                    "direction=forward)"),
            0);
  EXPECT_FALSE(tabNav.running());
}

// The key lets the event loop turn before it queues its job: the commit of
// the words spoken just before it, which reached the loop with it, is
// typed first.
TEST_F(TabNavRig, TheWordsThatCameWithTheKeyAreTypedBeforeIt) {
  // Calls tabNav directly because the rig's navigate would advance the scheduler at once, and the
  // commit has to be enqueued before the loop turns.
  requests.push_back(tabNav.navigate(request(true, "native_tab", true)));
  auto commit = queue.enqueue<int>(
      [this]() -> QCoro::Task<int> {
        operations.calls.push_back("commit");
        co_return 1;
      },
      true);
  scheduler.advance(0ms);
  EXPECT_EQ(operations.calls, (std::vector<std::string>{"commit", "probe", "tabNavigate fwd", "edit fwd"}));
  EXPECT_FALSE(tabNav.running());
}

TEST_F(TabNavRig, PendingSpeechHoldsTheTabBehindTheWordsStillOnTheirWay) {
  speak();
  navigate(request(false, "native_tab", true));
  EXPECT_TRUE(operations.calls.empty());
  // The words arrive: their job goes first, the Tab right after it.
  test::ManualGate typing;
  // The job refers to the local gate, which is declared first and so outlives the commit task.
  // While the gate is closed the job occupies the queue and the Tab stays behind it.
  auto commit = queue.enqueue<int>(
      [&typing]() -> QCoro::Task<int> {
        auto waiter = typing.wait();
        co_await waiter;
        co_return 1;
      },
      true);
  scheduler.advance(0ms);
  EXPECT_TRUE(operations.calls.empty());
  typing.open();
  // The scheduler is not advanced after the gate opens: finishing the words' job runs the waiting
  // Tab directly.
  EXPECT_EQ(operations.calls, (std::vector<std::string>{"probe", "tabNavigate back", "edit back"}));
  EXPECT_FALSE(tabNav.running());
}

// The wait for announced words is bounded. With none arriving, nothing has run 1700 ms after the
// request, and by 2000 ms the probe has started.
TEST_F(TabNavRig, WithoutWordsThePauseEndsWithinTwoSeconds) {
  speak();
  navigate(request(true, "meditech_extension"));
  scheduler.advance(1700ms);
  EXPECT_TRUE(operations.calls.empty());
  scheduler.advance(300ms);
  EXPECT_EQ(operations.calls.front(), "probe");
}

TEST_F(TabNavRig, AHookThatThrowsIsLoggedAndNavigationGoesOn) {
  navigate({.placeholderActive = false,
            .forward = true,
            .source = "hotkey_orchestrator",
            .beforeNavigating = []() -> QCoro::Task<> {
              // The co_return after the throw makes this lambda a coroutine, so the exception
              // travels through the task. Without it the lambda would be a plain function that
              // throws as soon as it is called.
              throw std::runtime_error("stop failed");
              co_return;
            }});
  // The failed hook costs one warning and nothing else: probe, target and edit follow as they
  // would without a hook.
  EXPECT_EQ(operations.calls, (std::vector<std::string>{"probe", "tabNavigate fwd", "edit fwd"}));
  EXPECT_EQ(logging.messages("TabNav", LogLevel::warning),
            (std::vector<std::string>{"awaitPendingDareduziv failed; continuing with navigation "
                                      "(source=hotkey_orchestrator)"}));
}

// The comparison is exact and case-sensitive. A missing, empty or differently cased value such as
// "Previous" falls back to next.
TEST(TabNavDirection, OnlyPreviousGoesBack) {
  using D = FieldNavigationDirection;
  EXPECT_EQ(parseFieldNavigationDirection(std::nullopt), D::next);
  EXPECT_EQ(parseFieldNavigationDirection(std::string("next")), D::next);
  EXPECT_EQ(parseFieldNavigationDirection(std::string("Previous")), D::next);
  EXPECT_EQ(parseFieldNavigationDirection(std::string("")), D::next);
  EXPECT_EQ(parseFieldNavigationDirection(std::string("previous")), D::previous);
}

}  // namespace
}  // namespace app
