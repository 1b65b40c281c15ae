/*
 * Puts a real PostEditScheduler inside a gtest fixture and feeds it from plain members, so a test
 * steers it by assigning to them. One ScriptedLedgerView stands in for both the ledger and the
 * turn tracker. A test calls write() to append a window and announce it, may call commitNewest()
 * to report it as committed, and then advances the fake clock so that an armed timer runs.
 * Candidates that go out collect in dispatched, and log lines in debugLines and warnings.
 */
#pragma once
// The background post-edit's logic over a ledger the test writes, open
// turns it sets, the fake engine clock and a dispatch it records.
#include <chrono>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/postedit/background/scheduling.h"
#include "app/postedit/background/voice_owned_ranges.h"
#include "app/tests/engine_link/fakes/fake_link.h"

namespace app::test {

using namespace std::chrono_literals;

class ScriptedLedgerView final : public PostEditLedgerView, public TurnTracker {
 public:
  // Oldest first, as the ledger keeps them.
  std::vector<RecentEditWindow> windows;
  // Neither write() nor commitNewest() touches the turns, so a test that needs one sets it here.
  std::optional<std::pair<std::int64_t, std::int64_t>> lastTurn;
  std::vector<std::pair<std::int64_t, std::int64_t>> openTurns;

  std::vector<RecentEditWindow> windowsSnapshot() const override {
    // Copied through reverse iterators, so the newest comes first: windows A then B are handed out
    // as B, A.
    return std::vector<RecentEditWindow>(windows.rbegin(), windows.rend());
  }
  std::optional<std::pair<std::int64_t, std::int64_t>> lastTurnRange() const override { return lastTurn; }
  std::vector<std::pair<std::int64_t, std::int64_t>> openTurnRanges() const override { return openTurns; }
};

struct Dispatched {
  PostEditCandidate candidate;
  // The work version the scheduler passed along with the candidate.
  std::int64_t version = 0;
};

class PostEditRig : public ::testing::Test {
 protected:
  FakeEngineClock clock;
  ScriptedLedgerView ledger;
  VoiceOwnedRanges voiceOwned;
  // This flag and the next two are read through lambdas whenever the scheduler asks, so a change
  // in mid-test counts from its next check.
  bool enabled = true;
  bool burst = false;
  bool jobsPending = false;
  int deferCancels = 0;
  std::vector<Dispatched> dispatched;
  // Runs for each dispatch after it is recorded.
  std::function<void(const PostEditCandidate&, std::int64_t)> onDispatch;
  // Takes debug and info lines alike, in order; a test that compares the whole list clears it
  // first.
  std::vector<std::string> debugLines;
  std::vector<std::string> warnings;
  // Declared after everything its lambdas and dependencies refer to. Members are destroyed in
  // reverse order, so the scheduler goes before the clock, the ledger and the recorded lines.
  std::unique_ptr<PostEditScheduler> scheduler = makeScheduler();

  // Also called by a test that wants a fresh scheduler; the ledger, the flags and the recorded
  // lines carry over and are the test's to clear.
  std::unique_ptr<PostEditScheduler> makeScheduler() {
    return std::make_unique<PostEditScheduler>(PostEditSchedulerDeps{
        .clock = clock,
        .ledger = ledger,
        .turns = ledger,
        .voiceOwned = voiceOwned,
        .enabled = [this] { return enabled; },
        .burstActive = [this] { return burst; },
        .dictationJobsPending = [this] { return jobsPending; },
        .dispatch =
            [this](const PostEditCandidate& c, std::int64_t v) {
              dispatched.push_back({c, v});
              if (onDispatch) onDispatch(c, v);
            },
        .cancelDeferTimer = [this] { ++deferCancels; },
        .log = {.debugSink = [this](std::string_view line) { debugLines.emplace_back(line); },
                .infoSink = [this](std::string_view line) { debugLines.emplace_back(line); },
                .warningSink = [this](std::string_view line, std::string_view) { warnings.emplace_back(line); }}});
  }

  TimePoint wallAt(std::chrono::milliseconds ago = 0ms) const {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(clock.wallNow().time_since_epoch());
    // TimePoint::local takes microseconds, so an `ago` of 10s subtracts 10,000,000.
    return TimePoint::local(now.count() - std::chrono::duration_cast<std::chrono::microseconds>(ago).count());
  }

  // A window written by dictation into field "f" and recorded now (or
  // `ago` before), fed to the service as the ledger would.
  RecentEditWindow write(std::int64_t start, const Text& text, std::chrono::milliseconds ago = 0ms,
                         RecentEditSource source = RecentEditSource::dareduzivCommit, const Text& focusKey = U"f") {
    const RecentEditWindow window({.id = U"rew_" + toText(std::to_string(++windowCounter)),
                                   .start = start,
                                   .afterText = text,
                                   .source = source,
                                   .recordedAt = wallAt(ago),
                                   .focusKey = focusKey});
    ledger.windows.push_back(window);
    // Called after the push, so a look at the ledger from inside this call already finds the new
    // window.
    scheduler->onLedgerWindow(window);
    return window;
  }

  // What a commit of the newest window does.
  void commitNewest(const Text& boundary = U"sentence_end") {
    // Needs an earlier write(), since back() on an empty vector is undefined. The id reuses the
    // window's number: rew_3 is committed as c3.
    scheduler->onCommitInjected(U"c" + toText(std::to_string(windowCounter)), boundary, ledger.windows.back()->afterText,
                                true, {ledger.windows.back()});
  }

  std::int64_t count(std::string_view code) { return scheduler->counters().get(code); }

  // Not reset when a test clears the ledger, so window ids stay distinct within one test.
  int windowCounter = 0;
};

}  // namespace app::test
