// The voice-activity pipeline over a real ring and loop with a scripted
// model session: frame order and what each stage receives, the latency
// percentile, the single worker and its ordered reset across a cancelled
// session, shut-down, and frames that fail in any stage without ending the
// session's task.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/vad_pipeline.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::TempDir;

// What the scripted session does and saw. Touched by the worker thread and
// the test's thread, so under a mutex.
struct Script {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<double> probabilities;  // per run; 0.9 past the end
  std::vector<double> latencies_ms;   // added to the clock during run i
  std::vector<int> failing_runs;
  int blocking_run = -1;  // run that waits for `release`
  // Stays true once set, so a script can hold back one run and lets later ones through. Opening
  // before the run arrives works too, as the wait checks this flag first.
  bool release = false;
  bool blocked = false;
  std::vector<std::vector<float>> inputs;
  std::vector<std::vector<float>> states;
  // Atomic because the pipeline's clock reads it without taking the mutex.
  std::atomic<double> clock_s{1000.0};

  // Counts the runs that were started, including one that is still blocked or that failed.
  int runs() {
    std::lock_guard lock(mutex);
    return static_cast<int>(inputs.size());
  }
  void open() {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  }
  bool is_blocked() {
    std::lock_guard lock(mutex);
    return blocked;
  }
};

class ScriptedSession final : public VadModelSession {
 public:
  explicit ScriptedSession(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  VadModelOutputs run(std::span<const float> input, std::span<const float, VAD_STATE_VALUES> state) override {
    // A unique_lock, since the wait below has to give up the mutex while it sleeps. Otherwise
    // open() and is_blocked() would block on it and the run could not be released.
    std::unique_lock lock(script_->mutex);
    const int index = static_cast<int>(script_->inputs.size());
    // Input and state are stored before the run blocks or fails, so a test can examine those runs
    // as well.
    script_->inputs.emplace_back(input.begin(), input.end());
    script_->states.emplace_back(state.begin(), state.end());
    if (index == script_->blocking_run) {
      script_->blocked = true;
      script_->changed.notify_all();
      script_->changed.wait(lock, [&] { return script_->release; });
    }
    if (static_cast<std::size_t>(index) < script_->latencies_ms.size()) {
      // The clock moves only here, by the scripted amount, so the measured latency is the script's
      // number and not the machine's speed. Load and store are separate steps, which is enough
      // because the session makes this change under the mutex.
      script_->clock_s = script_->clock_s + script_->latencies_ms[static_cast<std::size_t>(index)] / 1000.0;
    }
    if (std::find(script_->failing_runs.begin(), script_->failing_runs.end(), index) != script_->failing_runs.end()) {
      throw std::runtime_error("model run failed");
    }
    VadModelOutputs out;
    out.probability = static_cast<std::size_t>(index) < script_->probabilities.size()
                          ? static_cast<float>(script_->probabilities[static_cast<std::size_t>(index)])
                          : 0.9f;
    // Run 0 leaves a state of 1.0, run 1 of 2.0. A state of zeros in a later run therefore means
    // that a reset came before it.
    out.state.fill(static_cast<float>(index + 1));
    return out;
  }

 private:
  std::shared_ptr<Script> script_;
};

std::vector<std::int16_t> numbered_frame(int n) {
  // Loud enough to pass the energy gate; the first sample names the frame.
  std::vector<std::int16_t> pcm(audio::VAD_CHUNK_SAMPLES, 3000);
  pcm[0] = static_cast<std::int16_t>(n);
  return pcm;
}

class PipelineTest : public ::testing::Test {
 protected:
  PipelineTest() {
    fs::create_directories(models.path() / "models");
    models.write("models/silero_vad.onnx", "graph");
    ring.bind_loop(loop);
  }
  // The order matters. A blocked run is let go first, then the task is cancelled and the loop
  // driven until it has ended, and only then is the pipeline destroyed, since the task is running
  // one of its methods. The wait is limited to 2 seconds so that a stuck task doesn't hang the
  // test.
  ~PipelineTest() override {
    script->open();
    if (task.valid()) task.cancel();
    run_until([&] { return !task.valid() || task.done(); }, 2s);
    pipeline.reset();
  }

  // Fills in the hooks a test left empty and loads the model. The lambdas below copy the script
  // pointer as it is now, so a test that wants another script has to replace it before calling
  // this.
  void build(VadPipelineSetup setup = {}) {
    setup.ring_buffer = &ring;
    if (!setup.on_audio_chunk && with_audio_hook) {
      setup.on_audio_chunk = [this](std::span<const std::int16_t> pcm) {
        // Noted before the throw, so the frame whose hook failed is in the list too.
        seen.push_back(pcm[0]);
        if (audio_hook_throws) throw std::runtime_error("recorder full");
      };
    }
    if (!setup.on_state_change) {
      setup.on_state_change = [this](PauseState state, const VadState&) {
        changes.push_back(state);
        if (state_hook_throws) throw std::runtime_error("event bus gone");
      };
    }
    VadPipelineDeps deps;
    deps.model_locations = VadModelLocations{models.path(), {}};
    deps.open_session = [s = script](const fs::path&) { return std::make_unique<ScriptedSession>(s); };
    deps.monotonic_s = [s = script] { return s->clock_s.load(); };
    // Frames 32 ms apart for the classifier, however fast they arrive.
    deps.classifier_clock = VadClock{[this] { return 1'700'000'000'000 + frame_clock_ms; },
                                     [this] {
                                       // Moves on at each reading, while the wall clock above just
                                       // reads the same counter. The spacing is thus one frame per
                                       // reading, whatever the real time between frames.
                                       frame_clock_ms += 32;
                                       return static_cast<double>(frame_clock_ms) / 1000.0;
                                     }};
    pipeline = std::make_unique<SileroVadPipeline>(std::move(setup), std::move(deps));
    pipeline->load_model();
  }
  void start() {
    task = base::spawn_task(loop.get_executor(), "vad", [this](base::CancelToken t) { return pipeline->run(t); });
  }
  void write_frames(int from, int count) {
    for (int n = from; n < from + count; ++n) ring.write(numbered_frame(n));
  }
  // Runs the loop in short slices on the test's thread and checks the condition between them. Work
  // on the loop moves on only during this call, so a frame just written isn't handled until a test
  // waits.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // A loop that has run out of work counts as stopped, and run_for would then return at once
      // without running anything posted since.
      loop.restart();
      loop.run_for(2ms);
    }
    // Checks once more, so a condition met in the last slice counts even when the time is up.
    return done();
  }
  // Compares with the classifier's own count, which starts again at 0 after a reset, so n means
  // frames since then and not frames in the whole test.
  bool frames_done(std::size_t n) {
    return run_until([&] { return pipeline->classifier()->audio_frames() >= static_cast<std::int64_t>(n); });
  }

  // Members are destroyed from the bottom up, so the loop and the ring have to stay above the
  // pipeline, which holds a pointer to the ring, and above the task that runs on the loop.
  asio::io_context loop{1};
  audio::AudioRingBuffer ring;
  TempDir models;
  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::unique_ptr<SileroVadPipeline> pipeline;
  base::TaskHandle task;
  bool with_audio_hook = true;
  bool audio_hook_throws = false;
  bool state_hook_throws = false;
  std::int64_t frame_clock_ms = 0;
  std::vector<int> seen;
  std::vector<PauseState> changes;
};

TEST_F(PipelineTest, FramesAreScoredClassifiedRecordedAndHandedOnInCaptureOrder) {
  // Three frames of speech and five of silence. At 32 ms a frame that makes 3 * 32 = 96 ms of
  // speech and 8 * 32 = 256 ms covered, with a single voiced run from 0 to 96.
  script->probabilities = {0.9, 0.9, 0.9, 0.1, 0.1, 0.1, 0.1, 0.1};
  build();
  pipeline->reset();
  start();
  write_frames(0, 8);
  ASSERT_TRUE(run_until([&] { return seen.size() == 8; }));
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(script->runs(), 8);
  for (int n = 0; n < 8; ++n) {
    // Index 64 is the first sample behind the context. It carries the frame's number, scaled, and
    // so proves which frame each run was given.
    EXPECT_EQ(script->inputs[static_cast<std::size_t>(n)][64], static_cast<float>(n) / 32768.0f) << n;
  }
  const PauseClassifier& c = *pipeline->classifier();
  EXPECT_EQ(c.audio_frames(), 8);
  EXPECT_EQ(c.speech_duration_ms(), 96);
  const std::int64_t generation = ring.generation();
  EXPECT_EQ(pipeline->speech_timeline().covered_through_ms(generation), 8 * 32);
  EXPECT_EQ(pipeline->speech_timeline().voiced_runs(0, 256, generation),
            (std::vector<audio::VoicedRun>{{0, 96}}));
  EXPECT_FALSE(task.done());
}

TEST_F(PipelineTest, WithoutAnAudioHookFramesAreStillScoredAndRecorded) {
  with_audio_hook = false;
  build();
  start();
  write_frames(0, 3);
  // Waits on the classifier, as nothing is added to the list of seen frames without the hook.
  ASSERT_TRUE(frames_done(3));
  EXPECT_EQ(script->runs(), 3);
  EXPECT_EQ(pipeline->speech_timeline().covered_through_ms(ring.generation()), 96);
}

TEST_F(PipelineTest, LatencyPercentileOverTheRecentWindow) {
  struct Case {
    int frames;
    double expected;
  };
  // Frame i takes i + 1 ms, so the sorted window is a run of whole numbers.
  const std::vector<Case> cases = {{1, 1.0}, {19, 19.0}, {20, 19.0}, {150, 143.0}, {151, 144.0}};
  for (const Case& k : cases) {
    // Replaced before build(), which hands the current script to the session and to the clock.
    script = std::make_shared<Script>();
    for (int i = 0; i < k.frames; ++i) script->latencies_ms.push_back(i + 1.0);
    build();
    pipeline->reset();
    // After a reset there is no value at all, which keeps "not measured yet" apart from a latency
    // of zero.
    EXPECT_EQ(pipeline->inference_latency_p95_ms(), std::nullopt);
    start();
    write_frames(0, k.frames);
    ASSERT_TRUE(frames_done(static_cast<std::size_t>(k.frames)));
    ASSERT_TRUE(pipeline->inference_latency_p95_ms().has_value());
    EXPECT_NEAR(*pipeline->inference_latency_p95_ms(), k.expected, 1e-6) << k.frames << " frames";
    pipeline->reset();
    EXPECT_EQ(pipeline->inference_latency_p95_ms(), std::nullopt);
    // The task has to be over before the pipeline it runs in is destroyed, and the ring is emptied
    // last so that the next case starts without leftover frames.
    task.cancel();
    ASSERT_TRUE(run_until([&] { return task.done(); }));
    EXPECT_TRUE(task.cancelled());
    pipeline.reset();
    ring.reset();
  }
}

bool thread_named(std::string_view prefix) {
  // Linux lists a process's threads here, each with its name in comm, cut to 15 characters, so a
  // longer prefix would match nothing. A thread that ends during the walk gives an empty name and
  // is passed over.
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST_F(PipelineTest, ResetCreatesTheWorkerAndShutdownReleasesIt) {
  build();
  // Building the pipeline and loading the model start no worker; the first job does.
  EXPECT_FALSE(thread_named("vad-inference"));
  InferenceJob first = pipeline->reset_session();
  EXPECT_TRUE(first.wait_for(5s));
  EXPECT_EQ(first.status(), InferenceJob::Status::DONE);
  EXPECT_TRUE(thread_named("vad-inference"));
  pipeline->shutdown();
  pipeline->shutdown();  // twice does nothing more
  // A job given after shut-down still runs to its end, so the pipeline can be used again.
  InferenceJob again = pipeline->reset_session();
  EXPECT_TRUE(again.wait_for(5s));
  EXPECT_EQ(again.status(), InferenceJob::Status::DONE);
}

TEST_F(PipelineTest, ResetAfterACancelledInferenceLandsBeforeTheNextSessionsFirstFrame) {
  script->blocking_run = 1;
  build();
  pipeline->reset();
  start();
  write_frames(0, 1);
  // Frame 0 has to be finished before frame 1 is written. Written together they could be scored as
  // one batch, and the count of 1 checked further down would not be certain.
  ASSERT_TRUE(frames_done(1));
  write_frames(1, 1);
  ASSERT_TRUE(run_until([&] { return script->is_blocked(); }));
  // The session stops while frame 1 is still being scored.
  task.cancel();
  // The task ends although the worker is still inside run 1: cancelling doesn't wait for the
  // model.
  ASSERT_TRUE(run_until([&] { return task.done(); }));
  EXPECT_TRUE(task.cancelled());
  // Read before the reset, which sets the count back to 0.
  const std::int64_t frames_before = pipeline->classifier()->audio_frames();

  InferenceJob model_reset = pipeline->reset_session();
  // Still queued, because the one worker is held up in run 1. That queue is what puts the reset
  // after the stale run and before the next session's first frame.
  EXPECT_EQ(model_reset.status(), InferenceJob::Status::QUEUED);
  script->open();
  EXPECT_TRUE(model_reset.wait_for(5s));
  EXPECT_EQ(frames_before, 1);  // the stale score was dropped
  EXPECT_EQ(pipeline->classifier()->audio_frames(), 0);

  ring.reset();
  start();
  write_frames(10, 1);
  ASSERT_TRUE(frames_done(1));
  // Frame 0, the stale frame 1 and the new session's frame 10. Had the reset run before the stale
  // frame finished, run 2 would have received that frame's tail as context and its state of 2.0,
  // not the zeros checked below.
  ASSERT_EQ(script->runs(), 3);
  const std::vector<float>& input = script->inputs[2];
  EXPECT_TRUE(std::all_of(input.begin(), input.begin() + 64, [](float x) { return x == 0.0f; }));
  EXPECT_TRUE(std::all_of(script->states[2].begin(), script->states[2].end(), [](float x) { return x == 0.0f; }));
  // Frame 1 is missing: its score arrived after the cancel, so the frame was not handed on.
  EXPECT_EQ(seen, (std::vector<int>{0, 10}));
}

// The recognition audio waits for the pipeline's judgement while it runs,
// so a pause it reports follows the audio it heard, and goes free when the
// pipeline's task ends. Frames that waited meanwhile are scored together.
TEST_F(PipelineTest, RecognitionAudioWaitsForTheJudgementWhileThePipelineRuns) {
  script->blocking_run = 0;
  build();
  pipeline->reset();
  start();
  write_frames(0, 1);
  ASSERT_TRUE(run_until([&] { return script->is_blocked(); }));
  // A busy machine: capture runs on while the first frame is scored.
  write_frames(1, 7);
  // Eight frames are in the ring but none has been judged yet, so there is nothing to hand out.
  EXPECT_FALSE(ring.drain_stt_if_current(ring.generation()));
  script->open();
  ASSERT_TRUE(frames_done(8));
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  std::int64_t drained = 0;
  while (const std::optional<audio::SourceChunk> chunk = ring.drain_stt_if_current(ring.generation())) {
    drained += static_cast<std::int64_t>(chunk->pcm.size());
  }
  // Audio leaves in multiples of 800 samples: of 8 * 512 = 4096 samples 4000 come out and 96 stay
  // behind.
  EXPECT_EQ(drained, 8 * audio::VAD_CHUNK_SAMPLES - 8 * audio::VAD_CHUNK_SAMPLES % 800);

  // The loop isn't run between writing and cancelling, so these frames aren't waited for. With the
  // 96 samples left over they make 1120, enough for one more piece once the task's end lifts the
  // hold.
  write_frames(8, 2);
  task.cancel();
  ASSERT_TRUE(run_until([&] { return task.done(); }));
  EXPECT_TRUE(ring.drain_stt_if_current(ring.generation()));
}

TEST_F(PipelineTest, ShutdownCancelsAQueuedModelResetWithoutALine) {
  script->blocking_run = 0;
  build();
  start();
  write_frames(0, 1);
  ASSERT_TRUE(run_until([&] { return script->is_blocked(); }));
  base::log::Capture capture;
  // Queued behind the blocked run 0, so it can't have started when shutdown() is called.
  InferenceJob model_reset = pipeline->reset_session();
  pipeline->shutdown();
  // Checked before the run is released: shut-down cancels the waiting job without waiting for the
  // run in progress.
  EXPECT_EQ(model_reset.status(), InferenceJob::Status::CANCELLED);
  script->open();
  for (const std::string& line : capture.messages("corvane.vad")) {
    EXPECT_EQ(line.find("reset failed"), std::string::npos) << line;
  }
}

// Nothing in the frame loop is caught: a failing inference or a failing
// hook ends the run with its failure, and no later frame is scored.
TEST_F(PipelineTest, AFailingStageEndsTheRun) {
  struct Case {
    std::string name;
    std::vector<int> failing_runs;
    bool audio_hook_throws;
    std::vector<int> seen;  // the frames handed on
    int runs;               // the model runs made
    std::string failure;
  };
  // In the first case frames 0 and 1 pass, then run 2 is counted and throws, which makes three
  // runs and two frames handed on. In the second, frame 0 is noted, the hook throws, and run 1
  // doesn't follow although five more frames are waiting.
  const std::vector<Case> cases = {
      {"inference", {2}, false, {0, 1}, 3, "model run failed"},
      {"audio hook", {}, true, {0}, 1, "recorder full"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    base::log::Capture capture;
    script = std::make_shared<Script>();
    script->failing_runs = k.failing_runs;
    audio_hook_throws = k.audio_hook_throws;
    // The fixture is shared by both cases, so the list still holds the frames of the one before.
    seen.clear();
    build();
    start();
    write_frames(0, 6);
    // Nobody cancels here; the task has to end by itself.
    ASSERT_TRUE(run_until([&] { return task.done(); }));
    ASSERT_TRUE(task.error());
    try {
      // The stored exception can only be examined by throwing it again. One of another type would
      // pass the handler and fail the test.
      std::rethrow_exception(task.error());
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), k.failure);
    }
    EXPECT_EQ(seen, k.seen);
    EXPECT_EQ(script->runs(), k.runs);
    for (const std::string& line : capture.messages("corvane.vad")) {
      EXPECT_EQ(line.find("frame skipped"), std::string::npos) << line;
    }
    // The old pipeline goes before the ring is emptied and the next script is put in place, so
    // nothing of this case reaches the next.
    pipeline.reset();
    ring.reset();
  }
}

}  // namespace
}  // namespace corvane
