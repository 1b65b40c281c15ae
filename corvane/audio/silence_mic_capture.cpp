/*
 * Stands in for a microphone by feeding zero samples to the ring at real-time pace from its own
 * thread. start launches capture_loop, which passes each chunk through noise suppression, then to
 * the hook, then to the ring; stop and the destructor raise a flag, wake the loop and join it. The
 * flag is guarded by the mutex, while the running, warm and suppression states are atomics that
 * can be read without it. The device queries return fixed answers.
 */
#include "corvane/audio/silence_mic_capture.h"

#include <chrono>

#include "base/json.h"
#include "base/log.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.mic_capture");
  return log;
}

// Multiplied before dividing, because the integer quotient of samples by rate would be 0: 512 *
// 1000 / 16000 gives 32 ms.
constexpr auto kChunkDuration = std::chrono::milliseconds(VAD_CHUNK_SAMPLES * 1000 / SAMPLE_RATE);

}  // namespace

SilenceMicCapture::SilenceMicCapture(AudioRingBuffer& ring, RawAudioHook on_raw_audio,
                                     NoiseCanceller* noise_canceller)
    : ring_(ring), on_raw_audio_(std::move(on_raw_audio)), noise_canceller_(noise_canceller) {}

SilenceMicCapture::~SilenceMicCapture() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the loop cannot check the flag, miss the change and then sleep
    // through the notify.
    stop_requested_ = true;
  }
  wake_.notify_all();
  // The loop uses the ring, the hook and the canceller, so it has to end before the members go.
  // The ring and the canceller are not owned and must outlive this object.
  if (thread_.joinable()) thread_.join();
}

std::vector<DeviceCatalogEntry> SilenceMicCapture::list_devices() { return {}; }

std::int64_t SilenceMicCapture::sync_local_devices(const base::Json&) { return 0; }

base::Json SilenceMicCapture::switch_device(const std::optional<std::string>&, const std::optional<std::string>&,
                                            const std::optional<std::string>&, bool) {
  base::Json result = base::Json::object();
  result["success"] = false;
  result["error"] = "This build has no microphone devices (silence source only)";
  return result;
}

base::Json SilenceMicCapture::selection_context() const {
  base::Json context = base::Json::object();
  context["requested_device"] = base::Json::object();
  context["resolved_device"] = base::Json::object();
  base::Json opened = base::Json::object();
  opened["device_name"] = SILENCE_DEVICE_NAME;
  context["opened_device"] = std::move(opened);
  context["fallback_reason"] = "";
  return context;
}

base::Json SilenceMicCapture::current_device_payload() const {
  base::Json device = base::Json::object();
  device["device_id"] = "";
  device["device_name"] = SILENCE_DEVICE_NAME;
  device["windows_endpoint_id"] = "";
  device["hostapi"] = "";
  device["is_default"] = true;
  return device;
}

std::optional<std::string> SilenceMicCapture::device_name() const { return std::nullopt; }
std::optional<std::string> SilenceMicCapture::device_id() const { return std::nullopt; }
std::optional<std::string> SilenceMicCapture::windows_endpoint_id() const { return std::nullopt; }
bool SilenceMicCapture::is_running() const { return running_; }
bool SilenceMicCapture::is_warm_held() const { return warm_held_; }
std::int64_t SilenceMicCapture::capture_rate() const { return SAMPLE_RATE; }

void SilenceMicCapture::start() {
  if (running_) return;
  if (thread_.joinable()) thread_.join();
  // Reads and clears the hold in one step; the old value is used just for the log line.
  const bool resumed = warm_held_.exchange(false);
  {
    std::lock_guard lock(mutex_);
    // Left set by the previous stop; without the reset the new loop would end before its first
    // chunk.
    stop_requested_ = false;
  }
  running_ = true;
  thread_ = std::thread(&SilenceMicCapture::capture_loop, this);
  logger().info("Mic capture started (device={}, rate={}, warm_resume={})", SILENCE_DEVICE_NAME, SAMPLE_RATE,
                resumed ? "True" : "False");
}

void SilenceMicCapture::stop(bool hold_warm) {
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
  }
  wake_.notify_all();
  // Once this returns, the loop writes no more to the ring. Calling stop from the raw-audio hook
  // would make the capture thread join itself.
  if (thread_.joinable()) thread_.join();
  const bool was_running = running_.exchange(false);
  // Set even when nothing was running, so stop(true) on an idle capture also marks it warm.
  warm_held_ = hold_warm;
  if (hold_warm) {
    logger().info("Mic capture paused (held warm for the next start)");
  } else if (was_running) {
    logger().info("Mic capture stopped");
  }
}

// Opens nothing and changes no state; each branch logs why there is nothing to warm.
void SilenceMicCapture::prewarm() {
  if (running_) {
    logger().info("mic_prewarm skipped reason=running");
  } else if (warm_held_) {
    logger().info("mic_prewarm skipped reason=already_warm");
  } else {
    logger().info("mic_prewarm skipped reason=not_native_candidate device={}", SILENCE_DEVICE_NAME);
  }
}

bool SilenceMicCapture::krisp_active() const { return noise_canceller_ != nullptr && krisp_enabled_; }
void SilenceMicCapture::set_krisp_enabled(bool enabled) { krisp_enabled_ = enabled; }

std::vector<std::int16_t> SilenceMicCapture::apply_noise_suppression(std::span<const std::int16_t> pcm) {
  // krisp_active includes the null check that this dereference relies on.
  if (krisp_active()) return noise_canceller_->process(pcm);
  return {pcm.begin(), pcm.end()};
}

void SilenceMicCapture::capture_loop() {
  const std::vector<std::int16_t> silence(VAD_CHUNK_SAMPLES, 0);
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (!stop_requested_) {
    // Released while the chunk is processed, so stop can set its flag without waiting for the hook
    // or the ring.
    lock.unlock();
    const std::vector<std::int16_t> chunk = apply_noise_suppression(silence);
    if (on_raw_audio_) {
      // A std::exception from the hook costs just that call; the chunk still goes to the ring.
      try {
        on_raw_audio_(chunk, SAMPLE_RATE);
      } catch (const std::exception& e) {
        logger().warning("on_raw_audio callback failed: {}", e.what());
      }
    }
    ring_.write(chunk);
    // Advances from the last deadline, not from the present time, so processing time does not add
    // up as drift. If a chunk takes 5 ms the wait is about 27 ms; after a late chunk the deadline
    // may have passed, and the loop catches up without sleeping.
    next += kChunkDuration;
    lock.lock();
    wake_.wait_until(lock, next, [this] { return stop_requested_; });
  }
}

}  // namespace corvane::audio
