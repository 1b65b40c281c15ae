/*
 * Drives the first phase of stopping a session against a scripted host and checks which host calls
 * it makes, in what order, and what it hands to the next phase. The fixture's tests set up a
 * FakeTeardownHost, run the coroutine on the fixture's io_context, then read the host's call log,
 * its state and the captured log lines. Fake session tasks live on the same io_context, so a test
 * that leaves one running ends it by cancelling or releasing it and driving the context again. The
 * last test needs no host: it checks krisp_stats_at_stop as a function of its arguments.
 */
#include "corvane/session/session_teardown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "corvane/tests/fakes/stop_fakes.h"

namespace corvane {
namespace {

using base::Json;
using test::FakeTeardownHost;

// Reads the "corvane.engine" logger alone. With a start position of 0, rfind can match at the
// first character and nowhere else, so a prefix found later in a message does not count. Matching
// a prefix lets a test leave out a message's tail.
bool has_message_starting(const base::log::Capture& capture, std::string_view prefix) {
  for (const auto& message : capture.messages("corvane.engine")) {
    if (message.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// gtest builds a new fixture for each test, so the io_context and the work queued on it are not
// shared. The log threshold lives outside the object, which is why it has to be set and put back
// by hand.
class TeardownTest : public ::testing::Test {
 protected:
  // Guarded failures are logged at debug, below the info level that TearDown puts back, so the
  // tests that look for those lines need the lower threshold.
  void SetUp() override { base::log::set_threshold(base::log::Level::debug); }
  void TearDown() override { base::log::set_threshold(base::log::Level::info); }

  // Drives the coroutine to its end before returning, so a test can read the host straight
  // afterwards. It leaves no point at which to act halfway; the cancellation test therefore spawns
  // the coroutine itself.
  void run_phase_one(FakeTeardownHost& host, std::string request_id = "r-1", base::CancelToken self = {},
                     StopTimings timings = short_timings()) {
    test::run_to_end(io, stop_pipeline_phase_one(host, std::move(request_id), self, timings));
  }

  // Waits of 0.1 s keep the tests on hanging work quick. The number also appears in expected
  // messages ("did not finish within 0.1s"), so a change to the microphone or task wait here needs
  // the same change in WaitsOnWedgedWorkAreBounded.
  static StopTimings short_timings() {
    StopTimings timings;
    timings.mic_warm_stop_wait_s = 0.1;
    timings.session_task_cancel_wait_s = 0.1;
    timings.phone_ingest_stop_wait_s = 0.1;
    return timings;
  }

  // Ends the tasks a test left running.
  void finish(const std::vector<base::TaskHandle>& tasks) {
    // Cancelling is only a request: a task sees it when the context runs again, hence the 20 ms of
    // driving after the loop. Tasks that have already ended are passed in too, such as "vad" after
    // a complete phase one.
    for (const auto& task : tasks) task.cancel();
    test::run_for(io, std::chrono::milliseconds(20));
  }

  boost::asio::io_context io;
};

// Every call phase one makes on a host whose session uses the local
// microphone, runs a phone-ingest worker (both paths at once) and has a
// recorder.
const std::vector<std::string> kAllSteps = {
    "mark_pipeline_stopped",  "cancel_prime_capture",         "begin_teardown",
    "take_emit_watchdog",     "audio_state",                  "mic_warm_stop",
    "request_stt_tail_flush", "recognition_client",           "request_stop",
    "cancel_dispatch_timers", "cancel_command_hold",          "session_tasks",
    "publish_stopping_turn_timing", "cancel_session_limits",  "clear_session_tasks",
    "stop_phone_ingest",      "defer_stop_flush",             "flush_pending_on_stop",
    "inflight_commit_tasks",  "reset_pending_after_stop",     "clear_use_websocket_audio",
    "emit_audio_amplitude",   "recorder",                     "recorder_stop",
    "session_settings",       "stats_sources",                "take_cut_marks",
    "watchdog_backlog",       "start_phase_two",              "end_teardown"};

// One row of the failure table. A set debug_message also selects which checks apply: with it the
// teardown must reach the hand-off, with null it must not.
struct FaultCase {
  const char* failing;
  // Calls that depend on the failing one's answer and so may not happen.
  std::vector<std::string> may_skip;
  // Logged at debug under its own message instead of the error line.
  const char* debug_message;
};

// A failure in a step with its own guard is logged at debug and the
// teardown goes on to its hand-off; any other failure ends the teardown at
// that step: nothing after it runs and no snapshot is handed off, but the
// teardown still ends.
TEST_F(TeardownTest, AFailingStepEndsTheTeardownUnlessItHasItsOwnGuard) {
  // The names are the keys under which the fake host logs and fails its calls, so they must be
  // spelled as in kAllSteps. Three rows carry a debug message: the microphone stop, the
  // recogniser's tail flush and the cut marks. Rows need not follow call order, since every pass
  // builds a new host.
  const std::array<FaultCase, 24> cases = {{
      {"mark_pipeline_stopped", {}, nullptr},
      {"cancel_prime_capture", {}, nullptr},
      {"begin_teardown", {}, nullptr},
      {"take_emit_watchdog", {"watchdog_backlog"}, nullptr},
      {"mic_warm_stop", {}, "Mic warm-stop via AudioThread raised"},
      {"request_stt_tail_flush", {}, "STT tail flush on stop raised"},
      {"recognition_client", {"request_stop"}, nullptr},
      {"request_stop", {}, nullptr},
      {"cancel_dispatch_timers", {}, nullptr},
      {"cancel_command_hold", {}, nullptr},
      {"session_tasks", {}, nullptr},
      {"cancel_session_limits", {}, nullptr},
      {"stop_phone_ingest", {}, nullptr},
      {"audio_state", {}, nullptr},
      {"defer_stop_flush", {}, nullptr},
      {"flush_pending_on_stop", {}, nullptr},
      {"inflight_commit_tasks", {}, nullptr},
      {"reset_pending_after_stop", {}, nullptr},
      {"emit_audio_amplitude", {}, nullptr},
      {"recorder_stop", {}, nullptr},
      {"session_settings", {}, nullptr},
      {"stats_sources", {}, nullptr},
      {"take_cut_marks", {}, "Cut-mark stats capture failed"},
      {"publish_stopping_turn_timing", {}, nullptr},
  }};
  for (const FaultCase& fault : cases) {
    SCOPED_TRACE(fault.failing);
    FakeTeardownHost host;
    // Opens the phone-ingest path next to the microphone path, so that both stop_phone_ingest and
    // mic_warm_stop are reached and either can be made to fail with the same setup.
    host.ingest_running = true;
    // "vad" gives the teardown a task to cancel and "stt" one to leave running. The handles are
    // kept in a local copy because the teardown may empty host.tasks, and finish() would then have
    // nothing to end.
    const std::vector<base::TaskHandle> tasks = {test::spawn_waiting_task(io, "vad"),
                                                 test::spawn_waiting_task(io, "stt")};
    host.tasks = tasks;
    host.log.failing.insert(fault.failing);
    base::log::Capture capture;

    run_phase_one(host);

    // Holds for both kinds of row, even when the very first step fails: ending the teardown must
    // not depend on how far it got.
    EXPECT_TRUE(host.teardown_complete);
    EXPECT_TRUE(host.log.called("end_teardown"));
    if (fault.debug_message) {
      for (const std::string& step : kAllSteps) {
        const bool skippable = std::find(fault.may_skip.begin(), fault.may_skip.end(), step) != fault.may_skip.end();
        if (!skippable) {
          EXPECT_TRUE(host.log.called(step)) << "missing step " << step;
        }
      }
      EXPECT_TRUE(host.handed_off.has_value());
      EXPECT_TRUE(has_message_starting(capture, fault.debug_message));
      EXPECT_FALSE(has_message_starting(capture, "Error during pipeline teardown"));
    } else {
      EXPECT_FALSE(host.handed_off.has_value());
      EXPECT_FALSE(host.log.called("start_phase_two"));
      // The error's text follows the fixed line after a newline and begins with the name of the
      // failed call. Matching that far shows that this step ended the teardown, not an unexpected
      // failure in an earlier one.
      EXPECT_TRUE(has_message_starting(capture, std::string("Error during pipeline teardown\n") + fault.failing));
    }
    finish(tasks);
  }
}

TEST_F(TeardownTest, AFailingHandOffStillEndsTheTeardown) {
  FakeTeardownHost host;
  // The hand-off is the last call before end_teardown, so this is the latest point at which a
  // failure can still threaten the end of the teardown.
  host.log.failing.insert("start_phase_two");
  base::log::Capture capture;
  run_phase_one(host);
  EXPECT_TRUE(host.log.called("end_teardown"));
  EXPECT_TRUE(host.teardown_complete);
  EXPECT_TRUE(has_message_starting(capture, "Error during pipeline teardown\nstart_phase_two"));
}

TEST_F(TeardownTest, AStopWithoutARunningSessionOnlyLogs) {
  FakeTeardownHost host;
  host.running = false;
  base::log::Capture capture;
  run_phase_one(host);
  // Comparing the whole list shows that nothing beyond the running check was called, not even
  // end_teardown. The true teardown_complete below is therefore not the work of this stop.
  EXPECT_EQ(host.log.calls, std::vector<std::string>{"pipeline_running"});
  EXPECT_TRUE(host.teardown_complete);
  EXPECT_EQ(capture.messages("corvane.engine"), std::vector<std::string>{"Pipeline not running, ignoring session.stop"});
}

TEST_F(TeardownTest, ASecondStopIsIgnoredAndOnlyOneSnapshotIsHandedOff) {
  FakeTeardownHost host;
  int phase_twos = 0;
  // Counted in a callback because handed_off holds at most one snapshot and would look the same
  // after two hand-offs.
  host.on_phase_two = [&](const SessionTeardownSnapshot&) { ++phase_twos; };
  run_phase_one(host);
  run_phase_one(host);
  EXPECT_EQ(phase_twos, 1);
}

TEST_F(TeardownTest, TheSnapshotCarriesTheStoppedSession) {
  FakeTeardownHost host;
  // The first three become session tasks and the fourth an in-flight commit. The order matters to
  // the assignments below, which pick them by index; the teardown itself has to tell "stt" apart
  // by name.
  const std::vector<base::TaskHandle> tasks = {test::spawn_waiting_task(io, "vad"), test::spawn_waiting_task(io, "stt"),
                                               test::spawn_waiting_task(io, "pressure"),
                                               test::spawn_waiting_task(io, "commit")};
  host.tasks = {tasks[0], tasks[1], tasks[2]};
  host.inflight = {tasks[3]};
  // Four samples, a maximum of 3 and a mean of 1.256. The mean is rounded to two decimals, so both
  // the extra stats and the log line show 1.26.
  host.watchdog->tally = {4, 3, 1.256};
  // With a missing key read as 0, the sort keys are c (2,5), a (0,9), b (2,1) and d (1,0), which
  // gives a, d, b, c. Entries b and c share an emit_seq, so only the second key can separate them.
  host.audit = Json::array({Json{{"emit_seq", 2}, {"started_at_ms", 5}, {"id", "c"}},
                            Json{{"started_at_ms", 9}, {"id", "a"}},
                            Json{{"emit_seq", 2}, {"started_at_ms", 1}, {"id", "b"}},
                            Json{{"emit_seq", 1}, {"id", "d"}}});
  base::log::Capture capture;

  run_phase_one(host, "r-7");

  ASSERT_TRUE(host.handed_off);
  const SessionTeardownSnapshot& snapshot = *host.handed_off;
  EXPECT_EQ(snapshot.session_id, "s_1");
  EXPECT_EQ(snapshot.request_id, "r-7");
  EXPECT_EQ(snapshot.stt_task.name(), "stt");
  EXPECT_FALSE(snapshot.stt_task.done());  // left running for the drain
  EXPECT_TRUE(host.tasks.empty());
  EXPECT_EQ(snapshot.inflight_commit_tasks.size(), 1u);
  EXPECT_EQ(snapshot.emit_watchdog, host.watchdog);
  EXPECT_EQ(snapshot.stt_client_at_stop, host.client);
  EXPECT_EQ(snapshot.turn_timing, host.turn_timing_tracker);
  EXPECT_EQ(host.stopping_turn_timing, host.turn_timing_tracker);
  EXPECT_EQ(host.cut_marks_client, host.client);
  EXPECT_EQ(snapshot.session_stats, host.stats);
  EXPECT_FALSE(snapshot.stop_flush_deferred);
  ASSERT_TRUE(snapshot.recorder_metadata);
  EXPECT_EQ(snapshot.wav_path, std::filesystem::path("/tmp/rec/s_1.wav"));
  EXPECT_EQ(snapshot.meta_path, std::filesystem::path("/tmp/rec/s_1.json"));
  EXPECT_EQ(snapshot.wav_signed_url.reveal(), "https://storage.example/b/s_1.wav?sig=abc");
  EXPECT_EQ(snapshot.meta_signed_url.reveal(), "https://storage.example/b/s_1.json?sig=def");
  // The URLs were moved into the snapshot and both flags cleared, so the host keeps nothing of the
  // stopped session's recording links or its reasons for ending.
  EXPECT_TRUE(host.urls.wav.empty());
  EXPECT_TRUE(host.urls.meta.empty());
  EXPECT_FALSE(host.urls.idle);
  EXPECT_FALSE(host.urls.max_duration);
  EXPECT_EQ(host.amplitude, std::make_pair(0.0, 0.0));

  // Audit entries sorted by (emit_seq, started_at_ms), a missing key as 0.
  std::vector<std::string> order;
  for (const auto& entry : host.stats->spellcheck_audit) order.push_back(entry.get()["id"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "d", "b", "c"}));
  EXPECT_TRUE(host.stats->phonetic_stats);
  EXPECT_TRUE(host.stats->no_auto_punct_stats);

  const Json& extra = snapshot.extra_stats.get();
  EXPECT_EQ(extra["vad_speech_ms"], 1200.0);
  EXPECT_EQ(extra["vad_peak_energy_milli"], 44);
  EXPECT_EQ(extra["stt_first_token_since_speech_ms"], 350);
  EXPECT_EQ(extra["commit_mode"], "final_only");
  EXPECT_EQ(extra["commit_backlog_samples"], 4);
  EXPECT_EQ(extra["commit_backlog_max"], 3);
  EXPECT_EQ(extra["commit_backlog_mean"], 1.26);
  EXPECT_FALSE(extra.contains("websocket_audio_ingest"));
  EXPECT_TRUE(has_message_starting(capture, "Stopping audio pipeline... (request_id=r-7)"));
  EXPECT_TRUE(has_message_starting(capture, "Commit backlog: max=3 mean=1.26 samples=4 (session_id=s_1)"));
  finish(tasks);
}

TEST_F(TeardownTest, SessionTasksAreCancelledButTheRecognitionTaskKeepsRunning) {
  FakeTeardownHost host;
  const base::TaskHandle vad = test::spawn_waiting_task(io, "vad");
  const base::TaskHandle stt = test::spawn_waiting_task(io, "stt");
  host.tasks = {vad, stt};
  run_phase_one(host);
  // Both checks are needed: done() shows the teardown waited for the task to unwind, cancelled()
  // that it ended through cancellation rather than by finishing its work.
  EXPECT_TRUE(vad.done());
  EXPECT_TRUE(vad.cancelled());
  EXPECT_FALSE(stt.done());
  stt.cancel();
  test::run_for(io, std::chrono::milliseconds(20));
}

TEST_F(TeardownTest, WithoutARecognitionTaskEverySessionTaskIsCancelled) {
  FakeTeardownHost host;
  const base::TaskHandle vad = test::spawn_waiting_task(io, "vad");
  const base::TaskHandle pressure = test::spawn_waiting_task(io, "pressure");
  host.tasks = {vad, pressure};
  run_phase_one(host);
  ASSERT_TRUE(host.handed_off);
  // Without a task named "stt" the snapshot carries an invalid handle, so whoever reads it has to
  // test valid() before using it.
  EXPECT_FALSE(host.handed_off->stt_task.valid());
  EXPECT_TRUE(vad.cancelled());
  EXPECT_TRUE(pressure.cancelled());
}

TEST_F(TeardownTest, WaitsOnWedgedWorkAreBounded) {
  FakeTeardownHost host;
  host.mic_stop_hangs = true;
  // This task ignores cancellation and ends when the flag turns true. The flag is shared so that
  // the test can set it after phase one has given up waiting, then drive the context until the
  // task is gone.
  auto release = std::make_shared<bool>(false);
  host.tasks = {test::spawn_waiting_task(io, "vad", /*ignore_cancel=*/true, release)};
  base::log::Capture capture;

  run_phase_one(host);

  EXPECT_TRUE(host.handed_off);
  EXPECT_TRUE(host.teardown_complete);
  EXPECT_TRUE(has_message_starting(capture, "Mic warm-stop did not finish within 0.1s"));
  EXPECT_TRUE(has_message_starting(capture, "1 session task(s) did not end within 0.1s of cancellation"));
  *release = true;
  test::run_for(io, std::chrono::milliseconds(30));
}

TEST_F(TeardownTest, ACancelledPhaseOneStillRunsItsStepsAndEndsCancelled) {
  FakeTeardownHost host;
  host.mic_stop_hangs = true;
  base::CancelToken self;
  StopTimings slow;  // the engine's own 2 s bound on the microphone stop
  bool done = false;
  std::exception_ptr error;
  // The completion handler keeps the exception as well as the fact of completion, because the test
  // must tell a cancelled end from a normal one.
  boost::asio::co_spawn(io, stop_pipeline_phase_one(host, "r-1", self, slow), [&](std::exception_ptr e) {
    done = true;
    error = e;
  });
  test::run_for(io, std::chrono::milliseconds(20));
  // The microphone stop hangs and its bound is far longer than the 20 ms just driven, so phase one
  // must still be waiting here. Otherwise the cancel below would arrive too late to test anything.
  ASSERT_FALSE(done);
  self.cancel();
  ASSERT_TRUE(test::run_until(io, [&] { return done; }));
  // Cancellation is reported at the end, not at the wait it interrupts: the hand-off, the recorder
  // stop and the URL reset checked below have all happened by then.
  EXPECT_TRUE(base::is_cancellation(error));
  EXPECT_TRUE(host.handed_off);
  EXPECT_TRUE(host.log.called("recorder_stop"));
  EXPECT_TRUE(host.urls.wav.empty());
  EXPECT_TRUE(host.teardown_complete);
}

TEST_F(TeardownTest, APhoneAudioSessionSkipsTheMicrophoneAndReportsItsIngest) {
  FakeTeardownHost host;
  host.phone_audio = true;
  host.ingest_running = true;
  host.keep_open_s = 5.0;  // never waited for with phone audio
  base::log::Capture capture;
  run_phase_one(host);
  EXPECT_FALSE(host.log.called("mic_warm_stop"));
  ASSERT_TRUE(host.handed_off);
  EXPECT_EQ(host.handed_off->extra_stats.get()["websocket_audio_ingest"]["submitted_chunks"], 12);
  EXPECT_TRUE(has_message_starting(capture, "WebSocket audio ingest: {'submitted_chunks': 12"));
}

TEST_F(TeardownTest, ADeferredStopFlushKeepsThePendingWords) {
  FakeTeardownHost host;
  host.defer_flush = true;
  base::log::Capture capture;
  run_phase_one(host);
  EXPECT_TRUE(host.log.called("defer_stop_flush"));
  EXPECT_FALSE(host.log.called("flush_pending_on_stop"));
  // A reset would drop the very words the forced final is meant to commit, so deferring the flush
  // has to skip both calls, not just the flush.
  EXPECT_FALSE(host.log.called("reset_pending_after_stop"));
  ASSERT_TRUE(host.handed_off);
  EXPECT_TRUE(host.handed_off->stop_flush_deferred);
  EXPECT_TRUE(has_message_starting(capture, "Stop flush deferred to the forced final [words=4]"));
}

TEST_F(TeardownTest, TheStopFlushCommitsBeforeTheInflightCopy) {
  FakeTeardownHost host;
  run_phase_one(host);
  // The order is tasks cleared, flush, copy, reset. A commit started by the flush can only be in
  // the snapshot if the copy comes later, and a reset placed before the flush would leave it no
  // words.
  EXPECT_LT(host.log.index_of("flush_pending_on_stop"), host.log.index_of("inflight_commit_tasks"));
  EXPECT_LT(host.log.index_of("inflight_commit_tasks"), host.log.index_of("reset_pending_after_stop"));
  EXPECT_LT(host.log.index_of("clear_session_tasks"), host.log.index_of("flush_pending_on_stop"));
}

TEST_F(TeardownTest, WithoutRecordingTheUrlsAreStillMovedAndReset) {
  FakeTeardownHost host;
  host.recording.metadata.reset();
  run_phase_one(host);
  ASSERT_TRUE(host.handed_off);
  EXPECT_FALSE(host.handed_off->recorder_metadata);
  EXPECT_FALSE(host.handed_off->wav_path);
  EXPECT_FALSE(host.handed_off->meta_path);
  // The paths come from the recorder's metadata and vanish with it, but the signed URLs belong to
  // the host and must leave it whether or not anything was recorded.
  EXPECT_FALSE(host.handed_off->wav_signed_url.empty());
  EXPECT_TRUE(host.urls.wav.empty());
}

TEST_F(TeardownTest, ABacklogWithoutSamplesAddsNoKeys) {
  FakeTeardownHost host;
  // The difference from first speech to first token would be negative here, so the key is left out
  // rather than reported below zero.
  host.first_token_ms = 900;  // earlier than the first speech frame
  base::log::Capture capture;
  run_phase_one(host);
  ASSERT_TRUE(host.handed_off);
  const Json& extra = host.handed_off->extra_stats.get();
  EXPECT_FALSE(extra.contains("commit_backlog_samples"));
  EXPECT_FALSE(extra.contains("stt_first_token_since_speech_ms"));
  EXPECT_FALSE(has_message_starting(capture, "Commit backlog"));
}

// Arguments are the canceller's own stats if there is one, whether it was active, the diagnostics,
// and the raw environment value. The loop covers a session without canceller stats, the lines
// after it one that has them.
TEST(KrispStatsAtStop, ReportsWhatWasRequestedAndWhatRan) {
  const Json diagnostics{{"model_exists", false}, {"status", "overridden"}};
  struct Case {
    std::optional<std::string> env;
    const char* status;
    bool requested;
  };
  // As the switch reads it: only a value it turns on asked for a canceller.
  const std::array<Case, 9> cases = {{{std::nullopt, "disabled", false},
                                      {"", "disabled", false},
                                      {" 0 ", "disabled", false},
                                      {"False", "disabled", false},
                                      {"FALSE", "disabled", false},
                                      {"off", "disabled", false},
                                      {"no", "disabled", false},
                                      {" Yes ", "overridden", true},
                                      {"1", "overridden", true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.value_or("<unset>"));
    const Json stats = krisp_stats_at_stop(std::nullopt, false, diagnostics, c.env);
    EXPECT_EQ(stats["status"], c.status);
    EXPECT_EQ(stats["requested_enabled"], c.requested);
    EXPECT_EQ(stats["frames_processed"], 0);
    // The diagnostics are merged in only when a canceller was asked for. That is also where
    // "overridden" comes from; otherwise the status is "disabled" and model_exists is absent.
    EXPECT_EQ(stats.contains("model_exists"), c.requested);
  }
  // The status "x" must not survive: "active" or "disabled" replaces it according to the flag. The
  // frame count of 40 is kept even when inactive, and requested_enabled is then false although the
  // environment value is "1".
  const Json canceller{{"frames_processed", 40}, {"status", "x"}};
  EXPECT_EQ(krisp_stats_at_stop(JsonValue(canceller), true, diagnostics, "1")["status"], "active");
  const Json inactive = krisp_stats_at_stop(JsonValue(canceller), false, diagnostics, "1");
  EXPECT_EQ(inactive["status"], "disabled");
  EXPECT_EQ(inactive["requested_enabled"], false);
  EXPECT_EQ(inactive["frames_processed"], 40);
}

}  // namespace
}  // namespace corvane
