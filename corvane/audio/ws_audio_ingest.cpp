/*
 * Carries phone audio from the submitting thread, through noise suppression on a worker thread,
 * into the ring buffer. start creates a Worker with its own queue, submit copies frames into it,
 * worker_main hands them one by one to process, and stop queues a marker behind the last frame and
 * waits for done. The thread holds shared pointers to its Worker and to Counters, so both stay
 * alive when a stuck worker is left behind. The ingest, worker and counter mutexes are never held
 * two at a time, so there is no lock order to keep; a change that nests them has to introduce one.
 */
#include "corvane/audio/ws_audio_ingest.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/duration.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"

namespace corvane::audio {

// Frames are copied straight into samples: the wire order is the host's.
static_assert(std::endian::native == std::endian::little, "phone frames are little-endian PCM");

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.websocket_ingest");
  return log;
}

// The steady clock keeps measured durations right when the system time is changed.
std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The collaborators and the session counters, shared with every worker, so
// that a retired worker still running after the ingest is gone touches
// nothing freed.
struct WebSocketAudioIngest::Counters {
  // Set in the constructor before any worker exists and only read afterwards, so the worker calls
  // them without taking the mutex.
  Suppress suppress;
  Write write;
  std::string name;

  mutable std::mutex mutex;
  std::int64_t submitted = 0;
  std::int64_t processed = 0;
  std::int64_t dropped = 0;
  std::int64_t swallowed = 0;
  std::int64_t queue_max_depth = 0;
  std::int64_t input_samples = 0;
  std::int64_t process_ns_total = 0;
  std::int64_t process_ns_max = 0;
  std::int64_t abandoned_workers = 0;  // over the ingest's lifetime

  // Leaves abandoned_workers alone, since that count spans sessions.
  void reset_session() {
    std::lock_guard lock(mutex);
    submitted = processed = dropped = swallowed = queue_max_depth = input_samples = 0;
    process_ns_total = process_ns_max = 0;
  }
};

// One session's consumer: its own queue, thread and retire flag.
struct WebSocketAudioIngest::Worker {
  // Either a frame or the stop marker. odd_bytes travels with the frame so that the worker reports
  // a malformed one, not the submitting thread.
  struct Item {
    std::vector<std::int16_t> samples;
    bool odd_bytes = false;
    bool stop_marker = false;
  };

  explicit Worker(std::string thread_name) : name(std::move(thread_name)) {}

  const std::string name;
  // Guards queue, stop_requested and done.
  std::mutex mutex;
  // Serves both directions: new items and retirement wake the worker, done wakes stop. Each waiter
  // therefore has to test its own condition again after waking.
  std::condition_variable wake;
  std::deque<Item> queue;
  bool stop_requested = false;  // the marker is queued
  bool done = false;            // the thread body has ended
  // Atomic because the worker reads it outside the mutex, in its loop and in the middle of
  // processing a frame.
  std::atomic<bool> retired{false};
  std::thread thread;

  // Behind every frame already queued. The marker may take one slot beyond
  // the capacity, so a stop never waits for a stuck worker to make room.
  void request_stop() {
    {
      std::lock_guard lock(mutex);
      if (stop_requested) return;
      stop_requested = true;
      Item marker;
      marker.stop_marker = true;
      queue.push_back(std::move(marker));
    }
    wake.notify_all();
  }
};

// The capacity is raised to at least 1: with 0, submit would find an empty queue full and pop from
// it.
WebSocketAudioIngest::WebSocketAudioIngest(Suppress suppress, Write write, std::size_t max_queued_chunks,
                                           std::string name)
    : counters_(std::make_shared<Counters>()),
      capacity_(std::max<std::size_t>(1, max_queued_chunks)),
      name_(std::move(name)) {
  counters_->suppress = std::move(suppress);
  counters_->write = std::move(write);
  counters_->name = name_;
}

WebSocketAudioIngest::~WebSocketAudioIngest() {
  if (is_running()) stop(0.5);
}

// Hands out a shared pointer, so the caller's worker stays valid even if stop clears worker_
// meanwhile.
std::shared_ptr<WebSocketAudioIngest::Worker> WebSocketAudioIngest::current() const {
  std::lock_guard lock(worker_mutex_);
  return worker_;
}

bool WebSocketAudioIngest::is_running() const {
  const std::shared_ptr<Worker> worker = current();
  if (!worker) return false;
  std::lock_guard lock(worker->mutex);
  return !worker->done;
}

void WebSocketAudioIngest::start() {
  if (is_running()) return;
  counters_->reset_session();
  // Has no lock of its own, so start must not run on two threads at once.
  ++generation_;
  auto worker = std::make_shared<Worker>(name_ + "-" + std::to_string(generation_));
  // The thread gets its own copies of both pointers and no pointer to the ingest, which it may
  // outlive.
  worker->thread = std::thread(&WebSocketAudioIngest::worker_main, worker, counters_);
  std::shared_ptr<Worker> previous;
  {
    // Only the swap happens under the lock; joining here would block every caller of current().
    std::lock_guard lock(worker_mutex_);
    previous = std::exchange(worker_, std::move(worker));
  }
  // A worker that ended on its own (it never does before its stop marker,
  // but a start must not leak one) is joined here.
  if (previous && previous->thread.joinable()) previous->thread.join();
}

bool WebSocketAudioIngest::submit(std::span<const std::uint8_t> frame) {
  if (frame.empty()) return true;
  const std::shared_ptr<Worker> worker = current();
  if (!worker) return false;
  {
    // Counted before the stop check, so a frame refused while stopping still counts as submitted,
    // though not as dropped.
    std::lock_guard lock(counters_->mutex);
    ++counters_->submitted;
  }
  Worker::Item item;
  // Rounded up so that an odd byte fits: 5 bytes give 3 samples, the last with a zero high byte.
  item.samples.resize((frame.size() + 1) / 2, 0);
  std::memcpy(item.samples.data(), frame.data(), frame.size());
  item.odd_bytes = frame.size() % 2 != 0;

  bool dropped = false;
  std::size_t depth = 0;
  {
    std::lock_guard lock(worker->mutex);
    // Behind the stop marker a frame would never be processed; dropping an
    // older frame for it would lose audio for nothing.
    if (worker->stop_requested) return false;
    // At a capacity of 125, a frame arriving behind 125 waiting ones pushes out the first; the
    // depth stays at 125 and the newest audio is kept.
    if (worker->queue.size() >= capacity_) {
      worker->queue.pop_front();
      dropped = true;
    }
    worker->queue.push_back(std::move(item));
    depth = worker->queue.size();
  }
  worker->wake.notify_one();

  std::int64_t dropped_total = 0;
  {
    std::lock_guard lock(counters_->mutex);
    counters_->queue_max_depth = std::max(counters_->queue_max_depth, static_cast<std::int64_t>(depth));
    if (dropped) dropped_total = ++counters_->dropped;
  }
  // Logs totals 1, 50, 100 and so on, so that a long overflow does not flood the log. The total
  // was taken under the lock, so no two drops see the same number.
  if (dropped && (dropped_total == 1 || dropped_total % DROP_LOG_EVERY == 0)) {
    logger().warning("{} queue full \u2014 dropped oldest frame (dropped_total={}, depth={})", name_, dropped_total,
                     depth);
  }
  return !dropped;
}

void WebSocketAudioIngest::stop(double timeout_s) {
  const std::shared_ptr<Worker> worker = current();
  if (!worker) return;
  worker->request_stop();
  bool ended = false;
  std::size_t queued = 0;
  {
    std::unique_lock lock(worker->mutex);
    // The wait gives up the mutex, which the worker needs to drain its queue. A negative timeout
    // counts as 0.
    ended = worker->wake.wait_for(lock, base::seconds(std::max(0.0, timeout_s)), [&] { return worker->done; });
    queued = worker->queue.size();
  }
  // done is the last state the thread body sets, so this join waits only for its final notify and
  // return.
  if (ended) {
    worker->thread.join();
  } else {
    worker->retired = true;
    worker->wake.notify_all();
    // The thread may be the last owner of its Worker and destroy it; a std::thread still joinable
    // at that point would end the program.
    worker->thread.detach();
    {
      std::lock_guard lock(counters_->mutex);
      ++counters_->abandoned_workers;
    }
    logger().warning("{} did not exit within {:.1f}s; retired without join (queued={}) \u2014 it will discard its "
                     "frame and exit on wake",
                     name_, timeout_s, queued);
  }
  std::lock_guard lock(worker_mutex_);
  if (worker_ == worker) worker_.reset();
}

std::size_t WebSocketAudioIngest::queue_depth() const {
  const std::shared_ptr<Worker> worker = current();
  if (!worker) return 0;
  std::lock_guard lock(worker->mutex);
  return worker->queue.size();
}

std::int64_t WebSocketAudioIngest::dropped_chunks() const {
  std::lock_guard lock(counters_->mutex);
  return counters_->dropped;
}

std::int64_t WebSocketAudioIngest::processed_chunks() const {
  std::lock_guard lock(counters_->mutex);
  return counters_->processed;
}

std::int64_t WebSocketAudioIngest::abandoned_workers() const {
  std::lock_guard lock(counters_->mutex);
  return counters_->abandoned_workers;
}

base::Json WebSocketAudioIngest::stats() const {
  std::lock_guard lock(counters_->mutex);
  const Counters& c = *counters_;
  base::Json stats = base::Json::object();
  stats["submitted_chunks"] = c.submitted;
  stats["processed_chunks"] = c.processed;
  stats["dropped_chunks"] = c.dropped;
  stats["swallowed_chunks"] = c.swallowed;
  stats["queue_max_depth"] = c.queue_max_depth;
  stats["queue_capacity"] = static_cast<std::int64_t>(capacity_);
  stats["input_samples"] = c.input_samples;
  // The average is 0 before the first processed frame, which avoids dividing by zero. Otherwise
  // nanoseconds become milliseconds: 3 frames in 4500000 ns give 1.5.
  stats["process_ms_avg"] =
      c.processed == 0
          ? 0.0
          : base::round_half_even(static_cast<double>(c.process_ns_total) / static_cast<double>(c.processed) / 1e6, 3);
  stats["process_ms_max"] = base::round_half_even(static_cast<double>(c.process_ns_max) / 1e6, 3);
  stats["abandoned_workers"] = c.abandoned_workers;
  return stats;
}

void WebSocketAudioIngest::process(const std::shared_ptr<Counters>& counters, Worker& worker,
                                   std::span<const std::int16_t> pcm, bool odd_bytes) {
  // Twice the padded sample count less one is the received length: 3 samples mean 5 bytes.
  // worker_main catches and logs the exception, and the frame is not counted as processed.
  if (odd_bytes) {
    throw std::invalid_argument("frame of " + std::to_string(pcm.size() * 2 - 1) +
                                " bytes does not hold whole 16-bit samples");
  }
  if (pcm.empty()) return;
  const std::int64_t t0 = monotonic_ns();
  const std::vector<std::int16_t> out = counters->suppress ? counters->suppress(pcm)
                                                           : std::vector<std::int16_t>(pcm.begin(), pcm.end());
  // Tested after the suppression call, which can take long: a retired worker
  // belongs to a finished session and must not touch the ring.
  if (!out.empty() && !worker.retired && counters->write) counters->write(out);
  // Covers the suppression and the write together.
  const std::int64_t elapsed = monotonic_ns() - t0;
  std::lock_guard lock(counters->mutex);
  ++counters->processed;
  counters->input_samples += static_cast<std::int64_t>(pcm.size());
  // A swallowed frame is counted as processed too.
  if (out.empty()) ++counters->swallowed;
  counters->process_ns_total += elapsed;
  counters->process_ns_max = std::max(counters->process_ns_max, elapsed);
}

void WebSocketAudioIngest::worker_main(std::shared_ptr<Worker> worker, std::shared_ptr<Counters> counters) {
  // Named before the first frame; the kernel keeps 15 characters.
  pthread_setname_np(pthread_self(), worker->name.substr(0, 15).c_str());
  while (!worker->retired) {
    Worker::Item item;
    {
      std::unique_lock lock(worker->mutex);
      // Testing retired as well lets a worker with an empty queue end instead of waiting on.
      worker->wake.wait(lock, [&] { return !worker->queue.empty() || worker->retired; });
      if (worker->retired) break;
      // Moved out so that the mutex is free during suppression and submit does not wait for it.
      item = std::move(worker->queue.front());
      worker->queue.pop_front();
    }
    if (item.stop_marker || worker->retired) break;
    // One failing frame is logged and skipped; the worker goes on with the next.
    try {
      process(counters, *worker, item.samples, item.odd_bytes);
    } catch (const std::exception&) {
      logger().warning("{} failed to process a frame\n{}", worker->name, base::describe_failure(std::current_exception()));
    }
  }
  {
    // Set under the mutex that stop holds while testing it; otherwise the notify could fall
    // between that test and the wait and be missed.
    std::lock_guard lock(worker->mutex);
    worker->done = true;
  }
  worker->wake.notify_all();
}

}  // namespace corvane::audio
