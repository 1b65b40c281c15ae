// The phone-audio ingest: its counters, the drop-oldest queue, the stop
// marker and the retirement of a worker stuck inside suppression.
#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/ws_audio_ingest.h"

namespace corvane::audio {
namespace {

using namespace std::chrono_literals;

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return done();
}

// One 16-bit sample per frame, so a written sample names its frame.
std::vector<std::uint8_t> frame(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  return {static_cast<std::uint8_t>(bits & 0xff), static_cast<std::uint8_t>(bits >> 8)};
}

// Suppression that can be held inside its call, as a native call on a
// starved machine would be; records the worker thread's name.
class Harness {
 public:
  explicit Harness(std::size_t capacity = WebSocketAudioIngest::DEFAULT_MAX_QUEUED_CHUNKS)
      : ingest_(
            [this](std::span<const std::int16_t> pcm) {
              std::unique_lock lock(mutex_);
              char name[16] = {};
              pthread_getname_np(pthread_self(), name, sizeof name);
              thread_names_.emplace_back(name);
              ++inside_;
              changed_.notify_all();
              changed_.wait(lock, [&] { return !held_; });
              --inside_;
              changed_.notify_all();
              if (swallow_) return std::vector<std::int16_t>();
              return std::vector<std::int16_t>(pcm.begin(), pcm.end());
            },
            [this](std::span<const std::int16_t> pcm) {
              std::lock_guard lock(mutex_);
              written_.insert(written_.end(), pcm.begin(), pcm.end());
            },
            capacity) {}

  // A retired worker may still be inside suppression: it must have left
  // before the harness goes.
  ~Harness() {
    release();
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 5s, [&] { return inside_ == 0; });
    }
    ingest_.stop(5.0);
  }

  WebSocketAudioIngest& ingest() { return ingest_; }
  // Starts a worker and holds it inside its first frame (0), with the queue
  // empty behind it.
  bool start_held() {
    ingest_.start();
    hold();
    return ingest_.submit(frame(0)) && wait_inside() && poll_until([&] { return ingest_.queue_depth() == 0; });
  }
  void hold() { set_held(true); }
  void release() { set_held(false); }
  void swallow(bool on) {
    std::lock_guard lock(mutex_);
    swallow_ = on;
  }
  // Waits until the worker is inside suppression with the queue drained.
  bool wait_inside() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return inside_ > 0; });
  }
  std::vector<std::int16_t> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }
  std::vector<std::string> thread_names() {
    std::lock_guard lock(mutex_);
    return thread_names_;
  }

 private:
  void set_held(bool held) {
    {
      std::lock_guard lock(mutex_);
      held_ = held;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool swallow_ = false;
  int inside_ = 0;
  std::vector<std::int16_t> written_;
  std::vector<std::string> thread_names_;
  WebSocketAudioIngest ingest_;
};

TEST(WsAudioIngest, CountsWhatItTakesProcessesAndHoldsBack) {
  Harness h;
  WebSocketAudioIngest& ingest = h.ingest();
  EXPECT_FALSE(ingest.submit(frame(1)));  // before the first start: discarded, not counted
  ingest.start();
  EXPECT_EQ(ingest.stats()["process_ms_avg"], 0.0);
  EXPECT_EQ(ingest.stats()["process_ms_max"], 0.0);
  EXPECT_TRUE(ingest.submit({}));  // empty: accepted, not counted
  base::log::Capture capture;
  EXPECT_TRUE(ingest.submit(std::vector<std::uint8_t>{1, 0, 2}));  // odd byte count: fails on the worker
  EXPECT_TRUE(ingest.submit(std::vector<std::uint8_t>{0x01, 0x00, 0xff, 0x7f, 0x00, 0x80}));
  ASSERT_TRUE(poll_until([&] { return ingest.processed_chunks() == 1; }));
  h.swallow(true);
  EXPECT_TRUE(ingest.submit(frame(9)));
  ingest.stop(5.0);
  EXPECT_FALSE(ingest.submit(frame(10)));  // after the stop: discarded, not counted

  EXPECT_EQ(h.written(), (std::vector<std::int16_t>{1, 32767, -32768}));
  const base::Json stats = ingest.stats();
  EXPECT_EQ(stats["submitted_chunks"], 3);
  EXPECT_EQ(stats["processed_chunks"], 2);
  EXPECT_EQ(stats["swallowed_chunks"], 1);
  EXPECT_EQ(stats["dropped_chunks"], 0);
  EXPECT_EQ(stats["input_samples"], 4);
  EXPECT_EQ(stats["queue_capacity"], 125);
  std::vector<std::string> keys;
  for (const auto& [key, value] : stats.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"submitted_chunks", "processed_chunks", "dropped_chunks",
                                            "swallowed_chunks", "queue_max_depth", "queue_capacity", "input_samples",
                                            "process_ms_avg", "process_ms_max", "abandoned_workers"}));
  const std::vector<std::string> lines = capture.messages("corvane.audio.websocket_ingest");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("WsAudioIngest-1 failed to process a frame")) << lines.front();
}

TEST(WsAudioIngest, AFullQueueDropsItsOldestFrameAndWarnsAtFirstAndEveryFiftieth) {
  Harness h(20);
  WebSocketAudioIngest& ingest = h.ingest();
  ASSERT_TRUE(h.start_held());
  for (std::int16_t i = 1; i <= 20; ++i) EXPECT_TRUE(ingest.submit(frame(i)));
  base::log::Capture capture;
  EXPECT_FALSE(ingest.submit(frame(21)));  // frame 1 goes
  EXPECT_EQ(ingest.dropped_chunks(), 1);
  EXPECT_EQ(ingest.queue_depth(), 20u);
  EXPECT_EQ(ingest.stats()["queue_max_depth"], 20);
  for (std::int16_t i = 22; i <= 120; ++i) EXPECT_FALSE(ingest.submit(frame(i)));
  EXPECT_EQ(ingest.dropped_chunks(), 100);
  const std::vector<std::string> warnings = capture.messages("corvane.audio.websocket_ingest");
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "WsAudioIngest queue full \u2014 dropped oldest frame (dropped_total=1, depth=20)",
                          "WsAudioIngest queue full \u2014 dropped oldest frame (dropped_total=50, depth=20)",
                          "WsAudioIngest queue full \u2014 dropped oldest frame (dropped_total=100, depth=20)"}));
  h.release();
  ingest.stop(5.0);
  std::vector<std::int16_t> expected = {0};
  for (std::int16_t i = 101; i <= 120; ++i) expected.push_back(i);
  EXPECT_EQ(h.written(), expected);
}

// A burst of frames submitted while the worker has yet to run (a thread
// waiting for a processor; here held inside its first frame) is kept whole
// up to four seconds of 32 ms frames, and the worker catches up once it runs.
TEST(WsAudioIngest, ABurstOfFourSecondsWaitsForTheWorkerInsteadOfLosingItsStart) {
  Harness h;
  WebSocketAudioIngest& ingest = h.ingest();
  ASSERT_TRUE(h.start_held());
  std::vector<std::int16_t> expected = {0};
  for (std::int16_t i = 1; i <= 125; ++i) {
    EXPECT_TRUE(ingest.submit(frame(i))) << i;
    expected.push_back(i);
  }
  h.release();
  ASSERT_TRUE(poll_until([&] { return ingest.processed_chunks() == 126; }));
  EXPECT_EQ(ingest.dropped_chunks(), 0);
  EXPECT_EQ(h.written(), expected);
  ingest.stop(5.0);
}

TEST(WsAudioIngest, TheStopMarkerEndsTheWorkerAfterEveryFrameQueuedBeforeIt) {
  Harness h(20);
  WebSocketAudioIngest& ingest = h.ingest();
  ASSERT_TRUE(h.start_held());
  for (std::int16_t i = 1; i <= 20; ++i) ASSERT_TRUE(ingest.submit(frame(i)));
  // The queue is full and the worker stuck: the marker still gets in.
  auto stopping = std::async(std::launch::async, [&] { ingest.stop(10.0); });
  ASSERT_TRUE(poll_until([&] { return ingest.queue_depth() == 21; }));
  EXPECT_FALSE(ingest.submit(frame(99)));  // behind the marker it would never be processed
  EXPECT_EQ(ingest.dropped_chunks(), 0);
  EXPECT_EQ(ingest.queue_depth(), 21u);
  h.release();
  stopping.get();
  EXPECT_FALSE(ingest.is_running());
  std::vector<std::int16_t> expected(21);
  std::iota(expected.begin(), expected.end(), std::int16_t{0});
  EXPECT_EQ(h.written(), expected);
  EXPECT_EQ(ingest.abandoned_workers(), 0);
}

TEST(WsAudioIngest, AWorkerStuckPastTheTimeoutIsRetiredAndNeverWrites) {
  Harness h(20);
  WebSocketAudioIngest& ingest = h.ingest();
  ingest.start();
  ingest.start();  // running: the same worker, nothing reset
  h.hold();
  ASSERT_TRUE(ingest.submit(frame(7)));
  ASSERT_TRUE(h.wait_inside());
  for (std::int16_t i = 1; i <= 20; ++i) ASSERT_TRUE(ingest.submit(frame(i)));
  base::log::Capture capture;
  ingest.stop(0.05);  // returns although the worker cannot move and its queue is full
  EXPECT_FALSE(ingest.is_running());
  EXPECT_EQ(ingest.abandoned_workers(), 1);
  EXPECT_EQ(capture.messages("corvane.audio.websocket_ingest"),
            (std::vector<std::string>{"WsAudioIngest did not exit within 0.1s; retired without join (queued=21) "
                                      "\u2014 it will discard its frame and exit on wake"}));

  // The next session gets a new worker, named after the next generation.
  ingest.start();
  EXPECT_EQ(ingest.stats()["submitted_chunks"], 0);
  EXPECT_EQ(ingest.stats()["abandoned_workers"], 1);
  h.release();
  ASSERT_TRUE(ingest.submit(frame(42)));
  ingest.stop(5.0);
  // The retired worker finished its call after the release, wrote nothing,
  // and took nothing from the new queue.
  EXPECT_EQ(h.written(), (std::vector<std::int16_t>{42}));
  const std::vector<std::string> names = h.thread_names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "WsAudioIngest-1");
  EXPECT_EQ(names[1], "WsAudioIngest-2");
}

TEST(WsAudioIngest, ACapacityBelowOneIsOne) {
  Harness h(0);
  EXPECT_EQ(h.ingest().queue_capacity(), 1u);
  h.ingest().stop();  // no worker: returns at once
  EXPECT_FALSE(h.ingest().is_running());
}

}  // namespace
}  // namespace corvane::audio
