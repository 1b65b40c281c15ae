// The orchestrator's own small components: the phone-audio ingest, the
// command phrase prefixes, the noise-cancellation model lookup, the lost-device
// statuses and the statistics wrapper of the post-editor.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/conditioning.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/ws_audio_ingest.h"
#include "corvane/session/engine_records.h"
#include "corvane/tests/fakes/router_fakes.h"
#include "corvane/tests/support/ws_test_client.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// ---- Phone-audio ingest -------------------------------------------------------

// Polls `done` for at most `bound` (another thread makes it true).
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 2s) {
  // The monotonic clock keeps the bound intact when the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // Asked once more after the loop, so a condition that turns true just as the deadline passes
  // still counts.
  return done();
}

TEST(WebSocketAudioIngest, FramesAreSuppressedAndWrittenOnItsWorker) {
  audio::AudioRingBuffer ring;
  // Atomic because the ingest's worker thread increments it while the test thread owns it.
  std::atomic<int> suppressed{0};
  audio::WebSocketAudioIngest ingest(
      [&](std::span<const std::int16_t> pcm) {
        ++suppressed;
        return std::vector<std::int16_t>(pcm.begin(), pcm.end());
      },
      [&](std::span<const std::int16_t> pcm) { ring.write(pcm); });
  // Each sample is two bytes, low byte first: 0xff, 0x7f is 0x7fff = 32767, and 0x00, 0x80 is
  // 0x8000, which as a signed value is -32768. The two extremes would show a swapped byte order or
  // a lost sign.
  const std::vector<std::uint8_t> frame = {0x01, 0x00, 0xff, 0x7f, 0x00, 0x80};  // 1, 32767, -32768
  EXPECT_FALSE(ingest.submit(frame));  // no worker yet: discarded
  ingest.start();
  EXPECT_TRUE(ingest.is_running());
  EXPECT_TRUE(ingest.submit(frame));
  ingest.stop(5.0);  // finishes what is queued
  EXPECT_FALSE(ingest.is_running());
  // Read only after the stop, when the worker has finished writing. One copy of the three samples
  // shows that the frame submitted before the start was not kept for later.
  EXPECT_EQ(ring.flush_stt_tail(), (std::vector<std::int16_t>{1, 32767, -32768}));
  EXPECT_EQ(suppressed, 1);
}

TEST(WebSocketAudioIngest, AFullQueueDropsItsOldestFrame) {
  // Holds the worker inside the suppression callback until the test releases it, so what sits in
  // the queue at each submit does not depend on thread timing.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::int16_t> written;
  std::mutex mutex;
  audio::WebSocketAudioIngest ingest(
      [&](std::span<const std::int16_t> pcm) {
        released.wait();
        return std::vector<std::int16_t>(pcm.begin(), pcm.end());
      },
      [&](std::span<const std::int16_t> pcm) {
        std::lock_guard lock(mutex);
        written.insert(written.end(), pcm.begin(), pcm.end());
      },
      2);
  ingest.start();
  // One sample per frame, with the value in the low byte, so frame(4) arrives as the sample 4.
  const auto frame = [](std::uint8_t v) { return std::vector<std::uint8_t>{v, 0}; };
  EXPECT_TRUE(ingest.submit(frame(1)));
  // Wait until the worker holds frame 1, so that the queue is empty.
  ASSERT_TRUE(poll_until([&] { return ingest.queue_depth() == 0; }));
  EXPECT_TRUE(ingest.submit(frame(2)));
  EXPECT_TRUE(ingest.submit(frame(3)));
  // The queue holds 2 and 3, its limit of two. Submitting 4 evicts 2 and leaves 3 and 4, so false
  // reports that a frame was lost, not that the submitted one was refused.
  EXPECT_FALSE(ingest.submit(frame(4)));  // 2 is dropped
  EXPECT_EQ(ingest.dropped_chunks(), 1);
  // Must come before the stop, which would otherwise wait on a worker that is still blocked. The
  // shared future stays ready, so the frames after the first pass without waiting.
  release.set_value();
  ingest.stop(5.0);
  EXPECT_EQ(written, (std::vector<std::int16_t>{1, 3, 4}));
}

// ---- Noise-cancellation model -------------------------------------------------

TEST(KrispModelPath, BlankRelativeAndAbsoluteSettings) {
  platform::testing::TempDir base;
  std::filesystem::create_directories(base.path() / "models");
  // The temporary stream closes at the end of this statement, so the file is on disk before any
  // case looks for it. It is the only model file created, hence the single case that exists.
  std::ofstream(base.path() / "models" / "custom.kef") << "x";
  struct Case {
    std::string raw;
    std::filesystem::path path;
    std::string source;
    bool exists;
  };
  // A blank setting falls back to the default name under the base directory, a relative one is
  // trimmed and joined to the base, and an absolute one is kept as given. A missing file changes
  // only the exists flag and the failure reason, not the resolved path.
  const std::vector<Case> cases = {
      {"   ", base.path() / "models" / "krisp-viva-tel-v2.kef", "default", false},
      {" models/custom.kef ", base.path() / "models" / "custom.kef", "env_relative", true},
      {"/nowhere/model.kef", "/nowhere/model.kef", "env_absolute", false},
  };
  for (const Case& c : cases) {
    const audio::KrispModelResolution r = audio::resolve_krisp_model_path(c.raw, base.path());
    EXPECT_EQ(r.path, c.path) << c.raw;
    EXPECT_EQ(r.source, c.source) << c.raw;
    EXPECT_EQ(r.exists, c.exists) << c.raw;
    EXPECT_EQ(r.failure_reason(), c.exists ? std::nullopt : std::optional<std::string>("model_missing"));
  }
  const auto fields = audio::resolve_krisp_model_path("", base.path()).as_log_fields();
  EXPECT_EQ(fields.dump(), base::Json({{"model_path", (base.path() / "models" / "krisp-viva-tel-v2.kef").string()},
                                       {"model_exists", false},
                                       {"model_source", "default"},
                                       {"model_raw", ""},
                                       {"model_base_dir", base.path().string()}})
                               .dump());
}

// ---- Module values ------------------------------------------------------------

TEST(EngineRecords, LostDeviceStatusesMatchTheirPatternsAnywhereInAnyCase) {
  // Words around the pattern, such as the id after "device not found", do not prevent a match. An
  // overflow is a status too, but it does not mean the device is gone.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"  Stream CLOSED by host  ", true},
      {"PortAudio: Invalid device", true},
      {"error: device not found (id 3)", true},
      {"input overflow", false},
      {"", false},
  };
  for (const auto& [status, lost] : cases) EXPECT_EQ(is_device_lost_status(status), lost) << status;
}

TEST(StatTrackedPostEditor, HandsEachResultToItsCallbackAndSurvivesItsFailure) {
  asio::io_context loop;
  auto inner = std::make_unique<test::FakePostEditPort>();
  // Taken before the move, because the wrapper then owns the fake. The pointer is good for as long
  // as the editor lives.
  test::FakePostEditPort* fake = inner.get();
  fake->result.changed = true;
  int seen = 0;
  StatTrackedPostEditor editor(std::move(inner), [&](const PostEditResult& r) {
    // Counted before the throw, so a call that fails is still seen.
    ++seen;
    if (r.changed) throw std::runtime_error("stats sink closed");
  });
  base::log::Capture capture;
  std::optional<PostEditResult> result;
  bool finished = false;
  // The coroutine makes progress only while the loop is run below. Its completion handler writes
  // to these locals by reference, so they have to outlive that run.
  asio::co_spawn(loop, editor.post_edit({}), [&](std::exception_ptr error, PostEditResult r) {
    finished = true;
    if (!error) result = r;
  });
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return finished; }));
  // Filled only when the coroutine ended without an exception, so a value here proves that the
  // callback's throw did not reach the caller.
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->changed);
  EXPECT_EQ(seen, 1);
  const auto lines = capture.messages("corvane.engine");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "on_post_edit_complete callback failed\nstd::runtime_error: stats sink closed");

  // A failing inner post-editor reaches the caller and skips the callback.
  fake->failure = "proxy down";
  std::exception_ptr failure;
  // Reset for the second run; left true, it would end the wait before the new coroutine had
  // completed.
  finished = false;
  asio::co_spawn(loop, editor.post_edit({}), [&](std::exception_ptr error, PostEditResult) {
    finished = true;
    failure = error;
  });
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return finished; }));
  EXPECT_TRUE(failure);
  // Still the one call from the first edit.
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace corvane
