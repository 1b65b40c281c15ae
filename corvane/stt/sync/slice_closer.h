#pragma once
// The loop-side half of the sync-slice client: it takes the session's PCM
// chunk by chunk and the voice model's pause states, decides where slices
// end and cuts them. It owns no socket, no timer and no thread: the client
// arms the close timer and runs the flushes it asks for on its own loop,
// and reads the clock through a hook, so tests drive it on a fake clock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/stt/sync/closer_settings.h"
#include "corvane/stt/sync/slice_scheduler.h"

namespace corvane {

enum class PauseState;

inline constexpr std::int64_t kSyncBytesPerMs = 32;  // 16 kHz, 16-bit mono

// One closed slice on its way to recognition.
struct SyncSlice {
  std::string pcm = {};
  std::int64_t seq = 0;
  CloseReason reason = CloseReason::stop;
  double speech_end_ts = 0.0;  // monotonic seconds of the last loud chunk, 0.0 if none
  std::uint64_t generation = 0;  // the closer's run: slices of an older one are stale
};

// RMS of signed 16-bit little-endian samples (a trailing odd byte ignored),
// in int16 units; 0.0 without samples.
double chunk_rms(std::string_view pcm);

class SliceCloser {
 public:
  struct Hooks {
    std::function<double()> now;  // the engine's monotonic clock, seconds
    // Arm the one close timer: after `grace_s`, call fire_timer(token).
    std::function<void(CloseReason reason, double grace_s, std::uint64_t token)> arm_timer;
    // Start a flush of `reason` on the loop, at once (immediate closes).
    std::function<void(CloseReason reason)> close_now;
    // A cut slice: the client posts it and emits its transcript in order.
    std::function<void(SyncSlice slice)> launch;
    // Slice jobs still under way, for the close log line.
    std::function<std::size_t()> in_flight;
  };

  SliceCloser(CloserSettings settings, Hooks hooks);

  CloserSettings& settings() { return settings_; }
  const CloserSettings& settings() const { return settings_; }
  SyncSliceScheduler& scheduler() { return scheduler_; }

  // One chunk of captured audio (empty chunks change nothing).
  void on_pcm(std::string_view chunk);
  // One voice-model state, applied on the loop.
  void on_vad_state(PauseState state);
  // The close timer armed with `token` has run out its grace.
  void fire_timer(std::uint64_t token);
  // Cut, hold, drop or recycle the open slice for `reason`.
  void flush(CloseReason reason);
  // From now on only "stop" closes cut; asks the scheduler to close.
  void begin_stop();
  // Put a failed slice back at the head of the buffer when it is the newest
  // of this run and fits under the maximum slice age.
  void rebuffer_failed_slice(const SyncSlice& slice);
  // A new session: buffers, counters, the timer and the numbering start
  // again; slices of the previous run become stale.
  void reset();

  bool timer_armed() const { return timer_armed_; }
  std::optional<CloseReason> pending_reason() const { return pending_reason_; }
  void cancel_timer();

  std::int64_t pcm_duration_ms() const { return static_cast<std::int64_t>(pcm_.size()) / kSyncBytesPerMs; }
  std::int64_t utterance_ms() const;
  std::int64_t close_floor_ms(CloseReason reason) const;
  double last_speech_ts() const { return last_speech_ts_; }
  std::int64_t job_seq() const { return job_seq_; }
  std::uint64_t generation() const { return generation_; }
  bool closing() const { return closing_; }
  bool vad_paused() const { return vad_paused_; }
  std::int64_t silence_ms() const { return silence_ms_; }
  std::int64_t leading_pre_roll_ms() const { return leading_pre_roll_ms_; }
  const std::string& pcm() const { return pcm_; }
  const std::string& pre_roll() const { return pre_roll_; }

 private:
  bool chunk_is_quiet(std::string_view chunk);
  bool voice_holds_utterance() const;
  void push_pre_roll(std::string_view bytes);
  void append_to_slice(std::string_view chunk);
  void schedule_timer(CloseReason reason);
  void recycle_false_onset(CloseReason reason);

  CloserSettings settings_;
  Hooks hooks_;
  SyncSliceScheduler scheduler_;

  std::string pcm_;
  std::string pre_roll_;
  std::int64_t leading_pre_roll_ms_ = 0;
  std::int64_t silence_ms_ = 0;
  double peak_rms_ = 0.0;
  double last_speech_ts_ = 0.0;
  bool vad_seen_ = false;
  PauseState vad_state_;
  bool vad_paused_ = false;
  bool closing_ = false;
  bool timer_armed_ = false;
  std::uint64_t timer_token_ = 0;
  std::optional<CloseReason> pending_reason_;
  std::int64_t job_seq_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace corvane
