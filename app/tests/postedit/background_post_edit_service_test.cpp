// The post-edit service's commit hook (the dispatch reason, the field it
// follows, the ledger fallback) and its idle poll, on the fake clock.
#include "app/postedit/background_post_edit_service.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/engine_link/fakes/fake_link.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class ScriptedScheduling final : public PostEditScheduling {
 public:
  bool enabled = true;
  bool inFlight = false;
  bool timerActive = false;
  std::vector<RecentEditWindow> windows;
  std::vector<std::string> calls;

  bool isEnabled() const override { return enabled; }
  void scheduleDispatch(const std::string& reason) override { calls.push_back("schedule " + reason); }
  bool dispatchInFlight() const override { return inFlight; }
  bool dispatchTimerActive() const override { return timerActive; }
  void resetScheduling() override { calls.push_back("reset"); }
  void clearRetryState() override { calls.push_back("clear retries"); }
  void trackFocusKey(const Text& focusKey, std::optional<std::int64_t> rootWindowHandle) override {
    calls.push_back("track " + toUtf8(focusKey) + " " + std::to_string(rootWindowHandle.value_or(-1)));
  }
  std::vector<RecentEditWindow> windowsAfterNewestTracked() const override { return windows; }
};

RecentEditWindow window(const char32_t* id, const char32_t* commitId, const char32_t* focusKey,
                        std::optional<std::int64_t> root = std::nullopt) {
  return RecentEditWindow({.id = id, .start = 0, .afterText = U"typed", .commitId = commitId, .focusKey = focusKey,
                           .rootWindowHandle = root});
}

InjectCommitEvent commit(const char32_t* id, const char32_t* boundary = U"", const char32_t* text = U"words") {
  return InjectCommitEvent({.commitId = id, .boundaryKind = boundary, .text = text});
}

InjectionResult typed(std::vector<RecentEditWindow> tracked = {window(U"rew_1", U"c1", U"field-a", 42)}) {
  return InjectionResult({.success = true, .trackedWindows = List<RecentEditWindow>(std::move(tracked))});
}

class BackgroundPostEditTest : public ::testing::Test {
 protected:
  ScriptedScheduling scheduling;
  test::FakeEngineClock clock;
  std::vector<std::string> debugLines;
  BackgroundPostEditService service{{scheduling, clock, [this](std::string_view line) { debugLines.emplace_back(line); }}};

  std::vector<std::string> schedules() const {
    std::vector<std::string> out;
    for (const std::string& call : scheduling.calls) {
      if (call.rfind("schedule ", 0) == 0) out.push_back(call);
    }
    return out;
  }
};

TEST_F(BackgroundPostEditTest, TheReasonIsTheCommitWhenItsTextSettledElseItsTail) {
  struct Case {
    const char32_t* boundary;
    const char32_t* text;
    bool tail;
  };
  const Case cases[] = {
      {U"sentence_end", U"no stop", false}, {U"hard_pause", U"no stop", false}, {U"soft_pause", U"no stop", false},
      {U"manual", U"no stop", false},       {U"max_age", U"no stop", false},    {U"", U"Done. Next", false},
      {U"word", U"Really? yes", false},     {U"word", U"Wow!\nthen", false},    {U"word", U"no stop", true},
      {U"", U"Done.", true},                {U"word", U"dose 2.5 mg", true},    {U"sentence", U"e.g.x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.boundary) + " / " + toUtf8(c.text));
    scheduling.calls.clear();
    service.onCommitInjected(commit(U"c1", c.boundary, c.text), typed());
    EXPECT_EQ(schedules(), std::vector<std::string>{c.tail ? "schedule commit c1 tail" : "schedule commit c1"});
  }
}

TEST_F(BackgroundPostEditTest, ATypedCommitFollowsItsFieldAndClearsTheRetries) {
  service.onCommitInjected(commit(U"c1"), typed({window(U"rew_1", U"c0", U"old"), window(U"rew_2", U"c1", U"new", 7)}));
  EXPECT_EQ(scheduling.calls,
            (std::vector<std::string>{"track new 7", "clear retries", "schedule commit c1 tail"}));
  EXPECT_EQ(service.injectedCommits(), 1);
  EXPECT_TRUE(service.lastCommitAt().has_value());
  EXPECT_TRUE(service.idlePollRunning());
  EXPECT_TRUE(debugLines.empty());

  scheduling.calls.clear();
  service.onCommitInjected(commit(U"c2"), typed({window(U"rew_3", U"c2", U"")}));
  EXPECT_EQ(scheduling.calls, (std::vector<std::string>{"clear retries", "schedule commit c2 tail"}));
}

TEST_F(BackgroundPostEditTest, WithoutTrackedWindowsTheLedgerWindowOfTheCommitStandsIn) {
  scheduling.windows = {window(U"rew_4", U"c0", U"a"), window(U"rew_5", U"c1", U"b", 9), window(U"rew_6", U"c1", U"c")};
  ASSERT_TRUE(service.ledgerWindowForCommit(U"c1").has_value());
  EXPECT_EQ(toUtf8(service.ledgerWindowForCommit(U"c1").value()->id), "rew_5");
  EXPECT_FALSE(service.ledgerWindowForCommit(U"c9").has_value());

  service.onCommitInjected(commit(U"c1"), typed({}));
  EXPECT_EQ(scheduling.calls, (std::vector<std::string>{"track b 9", "clear retries", "schedule commit c1 tail"}));
  EXPECT_EQ(debugLines,
            std::vector<std::string>{"Commit c1 missing tracked windows in result; using ledger window rew_5 fallback"});
}

TEST_F(BackgroundPostEditTest, AnEmptyCommitIdNeverTakesAWindowWrittenByNoCommit) {
  scheduling.windows = {window(U"rew_7", U"", U"field")};
  EXPECT_FALSE(service.ledgerWindowForCommit(U"").has_value());
  service.onCommitInjected(commit(U""), typed({}));
  EXPECT_TRUE(scheduling.calls.empty());
  EXPECT_EQ(service.injectedCommits(), 0);
}

TEST_F(BackgroundPostEditTest, NothingIsCountedForAFailedOrUntrackedCommitOrWhileOff) {
  struct Case {
    const char* name;
    bool enabled;
    InjectionResult result;
    bool notesTheCommit;
  };
  const Case cases[] = {
      {"off", false, typed(), false},
      {"failed", true, InjectionResult({.success = false}), true},
      {"failed with a window", true,
       InjectionResult({.success = false, .trackedWindows = List<RecentEditWindow>({window(U"rew_1", U"c1", U"f")})}),
       true},
      {"no window anywhere", true, typed({}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScheduling quiet;
    quiet.enabled = c.enabled;
    BackgroundPostEditService fresh({quiet, clock, {}});
    fresh.onCommitInjected(commit(U"c1", U"sentence_end"), c.result);
    EXPECT_EQ(fresh.lastCommitAt().has_value(), c.notesTheCommit);
    EXPECT_TRUE(quiet.calls.empty());
    EXPECT_EQ(fresh.injectedCommits(), 0);
    EXPECT_FALSE(fresh.idlePollRunning());
  }
}

TEST_F(BackgroundPostEditTest, TheIdlePollDispatchesWhatWaitsUntilEverythingIsDispatched) {
  service.onCommitInjected(commit(U"c1"), typed());
  service.onCommitInjected(commit(U"c2"), typed({window(U"rew_2", U"c2", U"field-a", 42)}));
  scheduling.calls.clear();

  clock.advance(999ms);
  EXPECT_TRUE(scheduling.calls.empty());
  clock.advance(1ms);
  EXPECT_EQ(scheduling.calls, std::vector<std::string>{"schedule idle_poll"});

  // A dispatch running or armed is left to finish; the poll goes on.
  for (const auto busy : {&ScriptedScheduling::inFlight, &ScriptedScheduling::timerActive}) {
    scheduling.calls.clear();
    scheduling.*busy = true;
    clock.advance(1s);
    EXPECT_TRUE(scheduling.calls.empty());
    EXPECT_TRUE(service.idlePollRunning());
    scheduling.*busy = false;
  }

  service.noteCommitsDispatched(service.injectedCommits());
  clock.advance(1s);
  EXPECT_FALSE(service.idlePollRunning());
  clock.advance(5s);
  EXPECT_TRUE(scheduling.calls.empty());

  // The next commit starts it again.
  service.onCommitInjected(commit(U"c3", U"manual"), typed());
  EXPECT_TRUE(service.idlePollRunning());
}

TEST_F(BackgroundPostEditTest, SwitchedOffTheIdlePollResetsTheSchedulingAndStops) {
  service.onCommitInjected(commit(U"c1"), typed());
  scheduling.calls.clear();
  scheduling.enabled = false;
  clock.advance(1s);
  EXPECT_EQ(scheduling.calls, std::vector<std::string>{"reset"});
  EXPECT_FALSE(service.idlePollRunning());
  clock.advance(3s);
  EXPECT_EQ(scheduling.calls.size(), 1u);
}

}  // namespace
}  // namespace app
