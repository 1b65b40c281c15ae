/*
 * Lets a test drive a session stop, from the first host call to the finalisation, with no real
 * audio or upload behind it. The teardown host hands the address of its call log to the client,
 * watchdog, turn timing and recorder it owns, so their logged calls fall into one sequence with
 * its own. Its start_phase_two keeps the snapshot and can pass it to a hook, from which a test can
 * go on to phase two; the finalise host keeps a separate log. The loop helpers run coroutines in
 * real time under a cap, while the limit timers use a clock that moves only when told to.
 */
#pragma once
// Scriptable stand-ins for the collaborators of the session stop, its
// finalisation, the time limits and the audio hooks. Each records what it was
// asked (in one shared call log where order matters) and can be told to fail
// at any named call.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/task_group.h"
#include "corvane/diagnostics/recording_upload.h"
#include "corvane/diagnostics/session_recording.h"
#include "corvane/link/client_command_router.h"
#include "corvane/session/session_finalize.h"
#include "corvane/session/session_limits.h"
#include "corvane/session/session_teardown.h"

namespace corvane::test {

// The names of the calls made, in order, and the calls told to fail.
struct CallLog {
  // Repeats are kept: a method called twice gives two entries, so a test can also check that
  // something ran just once.
  std::vector<std::string> calls;
  // A name stays in the set after it has fired, so that call fails each time until the test erases
  // it.
  std::set<std::string> failing;

  // Records `name` and throws when it is told to fail.
  void hit(const std::string& name) {
    // Logged before the check, so called() is true for a call that threw.
    calls.push_back(name);
    if (failing.count(name)) throw std::runtime_error("injected fault at " + name);
  }
  bool called(const std::string& name) const {
    for (const auto& call : calls) {
      if (call == name) return true;
    }
    return false;
  }
  // Position of the first call of `name`, or -1.
  int index_of(const std::string& name) const {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i] == name) return static_cast<int>(i);
    }
    // -1 is less than each real position, so an order check such as index_of(a) < index_of(b) also
    // holds when a was not called at all. Pair it with called().
    return -1;
  }
};

// Runs `task` on `io` until it ends (at most `limit` of loop time) and
// rethrows its failure.
inline void run_to_end(boost::asio::io_context& io, boost::asio::awaitable<void> task,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  bool done = false;
  std::exception_ptr error;
  boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) {
    done = true;
    // Kept for later instead of rethrown here: an exception thrown in a handler would come out of
    // run_for in the middle of the loop.
    error = e;
  });
  // An io_context that has run out of work stays stopped, and run_for would then return at once
  // without running the new task.
  io.restart();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wall-clock time, checked between slices of at most 10 ms, so the wait can go past `limit` by
  // about one slice, or longer if a handler blocks.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    io.run_for(std::chrono::milliseconds(10));
    // run_for also returns early when no work is left, which stops the loop again.
    io.restart();
  }
  // Has its own message, so that a hang is not mistaken for a failure raised by the task.
  if (!done) throw std::runtime_error("task did not end within the test's loop limit");
  if (error) std::rethrow_exception(error);
}

// Runs the loop for `duration` of loop time.
inline void run_for(boost::asio::io_context& io, std::chrono::milliseconds duration) {
  // Restarted before, because an earlier run may have left the loop stopped, and after, so that
  // the next user finds it ready. The run ends sooner than `duration` when the loop has no work
  // left.
  io.restart();
  io.run_for(duration);
  io.restart();
}

// Runs `io` until `done` holds, at most `limit` of loop time; whether it
// holds in the end.
inline bool run_until(boost::asio::io_context& io, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  io.restart();
  // Tested before the first slice: when the condition already holds, no handler runs.
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // Slices of 1 ms, against 10 ms in run_to_end, so that few handlers run after the condition
    // becomes true.
    io.run_for(std::chrono::milliseconds(1));
    io.restart();
  }
  // Asked once more, so a condition met during the last slice before the deadline still counts.
  return done();
}

// A task that runs until its token is cancelled (or, with `ignore_cancel`,
// until `release` is set).
inline base::TaskHandle spawn_waiting_task(boost::asio::io_context& io, std::string name,
                                           bool ignore_cancel = false,
                                           std::shared_ptr<bool> release = std::make_shared<bool>(false)) {
  // The flag is captured by shared pointer, so it lives as long as the task needs it. The default
  // argument makes a fresh flag for each call, which the caller cannot reach; to end the task
  // through `release`, pass a pointer of your own.
  return base::spawn_task(io.get_executor(), std::move(name),
                          [ignore_cancel, release](base::CancelToken token) -> boost::asio::awaitable<void> {
                            // A default-made token has no tie to the task's own, so with
                            // `ignore_cancel` a cancel does not wake the sleep. The loop then
                            // looks at `release` about every 5 ms.
                            const base::CancelToken wait_token = ignore_cancel ? base::CancelToken() : token;
                            while (!*release) co_await base::sleep_for(std::chrono::milliseconds(5), wait_token);
                          });
}

// A task that ends on the next loop turns.
inline base::TaskHandle spawn_quick_task(boost::asio::io_context& io, std::string name,
                                         std::exception_ptr failure = nullptr) {
  return base::spawn_task(io.get_executor(), std::move(name),
                          [failure](base::CancelToken) -> boost::asio::awaitable<void> {
                            // Thrown inside the coroutine, so the failure becomes the task's
                            // outcome.
                            if (failure) std::rethrow_exception(failure);
                            // Also what makes the lambda a coroutine: without a co_ keyword it
                            // would be a plain function that returns no awaitable.
                            co_return;
                          });
}

// The four stop-related calls go through note() and can be made to fail by name. latency_telemetry
// and last_activity_monotonic are plain reads: they leave no entry and cannot be told to fail.
class FakeRecognitionClient : public RecognitionClientView {
 public:
  explicit FakeRecognitionClient(CallLog* log = nullptr) : log_(log) {}
  void request_stop() override { note("request_stop"); }
  bool uses_sync_slices() const override {
    note("uses_sync_slices");
    return sync_slices;
  }
  std::optional<double> stop_task_wait_s() const override {
    note("stop_task_wait_s");
    return budget_s;
  }
  void flush_holdback_on_stop() override { note("flush_holdback_on_stop"); }
  std::optional<SttLatencyFigures> latency_telemetry() const override { return telemetry; }
  std::optional<double> last_activity_monotonic() const override { return last_activity; }

  bool sync_slices = false;
  std::optional<double> budget_s;
  std::optional<SttLatencyFigures> telemetry;
  std::optional<double> last_activity;

 private:
  // Const, because const queries log too; the log behind the pointer can still change.
  void note(const std::string& name) const {
    if (log_) log_->hit(name);
  }
  // Not owned. It may be null, which gives a client that records nothing; otherwise the log must
  // outlive the client.
  CallLog* log_;
};

// Needs a log that is not null, since log_ is used unchecked, unlike in FakeRecognitionClient.
class FakeWatchdog : public EmitWatchdogView {
 public:
  explicit FakeWatchdog(CallLog* log) : log_(log) {}
  boost::asio::awaitable<void> stop() override {
    // Runs when the awaitable is awaited, so a stop() whose result is dropped leaves no entry.
    log_->hit("watchdog_stop");
    co_return;
  }
  CommitBacklogTally backlog() const override {
    log_->hit("watchdog_backlog");
    return tally;
  }
  CommitBacklogTally tally;

 private:
  CallLog* log_;
};

class FakeTurnTiming : public TurnTimingView {
 public:
  explicit FakeTurnTiming(CallLog* log) : log_(log) {}
  void flush_at_stop() override { log_->hit("turn_timing_flush"); }

 private:
  CallLog* log_;
};

// Holds a fixed payload, one count and one empty nested object, for a test to find again in the
// stats. The entry is made on reading, so the log shows apart when the marks were taken
// (take_cut_marks) and when they were read.
class FakeCutMarks : public CutMarkPressStatsView {
 public:
  explicit FakeCutMarks(CallLog* log) : log_(log) {}
  base::Json as_dict() const override {
    log_->hit("cut_marks_as_dict");
    return base::Json{{"comma", 2}, {"seam_mark_prepended", base::Json::object()}};
  }

 private:
  CallLog* log_;
};

class FakeRecording : public SessionRecordingPort {
 public:
  explicit FakeRecording(CallLog* log = nullptr) : log_(log) {}
  bool is_recording() const override { return recording; }
  std::optional<std::filesystem::path> wav_path() const override { return path; }
  // Keeps the length of the chunk, not its samples: 160 samples add the entry 160. `recording` is
  // not checked, so a write after stop() shows up as well.
  void write(std::span<const std::int16_t> chunk) override { written.push_back(chunk.size()); }
  void write_raw(std::span<const std::int16_t> chunk, std::int64_t rate) override {
    raw_written.push_back({chunk.size(), rate});
  }
  std::optional<RecordingMetadata> stop() override {
    // Comes first, so a fault injected here leaves `recording` true and returns no metadata.
    if (log_) log_->hit("recorder_stop");
    recording = false;
    return metadata;
  }

  bool recording = true;
  // Only reported by wav_path(); the fake creates and opens nothing there.
  std::optional<std::filesystem::path> path = std::filesystem::path("/tmp/rec/s_1.wav");
  // Handed out by each stop(), a second one included. Reset it to let stop() return nothing.
  std::optional<RecordingMetadata> metadata = RecordingMetadata{"s_1", "s_1.wav", "2026-01-01T00:00:00Z", 1.5};
  std::vector<std::size_t> written;
  std::vector<std::pair<std::size_t, std::int64_t>> raw_written;

 private:
  CallLog* log_;
};

class FakeSessionSettings : public SessionClientSettings {
 public:
  explicit FakeSessionSettings(CallLog* log) : log_(log) {}
  const base::Secret& wav_signed_url() const override { return wav; }
  void set_wav_signed_url(base::Secret url) override { wav = std::move(url); }
  const base::Secret& meta_signed_url() const override { return meta; }
  void set_meta_signed_url(base::Secret url) override { meta = std::move(url); }
  std::optional<double> client_idle_timeout_s() const override { return idle; }
  void set_client_idle_timeout_s(std::optional<double> s) override { idle = s; }
  std::optional<double> client_max_duration_s() const override { return max_duration; }
  void set_client_max_duration_s(std::optional<double> s) override { max_duration = s; }
  bool session_running() const override { return false; }

  // Both URLs start filled in, so that clearing them is a change a test can see.
  base::Secret wav{"https://storage.example/b/s_1.wav?sig=abc"};
  base::Secret meta{"https://storage.example/b/s_1.json?sig=def"};
  // The limits start set as well; a nullopt passed to a setter removes one.
  std::optional<double> idle = 30.0;
  std::optional<double> max_duration = 600.0;

 private:
  CallLog* log_;
};

// The engine as phase one sees it. Every call is logged under its method's
// name and fails when told to.
class FakeTeardownHost : public TeardownHost {
 public:
  // The members keep the address of `log`, so a copied or moved host would hold collaborators that
  // still write to the old one. `log` is declared before them and so is destroyed after them. A
  // test may keep a shared collaborator longer than the host, but must not call its logging
  // methods then.
  FakeTeardownHost()
      : client(std::make_shared<FakeRecognitionClient>(&log)),
        watchdog(std::make_shared<FakeWatchdog>(&log)),
        turn_timing_tracker(std::make_shared<FakeTurnTiming>(&log)),
        recording(&log),
        urls(&log),
        stats(std::make_shared<SessionStats>()) {}

  bool pipeline_running() const override {
    log.hit("pipeline_running");
    return running;
  }
  void mark_pipeline_stopped() override {
    // In this class hit() comes first in each method, so an injected fault leaves the state as it
    // was: here `running` stays true, and a fault at clear_session_tasks keeps the tasks.
    log.hit("mark_pipeline_stopped");
    running = false;
  }
  void cancel_prime_capture() override { log.hit("cancel_prime_capture"); }
  void begin_teardown() override {
    log.hit("begin_teardown");
    teardown_complete = false;
  }
  void end_teardown() override {
    log.hit("end_teardown");
    teardown_complete = true;
  }
  std::shared_ptr<EmitWatchdogView> take_emit_watchdog() override {
    log.hit("take_emit_watchdog");
    // The host keeps its own pointer and gives the same watchdog on each call, so the test can
    // still set its tally or look at it later.
    return watchdog;
  }
  StopAudioState audio_state() const override {
    log.hit("audio_state");
    return StopAudioState{phone_audio, keep_open_s};
  }
  boost::asio::awaitable<void> mic_warm_stop() override {
    log.hit("mic_warm_stop");
    // Far longer than a test runs, so the caller has to put a bound on its wait; run_to_end gives
    // up after 5 seconds by default.
    if (mic_stop_hangs) co_await base::sleep_for(std::chrono::hours(1));
  }
  void request_stt_tail_flush() override { log.hit("request_stt_tail_flush"); }
  std::shared_ptr<RecognitionClientView> recognition_client() override {
    log.hit("recognition_client");
    return client;
  }
  void cancel_dispatch_timers() override { log.hit("cancel_dispatch_timers"); }
  void cancel_command_hold() override { log.hit("cancel_command_hold"); }
  std::vector<base::TaskHandle> session_tasks() override {
    log.hit("session_tasks");
    return tasks;
  }
  void clear_session_tasks() override {
    log.hit("clear_session_tasks");
    // Drops the host's handles only. The list that session_tasks() returned earlier is a copy and
    // keeps its own.
    tasks.clear();
  }
  void cancel_session_limits() override { log.hit("cancel_session_limits"); }
  std::shared_ptr<TurnTimingView> publish_stopping_turn_timing() override {
    log.hit("publish_stopping_turn_timing");
    // The stopping slot and the return value are the same tracker, so a test can compare pointers
    // to see which one was flushed.
    stopping_turn_timing = turn_timing_tracker;
    return turn_timing_tracker;
  }
  boost::asio::awaitable<std::optional<JsonValue>> stop_phone_ingest() override {
    log.hit("stop_phone_ingest");
    // No value means that no ingest was running, which differs from an ingest that reports zero
    // chunks.
    if (!ingest_running) co_return std::nullopt;
    co_return JsonValue(base::Json{{"submitted_chunks", 12}, {"dropped_chunks", 0}});
  }
  std::optional<std::int64_t> defer_stop_flush() override {
    log.hit("defer_stop_flush");
    // No value means the flush is not deferred; otherwise the answer is a fixed 4 that a test can
    // look for further on.
    if (!defer_flush) return std::nullopt;
    return 4;
  }
  void flush_pending_on_stop() override { log.hit("flush_pending_on_stop"); }
  std::vector<base::TaskHandle> inflight_commit_tasks() const override {
    log.hit("inflight_commit_tasks");
    return inflight;
  }
  void reset_pending_after_stop() override { log.hit("reset_pending_after_stop"); }
  void clear_use_websocket_audio() override { log.hit("clear_use_websocket_audio"); }
  void emit_audio_amplitude(double rms, double peak) override {
    log.hit("emit_audio_amplitude");
    amplitude = {rms, peak};
  }
  SessionRecordingPort* recorder() override {
    log.hit("recorder");
    // Points into the host, so it is valid only while the host lives. Null plays a session without
    // a recorder.
    return has_recorder ? &recording : nullptr;
  }
  SessionClientSettings& session_settings() override {
    log.hit("session_settings");
    return urls;
  }
  StopStatsSources stats_sources() override {
    log.hit("stats_sources");
    StopStatsSources sources;
    // The same "s_1" as in the default metadata of FakeRecording, so the stats and the recording
    // agree.
    sources.session_id = "s_1";
    sources.session_stats = stats;
    sources.noise_canceller_stats = canceller_stats;
    sources.mic_krisp_active = krisp_active;
    sources.krisp_diagnostics = base::Json{{"model_exists", false}};
    // Looks in the `env` map and not in the process environment, so the machine's own settings
    // cannot change a result. A missing key leaves the field at its default.
    const auto it = env.find("KRISP_NC_ENABLED");
    if (it != env.end()) sources.krisp_nc_enabled_env = it->second;
    sources.spellcheck_audit_entries = audit;
    sources.phonetic_stats = JsonValue(base::Json{{"terms_unique", 3}});
    sources.structural_command_stats = base::Json{{"structural_commands_isolated", 1}};
    sources.no_auto_punct_stats = base::Json{{"commits", 2}};
    sources.vad_stats = vad;
    sources.first_token_ts_ms = first_token_ms;
    sources.session_arm_fields = base::Json{{"commit_mode", "final_only"}};
    sources.loop_lag_summary = base::Json{{"p95_ms", 1.5}};
    sources.pressure_summary = base::Json{{"worst_state", "ok"}};
    return sources;
  }
  std::shared_ptr<const CutMarkPressStatsView> take_cut_marks(
      const std::shared_ptr<RecognitionClientView>& stopped) override {
    log.hit("take_cut_marks");
    // Lets a test check that the marks were asked for the client that was stopped.
    cut_marks_client = stopped;
    return std::make_shared<FakeCutMarks>(&log);
  }
  void start_phase_two(SessionTeardownSnapshot snapshot) override {
    log.hit("start_phase_two");
    // Stored before the hook runs, and the hook gets the stored object, so hook and test see the
    // same snapshot. A fault at this call leaves handed_off unset.
    handed_off = std::move(snapshot);
    if (on_phase_two) on_phase_two(*handed_off);
  }

  // Mutable because const queries such as pipeline_running and audio_state are logged too.
  mutable CallLog log;
  bool running = true;
  // True before a stop as well as after it, and false only between begin_teardown and
  // end_teardown. To know that a teardown took place, look in the log too.
  bool teardown_complete = true;
  bool phone_audio = false;
  double keep_open_s = 0.0;
  bool mic_stop_hangs = false;
  bool ingest_running = false;
  bool defer_flush = false;
  bool has_recorder = true;
  bool krisp_active = false;
  std::optional<JsonValue> canceller_stats;
  std::map<std::string, std::string> env;
  JsonValue audit = base::Json::array();
  std::optional<VadStopStats> vad = VadStopStats{1200.0, 90, 80, 0.0437, 40, 1000};
  std::int64_t first_token_ms = 1350;
  std::vector<base::TaskHandle> tasks;
  std::vector<base::TaskHandle> inflight;
  std::shared_ptr<FakeRecognitionClient> client;
  std::shared_ptr<FakeWatchdog> watchdog;
  std::shared_ptr<FakeTurnTiming> turn_timing_tracker;
  std::shared_ptr<TurnTimingView> stopping_turn_timing;
  std::shared_ptr<RecognitionClientView> cut_marks_client;
  FakeRecording recording;
  FakeSessionSettings urls;
  std::shared_ptr<SessionStats> stats;
  // Unset until the first emit, so a level of 0 that was sent differs from none sent; later calls
  // overwrite it.
  std::optional<std::pair<double, double>> amplitude;
  std::optional<SessionTeardownSnapshot> handed_off;
  std::function<void(const SessionTeardownSnapshot&)> on_phase_two;
};

// The engine-lifetime collaborators of phase two.
class FakeFinalizeHost : public FinalizeHost {
 public:
  void catch_up_pending_after_drain(const SessionTeardownSnapshot&) override { log.hit("catch_up_pending_after_drain"); }
  std::vector<base::TaskHandle> inflight_commit_tasks() const override {
    log.hit("inflight_commit_tasks");
    return inflight;
  }
  void emit_recording_saved(const RecordingMetadata& metadata) override {
    // The three emit_ methods log under dotted names, so a fault here is set up as
    // "recording.saved", not by the method's name.
    log.hit("recording.saved");
    saved = metadata;
  }
  void emit_session_stats(const std::string& session_id, const base::Json& stats) override {
    log.hit("session.stats");
    stats_session_id = session_id;
    sent_stats = stats;
  }
  void emit_pipeline_stopped(const std::string& session_id, const std::string& request_id) override {
    log.hit("pipeline.stopped");
    // Collects each call, so a second stop event would show. `saved` and `sent_stats` keep only
    // the last one.
    stopped.push_back({session_id, request_id});
  }
  UploadState upload_state() const override {
    log.hit("upload_state");
    return UploadState{uploader, recording_on};
  }
  void start_upload(UploadRequest request) override {
    log.hit("start_upload");
    // Reached only if hit() did not throw, so a failed start is in the log but adds no request.
    uploads.push_back(std::move(request));
  }
  // Kept for the test to run once the file is closed.
  void after_recording_closed(std::shared_ptr<RecordingClosing> closing,
                              std::function<void(const RecordingMetadata&)> then) override {
    log.hit("after_recording_closed");
    // `then` is not called here. Until the test calls it, nothing that waits for the closed file
    // happens; the stored pointer keeps `closing` alive up to then.
    closings.push_back({std::move(closing), std::move(then)});
  }
  // Not logged, so it adds nothing to an expected call sequence and cannot be told to fail.
  std::shared_ptr<TurnTimingView> current_turn_timing() const override { return current_tracker; }
  void release_stopping_turn_timing(const std::shared_ptr<TurnTimingView>& flushed) override {
    log.hit("release_stopping_turn_timing");
    // Clears the slot only if it still holds the flushed tracker; one that a later stop has put
    // there stays.
    if (stopping_tracker == flushed) stopping_tracker.reset();
  }
  void take_finalized(const std::shared_ptr<RecognitionClientView>& client) override {
    log.hit("take_finalized");
    finalized_client = client;
  }

  // Separate from the teardown host's log, so positions in the two cannot be compared.
  mutable CallLog log;
  std::vector<base::TaskHandle> inflight;
  bool uploader = true;
  bool recording_on = true;
  std::shared_ptr<TurnTimingView> current_tracker;
  std::shared_ptr<TurnTimingView> stopping_tracker;
  std::optional<RecordingMetadata> saved;
  std::string stats_session_id;
  base::Json sent_stats;
  std::vector<std::pair<std::string, std::string>> stopped;
  std::vector<UploadRequest> uploads;
  std::vector<std::pair<std::shared_ptr<RecordingClosing>, std::function<void(const RecordingMetadata&)>>> closings;
  std::shared_ptr<RecognitionClientView> finalized_client;
};

// One-shot timers on a fake monotonic clock: `advance` moves the clock and
// runs every timer that falls due, in time order.
class FakeLimitTimers : public LimitTimers {
 public:
  Id start(double delay_s, std::function<void()> fn) override {
    // Counts up before use, so the first id is 1 and 0 is not given out.
    const Id id = ++next_id_;
    timers_[id] = {now + delay_s, std::move(fn)};
    return id;
  }
  // Erasing an id that has fired or was not issued does nothing, so a late cancel does no harm.
  void cancel(Id id) override { timers_.erase(id); }

  void advance(double seconds) {
    const double target = now + seconds;
    for (;;) {
      // Searched afresh in each round, because the callback just run may have started or cancelled
      // timers.
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        // The strict comparison leaves a tie with the entry found first. The map is ordered by id,
        // so of two timers due together the one started earlier runs first.
        if (it->second.first <= target && (next == timers_.end() || it->second.first < next->second.first)) next = it;
      }
      if (next == timers_.end()) break;
      // Set to the due time, not the target, so that a timer started in the callback counts from
      // there. From 1000, advance(10) with a 3 s timer that restarts itself fires at 1003, 1006
      // and 1009, leaves one due at 1012 and ends at 1010. A restart needs a delay above zero, or
      // the loop does not end.
      now = next->second.first;
      auto fn = std::move(next->second.second);
      // Moved out and erased before the call, so the callback can cancel its own id or start a new
      // timer without destroying the function that is running.
      timers_.erase(next);
      fn();
    }
    now = target;
  }
  std::size_t pending() const { return timers_.size(); }

  double now = 1000.0;

 private:
  Id next_id_ = 0;
  std::map<Id, std::pair<double, std::function<void()>>> timers_;
};

}  // namespace corvane::test
