/*
 * Carries captured audio from the writing threads to the voice-activity and recognition readers on
 * the event loop. A write copies its samples once, queues views of that copy on two independent
 * accumulators under the mutex, and posts a wake-up after the lock is released. The readers are
 * coroutines that wait for their event, clear it, then drain until a drain yields nothing.
 * Recognition chunks can also be held behind voice activity's judgement, and are converted to the
 * wire rate outside the lock. A reset moves the recognition side into a retired slot under its old
 * generation number, so a drain picks its queue by generation. The bind must come before a reader
 * is opened or waits.
 */
#include "corvane/audio/ring_buffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "base/duration.h"
#include "base/log.h"

namespace corvane::audio {

namespace {

namespace asio = boost::asio;

constexpr const char* kUnboundMessage = "Call bind_loop() first";

// Built on first use; the language makes that initialisation thread-safe, which matters because
// writers and readers log from different threads.
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.ring_buffer");
  return log;
}

// The epoch of this clock is arbitrary, so only differences between two readings mean anything.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whole milliseconds, rounded down.
std::int64_t elapsed_ms(double since, double now) { return static_cast<std::int64_t>((now - since) * 1000.0); }

// Copies the oldest `n` samples out of `blocks` (which hold at least that
// many), moving the views past them.
std::vector<std::int16_t> take_front(std::deque<SampleBlock>& blocks, std::int64_t& count, std::size_t n) {
  // With n = 800 and queued blocks of 500 and 500, the first pass takes and pops a whole block,
  // the second takes 300 and leaves a view of 200. With n = 0 the loop never runs, so an empty
  // queue is allowed; otherwise a short queue would make front() undefined.
  std::vector<std::int16_t> out;
  out.reserve(n);
  while (out.size() < n) {
    SampleBlock& head = blocks.front();
    const std::size_t take = std::min(n - out.size(), head.size());
    const std::span<const std::int16_t> samples = head.samples();
    out.insert(out.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
    if (take == head.size()) {
      // Popping comes after the insert because `samples` views the block's data.
      blocks.pop_front();
    } else {
      head = head.without_first(take);
    }
  }
  // The caller's running total must match the queue, since the drains decide by the total and not
  // by walking the blocks.
  count -= static_cast<std::int64_t>(n);
  return out;
}

// Shifting an unsigned copy gives the same byte order on every host and keeps the sign bits: -2
// becomes 0xFFFE and leaves as FE, FF.
std::vector<std::uint8_t> little_endian_bytes(std::span<const std::int16_t> samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto u = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(u & 0xff);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
  }
  return bytes;
}

// Nothing means the wire already runs at the source rate and no filter is needed. From 16 kHz to
// 24 kHz the factors are 3/2, so an 800-sample chunk becomes 1200 samples.
std::optional<PolyphaseResampler> wire_resampler(const RingFormat& format) {
  if (format.stt_sample_rate_hz == VAD_SAMPLE_RATE_HZ) return std::nullopt;
  const ResampleFactors factors = compute_resample_factors(VAD_SAMPLE_RATE_HZ, format.stt_sample_rate_hz);
  return PolyphaseResampler(factors.up, factors.down);
}

// A source chunk at the wire rate through `resampler` (none: unchanged).
// Each chunk is converted on its own, silence assumed beyond both its ends:
// the flush leaves no filter state for the next chunk.
std::vector<std::int16_t> to_wire_rate(std::optional<PolyphaseResampler>& resampler, SourceChunk chunk) {
  if (!resampler) return std::move(chunk.pcm);
  std::vector<std::int16_t> out;
  resampler->process(std::span<const std::int16_t>(chunk.pcm), out);
  resampler->flush(out);
  return out;
}

}  // namespace

// ---- construction and the loop ------------------------------------------

AudioRingBuffer::AudioRingBuffer(RingOptions options)
    : format_(options.format ? *options.format : RingFormat::of(audio_config())),
      stt_backlog_policy_(options.stt_backlog_policy ? *options.stt_backlog_policy : default_stt_backlog_policy()),
      clock_(std::move(options.clock)) {}

// Several callers hold the mutex here, and it is not recursive, so an injected clock must not call
// back into the ring.
double AudioRingBuffer::now() const { return clock_ ? clock_() : steady_seconds(); }

// The new binding is built in full before it is published under the lock, so a writer sees either
// the old loop with the old events or the new loop with the new ones, never a mixture.
void AudioRingBuffer::bind_loop(asio::io_context& loop) {
  auto binding = std::make_shared<LoopBinding>();
  binding->loop = &loop;
  std::lock_guard lock(mutex_);
  binding_ = std::move(binding);
}

bool AudioRingBuffer::loop_bound() const { return binding() != nullptr; }

// Returns shared ownership, so the events stay alive for a caller that goes on using them after
// the lock is gone and the binding has been replaced.
std::shared_ptr<const AudioRingBuffer::LoopBinding> AudioRingBuffer::binding() const {
  std::lock_guard lock(mutex_);
  return binding_;
}

// Events are set only inside the posted handler, on the loop, and not on the calling thread. The
// handler owns copies of them and so does not depend on the binding still being current when it
// runs.
void AudioRingBuffer::post_set(const std::shared_ptr<const LoopBinding>& binding, bool vad, bool stt) {
  if (!binding || !(vad || stt)) return;
  // One handler for both readers: a block that completes a chunk for each
  // wakes the loop once.
  asio::post(*binding->loop,
             [vad_event = binding->vad_event, stt_event = binding->stt_event, vad, stt]() mutable {
               if (vad) vad_event.set();
               if (stt) stt_event.set();
             });
}

// ---- writing and resetting ------------------------------------------------

void AudioRingBuffer::write(std::span<const std::int16_t> samples) {
  if (samples.empty()) return;
  // The one copy, made before the lock so that the capture thread holds it
  // only for the bookkeeping.
  const SampleBlock block = SampleBlock::copy_of(samples);
  const auto n = static_cast<std::int64_t>(block.size());
  std::shared_ptr<const LoopBinding> binding;
  bool wake_vad = false;
  bool wake_stt = false;
  bool fired = false;
  {
    std::lock_guard lock(mutex_);
    // No ceiling: the voice-activity reader's drain bounds this side.
    vad_accum_.push_back(block);
    vad_accum_samples_ += n;

    // Audio that finds nothing waiting starts a new wait for the judgement.
    if (stt_.samples < format_.stt_source_samples) stt_waiting_since_s_ = now();
    stt_.blocks.push_back(block);
    stt_.samples += n;
    // The trim runs after the append and works on the queue itself, so the kept count has to be
    // stored straight away to agree with the blocks.
    const TrimResult stt_trim = stt_backlog_policy_.trim_accumulator(stt_.blocks, stt_.samples);
    stt_.samples = stt_trim.kept_samples;
    if (stt_trim.dropped_samples > 0) {
      // The floor of 1 keeps a zero rate in the policy from dividing by zero.
      const std::int64_t rate = std::max<std::int64_t>(1, stt_backlog_policy_.source_sample_rate_hz);
      const auto dropped_ms = static_cast<std::int64_t>(1000.0 * static_cast<double>(stt_trim.dropped_samples) /
                                                        static_cast<double>(rate));
      stt_dropped_ms_total_ += dropped_ms;
      // Dropped audio still took up time. Moving the cursor past it keeps the next chunk's stamp
      // right: after a drop of 1600 samples at 16 kHz, that chunk starts 100 ms later.
      stt_.cursor += stt_trim.dropped_samples;
      logger().info("STT backlog trimmed samples={} dropped_ms={} (kept newest {:.1f}s)", stt_trim.dropped_samples,
                    dropped_ms, stt_backlog_policy_.max_seconds);
    }

    // The value is recorded at most once per arming; later writes find the watch disarmed.
    if (capture_live_armed_ && !capture_live_ms_ && capture_live_t0_) {
      capture_live_ms_ = elapsed_ms(*capture_live_t0_, now());
      capture_live_armed_ = false;
      fired = true;
      logger().info(
          "capture_live first_ring_write_ms={} (session_start\u2192audio entering ring for STT backlog; not "
          "overlay/Starting UI)",
          *capture_live_ms_);
    }
    // Copied under the lock and used after it, so posting to the loop never happens while the
    // mutex is held.
    binding = binding_;
    wake_vad = vad_accum_samples_ >= VAD_CHUNK_SAMPLES;
    // While a tail flush holds, every write is a tail of its own.
    wake_stt = stt_.samples >= format_.stt_source_samples || stt_.flush;
  }
  if (fired) capture_live_cv_.notify_all();
  post_set(binding, wake_vad, wake_stt);
}

// Only one superseded generation is kept. A second reset overwrites the retired slot, and a reader
// of the older generation then gets nothing more. The old number must be stored with the audio
// before the counter goes up, or its reader could not find it. Voice-activity holders stay
// attached across the reset.
void AudioRingBuffer::reset() {
  std::shared_ptr<const LoopBinding> binding;
  {
    std::lock_guard lock(mutex_);
    // No write can reach the superseded generation any more, so what it
    // left is a tail: its readers drain all of it, filter included.
    retired_ = RetiredSide{generation_, std::move(stt_)};
    retired_->side.flush = true;
    retired_->side.tail_owed = true;
    // Moving out empties the queue but leaves the plain counters and flags as they were, so the
    // side is replaced whole to start from zero.
    stt_ = SttSide{};
    vad_accum_.clear();
    vad_accum_samples_ = 0;
    vad_cursor_samples_ = 0;
    vad_judged_ms_.reset();
    // The stall time starts afresh, so a silent spell in the old session does not count against
    // the new one.
    vad_judged_at_s_ = now();
    stt_dropped_ms_total_ = 0;
    ++generation_;
    capture_live_armed_ = false;
    capture_live_t0_.reset();
    capture_live_ms_.reset();
    binding = binding_;
  }
  capture_live_cv_.notify_all();
  // A reader of the superseded generation may be asleep with no further write to wake it; this
  // lets it drain the retired audio and end.
  post_set(binding, false, true);
}

std::int64_t AudioRingBuffer::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

// ---- voice activity ---------------------------------------------------------

std::optional<VadChunk> AudioRingBuffer::drain_vad_stamped() {
  std::lock_guard lock(mutex_);
  if (vad_accum_samples_ < VAD_CHUNK_SAMPLES) return std::nullopt;
  VadChunk chunk;
  // Stamped before the cursor advances, so the position is that of the chunk's first sample.
  chunk.position = {capture_samples_to_ms(vad_cursor_samples_), generation_};
  chunk.pcm = take_front(vad_accum_, vad_accum_samples_, static_cast<std::size_t>(VAD_CHUNK_SAMPLES));
  vad_cursor_samples_ += VAD_CHUNK_SAMPLES;
  return chunk;
}

// One wake-up may stand for several chunks, so the draining flag survives between calls: the next
// call tries the accumulator first and waits only once less than a whole chunk is left.
asio::awaitable<VadChunk> VadChunkStream::next(base::CancelToken token) {
  for (;;) {
    if (draining_) {
      if (std::optional<VadChunk> chunk = ring_->drain_vad_stamped()) co_return std::move(*chunk);
      draining_ = false;
    }
    // Looked up afresh: bind_loop may have replaced it. Cleared before the
    // drain, so a wake-up posted while draining is never lost.
    const std::shared_ptr<const AudioRingBuffer::LoopBinding> binding = ring_->binding();
    if (!binding) throw std::logic_error(kUnboundMessage);
    base::AsyncEvent event = binding->vad_event;
    co_await event.wait(std::nullopt, token);
    event.clear();
    draining_ = true;
  }
}

// ---- recognition behind voice activity ---------------------------------------

void AudioRingBuffer::attach_vad_gate() {
  std::lock_guard lock(mutex_);
  // Only the first holder starts the stall time; a further one must not extend the wait of a stage
  // already attached.
  if (vad_gate_holders_++ == 0) vad_judged_at_s_ = now();
}

void AudioRingBuffer::detach_vad_gate() {
  std::shared_ptr<const LoopBinding> binding;
  {
    std::lock_guard lock(mutex_);
    // A surplus detach is ignored, so the count never goes negative and the next attach still
    // counts as the first.
    if (vad_gate_holders_ > 0) --vad_gate_holders_;
    binding = binding_;
  }
  // Audio held back for the departed stage may now be free to go, and no write need follow to say
  // so.
  post_set(binding, false, true);
}

void AudioRingBuffer::note_vad_judged(std::int64_t end_ms, std::int64_t generation) {
  std::shared_ptr<const LoopBinding> binding;
  {
    std::lock_guard lock(mutex_);
    // A late verdict on audio from before a reset would otherwise release new audio, because each
    // generation's clock starts again at zero.
    if (generation != generation_) return;
    // The judged position never moves back, even if reports arrive out of order.
    vad_judged_ms_ = std::max(end_ms, vad_judged_ms_.value_or(end_ms));
    vad_judged_at_s_ = now();
    // With less than a whole chunk waiting there is nothing to release; the write that completes
    // the chunk posts its own wake-up.
    if (stt_.samples < format_.stt_source_samples) return;
    binding = binding_;
  }
  post_set(binding, false, true);
}

// ---- recognition ------------------------------------------------------------

SttChunkReader AudioRingBuffer::open_stt_reader() {
  if (!loop_bound()) throw std::logic_error(kUnboundMessage);
  return SttChunkReader(*this, generation());
}

void AudioRingBuffer::request_stt_tail_flush() {
  std::shared_ptr<const LoopBinding> binding;
  {
    std::lock_guard lock(mutex_);
    stt_.flush = true;
    // Marks that an end of tail must still be reported, so a flush that finds no audio yields one
    // empty chunk.
    stt_.tail_owed = true;
    binding = binding_;
  }
  post_set(binding, false, true);
}

// The caller holds the mutex. With chunks of 800 and a flush on 2000 samples, successive drains
// give 800, 800 and 400, the last one ending the tail. On exactly 1600 the second whole chunk ends
// it, and no empty one follows. Without a flush, a remainder under 800 stays queued.
std::optional<SourceChunk> AudioRingBuffer::drain_side(SttSide& side, std::int64_t generation) {
  const auto full = static_cast<std::size_t>(format_.stt_source_samples);
  SourceChunk chunk;
  chunk.position = {capture_samples_to_ms(side.cursor), generation};
  if (side.samples >= format_.stt_source_samples) {
    chunk.pcm = take_front(side.blocks, side.samples, full);
    chunk.ends_tail = side.flush && side.samples == 0;
  } else if (side.flush && (side.samples > 0 || side.tail_owed)) {
    chunk.pcm = take_front(side.blocks, side.samples, static_cast<std::size_t>(side.samples));
    chunk.ends_tail = true;
  } else {
    return std::nullopt;
  }
  if (chunk.ends_tail) side.tail_owed = false;
  side.cursor += static_cast<std::int64_t>(chunk.pcm.size());
  return chunk;
}

// The test is on where the next chunk starts, not where it ends. With the cursor at 1600 samples
// (100 ms), a judgement up to 96 ms holds the chunk and one up to 128 ms lets it go. The stall
// limit counts from the later of the last judgement and the start of the wait: 4.0 s and 10.0 s
// give a release from 13.0 s. No timer runs; the limit is checked when a reader next tries to
// drain.
bool AudioRingBuffer::stt_waits_for_vad() const {
  if (vad_gate_holders_ == 0 || stt_.flush) return false;
  if (vad_judged_ms_ && *vad_judged_ms_ >= capture_samples_to_ms(stt_.cursor)) return false;
  // Audio never waits until the backlog cap would drop it: a late pause
  // report costs less than lost words.
  if (stt_.samples >= stt_backlog_policy_.max_source_samples() / 2) return false;
  // A stage that stopped judging audio that waits for it does not hold the
  // audio back for good; one that had nothing to judge (capture stalled) has
  // not stopped.
  return now() - std::max(vad_judged_at_s_, stt_waiting_since_s_) < VAD_GATE_STALL_SECONDS;
}

std::optional<SourceChunk> AudioRingBuffer::drain_stt_if_current(std::int64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation == generation_) {
    if (stt_waits_for_vad()) return std::nullopt;
    return drain_side(stt_, generation);
  }
  // Retired audio skips the voice-activity wait, as judgements for its generation are no longer
  // accepted.
  if (retired_ && retired_->generation == generation) return drain_side(retired_->side, generation);
  return std::nullopt;
}

std::optional<std::vector<std::int16_t>> AudioRingBuffer::flush_stt_tail() {
  request_stt_tail_flush();
  std::optional<SourceChunk> chunk;
  {
    std::lock_guard lock(mutex_);
    // One drain takes at most one chunk, so a longer backlog leaves the rest queued.
    chunk = drain_side(stt_, generation_);
  }
  if (!chunk) return std::nullopt;
  // A converter of its own, so this call, whatever thread it is on, does not touch the filter
  // state of an open reader.
  std::optional<PolyphaseResampler> resampler = wire_resampler(format_);
  std::vector<std::int16_t> pcm = to_wire_rate(resampler, std::move(*chunk));
  if (pcm.empty()) return std::nullopt;
  return pcm;
}

std::int64_t AudioRingBuffer::stt_backlog_samples() const {
  std::lock_guard lock(mutex_);
  return stt_.samples;
}

std::int64_t AudioRingBuffer::backlog_of(std::int64_t generation) const {
  std::lock_guard lock(mutex_);
  if (generation == generation_) return stt_.samples;
  if (retired_ && retired_->generation == generation) return retired_->side.samples;
  return 0;
}

// The policy is const and needs no lock; the sample count takes the lock in its own getter, so
// calling this with the mutex held would deadlock.
double AudioRingBuffer::stt_backlog_seconds() const {
  const std::int64_t rate = std::max<std::int64_t>(1, stt_backlog_policy_.source_sample_rate_hz);
  return static_cast<double>(stt_backlog_samples()) / static_cast<double>(rate);
}

std::int64_t AudioRingBuffer::stt_dropped_ms_total() const {
  std::lock_guard lock(mutex_);
  return stt_dropped_ms_total_;
}

asio::awaitable<void> AudioRingBuffer::wait_for_stt_activity(base::CancelToken token) {
  const std::shared_ptr<const LoopBinding> bound = binding();
  if (!bound) throw std::logic_error(kUnboundMessage);
  base::AsyncEvent event = bound->stt_event;
  co_await event.wait(std::nullopt, token);
  // Clearing before the caller drains means that a wake-up arriving during the drain sets the
  // event again and is not lost.
  event.clear();
}

// Held through a shared pointer, so copies of a reader, and the streams made from them, use one
// converter. That works because every chunk is flushed through before the next one enters.
struct SttChunkReader::State {
  std::optional<PolyphaseResampler> resampler;
};

SttChunkReader::SttChunkReader(AudioRingBuffer& ring_buffer, std::int64_t generation)
    : ring_(&ring_buffer), generation_(generation), state_(std::make_shared<State>()) {
  state_->resampler = wire_resampler(ring_buffer.format());
}

std::int64_t SttChunkReader::backlog_samples() const { return ring_->backlog_of(generation_); }

SttChunkStream SttChunkReader::stamped() const { return SttChunkStream(*this); }

// Like the voice-activity stream, it goes on draining across calls before it waits again. The
// conversion runs here on the loop, after the drain has released the mutex.
asio::awaitable<std::optional<SttChunk>> SttChunkStream::next(base::CancelToken token) {
  AudioRingBuffer& ring = *reader_.ring_;
  const std::int64_t generation = reader_.generation_;
  for (;;) {
    if (!draining_) {
      // A superseded reader does not wait: it drains what its generation
      // left and ends.
      if (ring.generation() == generation) co_await ring.wait_for_stt_activity(token);
      draining_ = true;
    }
    while (std::optional<SourceChunk> chunk = ring.drain_stt_if_current(generation)) {
      const CapturePosition position = chunk->position;
      std::vector<std::int16_t> pcm = to_wire_rate(reader_.state_->resampler, std::move(*chunk));
      // An empty tail marker carries no audio, so it is passed over and the drain goes on.
      if (!pcm.empty()) co_return SttChunk{little_endian_bytes(pcm), position};
    }
    draining_ = false;
    if (ring.generation() != generation) co_return std::nullopt;
  }
}

// ---- capture-live gate -------------------------------------------------------

void AudioRingBuffer::arm_capture_live(std::optional<double> t0) {
  bool already = false;
  {
    std::lock_guard lock(mutex_);
    // A given `t0` must come from the same clock as the ring's own, since the elapsed time is
    // their difference.
    capture_live_t0_ = t0 ? *t0 : now();
    capture_live_ms_.reset();
    capture_live_armed_ = true;
    // Audio already queued may not be followed by another write soon, so waiting for one could
    // time out although capture works.
    if (stt_.samples > 0) {
      capture_live_ms_ = elapsed_ms(*capture_live_t0_, now());
      capture_live_armed_ = false;
      already = true;
      logger().info("capture_live already_buffered_ms={} (warm/prime hold \u2014 PCM already in ring for STT backlog)",
                    *capture_live_ms_);
    }
  }
  if (already) capture_live_cv_.notify_all();
}

// The deadline uses the real steady clock even when a clock was injected, so a fake clock does not
// shorten or stretch the wait.
std::optional<std::int64_t> AudioRingBuffer::await_capture_live(double timeout_s) {
  std::unique_lock lock(mutex_);
  // A reset or a new arm meanwhile clears the value: the wait goes on for
  // one recorded after it, or times out.
  const auto deadline = std::chrono::steady_clock::now() + base::seconds(timeout_s);
  if (capture_live_cv_.wait_until(lock, deadline, [&] { return capture_live_ms_.has_value(); })) {
    return capture_live_ms_;
  }
  // Still under the lock that the wait took back, so no write can record a value between the
  // failed test and the disarming.
  capture_live_armed_ = false;
  lock.unlock();
  logger().warning(
      "capture_live timeout after {:.0f}ms \u2014 no ring write yet (mic may be silent/open-failed; pipeline will "
      "still start)",
      timeout_s * 1000.0);
  return std::nullopt;
}

std::optional<std::int64_t> AudioRingBuffer::capture_live_ms() const {
  std::lock_guard lock(mutex_);
  return capture_live_ms_;
}

}  // namespace corvane::audio
