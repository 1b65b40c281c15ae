/*
 * Drives the handlers for a dictation session's engine events with a real state core and work
 * queue, and with recorders for the overlay, log and callbacks. An event goes in through a
 * handler, and the tests read the result from the core's state, the overlay's call list, the log
 * lines or the callback counters. Time comes from a variable the tests move by hand, so burst
 * timing does not depend on the machine. Most handlers act on the session status, so a test sets
 * that before it sends events.
 */
#include "app/dictation/session_event_handlers.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/store/db/fakes/capturing_logger.h"

namespace app {
namespace {

using Status = DareduzivStatus;
using Clock = std::chrono::steady_clock;

// Writes each call down as one line of text in a shared list, so a test can compare both the
// wording and the order of overlay updates in one assertion. Only the shown flag steers the
// handlers; a test sets it directly.
class RecordingOverlay final : public SessionOverlay {
 public:
  bool shown = true;
  std::vector<std::string> calls;
  bool isShown() const override { return shown; }
  // std::to_string prints six decimals, so 0.1 becomes "amplitude 0.100000". The level tests count
  // these lines and do not compare their text.
  void updateAmplitude(double level) override { calls.push_back("amplitude " + std::to_string(level)); }
  void setWarningMessage(const std::optional<std::string>& message) override {
    calls.push_back("warning " + message.value_or("<none>"));
  }
  void setRecording(bool recording) override { calls.push_back(recording ? "recording on" : "recording off"); }
  void setProcessing(bool processing, const std::string& label) override {
    calls.push_back(std::string(processing ? "processing " : "idle ") + label);
  }
  void updateTranscript(const std::string& text) override { calls.push_back("transcript " + text); }
};

// GoogleTest builds a new fixture for each TEST_F, so state, recorded calls and counters do not
// carry over between tests. Within one test they pile up unless cleared.
struct SessionEventHandlersTest : ::testing::Test {
  // The queue's clock callback reads this member on each call, so adding to it moves the queue's
  // time. It stands before the queue so that it is initialised before the callback can be used.
  Clock::time_point now{std::chrono::seconds(100)};
  DareduzivStateCore core{DareduzivStateCoreDeps{}};
  DareduzivWorkQueue queue{[this] { return now; }};
  RecordingOverlay overlay;
  test::CapturingLogger logger;
  std::vector<std::string> debugLines;
  int stops = 0;
  int caretRefreshes = 0;
  std::vector<EnginePauseState> forwarded;
  // Kept last because its callbacks write to the members above: it is built after them and
  // destroyed before them. Moving it up would let a callback touch a member that does not exist
  // yet.
  SessionEventHandlers handlers{SessionEventDeps{
      .core = core,
      .queue = queue,
      .overlay = overlay,
      .log = TaggedLogger(logger, "Dareduziv"),
      .debug = [this](std::string_view line) { debugLines.emplace_back(line); },
      .sendSessionStop = [this] { ++stops; },
      .forwardPause = [this](const AudioPauseEvent& event) { forwarded.push_back(event->derivedState); },
      .refreshCaretAtSpeechStart = [this] { ++caretRefreshes; },
  }};

  // The link state defaults to connected, so a call with only a status also puts the link back to
  // connected.
  void set(Status status, SttUpstreamState upstream = SttUpstreamState::connected) {
    // The update works on a copy of the current state and changes two fields, so the transcript,
    // pause state and other fields keep their values.
    core.updateState([&](const DareduzivState& state) {
      DareduzivState next = state.copyWith();
      next.status = status;
      next.sttUpstream = upstream;
      return next;
    });
  }
};

TEST_F(SessionEventHandlersTest, TheLevelMeterAndSpeechActivity) {
  struct Row {
    const char* name;
    Status status;
    SttUpstreamState upstream;
    bool shown;
    double level;
    bool meterFed;
    bool counted;
  };
  using Up = SttUpstreamState;
  // The meter and the speech count follow separate rules. The meter needs a shown overlay and a
  // session that is connecting, or active with its link up; the link state does not matter while
  // connecting. The count needs an active session and a level of at least 0.1, whatever the
  // overlay or link does: 0.1 counts and 0.0999 does not.
  const std::array rows{
      Row{"active at the speech level", Status::active, Up::connected, true, 0.1, true, true},
      Row{"active just below it", Status::active, Up::connected, true, 0.0999, true, false},
      Row{"connecting feeds the meter, counts nothing", Status::connecting, Up::reconnecting, true, 0.5, true, false},
      Row{"reconnecting starves the meter", Status::active, Up::reconnecting, true, 0.5, false, true},
      Row{"a hidden overlay", Status::active, Up::connected, false, 0.5, false, true},
      Row{"idle", Status::idle, Up::connected, true, 0.5, false, false},
  };
  for (const auto& row : rows) {
    // A new queue for each row keeps a burst counted in one row from making the next row look
    // active.
    DareduzivWorkQueue fresh([this] { return now; });
    // These handlers share the fixture's core and overlay but count into the fresh queue. The
    // three empty callbacks are not needed for level events.
    SessionEventHandlers rowHandlers(SessionEventDeps{.core = core,
                                                      .queue = fresh,
                                                      .overlay = overlay,
                                                      .log = TaggedLogger(logger, "Dareduziv"),
                                                      .debug = [](std::string_view) {},
                                                      .sendSessionStop = {},
                                                      .forwardPause = {},
                                                      .refreshCaretAtSpeechStart = {}});
    set(row.status, row.upstream);
    // The overlay is shared by the rows, so its flag is set and its call list emptied before the
    // levels are sent.
    overlay.shown = row.shown;
    overlay.calls.clear();
    // Five levels in a row: a burst when each is counted.
    for (int i = 0; i < 5; ++i) rowHandlers.onAudioAmplitude(row.level);
    // The level is stored in the state even in rows where neither the meter nor the count uses it,
    // such as idle.
    EXPECT_EQ(core.currentState().audioLevel, row.level) << row.name;
    EXPECT_EQ(overlay.calls.size(), row.meterFed ? 5u : 0u) << row.name;
    EXPECT_EQ(fresh.isBurstActive(), row.counted) << row.name;
  }
}

TEST_F(SessionEventHandlersTest, LevelsFurtherApartThan400MsStartANewBurst) {
  set(Status::active);
  for (int i = 0; i < 5; ++i) {
    // One millisecond over the limit, so each level starts the count again and five of them do not
    // add up to a burst.
    now += std::chrono::milliseconds(401);
    handlers.onAudioAmplitude(0.3);
  }
  EXPECT_FALSE(queue.isBurstActive());
  for (int i = 0; i < 5; ++i) {
    // A gap of exactly 400 ms still continues the burst. The first of these levels also follows
    // the last one of the loop above by 400 ms.
    now += std::chrono::milliseconds(400);
    handlers.onAudioAmplitude(0.3);
  }
  EXPECT_TRUE(queue.isBurstActive());
}

TEST_F(SessionEventHandlersTest, PausesAreForwardedAndSpeechAfterAPauseRefreshesTheCaret) {
  const auto pause = [](EnginePauseState state) {
    // Only the state varies between events. The fixed 850 ms of silence is the figure that turns
    // up in the debug line below.
    return AudioPauseEvent({.derivedState = state, .silenceDurationMs = 850, .speechProb = 0.1, .isSpeech = false});
  };
  // Speech with no pause before it does not refresh the caret; only the change from a pause to
  // speaking does, as the third event shows.
  handlers.onAudioPause(pause(EnginePauseState::speaking));
  EXPECT_EQ(caretRefreshes, 0);
  handlers.onAudioPause(pause(EnginePauseState::softPause));
  EXPECT_EQ(core.currentState().pauseState, EnginePauseState::softPause);
  handlers.onAudioPause(pause(EnginePauseState::speaking));
  EXPECT_EQ(caretRefreshes, 1);
  // Each event is forwarded, the speaking ones included, in the order it arrived.
  EXPECT_EQ(forwarded, (std::vector<EnginePauseState>{EnginePauseState::speaking, EnginePauseState::softPause,
                                                      EnginePauseState::speaking}));
  EXPECT_EQ(debugLines[1], "Forwarding pause to background post-edit service (state=softPause, silence=850ms)");
}

TEST_F(SessionEventHandlersTest, MicrophoneStatus) {
  // The overflow count is fixed at 2, which is where "(overflows=2)" in the error log comes from.
  // Level, code, message and start attempt are what the cases vary.
  const auto status = [](std::u32string level, std::u32string code, std::u32string message, std::u32string attempt) {
    return EngineAudioStatusEvent({.kind = U"mic_status",
                                   .level = std::move(level),
                                   .message = std::move(message),
                                   .code = std::move(code),
                                   .overflowCount = 2,
                                   .requestId = {},
                                   .startAttemptId = std::move(attempt)});
  };
  set(Status::active);
  // Error events are compared with this id: one from a-1 is dropped as stale, one from a-2 ends
  // the session.
  handlers.setActiveStartAttemptId("a-2");
  handlers.setActiveMicrophone({Text(U"{usb}"), Text(U"USB Headset"), Text(U"7")});

  // A device switch makes the remembered microphone out of date, so it goes back to the empty
  // value, and the message is shown as a warning. The event has an empty attempt id and is still
  // handled.
  handlers.onAudioStatus(status(U"warning", U"mic_device_switched", U"Switched to Desk Mic", U""));
  EXPECT_EQ(handlers.activeMicrophone(), SessionEventHandlers::ActiveMicrophone{});
  EXPECT_EQ(overlay.calls, (std::vector<std::string>{"warning Switched to Desk Mic"}));

  // Neither a warning nor an error from an older attempt may end the running session, so the
  // status stays active and no stop is sent after both.
  handlers.onAudioStatus(status(U"warning", U"overflow", U"Buffer overflow", U""));
  handlers.onAudioStatus(status(U"error", U"mic_lost", U"Old attempt", U"a-1"));
  EXPECT_EQ(core.currentState().status, Status::active);
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(logger.messages().back(), "Ignoring stale mic error for startAttempt=a-1 (active=a-2, code=mic_lost)");

  // The empty message is replaced by a fixed sentence in the state, while the log keeps it as
  // received. That is why the log line has two spaces after the colon.
  handlers.onAudioStatus(status(U"error", U"mic_lost", U"", U"a-2"));
  EXPECT_EQ(core.currentState().status, Status::error);
  EXPECT_EQ(core.currentState().errorMessage, "Audio pipeline error from dictation engine.");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(logger.messages().back(), "Audio pipeline error (mic_lost):  (overflows=2)");
}

TEST_F(SessionEventHandlersTest, ReconnectsOfTheRecognitionLink) {
  const auto reconnecting = [](std::u32string code) {
    return SttUpstreamStatusEvent({.state = SttUpstreamState::reconnecting,
                                   .code = std::move(code),
                                   .reason = {},
                                   .message = {},
                                   .retryable = true,
                                   .attempts = 2});
  };
  set(Status::connecting);
  // Outside an active session both calls leave the link state at the connected value that set()
  // gave it, and the overlay is not touched.
  handlers.onSttUpstreamReconnecting(reconnecting(U"provider_failover"));
  handlers.markSttConnecting();
  EXPECT_EQ(core.currentState().sttUpstream, SttUpstreamState::connected);  // only while active
  EXPECT_TRUE(overlay.calls.empty());

  set(Status::active);
  handlers.onSttUpstreamReconnecting(reconnecting(U"provider_failover"));
  EXPECT_EQ(core.currentState().sttUpstream, SttUpstreamState::reconnecting);
  EXPECT_TRUE(core.currentState().usingBackupProvider);
  // The order matters to this check: recording goes off first, then the processing label appears,
  // then the warning.
  EXPECT_EQ(overlay.calls, (std::vector<std::string>{"recording off", "processing Reconnecting...",
                                                     "warning Degraded connection — reconnecting"}));
  EXPECT_EQ(logger.messages().back(), "STT upstream reconnecting (attempt=2) — overlay loading");
  // A failover, once seen, stays for the session.
  handlers.onSttUpstreamReconnecting(reconnecting(U"socket_closed"));
  EXPECT_TRUE(core.currentState().usingBackupProvider);
  // The same call that did nothing while connecting now moves the link from reconnecting to
  // connecting, because the session is active.
  handlers.markSttConnecting();
  EXPECT_EQ(core.currentState().sttUpstream, SttUpstreamState::connecting);
}

TEST_F(SessionEventHandlersTest, TranscriptJoins) {
  // Each row is the text so far, the new piece and the expected join. A space goes in only when
  // both sides have text, neither has white space at the seam, and the new piece does not open
  // with a closing mark. A straight quote counts as one, so said and "yes" join without a space.
  const std::array<std::array<const char*, 3>, 8> smart{{
      {"", "Hello", "Hello"},
      {"Hello", "", "Hello"},
      {"Hello", "world", "Hello world"},
      {"Hello ", "world", "Hello world"},
      {"Hello", " world", "Hello world"},
      {"Hello", ".", "Hello."},
      {"said", "\"yes\"", "said\"yes\""},
      {"(note", ")", "(note)"},
  }};
  for (const auto& [first, second, joined] : smart) EXPECT_EQ(joinWithSmartSpace(first, second), joined) << first;

  // The rows build on each other, so their order matters: each expects the whole transcript after
  // its piece. The newline that ends the fourth piece stands in for a space, so "Next" follows it
  // directly.
  const std::array<std::pair<const char*, const char*>, 5> appends{{
      {"Patient", "Patient"},
      {"seen", "Patient seen"},
      {", stable", "Patient seen, stable"},
      {"-ish\n", "Patient seen, stable-ish\n"},
      {"Next", "Patient seen, stable-ish\nNext"},
  }};
  for (const auto& [text, transcript] : appends) {
    handlers.appendTranscript(text);
    EXPECT_EQ(core.currentState().transcript, std::string(transcript)) << text;
  }
  EXPECT_EQ(core.currentState().commitCount, 5);
  // The overlay receives the whole transcript after an append, not only the new piece.
  EXPECT_EQ(overlay.calls.back(), "transcript Patient seen, stable-ish\nNext");
}

}  // namespace
}  // namespace app
