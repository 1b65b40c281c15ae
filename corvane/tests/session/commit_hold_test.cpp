/*
 * Checks what becomes of commits and turn reconciles emitted while no client is connected. Outside
 * a hold they are dropped, counted and logged; after begin_hold they queue in order up to a bound.
 * A connecting client only schedules the delivery, which runs later as deferred work, and end_hold
 * drops what is still queued. The fixture stands in for both bus and loop, so each test decides
 * when the deferred work runs.
 */
#include "corvane/session/commit_hold.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/log.h"

namespace corvane {
namespace {

// A bus with a switchable client, and a loop whose deferred work the test
// runs by hand.
struct HoldFixture {
  // The hooks are filled by position: client count, send a commit, send a reconcile, defer work.
  // They capture the fixture, and hold is declared last, so the members they use are built before
  // it and destroyed after it.
  explicit HoldFixture(std::size_t capacity = CommitHold::kDefaultCapacity)
      : hold(
            CommitHold::Hooks{
                [this] { return clients; },
                [this](const InjectCommit& c) { sent.push_back(c.commit_id); },
                [this](const TurnReconcileEvent& r) { sent.push_back("turn-" + std::to_string(*r.turn_order)); },
                [this](std::function<void()> fn) { deferred.push_back(std::move(fn)); }},
            capacity) {}

  void commit(const std::string& id) {
    InjectCommit c;
    c.commit_id = id;
    c.session_id = "s_1";
    hold.emit_commit(c);
  }
  // The list is taken over before it is run, so work that defers more work does not grow the
  // vector being walked; the new entries wait for the next call.
  void run_deferred() {
    auto work = std::move(deferred);
    deferred.clear();
    for (auto& fn : work) fn();
  }

  int clients = 1;
  std::vector<std::string> sent;
  std::vector<std::function<void()>> deferred;
  CommitHold hold;
};

TEST(CommitHold, WithAClientCommitsGoStraightOut) {
  HoldFixture f;
  f.commit("k_1");
  EXPECT_EQ(f.sent, std::vector<std::string>{"k_1"});
  EXPECT_EQ(f.hold.dropped_count(), 0);
}

TEST(CommitHold, WithoutAClientOrAGraceACommitIsCountedAndLogged) {
  // No hold was begun, so the commit has nowhere to wait.
  HoldFixture f;
  f.clients = 0;
  base::log::Capture capture;
  f.commit("k_1");
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.hold.dropped_count(), 1);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"inject.commit dropped \u2014 no client connected (commit_id=k_1, session_id=s_1, dropped=1)"});
}

TEST(CommitHold, TextHeldDuringTheGraceReachesTheReturningClientInOrder) {
  HoldFixture f;
  f.clients = 0;
  f.hold.begin_hold();
  f.commit("k_1");
  TurnReconcileEvent reconcile;
  // The fixture's send hook dereferences the turn order, so it has to be set.
  reconcile.turn_order = 4;
  f.hold.emit_turn_reconcile(reconcile);
  f.commit("k_2");
  EXPECT_EQ(f.hold.held_count(), 3u);

  f.clients = 1;
  f.hold.on_client_connected();  // inside the bus's registration, before session.created
  EXPECT_TRUE(f.sent.empty());
  f.commit("k_3");  // emitted before the delivery ran: queues behind the held text
  f.run_deferred();
  EXPECT_EQ(f.sent, (std::vector<std::string>{"k_1", "turn-4", "k_2", "k_3"}));
  EXPECT_EQ(f.hold.held_count(), 0u);
  f.commit("k_4");
  EXPECT_EQ(f.sent.back(), "k_4");
  EXPECT_EQ(f.hold.dropped_count(), 0);
}

TEST(CommitHold, TextHeldWhenTheGraceRunsOutIsCountedAndLogged) {
  HoldFixture f;
  f.clients = 0;
  f.hold.begin_hold();
  f.commit("k_1");
  f.commit("k_2");
  base::log::Capture capture;
  // Ending the hold empties the queue: both commits are counted, each with its own line, and a
  // client that connects later gets neither.
  f.hold.end_hold();
  EXPECT_EQ(f.hold.dropped_count(), 2);
  EXPECT_EQ(capture.messages().size(), 2u);
  f.clients = 1;
  f.hold.on_client_connected();
  f.run_deferred();
  EXPECT_TRUE(f.sent.empty());
}

TEST(CommitHold, BeyondItsBoundTheHoldKeepsTheOldestAndCountsTheRest) {
  HoldFixture f(2);
  f.clients = 0;
  f.hold.begin_hold();
  f.commit("k_1");
  f.commit("k_2");
  // With a capacity of 2 the third commit is refused on arrival, so the count is already 1 before
  // a client returns.
  f.commit("k_3");
  EXPECT_EQ(f.hold.dropped_count(), 1);
  f.clients = 1;
  f.hold.on_client_connected();
  f.run_deferred();
  EXPECT_EQ(f.sent, (std::vector<std::string>{"k_1", "k_2"}));
}

TEST(CommitHold, AClientThatLeavesAgainBeforeTheDeliveryKeepsTheTextForTheNextGrace) {
  HoldFixture f;
  f.clients = 0;
  f.hold.begin_hold();
  f.commit("k_1");
  f.clients = 1;
  f.hold.on_client_connected();
  f.clients = 0;
  f.hold.begin_hold();  // the next grace
  // The delivery scheduled by the first connection finds no client and must leave the queue as it
  // is. The second connection schedules another, which sends k_1 exactly once.
  f.run_deferred();
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.hold.held_count(), 1u);
  f.clients = 1;
  f.hold.on_client_connected();
  f.run_deferred();
  EXPECT_EQ(f.sent, std::vector<std::string>{"k_1"});
}

}  // namespace
}  // namespace corvane
