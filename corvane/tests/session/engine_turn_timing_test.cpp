/*
 * Checks that turn timing rows reach the session they belong to, across a quick restart and at the
 * stop. SessionTurnTimings builds a tracker per session through its factory and finds the tracker
 * for a commit by the commit's id, which keeps a stopping session's tracker reachable until it is
 * released. A tracker hands finished rows to its on_row sink, either when a sealed turn's commits
 * are acknowledged or at the stop flush. The other tests cover how a pause request marks the open
 * turn and how the engine's sink logs a row and leaves the broadcast to the loop.
 */
#include "corvane/session/engine_turn_timing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "corvane/link/event_bus.h"
#include "corvane/session/session_finalize.h"
#include "corvane/tests/fakes/stop_fakes.h"

namespace corvane {
namespace {

using base::Json;

// Trackers whose rows are kept by session id, as the engine builds them
// (waiting for acknowledgements).
struct Sessions {
  // The session id is captured by value, so a row is filed under the session its tracker was built
  // for, even when it arrives after the next session has started.
  SessionTurnTimings timings{[this](const std::string& session_id) {
    return std::make_shared<TurnTimingTracker>(TurnTimingSettings{
        .session_id = session_id,
        .on_row = [this, session_id](Json row) { rows[session_id].push_back(std::move(row)); },
        .wait_for_acks = true,
    });
  }};
  std::map<std::string, std::vector<Json>> rows;
};

void open_turn_with_commit(TurnTimingTracker& tracker, std::int64_t turn, const std::string& commit_id) {
  tracker.on_token({.turn_order = turn, .has_text = true});
  tracker.on_commit_dispatched(commit_id, "sentence_end", 2);
}

TEST(SessionTurnTimings, AStoppedSessionsLateCommitStampsLandInItsOwnRows) {
  Sessions s;
  s.timings.start_session("first");
  std::shared_ptr<TurnTimingTracker> first = s.timings.for_session();
  open_turn_with_commit(*first, 0, "k_1");
  first->on_token({.turn_order = 0, .is_final = true});
  // The turn is final and sealed, but its commit k_1 is not acknowledged, so its row is still held
  // back.
  first->seal_turn(0);
  // Publishing comes before the next start_session; from here for_commit can still reach this
  // tracker although for_session moves on.
  EXPECT_EQ(s.timings.publish_stopping(), first);

  // A quick restart: the new session has its own tracker at once.
  s.timings.start_session("second");
  std::shared_ptr<TurnTimingTracker> second = s.timings.for_session();
  ASSERT_NE(second, first);
  open_turn_with_commit(*second, 0, "k_2");

  EXPECT_EQ(s.timings.for_commit("k_1"), first);
  EXPECT_EQ(s.timings.for_commit("k_2"), second);
  // An id that no tracker dispatched falls back to the current session's tracker.
  EXPECT_EQ(s.timings.for_commit("k_unknown"), second);
  s.timings.for_commit("k_1")->on_commit_stage("k_1", {.postprocess_ms = 4});
  s.timings.for_commit("k_1")->on_commit_emitted("k_1");
  // The acknowledgement completes the turn: one row goes out, with the injected time 123 as its
  // screen time and the 4 ms stamped just before.
  s.timings.for_commit("k_1")->on_commit_acked("k_1", Json{{"injected_ts_ms", 123}});
  ASSERT_EQ(s.rows["first"].size(), 1u);
  EXPECT_EQ(s.rows["first"][0]["commits"][0]["postprocess_ms"], 4);
  EXPECT_EQ(s.rows["first"][0]["screen_ts_ms"], 123);
  EXPECT_TRUE(s.rows["second"].empty());

  // Only the flushed stopping tracker is forgotten.
  open_turn_with_commit(*first, 5, "k_5");
  // Releasing a tracker that is not the stopping one changes nothing, so k_5 still leads to the
  // first. After the matching release the same id falls back to the second.
  s.timings.release_stopping(second);
  EXPECT_EQ(s.timings.for_commit("k_5"), first);
  s.timings.release_stopping(first);
  EXPECT_EQ(s.timings.for_commit("k_5"), second);
}

// The proxy's pause request, read leniently: a turn order that is not an
// integer does not name a turn (the open one takes the request), a reason
// is kept in its text form, and a frame that is no map is an empty one.
TEST(VadPauseRequestStamp, NamesItsTurnOnlyWithAnIntegerAndKeepsTheReasonAsText) {
  struct Case {
    std::string name;
    Json frame;
    bool open_turn_stamped;
    Json reason;  // on the open turn's row
  };
  // Turn 2 is the open one. An integer 9 names another turn, so nothing is stamped, while true,
  // "9" and 9.0 are no integers and the open turn takes the request. A null or empty reason gives
  // a null one, and 7 becomes "7".
  const std::vector<Case> cases = {
      {"another turn named", Json{{"turn_order", 9}, {"reason", "max_turn_age"}}, false, nullptr},
      {"the open turn named", Json{{"turn_order", 2}, {"reason", "max_turn_age"}}, true, "max_turn_age"},
      {"a boolean is no turn order", Json{{"turn_order", true}, {"reason", "late"}}, true, "late"},
      {"a numeric string is no turn order", Json{{"turn_order", "9"}}, true, nullptr},
      {"a fraction is no turn order", Json{{"turn_order", 9.0}}, true, nullptr},
      {"a numeric reason as text", Json{{"reason", 7}}, true, "7"},
      {"a null reason is none", Json{{"reason", nullptr}}, true, nullptr},
      {"an empty reason is none", Json{{"reason", ""}}, true, nullptr},
      {"not a map", Json::array({1, 2}), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Json> rows;
    // The sink refers to rows, which is declared first and so outlives the tracker.
    TurnTimingTracker tracker(TurnTimingSettings{.on_row = [&](Json row) { rows.push_back(std::move(row)); }});
    tracker.on_token({.turn_order = 2, .has_text = true});
    stamp_vad_pause_request(tracker, c.frame);
    // Turn 2 is neither final nor sealed, so this flush is what sends its row.
    tracker.flush_at_stop();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["request_rx_ts_ms"].is_null(), !c.open_turn_stamped);
    EXPECT_EQ(rows[0]["request_reason"], c.reason);
  }
}

TEST(SessionTurnTimings, WithoutAnInstalledTrackerAQuietOneIsMade) {
  // The factory yields null, so for_session has to make a tracker itself. It must also keep it: a
  // second call and a commit lookup return the same pointer.
  SessionTurnTimings timings{[](const std::string&) { return std::shared_ptr<TurnTimingTracker>(); }};
  std::shared_ptr<TurnTimingTracker> made = timings.for_session();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(timings.for_session(), made);
  EXPECT_EQ(timings.for_commit("k_1"), made);
}

// The stopped session's unsealed last turn goes out at the stop flush,
// before `session.stats`.
TEST(SessionTurnTimings, TheStopFlushSendsTheLastUnsealedTurnBeforeTheStats) {
  test::FakeFinalizeHost host;
  host.uploader = false;
  // Rows are noted in the host's own log, next to the stats message, so their order can be
  // compared by index.
  auto tracker = std::make_shared<TurnTimingTracker>(TurnTimingSettings{
      .session_id = "s_1",
      .on_row = [&](Json row) { host.log.hit("turn.timing " + row["turn_order"].dump()); },
      .wait_for_acks = true,
  });
  tracker->on_token({.turn_order = 0, .has_text = true, .is_final = true});
  tracker->seal_turn(0);
  // Turn 1 stays open with an unacknowledged commit, so only the stop flush can send it.
  open_turn_with_commit(*tracker, 1, "k_1");
  host.stopping_tracker = tracker;

  SessionTeardownSnapshot snapshot;
  snapshot.session_id = "s_1";
  snapshot.request_id = "r-1";
  snapshot.session_stats = std::make_shared<SessionStats>();
  snapshot.turn_timing = tracker;
  boost::asio::io_context io;
  test::run_to_end(io, finalize_stopped_session(host, std::move(snapshot)));

  const int open_row = host.log.index_of("turn.timing 1");
  // Checked first because a negative index would also pass the comparison with the stats below.
  ASSERT_GE(open_row, 0);
  EXPECT_GE(host.log.index_of("turn.timing 0"), 0);
  EXPECT_LT(open_row, host.log.index_of("session.stats"));
  EXPECT_EQ(host.stopping_tracker, nullptr);
}

TEST(SessionTurnTimings, TheRowSinkLogsTheRowAndBroadcastsItOnTheLoop) {
  EventBus bus;
  std::vector<std::function<void()>> posted;
  TurnTimingSettings::RowSink sink =
      turn_timing_row_sink(bus, [&](std::function<void()> fn) { posted.push_back(std::move(fn)); });
  TurnTiming turn;
  turn.session_id = "s_1";
  turn.turn_order = 3;
  // 1600 minus 1000 gives the 600ms in the summary line, and times left unset print as None. The
  // commits below give words=3 from 2 and 1, and the max_age boundary sets max_age_cut.
  turn.eot_ts_ms = 1600;
  turn.speech_end_ts_ms = 1000;
  turn.commits = {CommitTiming{.commit_id = "k_1", .boundary_kind = "comma", .word_count = 2},
                  CommitTiming{.commit_id = "k_2", .boundary_kind = "max_age", .word_count = 1}};
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  sink(turn.to_row());
  // Restored before the assertions, because a failed ASSERT returns early and would leave the
  // debug threshold to later tests.
  base::log::set_threshold(base::log::Level::info);

  const std::vector<std::string> lines = capture.messages("corvane.engine");
  ASSERT_EQ(lines.size(), 2u);
  // Finding the text at position 0 is a prefix test, so fields after the session id are not pinned
  // here.
  EXPECT_EQ(lines[0].rfind("Turn timing row: {\"event\":\"turn.timing\",\"session_id\":\"s_1\"", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1],
            "Turn timing: turn=3 speech_end\u2192eot=600ms speech_end\u2192emit=Nonems hard_pause\u2192eot=Nonems "
            "force\u2192eot=Nonems force_reason=- turn_open=Nonems commits=2 words=3 boundaries=comma,max_age "
            "max_age_cut=True reconcile=-");
  // The broadcast waits for the loop; with no app connected it sends
  // nothing and fails nothing.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NO_THROW(posted[0]());
}

}  // namespace
}  // namespace corvane
