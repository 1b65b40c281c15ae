// The ends the engine brings about (auto-stop, recognition failing for
// good) and the recording events after a session.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;

// Both helpers raise events from the fake engine's side, so the tests see how the controller
// reacts to an end it did not ask for.
class SessionEndingTest : public test::SessionEndFixture {
 protected:
  // The reason is passed on as given, including an empty or unknown one, which the first test
  // relies on.
  void autoStop(const std::string& id, const std::string& reason) {
    engine.event("session.auto_stopped", {{"session_id", id}, {"reason", reason}});
  }
  // Only `retryable` varies, and it decides which message the user sees: true gives "Lost
  // connection", false gives "unavailable right now". The code, reason, message and attempts are
  // constants that the failure test below expects to find again in the log entry.
  void sttFailed(bool retryable) {
    engine.event("stt.status", {{"state", "failed"},
                                {"code", "4001"},
                                {"reason", "auth"},
                                {"message", "upstream closed"},
                                {"retryable", retryable},
                                {"attempts", 3}});
  }
};

TEST_F(SessionEndingTest, AnAutoStopEndsTheSessionWithTheNoticeOfItsReason) {
  struct Case {
    std::string reason;
    std::string logged;
    std::string noticeStart;
  };
  // An empty reason and an unknown one such as "battery" both fall back to max_duration, in the
  // log line as well as in the notice.
  for (const Case& c : {Case{"idle_timeout", "idle_timeout", "It looks like you stepped away"},
                        Case{"max_duration", "max_duration", "Great work!"},
                        Case{"", "max_duration", "Great work!"},
                        Case{"battery", "max_duration", "Great work!"}}) {
    // Each pass starts a fresh session on the same fixture, so saved records and AUTO_STOP events
    // add up over the four cases, while the logged length and commits belong to one session.
    const std::string id = startSession();
    // The length counts characters: "ö" is two bytes, one character.
    setTranscript("Auto stopped w\u00f6rds.", 4);
    // Drops the calls made by the start and by earlier passes; otherwise the checks below could be
    // met by a previous case.
    rig.calls.clear();
    autoStop(id, c.reason);
    EXPECT_EQ(state().status, Status::idle) << c.reason;
    ASSERT_TRUE(state().noticeMessage);
    // rfind with position 0 can match only at the very beginning, so this is a "starts with"
    // check.
    EXPECT_EQ(state().noticeMessage->rfind(c.noticeStart, 0), 0u) << c.reason;
    EXPECT_TRUE(logged("Session auto-stopped by engine: reason=" + c.logged + ", session=" + id +
                       ", commits=4, textLength=19"));
    EXPECT_TRUE(called("pad end capture"));
    EXPECT_TRUE(called("overlay hide after 260ms"));
    EXPECT_FALSE(controller->core().sessionRunning());
    // The statistics arrive after the session has already ended, and must still reach its record:
    // saved[0].stats is checked after the loop.
    engineStats(id, 2);
  }
  EXPECT_EQ(events("AUTO_STOP"), 4);
  ASSERT_EQ(records->saved.size(), 4u);
  ASSERT_TRUE(records->saved[0].stats);
  EXPECT_TRUE(logged("Auto-stopped session saved to history (3 words, 0ms, stats=present)"));
}

TEST_F(SessionEndingTest, AnAutoStopWithThePadOpenKeepsTheOverlayAndResendsThePad) {
  const std::string id = startSession();
  // Set after the start and before the stop, so the pad counts as open at the moment the session
  // ends. That swaps the delayed overlay hide for a switch to not recording.
  rig.scratchpad.openOrFlushing = true;
  rig.calls.clear();
  autoStop(id, "idle_timeout");
  EXPECT_TRUE(called("overlay not recording"));
  EXPECT_TRUE(called("pad resend"));
  EXPECT_FALSE(called("overlay hide after 260ms"));
}

TEST_F(SessionEndingTest, AnAutoStopWhileIdleIsIgnored) {
  const std::string id = startSession();
  awaitTask(controller->cancelDareduziv("hotkey"));
  // The event carries the id of the session just cancelled, so a matching id is not enough: with
  // no session running there must be neither a notice nor an AUTO_STOP event.
  controller->handleAutoStop(SessionAutoStoppedEvent({.sessionId = toText(id), .reason = U"idle_timeout"}));
  EXPECT_FALSE(state().noticeMessage);
  EXPECT_EQ(events("AUTO_STOP"), 0);
}

// A late session.stats of an earlier session is not filed under the
// session that failed.
TEST_F(SessionEndingTest, ATerminalFailureFilesOnlyItsOwnSessionsStatistics) {
  const std::string id = startSession();
  setTranscript("Words before the failure.");
  sttFailed(true);
  EXPECT_EQ(state().status, Status::error);
  EXPECT_EQ(state().sttUpstream, SttUpstreamState::failed);
  EXPECT_EQ(state().errorMessage, "Lost connection to the dictation service. Please try again.");
  EXPECT_EQ(engine.sent("session.stop").size(), 1u);
  EXPECT_TRUE(called("overlay error Lost connection to the dictation service. Please try again."));
  // The foreign statistics come first and with a different count, so filing them by arrival order
  // would give 9 instead of the 5 expected below.
  engineStats("an-earlier-session", 9);
  engineStats(id, 5);
  ASSERT_EQ(records->saved.size(), 1u);
  ASSERT_TRUE(records->saved[0].stats);
  EXPECT_EQ((*records->saved[0].stats)->llmRequestCount, 5);
  EXPECT_EQ(events("ERROR"), 1);
  EXPECT_EQ(rig.telemetry.errors, (std::vector<std::string>{"stt_terminal_failure"}));
  EXPECT_EQ(controller->health().state()->failureBreakdown.find(U"stt_terminal_failure") != nullptr, true);
  // The error's context names the failure; its data carries the attempts
  // and the engine's detail.
  const std::vector<test::LogEntry> errors = logger.at(test::LogEntry::Level::error);
  const auto failure = std::find_if(errors.begin(), errors.end(),
                                    [](const test::LogEntry& e) { return e.code == "stt_terminal_failure"; });
  // Must be an ASSERT: the lines below dereference the iterator, which is not allowed at end().
  ASSERT_NE(failure, errors.end());
  EXPECT_EQ(failure->message, "STT terminal failure (code=4001, reason=auth, retryable=true): upstream closed");
  EXPECT_EQ(failure->data, (LogData{{"reason", "auth"}, {"stt_code", "4001"}, {"retryable", "true"}}));
  EXPECT_EQ(failure->values, (LogValues{{"attempts", std::int64_t{3}}, {"message", std::string("upstream closed")}}));
  // 4 s later the failure goes: the overlay hides at once and the status
  // is idle, without the error.
  advance(3999ms);
  EXPECT_EQ(state().status, Status::error);
  EXPECT_FALSE(called("overlay hide"));
  advance(1ms);
  EXPECT_TRUE(called("overlay hide"));
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_FALSE(state().errorMessage);
}

// A start within the 4 s has a state without the error: the delayed
// reset leaves the new session alone.
TEST_F(SessionEndingTest, ANewStartWithinFourSecondsOfAFailureIsLeftAlone) {
  startSession();
  sttFailed(false);
  EXPECT_EQ(state().errorMessage,
            "The dictation service is unavailable right now. Please try again shortly.");
  // The failure's reset falls due 3 s into the later 4 s advance, so the new session is running
  // when that moment passes.
  advance(1s);
  startSession();
  ASSERT_EQ(state().status, Status::active);
  rig.calls.clear();
  advance(4s);
  EXPECT_EQ(state().status, Status::active);
  EXPECT_FALSE(called("overlay hide"));
}

// Recognition that failed for good before the engine answered the start
// (the backend unreachable) ends the start as that failure: shown, the
// engine session stopped, filed as failed, never as a dictation.
TEST_F(SessionEndingTest, ARecognitionFailureBeforeTheStartWasCountedEndsTheStart) {
  engine.connect();
  auto starting = controller->start({.trigger = "hotkey", .showOverlay = true});
  // Waits until the start request is in flight, so that the failure lands after the request but
  // before its answer.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !engine.unanswered("session.start").empty(); }));
  sttFailed(false);
  // The engine still answers the start with success, so a session exists on its side and has to be
  // stopped, which is why one session.stop is expected.
  engine.answer("session.start", startReply("s1"));
  const auto started = awaitTask(std::move(starting));
  ASSERT_TRUE(started);
  EXPECT_FALSE(started->ok());
  EXPECT_EQ(state().status, Status::error);
  EXPECT_EQ(state().sttUpstream, SttUpstreamState::failed);
  const std::string shown = "The dictation service is unavailable right now. Please try again shortly.";
  EXPECT_EQ(state().errorMessage, shown);
  EXPECT_TRUE(called("overlay error " + shown));
  EXPECT_EQ(engine.sent("session.stop").size(), 1u);
  EXPECT_FALSE(controller->core().sessionRunning());
  // Even when statistics arrive for the failed start, no record may be saved.
  engineStats(sessionId(), 1);
  EXPECT_EQ(events("ERROR"), 1);
  EXPECT_EQ(events("END"), 0);
  EXPECT_TRUE(records->saved.empty());
}

TEST_F(SessionEndingTest, RecordingEventsCountTheAudioAndShowTheUpload) {
  struct Case {
    base::Json payload;
    std::string line;
    std::int64_t addedMs;
  };
  // A missing duration counts as zero. 2.4996 s is 2499.6 ms, which must round to 2500 where
  // truncating would give 2499; the log line keeps the unrounded value.
  const std::vector<Case> cases{
      {{{"session_id", "a"}, {"file_name", "a.wav"}}, "Session recording saved: a.wav (0.0s)", 0},
      {{{"session_id", "b"}, {"file_name", "b.wav"}, {"duration_s", 0}}, "Session recording saved: b.wav (0.0s)", 0},
      {{{"session_id", "c"}, {"file_name", "c.wav"}, {"duration_s", 2.4996}}, "Session recording saved: c.wav (2.4996s)",
       2500},
  };
  startSession();
  for (const Case& c : cases) {
    // The audio total accumulates over the recordings, so each case compares the difference.
    const std::int64_t before = controller->health().state()->audioMsSent;
    engine.event("recording.saved", c.payload);
    EXPECT_TRUE(logged(c.line)) << c.line;
    EXPECT_EQ(controller->health().state()->audioMsSent - before, c.addedMs) << c.line;
  }
  // An empty error still produces the "failed: " prefix, with nothing after it.
  engine.event("recording.uploaded", {{"session_id", "c"}, {"success", false}, {"error", ""}});
  EXPECT_EQ(state().recordingUploadStatus, "failed: ");
  EXPECT_TRUE(logged("Session recording upload failed: "));
  engine.event("recording.uploaded", {{"session_id", "c"}, {"success", true}});
  EXPECT_EQ(state().recordingUploadStatus, "uploaded");
  // The next copy of the state drops the upload status.
  engine.event("recording.saved", {{"session_id", "d"}, {"file_name", "d.wav"}});
  EXPECT_FALSE(state().recordingUploadStatus);
}

}  // namespace
}  // namespace app
