#include "corvane/audio/ws_audio_ingest.h"

#include <chrono>
#include <utility>

#include "base/duration.h"
#include "base/log.h"

namespace corvane::audio {

namespace {
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.ws_ingest");
  return log;
}
constexpr const char* kWorkerName = "WebSocketAudioIngest worker";
}  // namespace

// State shared by the loop and one worker thread; a retired worker keeps its
// own copy alive until it exits.
struct WebSocketAudioIngest::Worker {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::vector<std::uint8_t>> queue;
  bool stopping = false;
  bool exited = false;
  bool retired = false;  // abandoned by stop: discard everything and exit
  std::int64_t dropped = 0;
  std::int64_t processed = 0;
  std::thread thread;
};

WebSocketAudioIngest::WebSocketAudioIngest(Suppress suppress, Write write, std::size_t queue_capacity)
    : suppress_(std::move(suppress)), write_(std::move(write)), capacity_(queue_capacity == 0 ? 1 : queue_capacity) {}

WebSocketAudioIngest::~WebSocketAudioIngest() {
  if (worker_) stop(0.5);
}

void WebSocketAudioIngest::start() {
  if (is_running()) return;
  auto worker = std::make_shared<Worker>();
  worker->thread = std::thread(&WebSocketAudioIngest::worker_main, worker, suppress_, write_);
  worker_ = std::move(worker);
}

bool WebSocketAudioIngest::submit(std::span<const std::uint8_t> frame) {
  if (!worker_) return false;
  bool kept = true;
  {
    std::lock_guard lock(worker_->mutex);
    if (worker_->stopping || worker_->exited) return false;
    if (worker_->queue.size() >= capacity_) {
      worker_->queue.pop_front();
      ++worker_->dropped;
      kept = false;
    }
    worker_->queue.emplace_back(frame.begin(), frame.end());
  }
  worker_->wake.notify_one();
  return kept;
}

void WebSocketAudioIngest::stop(double timeout_s) {
  if (!worker_) return;
  std::shared_ptr<Worker> worker = std::move(worker_);
  worker_.reset();
  std::unique_lock lock(worker->mutex);
  worker->stopping = true;
  worker->wake.notify_all();
  const auto bound = base::seconds(timeout_s);
  if (worker->wake.wait_for(lock, bound, [&] { return worker->exited; })) {
    lock.unlock();
    worker->thread.join();
    return;
  }
  const std::size_t queued = worker->queue.size();
  worker->retired = true;
  worker->queue.clear();
  lock.unlock();
  worker->thread.detach();
  ++abandoned_;
  logger().warning("{} did not exit within {:.1f}s; retired without join (queued={}) \u2014 it will discard its frame "
                   "and exit on wake",
                   kWorkerName, timeout_s, queued);
}

bool WebSocketAudioIngest::is_running() const {
  if (!worker_) return false;
  std::lock_guard lock(worker_->mutex);
  return !worker_->exited;
}

std::size_t WebSocketAudioIngest::queue_depth() const {
  if (!worker_) return 0;
  std::lock_guard lock(worker_->mutex);
  return worker_->queue.size();
}

std::int64_t WebSocketAudioIngest::dropped_chunks() const {
  if (!worker_) return 0;
  std::lock_guard lock(worker_->mutex);
  return worker_->dropped;
}

std::int64_t WebSocketAudioIngest::processed_chunks() const {
  if (!worker_) return 0;
  std::lock_guard lock(worker_->mutex);
  return worker_->processed;
}

std::int64_t WebSocketAudioIngest::abandoned_workers() const { return abandoned_; }

void WebSocketAudioIngest::worker_main(std::shared_ptr<Worker> worker, Suppress suppress, Write write) {
  for (;;) {
    std::vector<std::uint8_t> frame;
    {
      std::unique_lock lock(worker->mutex);
      worker->wake.wait(lock, [&] { return worker->stopping || !worker->queue.empty(); });
      if (worker->retired || worker->queue.empty()) break;  // stopping, nothing left
      frame = std::move(worker->queue.front());
      worker->queue.pop_front();
    }
    std::vector<std::int16_t> pcm(frame.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(frame[2 * i]) |
                                         static_cast<std::uint16_t>(frame[2 * i + 1]) << 8);
    }
    try {
      if (suppress) pcm = suppress(pcm);
      {
        std::lock_guard lock(worker->mutex);
        if (worker->retired) break;
      }
      if (write) write(pcm);
    } catch (const std::exception& e) {
      logger().debug("Phone audio frame dropped: {}", e.what());
    }
    std::lock_guard lock(worker->mutex);
    ++worker->processed;
  }
  std::lock_guard lock(worker->mutex);
  worker->exited = true;
  worker->wake.notify_all();
}

}  // namespace corvane::audio
