/*
 * Runs finalize_stopped_session, the second phase of a stop, over fakes and checks what it calls,
 * sends, logs and waits for. snapshot() builds a full teardown snapshot whose watchdog, client,
 * tracker and cut marks write into host.log, so a single call list shows the order of steps across
 * all of them. A test changes the snapshot, the client or the host, runs the coroutine on the
 * fixture's io_context, and then reads host.log, host.uploads, host.stopped, host.sent_stats and
 * the captured log lines. Where a state halfway through matters, the test spawns the coroutine
 * itself and steps the loop; elsewhere finalize() runs it to its end.
 */
#include "corvane/session/session_finalize.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "corvane/diagnostics/recording_upload.h"
#include "corvane/tests/fakes/stop_fakes.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using base::Json;
using test::CallLog;
using test::FakeFinalizeHost;

// Matches from the start of a message on the engine's logger, so an expected text may leave off a
// tail that varies, such as a cost, but may not begin in the middle of a line.
bool logged(const base::log::Capture& capture, std::string_view prefix) {
  for (const auto& message : capture.messages("corvane.engine")) {
    if (message.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class FinalizeTest : public ::testing::Test {
 protected:
  // The threshold is lowered so that debug lines, such as the one for a failed recognition task,
  // reach a Capture; TearDown puts it back because it outlives the fixture.
  void SetUp() override {
    base::log::set_threshold(base::log::Level::debug);
    // Both files really exist on disk, since phase two treats a missing recording or a missing
    // sidecar differently from one that is there.
    wav = dir.write("s_1.wav", "RIFF....WAVE");
    meta = dir.write("s_1.json", "{}");
  }
  void TearDown() override { base::log::set_threshold(base::log::Level::info); }

  // A snapshot of a session with a recording, signed URLs, a client, a
  // watchdog, a tracker and cut marks; the recognition task is up to the
  // test.
  SessionTeardownSnapshot snapshot() {
    SessionTeardownSnapshot s;
    s.session_id = "s_1";
    s.request_id = "r-1";
    s.session_stats = std::make_shared<SessionStats>();
    // Shows up as llm_requests=3 in the summary line, and is the value that extra_stats overrides
    // in the layering test.
    s.session_stats->llm_request_count = 3;
    s.krisp_stats = Json{{"status", "disabled"}};
    // The recording's id differs from the session's: the upload must carry rec_1 while
    // pipeline.stopped carries s_1, so a mix-up of the two fails a test.
    s.recorder_metadata = RecordingMetadata{"rec_1", "s_1.wav", "2026-01-01T00:00:00Z", 2.0};
    s.wav_path = wav;
    s.meta_path = meta;
    s.wav_signed_url = base::Secret("https://storage.example/b/s_1.wav?sig=1");
    s.meta_signed_url = base::Secret("https://storage.example/b/s_1.json?sig=2");
    // The watchdog and the cut marks are new for each snapshot, while the client and the tracker
    // are the fixture's own, so a test can set up the client before or after it calls snapshot().
    s.emit_watchdog = std::make_shared<test::FakeWatchdog>(&host.log);
    s.stt_client_at_stop = client;
    s.turn_timing = tracker;
    s.extra_stats = Json{{"event_loop_lag", {{"p95_ms", 1.0}}}};
    s.cut_marks = std::make_shared<test::FakeCutMarks>(&host.log);
    return s;
  }

  // Takes the snapshot by value and moves it on, so a test that wants to look at a task afterwards
  // must copy its handle first. With the default token nothing cancels the run.
  void finalize(SessionTeardownSnapshot s, base::CancelToken self = {}) {
    test::run_to_end(io, finalize_stopped_session(host, std::move(s), self, timings));
  }

  // Keeps the wait for unfinished commits to 50 ms, so the test in which a commit outlasts it
  // stays quick.
  static StopTimings short_timings() {
    StopTimings t;
    t.commit_wait_s = 0.05;
    return t;
  }

  boost::asio::io_context io;
  platform::testing::TempDir dir;
  std::filesystem::path wav;
  std::filesystem::path meta;
  // Must stay declared before client and tracker, whose initialisers take the address of host.log;
  // being destroyed after them, it also outlives their pointers.
  FakeFinalizeHost host;
  std::shared_ptr<test::FakeRecognitionClient> client = std::make_shared<test::FakeRecognitionClient>(&host.log);
  std::shared_ptr<test::FakeTurnTiming> tracker = std::make_shared<test::FakeTurnTiming>(&host.log);
  StopTimings timings = short_timings();
};

TEST_F(FinalizeTest, EventsLeaveInTheirOrderAfterTheDrain) {
  auto s = snapshot();
  s.stt_task = test::spawn_quick_task(io, "stt");
  // Marks the snapshot's own tracker as the one being stopped. When the mark names another tracker
  // it has to survive, which a later test checks.
  host.stopping_tracker = tracker;
  base::log::Capture capture;
  finalize(std::move(s));

  // The whole list is compared, so an added, missing or moved call fails. The drain and the flush
  // come before the commit tasks are read, the upload starts before the statistics are sent, and
  // take_finalized comes last, after pipeline.stopped.
  const std::vector<std::string> expected = {
      "uses_sync_slices", "stop_task_wait_s", "flush_holdback_on_stop", "catch_up_pending_after_drain",
      "inflight_commit_tasks", "watchdog_stop", "recording.saved", "upload_state", "start_upload",
      "cut_marks_as_dict", "turn_timing_flush", "release_stopping_turn_timing", "session.stats",
      "pipeline.stopped", "take_finalized"};
  EXPECT_EQ(host.log.calls, expected);
  ASSERT_EQ(host.uploads.size(), 1u);
  EXPECT_EQ(host.uploads[0].session_id, "rec_1");
  // The sidecar's path is passed on because the file exists; with the file gone the upload goes
  // ahead without it.
  EXPECT_EQ(host.uploads[0].meta_path, meta);
  EXPECT_EQ(host.uploads[0].meta_signed_url->reveal(), "https://storage.example/b/s_1.json?sig=2");
  EXPECT_EQ(host.stopped, (std::vector<std::pair<std::string, std::string>>{{"s_1", "r-1"}}));
  EXPECT_EQ(host.finalized_client, client);
  EXPECT_TRUE(logged(capture, "Upload task scheduled for session rec_1"));
  EXPECT_TRUE(logged(capture, "Audio pipeline stopped (WS server still running, request_id=r-1, session_id=s_1)"));
}

// One row of the fault table: the call that fails and what must still be seen afterwards. goes_on
// is checked through pipeline.stopped, the last event phase two sends.
struct FaultCase {
  const char* failing;      // the call told to fail
  const char* log_prefix;   // what is logged for it
  bool goes_on;             // a step with its own guard: phase two goes on
  bool upload_expected;
  bool stats_expected;
};

// A failure in a step with its own guard is logged and phase two goes on;
// any other failure ends phase two at that step, so what follows it (the
// upload, session.stats, pipeline.stopped) is not sent. The cut judge still
// forgets the take.
TEST_F(FinalizeTest, AFailingStepEndsPhaseTwoUnlessItHasItsOwnGuard) {
  // The shared first line of an unguarded failure; the name of the failed step follows on the next
  // line.
  const std::string error = "Error finalizing stopped session (session_id=s_1)\n";
  // What is still expected depends on where the failure falls. turn_timing_flush fails after
  // start_upload, so the upload is there but the statistics are not; take_finalized fails after
  // everything has been sent, so all three flags are true. A failure while asking for the drain
  // budget is caught by the drain's own guard, hence the STT message in the first row.
  const std::array<FaultCase, 12> cases = {{
      {"stop_task_wait_s", "STT task raised during drain", true, true, true},
      {"flush_holdback_on_stop", "flush_holdback_on_stop failed during finalize (session_id=s_1)", true, true, true},
      {"catch_up_pending_after_drain", "catch_up_pending_after_drain", false, false, false},
      {"inflight_commit_tasks", "inflight_commit_tasks", false, false, false},
      {"watchdog_stop", "emit_watchdog_stop", false, false, false},
      {"recording.saved", "recording_saved", false, false, false},
      {"upload_state", "upload_start", false, false, false},
      {"start_upload", "upload_start", false, false, false},
      {"cut_marks_as_dict", "Cut-mark stats read failed", true, true, true},
      {"turn_timing_flush", "turn_timing_flush", false, true, false},
      {"session.stats", "session_stats", false, true, false},
      {"take_finalized", "take_finalized", true, true, true},
  }};
  for (const FaultCase& fault : cases) {
    SCOPED_TRACE(fault.failing);
    // Assigning in place empties the call list, the fault set and the recorded events but keeps
    // the address of host.log, which the fixture's client and tracker still point to.
    host = FakeFinalizeHost();
    host.log.failing.insert(fault.failing);
    auto s = snapshot();
    // Without a recognition task the drain steps are skipped, and the first three faults would
    // never be reached.
    s.stt_task = test::spawn_quick_task(io, "stt");
    base::log::Capture capture;

    finalize(std::move(s));

    const std::string prefix = fault.log_prefix;
    // A space tells a complete message from a bare step name. "upload_start" has none, so the line
    // looked for is the shared error line followed by "upload_start"; "Cut-mark stats read failed"
    // is looked for as it stands.
    const bool own_message = prefix.find(' ') != std::string::npos;
    EXPECT_TRUE(logged(capture, own_message ? prefix : error + prefix));
    EXPECT_EQ(host.stopped.size(), fault.goes_on ? 1u : 0u);
    EXPECT_TRUE(host.log.called("take_finalized"));
    EXPECT_EQ(host.uploads.size(), fault.upload_expected ? 1u : 0u);
    // A failing call still counts as called, so sent_stats must also be filled to show that the
    // statistics went out.
    EXPECT_EQ(host.log.called("session.stats") && !host.sent_stats.is_null(), fault.stats_expected);
  }
}

// The call is named with a dot in the fake's log, but the logged step name has an underscore. The
// upload was started earlier in phase two, so it is not undone by this failure.
TEST_F(FinalizeTest, AFailingPipelineStoppedSendIsLoggedAndTheJudgeStillForgetsTheTake) {
  host.log.failing.insert("pipeline.stopped");
  base::log::Capture capture;
  finalize(snapshot());
  EXPECT_TRUE(logged(capture, "Error finalizing stopped session (session_id=s_1)\npipeline_stopped"));
  EXPECT_TRUE(host.log.called("take_finalized"));
  EXPECT_EQ(host.uploads.size(), 1u);
}

TEST_F(FinalizeTest, WithoutARecognitionTaskThereIsNoDrainAndTheSnapshotsCommitsAreAwaited) {
  auto s = snapshot();
  // With no drain to wait for, the commits that count are those recorded in the snapshot at the
  // stop; the host's current list is read after a drain. This one finishes at once, well inside
  // the 50 ms wait.
  s.inflight_commit_tasks = {test::spawn_quick_task(io, "commit")};
  host.inflight = {test::spawn_waiting_task(io, "never")};  // must not be consulted
  base::log::Capture capture;
  finalize(std::move(s));
  EXPECT_FALSE(host.log.called("stop_task_wait_s"));
  EXPECT_FALSE(host.log.called("flush_holdback_on_stop"));
  EXPECT_FALSE(host.log.called("catch_up_pending_after_drain"));
  EXPECT_FALSE(host.log.called("inflight_commit_tasks"));
  EXPECT_TRUE(logged(capture, "Waiting for 1 in-flight commit task(s) to emit before pipeline.stopped (session_id=s_1)"));
  EXPECT_FALSE(logged(capture, "1 commit task(s) did not finish"));
  // Ends the task that waits forever and gives the loop a moment to unwind it before the fixture
  // is torn down.
  host.inflight[0].cancel();
  test::run_for(io, std::chrono::milliseconds(20));
}

// The task obeys cancellation, so once the 50 ms budget has run out and it is cancelled, phase two
// can go on to the flush and to pipeline.stopped.
TEST_F(FinalizeTest, ADrainThatRunsOutCancelsTheTaskAndGoesOn) {
  client->budget_s = 0.05;
  auto s = snapshot();
  s.stt_task = test::spawn_waiting_task(io, "stt");
  // The snapshot is moved into the coroutine, so this copy of the handle is what still shows the
  // task's state afterwards.
  const base::TaskHandle stt = s.stt_task;
  base::log::Capture capture;
  finalize(std::move(s));
  EXPECT_TRUE(logged(capture, "STT task did not exit within drain window \u2014 cancelling (session_id=s_1)"));
  EXPECT_TRUE(stt.cancelled());
  EXPECT_TRUE(host.log.called("flush_holdback_on_stop"));
  EXPECT_EQ(host.stopped.size(), 1u);
}

// A sync-slice run is waited for to its end: no budget is asked for, and a
// run that outlasts a streaming client's budget is not cut.
TEST_F(FinalizeTest, ASyncSliceRunIsWaitedForWithoutALimit) {
  client->sync_slices = true;
  client->budget_s = 0.05;
  // Setting this to true is what lets the waiting task finish normally, so the test decides when
  // the run ends.
  auto release = std::make_shared<bool>(false);
  auto s = snapshot();
  s.stt_task = test::spawn_waiting_task(io, "stt", /*ignore_cancel=*/false, release);
  const base::TaskHandle stt = s.stt_task;
  bool done = false;
  // Spawned rather than run through finalize(), which would not return until the coroutine had
  // ended and so could not show it still waiting.
  boost::asio::co_spawn(io, finalize_stopped_session(host, std::move(s), {}, timings),
                        [&](std::exception_ptr) { done = true; });
  // Long past the budget the drain still waits.
  ASSERT_TRUE(test::run_until(io, [&] { return host.log.called("uses_sync_slices"); }));
  // Four times the client's 50 ms budget: had that budget been applied, the task would have been
  // cancelled by now and the flush called.
  test::run_for(io, std::chrono::milliseconds(200));
  EXPECT_FALSE(done);
  EXPECT_FALSE(host.log.called("flush_holdback_on_stop"));
  *release = true;
  ASSERT_TRUE(test::run_until(io, [&] { return done; }));
  // The run ended because it was released and not because it was cut short.
  EXPECT_FALSE(stt.cancelled());
  EXPECT_FALSE(host.log.called("stop_task_wait_s"));
  EXPECT_EQ(host.stopped.size(), 1u);
}

TEST_F(FinalizeTest, ARecognitionTaskCancelledAfterItsDrainWindowIsWaitedForUntilItEnds) {
  client->budget_s = 0.05;
  auto release = std::make_shared<bool>(false);
  auto s = snapshot();
  // This task ignores cancellation and ends when released, so being cancelled and being finished
  // become two separate moments that the test can observe.
  s.stt_task = test::spawn_waiting_task(io, "stt", /*ignore_cancel=*/true, release);
  const base::TaskHandle stt = s.stt_task;
  bool done = false;
  base::log::Capture capture;
  boost::asio::co_spawn(io, finalize_stopped_session(host, std::move(s), {}, timings),
                        [&](std::exception_ptr) { done = true; });
  // The cancelling message marks the end of the drain window. Everything checked after it concerns
  // the wait for the cancelled task to finish.
  ASSERT_TRUE(test::run_until(io, [&] {
    return logged(capture, "STT task did not exit within drain window \u2014 cancelling (session_id=s_1)");
  }));
  test::run_for(io, std::chrono::milliseconds(200));
  EXPECT_FALSE(done);
  // The flush has to follow the task's real end; after the cancellation alone the task could still
  // be running.
  EXPECT_FALSE(host.log.called("flush_holdback_on_stop"));
  *release = true;
  ASSERT_TRUE(test::run_until(io, [&] { return done; }));
  EXPECT_TRUE(stt.done());
  EXPECT_EQ(host.stopped.size(), 1u);
}

TEST_F(FinalizeTest, AFailedRecognitionTaskIsLoggedAtDebug) {
  auto s = snapshot();
  // The task ends with an exception instead of a result. The drain's guard catches it and logs the
  // type and text on a second line, and the later steps run as usual.
  s.stt_task = test::spawn_quick_task(io, "stt", std::make_exception_ptr(std::runtime_error("socket reset")));
  base::log::Capture capture;
  finalize(std::move(s));
  EXPECT_TRUE(logged(capture, "STT task raised during drain\nstd::runtime_error: socket reset"));
  EXPECT_TRUE(host.log.called("catch_up_pending_after_drain"));
}

TEST_F(FinalizeTest, CommitsThatOutlastTheWaitAreCountedAndPipelineStoppedFollows) {
  auto s = snapshot();
  s.stt_task = test::spawn_quick_task(io, "stt");
  const base::TaskHandle slow = test::spawn_waiting_task(io, "commit");
  // One task that never finishes and one that does: two are waited for, and one is reported as
  // unfinished. They sit on the host because a drain takes place here.
  host.inflight = {slow, test::spawn_quick_task(io, "commit")};
  base::log::Capture capture;
  finalize(std::move(s));
  EXPECT_TRUE(logged(capture, "Waiting for 2 in-flight commit task(s)"));
  // The wait is 0.05 s, which the message prints with one decimal as 0.1s.
  EXPECT_TRUE(logged(capture, "1 commit task(s) did not finish within 0.1s \u2014 trailing COMMITs may be lost"));
  EXPECT_FALSE(slow.done());  // not cancelled
  EXPECT_EQ(host.stopped.size(), 1u);
  // Phase two leaves the slow task running, so the test has to end it itself.
  slow.cancel();
  test::run_for(io, std::chrono::milliseconds(20));
}

TEST_F(FinalizeTest, UploadStartFollowsTheRecordingAndItsFiles) {
  // One variation of the recording or its upload. saved says whether recording.saved is sent,
  // which does not depend on the upload: it is sent even where the audio file is gone.
  struct Case {
    const char* name;
    std::function<void(SessionTeardownSnapshot&, FakeFinalizeHost&)> setup;
    bool saved;
    bool upload;
    const char* log;  // expected line, or null for none about the upload
  };
  // Metadata, an audio file on disk, an uploader and a signed URL for the audio are each needed
  // for an upload; the sidecar is not.
  const std::array<Case, 5> cases = {{
      {"no metadata", [](auto& s, auto&) { s.recorder_metadata.reset(); }, false, false, nullptr},
      {"wav gone", [](auto& s, auto&) { s.wav_path = "/nonexistent/s_1.wav"; }, true, false, nullptr},
      {"no uploader", [](auto&, auto& h) { h.uploader = false; }, true, false, nullptr},
      {"no signed url", [](auto& s, auto&) { s.wav_signed_url = base::Secret(); }, true, false,
       "No signed URL provided \u2014 skipping upload for rec_1"},
      {"sidecar gone", [](auto& s, auto&) { s.meta_path = "/nonexistent/s_1.json"; }, true, true,
       "Upload task scheduled for session rec_1"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeFinalizeHost();
    auto s = snapshot();
    // Applied after both the host and the snapshot have been rebuilt, so a change such as uploader
    // = false does not leak into the next case.
    c.setup(s, host);
    base::log::Capture capture;
    finalize(std::move(s));
    EXPECT_EQ(host.saved.has_value(), c.saved);
    ASSERT_EQ(host.uploads.size(), c.upload ? 1u : 0u);
    if (c.upload) {
      // The one case that uploads is the one without a sidecar, so its path must have been left
      // empty instead of naming a missing file.
      EXPECT_FALSE(host.uploads[0].meta_path);
    }
    if (c.log) {
      EXPECT_TRUE(logged(capture, c.log));
    } else {
      // A null log means that neither outcome is mentioned: the upload is passed over without a
      // line.
      EXPECT_FALSE(logged(capture, "Upload task scheduled"));
      EXPECT_FALSE(logged(capture, "No signed URL provided"));
    }
    EXPECT_EQ(host.stopped.size(), 1u);
  }
}

// The recorder's writer still held the file at the stop: nothing reports or
// uploads the recording until the writer has closed it; then
// `recording.saved` carries what was measured after the close, and the
// upload follows. The rest of phase two does not wait for it.
TEST_F(FinalizeTest, ARecordingStillBeingWrittenIsReportedAndUploadedOnceClosed) {
  // Its presence in the snapshot is what makes phase two put off the report. It drops the
  // callback, because the test fires the one that the host recorded in closings.
  struct StillClosing final : RecordingClosing {
    void on_closed(std::function<void(const RecordingMetadata&)>) override {}
  };
  auto s = snapshot();
  s.recording_closing = std::make_shared<StillClosing>();
  finalize(std::move(s));
  EXPECT_FALSE(host.saved);
  EXPECT_TRUE(host.uploads.empty());
  EXPECT_EQ(host.stopped.size(), 1u);
  ASSERT_EQ(host.closings.size(), 1u);

  // Carries 3.0 where the snapshot's metadata has 2.0, so the comparison below shows that the
  // figures come from the close and not from the stop.
  const RecordingMetadata closed{"rec_1", "s_1.wav", "2026-01-01T00:00:00Z", 3.0, 16000, 1, 96044, 48000};
  base::log::Capture capture;
  // By now phase two has ended and its snapshot is gone, so the callback must own the paths and
  // signed URLs it needs for the upload.
  host.closings[0].second(closed);
  EXPECT_EQ(host.saved, closed);
  ASSERT_EQ(host.uploads.size(), 1u);
  EXPECT_EQ(host.uploads[0].wav_path, wav);
  EXPECT_EQ(host.uploads[0].meta_path, meta);
  EXPECT_TRUE(logged(capture, "Upload task scheduled for session rec_1"));
}

TEST_F(FinalizeTest, TheStatsMapLayersItsSources) {
  client->telemetry = SttLatencyFigures{1200.0, 40, 310.0, std::nullopt, {12.0, 15.5}, std::nullopt};
  auto s = snapshot();
  // Collides on purpose with the count of 3 in session_stats; the extra statistics are applied
  // later and replace it with 99.
  s.extra_stats = Json{{"llm_request_count", 99}, {"pipeline_pressure", {{"worst_state", "ok"}}}};
  finalize(std::move(s));
  const Json& stats = host.sent_stats;
  EXPECT_EQ(host.stats_session_id, "s_1");
  EXPECT_EQ(stats["llm_request_count"], 99);  // the extra statistics win
  EXPECT_EQ(stats["krisp"], (Json{{"status", "disabled"}}));
  EXPECT_EQ(stats["cut_marks"]["comma"], 2);
  EXPECT_EQ(stats["stt_audio_ms_sent_total"], 1200.0);
  EXPECT_EQ(stats["stt_total_chunks_sent"], 40);
  EXPECT_EQ(stats["stt_first_token_latency_ms"], 310.0);
  // A missing final-token lag is sent as null, whereas a missing handshake time leaves its key out
  // altogether, so a reader must cope with both.
  EXPECT_TRUE(stats["stt_final_token_lag_ms"].is_null());
  EXPECT_EQ(stats["stt_streaming_lag_ms_samples"], (Json{12.0, 15.5}));
  EXPECT_FALSE(stats.contains("stt_ws_handshake_ms"));
  EXPECT_TRUE(stats.contains("estimated_cost_usd"));
}

// Without telemetry the keys are absent, not null, even the one that would be null when telemetry
// lacks its value.
TEST_F(FinalizeTest, AClientWithoutTelemetryAddsNoLatencyKeys) {
  finalize(snapshot());
  for (const char* key : {"stt_audio_ms_sent_total", "stt_total_chunks_sent", "stt_first_token_latency_ms",
                          "stt_final_token_lag_ms", "stt_streaming_lag_ms_samples", "stt_ws_handshake_ms"}) {
    EXPECT_FALSE(host.sent_stats.contains(key)) << key;
  }
}

TEST_F(FinalizeTest, AFailedNoiseCancellerStartIsWarnedAbout) {
  auto s = snapshot();
  s.krisp_stats = Json{{"status", "init_failed"}, {"requested_enabled", true}};
  base::log::Capture capture;
  finalize(std::move(s));
  // The map is written with single quotes and a capital True, not as JSON, so the exact text
  // matters to whatever matches this line.
  EXPECT_TRUE(logged(capture, "Krisp NC session stats: {'status': 'init_failed', 'requested_enabled': True} (session_id=s_1)"));
  EXPECT_TRUE(logged(capture, "Krisp NC was requested (KRISP_NC_ENABLED=0) but did not initialise"));
}

// The prompt figure is 10 + 5 = 15, the output figure 2 + 0 = 2 and the cached figure 0 + 7 = 7.
// The expected text stops at the dollar sign, so the amount itself is not checked.
TEST_F(FinalizeTest, TheSessionStatsLineSumsBothTokenFamilies) {
  auto s = snapshot();
  s.session_stats->llm_prompt_tokens = 10;
  s.session_stats->post_edit_prompt_tokens = 5;
  s.session_stats->llm_output_tokens = 2;
  s.session_stats->post_edit_cached_tokens = 7;
  s.session_stats->spellcheck_audit = {JsonValue(Json::object()), JsonValue(Json::object())};
  base::log::Capture capture;
  finalize(std::move(s));
  EXPECT_TRUE(logged(capture, "Spellcheck audit: entries=2 (session_id=s_1)"));
  EXPECT_TRUE(logged(capture, "Session stats: llm_requests=3 edits=0 post_edit_requests=0 tokens(prompt=15 out=2 cached=7) cost=$"));
}

TEST_F(FinalizeTest, AnEmptyRequestIdIsLoggedAsNone) {
  auto s = snapshot();
  s.request_id.clear();
  base::log::Capture capture;
  finalize(std::move(s));
  EXPECT_TRUE(logged(capture, "Audio pipeline stopped (WS server still running, request_id=none, session_id=s_1)"));
  // The word "none" is for the log alone; the event still carries the empty id.
  EXPECT_EQ(host.stopped[0].second, "");
}

TEST_F(FinalizeTest, TheTurnTrackerFallsBackToTheCurrentOneAndALaterStopsMarkIsKept) {
  auto current = std::make_shared<test::FakeTurnTiming>(&host.log);
  auto newer = std::make_shared<test::FakeTurnTiming>(&host.log);
  host.current_tracker = current;
  host.stopping_tracker = newer;
  auto s = snapshot();
  // Without a tracker in the snapshot the host's current one is flushed. The stopping mark names a
  // third tracker, set by a later stop, and releasing must not clear it.
  s.turn_timing.reset();
  finalize(std::move(s));
  EXPECT_TRUE(host.log.called("turn_timing_flush"));
  EXPECT_EQ(host.stopping_tracker, newer);
}

TEST_F(FinalizeTest, ACancelledPhaseTwoEndsThereAndEndsCancelled) {
  client->budget_s = 600.0;  // a drain far longer than the test
  base::log::Capture capture;
  auto s = snapshot();
  s.stt_task = test::spawn_waiting_task(io, "stt");
  const base::TaskHandle stt = s.stt_task;
  // The coroutine gets its own copy of the token, and cancelling this one reaches it, since copies
  // share their state.
  base::CancelToken self;
  bool done = false;
  std::exception_ptr error;
  boost::asio::co_spawn(io, finalize_stopped_session(host, std::move(s), self, timings), [&](std::exception_ptr e) {
    done = true;
    error = e;
  });
  // Gives the coroutine time to enter the drain, so that the cancellation arrives in the middle of
  // a wait and not before the start.
  test::run_for(io, std::chrono::milliseconds(30));
  ASSERT_FALSE(done);
  self.cancel();
  ASSERT_TRUE(test::run_until(io, [&] { return done; }));
  // Cancellation leaves the coroutine as an error, so its caller can tell it from a normal end; it
  // is not logged as a failed step.
  EXPECT_TRUE(base::is_cancellation(error));
  // Cancelled, phase two sends nothing more; the judge still forgets the
  // take.
  EXPECT_TRUE(host.stopped.empty());
  EXPECT_FALSE(host.log.called("session.stats"));
  EXPECT_TRUE(host.log.called("take_finalized"));
  EXPECT_FALSE(logged(capture, "Error finalizing stopped session"));
}

// The default of 4 s applies without a client, with a client that names no budget, and for a
// negative or NaN budget. Zero is a valid budget and means no waiting, so it must not be mistaken
// for an absent one.
TEST(SttStopWait, UsesTheClientsBudgetWhenItIsUsable) {
  test::FakeRecognitionClient client;
  EXPECT_EQ(stt_stop_wait_s(nullptr), 4.0);
  EXPECT_EQ(stt_stop_wait_s(&client), 4.0);
  for (const auto& [budget, expected] : std::vector<std::pair<double, double>>{
           {7.0, 7.0}, {0.0, 0.0}, {-1.0, 4.0}, {std::numeric_limits<double>::quiet_NaN(), 4.0}}) {
    client.budget_s = budget;
    EXPECT_EQ(stt_stop_wait_s(&client), expected) << budget;
  }
}

}  // namespace
}  // namespace corvane
