#pragma once
// The engine's audio ring: the hand-off between the threads that produce
// 16 kHz mono PCM (the capture callback, the audio thread, the phone-audio
// worker) and the two readers on the event loop, voice activity in 32 ms
// chunks and recognition at its own cadence and wire rate.
//
// One ring lives as long as the engine and is only reset between sessions.
// A write stores its samples once; each reader has its own accumulator of
// views of those copies, so a slow reader never starves the other. Every
// drained chunk is stamped with its place on one capture clock (source
// samples since the last reset), so a word timed by recognition can be
// looked up against the voice-activity decision of the same instant.
//
// Each reset starts a new generation. A recognition reader is bound to the
// generation it was opened in: it never sees audio written after the reset
// that superseded it, but it still drains what its own session left behind
// (a stopped session's client may still be reconnecting while the next one
// starts), and then ends.
//
// Writers take the one mutex briefly and reach the readers only by posting
// a wake-up to the bound loop; they never wait on it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/task_group.h"
#include "corvane/audio/config.h"
#include "corvane/audio/resampling.h"
#include "corvane/audio/sample_block.h"
#include "corvane/audio/stt_backlog_policy.h"

namespace boost::asio {
class io_context;
}

namespace corvane::audio {

// How long a voice-activity stage may judge nothing before the recognition
// audio stops waiting for it.
inline constexpr double VAD_GATE_STALL_SECONDS = 3.0;

// Source samples to capture-clock milliseconds, rounded down.
constexpr std::int64_t capture_samples_to_ms(std::int64_t samples) { return samples * 1000 / VAD_SAMPLE_RATE_HZ; }

// Where a drained chunk starts on the capture clock. Positions of different
// generations are never compared.
struct CapturePosition {
  std::int64_t start_ms = 0;
  std::int64_t generation = 0;
  bool operator==(const CapturePosition&) const = default;
};

struct VadChunk {
  std::vector<std::int16_t> pcm;  // VAD_CHUNK_SAMPLES samples
  CapturePosition position;
  bool operator==(const VadChunk&) const = default;
};

// One recognition chunk: signed 16-bit little-endian PCM at the wire rate,
// stamped with the position of its first source sample.
struct SttChunk {
  std::vector<std::uint8_t> pcm;
  CapturePosition position;
  bool operator==(const SttChunk&) const = default;
};

// A recognition chunk as it leaves the ring, still at the source rate.
// `ends_tail` marks the last audio of a flushed tail, which may be empty.
struct SourceChunk {
  std::vector<std::int16_t> pcm;
  CapturePosition position;
  bool ends_tail = false;
  bool operator==(const SourceChunk&) const = default;
};

// The recognition chunk size and wire rate the ring drains at.
struct RingFormat {
  std::int64_t stt_source_samples = 800;
  std::int64_t stt_sample_rate_hz = 16000;
  static RingFormat of(const AudioConfig& config) { return {config.stt_source_samples, config.stt_sample_rate_hz}; }
};

// Monotonic seconds.
using MonotonicClock = std::function<double()>;

struct RingOptions {
  // default_stt_backlog_policy() when absent.
  std::optional<SttBacklogPolicy> stt_backlog_policy = std::nullopt;
  // The steady clock when empty.
  MonotonicClock clock = {};
  // The engine's audio configuration when absent.
  std::optional<RingFormat> format = std::nullopt;
};

class AudioRingBuffer;
class SttChunkStream;

// The voice-activity chunks as one endless sequence on the loop.
class VadChunkStream {
 public:
  explicit VadChunkStream(AudioRingBuffer& ring) : ring_(&ring) {}
  // The next chunk, waiting for it as long as it takes. Throws
  // std::logic_error "Call bind_loop() first" before the loop is bound, and
  // the cancellation error when `token` is cancelled while waiting (the
  // accumulator is left as it was).
  boost::asio::awaitable<VadChunk> next(base::CancelToken token = {});

 private:
  AudioRingBuffer* ring_;
  bool draining_ = false;
};

// One session's view of the recognition audio, bound to one generation.
// Each chunk reaches the wire rate on its own; no filter state carries over
// from one chunk to the next.
class SttChunkReader {
 public:
  SttChunkReader(AudioRingBuffer& ring_buffer, std::int64_t generation);

  std::int64_t generation() const { return generation_; }
  // Source samples still waiting for this reader: its own generation's,
  // kept across a reset too; 0 once they have all left.
  std::int64_t backlog_samples() const;

  // A new sequence over the reader's audio.
  SttChunkStream stamped() const;

 private:
  friend class SttChunkStream;
  struct State;
  AudioRingBuffer* ring_;
  std::int64_t generation_;
  std::shared_ptr<State> state_;
};

// One sequence over a reader's chunks, on the loop.
class SttChunkStream {
 public:
  explicit SttChunkStream(SttChunkReader reader) : reader_(std::move(reader)) {}
  // The next chunk, or nothing once the generation is superseded and its
  // audio has all left. Throws the cancellation error when `token` is
  // cancelled while waiting.
  boost::asio::awaitable<std::optional<SttChunk>> next(base::CancelToken token = {});

 private:
  SttChunkReader reader_;
  bool draining_ = false;
};

class AudioRingBuffer {
 public:
  using MonotonicClock = audio::MonotonicClock;

  explicit AudioRingBuffer(RingOptions options = {});
  AudioRingBuffer(const AudioRingBuffer&) = delete;
  AudioRingBuffer& operator=(const AudioRingBuffer&) = delete;

  // Binds the engine's loop: from here on writes wake the readers there. A
  // later call replaces the loop and the readers' events.
  void bind_loop(boost::asio::io_context& loop);
  bool loop_bound() const;

  // Appends captured 16 kHz mono audio. Any thread. An empty write changes
  // nothing. While the recognition reader stalls, the backlog cap drops the
  // oldest unsent audio on every write; one stall's drops make one log line,
  // written at the first write that drops nothing (or at the reset).
  void write(std::span<const std::int16_t> samples);

  // Starts the next generation: both accumulators and cursors start over,
  // and the capture-live watch is disarmed. The superseded generation's
  // undrained recognition audio is kept, flushed, for its readers.
  void reset();
  std::int64_t generation() const;

  // ---- voice activity ----
  VadChunkStream iter_vad_chunks_stamped() { return VadChunkStream(*this); }
  // One chunk when a whole one is waiting.
  std::optional<VadChunk> drain_vad_stamped();
  // Samples the voice-activity cap has dropped since the last reset.

  // ---- recognition behind voice activity ----
  // While a voice-activity stage is attached, the recognition reader takes
  // a chunk only once that stage has judged the audio before it: no audio
  // after a pause it reports reaches the proxy ahead of the report, however
  // far a busy machine has let it fall behind capture. The stop's
  // tail flush, a stage that judged nothing of the waiting audio for
  // VAD_GATE_STALL_SECONDS and a backlog at half the recognition cap let the
  // audio go regardless. Any thread.
  void attach_vad_gate();
  void detach_vad_gate();
  // The stage has judged `generation`'s audio up to `end_ms` (capture
  // clock).
  void note_vad_judged(std::int64_t end_ms, std::int64_t generation);

  // ---- recognition ----
  // Throws std::logic_error "Call bind_loop() first" before bind_loop.
  SttChunkReader open_stt_reader();
  // Lets the last partial chunk out: from now until the next reset, a drain
  // that finds less than a whole chunk takes what there is, so audio that
  // the stop still writes (queued phone frames) leaves too. Any thread.
  void request_stt_tail_flush();
  // Requests the flush and drains once, at the wire rate, without the
  // generation gate.
  std::optional<std::vector<std::int16_t>> flush_stt_tail();
  // Samples of the current generation waiting for the recognition reader.
  std::int64_t stt_backlog_samples() const;
  double stt_backlog_seconds() const;
  std::int64_t stt_dropped_ms_total() const;
  // The reader's drain: one chunk of `generation`'s audio, or nothing. The
  // generation test and the drain are one step under the lock, so no reset
  // falls between them.
  std::optional<SourceChunk> drain_stt_if_current(std::int64_t generation);
  // Waits until the recognition event is set, then clears it.
  boost::asio::awaitable<void> wait_for_stt_activity(base::CancelToken token = {});

  const RingFormat& format() const { return format_; }

  // ---- capture-live gate ----
  // Starts watching for the next write: the first write after arming
  // records the milliseconds since `t0` (monotonic seconds; now when
  // absent). When recognition audio is already waiting (a primed or warm
  // capture) the watch fires at once.
  void arm_capture_live(std::optional<double> t0 = std::nullopt);
  // Blocking (never on the loop): waits up to `timeout_s` for the watch and
  // returns its milliseconds; on time-out disarms it, warns and returns
  // nothing (or the value of a write that landed at the very edge).
  std::optional<std::int64_t> await_capture_live(double timeout_s = 0.5);
  std::optional<std::int64_t> capture_live_ms() const;

 private:
  friend class VadChunkStream;
  friend class SttChunkReader;

  // The loop binding; replaced whole by bind_loop, read by writers under
  // the lock.
  struct LoopBinding {
    boost::asio::io_context* loop = nullptr;
    base::AsyncEvent vad_event;
    base::AsyncEvent stt_event;
  };
  // One generation's recognition audio and its flush state.
  struct SttSide {
    std::deque<SampleBlock> blocks;
    std::int64_t samples = 0;
    std::int64_t cursor = 0;
    bool flush = false;      // a tail flush holds
    bool tail_owed = false;  // the flush has not yet ended a tail
  };
  struct RetiredSide {
    std::int64_t generation = 0;
    SttSide side;
  };

  double now() const;
  std::shared_ptr<const LoopBinding> binding() const;
  std::optional<SourceChunk> drain_side(SttSide& side, std::int64_t generation);
  // Under the lock: the current generation's next chunk waits for the
  // voice-activity stage.
  bool stt_waits_for_vad() const;
  std::int64_t backlog_of(std::int64_t generation) const;
  static void post_set(const std::shared_ptr<const LoopBinding>& binding, bool vad, bool stt);

  const RingFormat format_;
  const SttBacklogPolicy stt_backlog_policy_;
  const MonotonicClock clock_;

  mutable std::mutex mutex_;
  std::shared_ptr<const LoopBinding> binding_;
  std::deque<SampleBlock> vad_accum_;
  std::int64_t vad_accum_samples_ = 0;
  std::int64_t vad_cursor_samples_ = 0;
  int vad_gate_holders_ = 0;
  // The current generation's audio the stage has judged, and when it last
  // judged some (monotonic seconds).
  std::optional<std::int64_t> vad_judged_ms_;
  double vad_judged_at_s_ = 0.0;
  // When the recognition audio now waiting began to wait.
  double stt_waiting_since_s_ = 0.0;
  SttSide stt_;
  std::optional<RetiredSide> retired_;
  std::int64_t stt_dropped_ms_total_ = 0;
  std::int64_t generation_ = 0;

  std::condition_variable capture_live_cv_;
  bool capture_live_armed_ = false;
  std::optional<double> capture_live_t0_;
  std::optional<std::int64_t> capture_live_ms_;
};

}  // namespace corvane::audio

template <>
struct std::hash<corvane::audio::CapturePosition> {
  std::size_t operator()(const corvane::audio::CapturePosition& p) const noexcept {
    return std::hash<std::int64_t>()(p.start_ms) * 31u + std::hash<std::int64_t>()(p.generation);
  }
};
