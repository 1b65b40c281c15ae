/*
 * Cuts a stream of 16-bit PCM into slices and hands each to the launch hook. Each chunk is judged
 * quiet or speech by its level and goes to the slice buffer or to a short pre-roll, while the
 * pause detector's states arrive separately. Both can arm one shared timer, whose expiry returns
 * through fire_timer to flush, where a slice is launched, held, recycled or dropped. A failed
 * slice may come back to the front of the buffer. At the end, begin_stop comes before the flush
 * for stop, as it shuts out other reasons.
 */
#include "corvane/stt/sync/slice_closer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "corvane/records/models.h"
#include "corvane/stt/sync/sync_log.h"

namespace corvane {

namespace {

constexpr double kSilenceRel = 0.18;
// Applied once for every chunk that is not louder than the peak, so about 138 such chunks halve it
// and the threshold follows a speaker who gets quieter.
constexpr double kPeakDecay = 0.995;

}  // namespace

// Samples are read as little-endian byte pairs, and an odd last byte is ignored. A square is at
// most 2^30, so the 64-bit sum has room for about 2^34 samples.
double chunk_rms(std::string_view pcm) {
  std::size_t samples = pcm.size() / 2;
  if (samples == 0) return 0.0;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    auto lo = static_cast<std::uint8_t>(pcm[2 * i]);
    auto hi = static_cast<std::uint8_t>(pcm[2 * i + 1]);
    auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(sample) * sample);
  }
  return std::sqrt(static_cast<double>(sum) / static_cast<double>(samples));
}

// The scheduler is built from the settings_ member, because the parameter has been moved from;
// settings_ must therefore be declared before scheduler_. The callback captures `this`, which ties
// it to this object's address.
SliceCloser::SliceCloser(CloserSettings settings, Hooks hooks)
    : settings_(std::move(settings)),
      hooks_(std::move(hooks)),
      scheduler_([this](CloseReason reason) { hooks_.close_now(reason); },
                 {.vad_enabled = settings_.on_vad, .vad_pause = settings_.vad_pause,
                  .max_slice_ms = settings_.max_slice_ms}),
      vad_state_(PauseState::SPEAKING) {}

std::int64_t SliceCloser::utterance_ms() const { return std::max<std::int64_t>(0, pcm_duration_ms() - leading_pre_roll_ms_); }

// Changes the peak, so it must run once per chunk. With a peak of 3000, a chunk at 400 lowers it
// to 2985 and is quiet, being under 0.18 * 2985 = 537.3. After a reset the absolute floor decides
// until a louder peak builds up.
bool SliceCloser::chunk_is_quiet(std::string_view chunk) {
  double rms = chunk_rms(chunk);
  if (rms > peak_rms_) {
    peak_rms_ = rms;
  } else {
    peak_rms_ *= kPeakDecay;
  }
  return rms < std::max(settings_.silence_rms_abs, peak_rms_ * kSilenceRel);
}

// Until the detector has reported once, level alone decides. After that, anything but a hard pause
// outweighs a quiet level.
bool SliceCloser::voice_holds_utterance() const { return vad_seen_ && vad_state_ != PauseState::HARD_PAUSE; }

void SliceCloser::push_pre_roll(std::string_view bytes) {
  pre_roll_.append(bytes);
  auto cap = static_cast<std::size_t>(std::max<std::int64_t>(0, settings_.pre_roll_ms) * kSyncBytesPerMs);
  // Drops the oldest bytes, so what remains is the audio right before the speech.
  if (pre_roll_.size() > cap) pre_roll_.erase(0, pre_roll_.size() - cap);
}

void SliceCloser::append_to_slice(std::string_view chunk) { pcm_.append(chunk); }

void SliceCloser::on_pcm(std::string_view chunk) {
  if (chunk.empty()) return;
  auto chunk_ms = static_cast<std::int64_t>(chunk.size()) / kSyncBytesPerMs;
  bool quiet = chunk_is_quiet(chunk);
  if (quiet && voice_holds_utterance()) {
    // The detector still hears an utterance, so a quiet chunk reduces the silence count and is
    // kept whole in an open slice; soft speech is not cut out.
    silence_ms_ = std::max<std::int64_t>(0, silence_ms_ - settings_.silence_leak_ms);
    if (pcm_.empty()) {
      push_pre_roll(chunk);
    } else {
      append_to_slice(chunk);
    }
    return;
  }
  if (quiet) {
    silence_ms_ += chunk_ms;
    if (pcm_.empty()) {
      push_pre_roll(chunk);
    } else if (silence_ms_ <= settings_.trailing_silence_keep_ms) {
      // Later quiet is left out of the slice while the count goes on. With 40 ms to keep and 20 ms
      // chunks, the first two are stored and the third, at 60 ms, is not.
      append_to_slice(chunk);
    }
    if (scheduler_.vad_enabled() && silence_ms_ >= settings_.silence_close_ms &&
        pcm_duration_ms() >= settings_.silence_close_floor_ms) {
      schedule_timer(CloseReason::pcm_silence);
    }
    return;
  }
  // Speech drains the count in steps instead of clearing it. After 600 ms of quiet and a leak of
  // 100 it takes six speech chunks to reach 0, and only then is a pending silence close called
  // off, so a single click does not undo it.
  silence_ms_ = std::max<std::int64_t>(0, silence_ms_ - settings_.silence_leak_ms);
  last_speech_ts_ = hooks_.now();
  if (silence_ms_ == 0 && timer_armed_ && pending_reason_ == CloseReason::pcm_silence) cancel_timer();
  // The first speech of a slice takes the pre-roll as its head, so the onset is not clipped. Its
  // length is noted so that utterance_ms can leave it out.
  if (pcm_.empty() && !pre_roll_.empty()) {
    leading_pre_roll_ms_ = static_cast<std::int64_t>(pre_roll_.size()) / kSyncBytesPerMs;
    pcm_ = std::move(pre_roll_);
    pre_roll_.clear();
  }
  append_to_slice(chunk);
  // Only speech tells the scheduler the slice's length, so its maximum-age
  // close never fires on a quiet chunk.
  scheduler_.note_audio_ms(pcm_duration_ms());
}

void SliceCloser::on_vad_state(PauseState state) {
  vad_seen_ = true;
  vad_state_ = state;
  if (state == PauseState::SPEAKING) {
    bool was_paused = vad_paused_;
    vad_paused_ = false;
    // Speech during the grace calls off the pending close. If a pause had been accepted and enough
    // audio is buffered, the part before the resumed speech is closed at once under its own
    // reason.
    cancel_timer();
    if (was_paused && pcm_duration_ms() >= settings_.min_close_ms) hooks_.close_now(CloseReason::vad_resume);
    return;
  }
  if (!scheduler_.vad_enabled()) return;
  if (state != PauseState::SOFT_PAUSE && state != PauseState::HARD_PAUSE) return;
  if (state == PauseState::SOFT_PAUSE && scheduler_.vad_pause() != "soft") return;
  vad_paused_ = true;
  schedule_timer(state == PauseState::HARD_PAUSE ? CloseReason::hard_pause : CloseReason::soft_pause);
}

// An equal or weaker reason never restarts the armed grace: quiet chunks
// raise "pcm_silence" on every chunk, and restarting would hold the close
// until stop. A stronger one replaces it.
void SliceCloser::schedule_timer(CloseReason reason) {
  if (timer_armed_) {
    if (close_rank(reason) <= close_rank(pending_reason_)) return;
    cancel_timer();
  }
  pending_reason_ = reason;
  timer_armed_ = true;
  // A silence close has already waited for the whole quiet run, so it gets no further grace.
  double grace = reason == CloseReason::pcm_silence ? 0.0 : settings_.vad_grace_s;
  hooks_.arm_timer(reason, grace, ++timer_token_);
}

void SliceCloser::cancel_timer() {
  timer_armed_ = false;
  pending_reason_.reset();
  // A new token makes an expiry already on its way stale, so fire_timer ignores it.
  ++timer_token_;
}

void SliceCloser::fire_timer(std::uint64_t token) {
  if (!timer_armed_ || token != timer_token_ || !pending_reason_) return;
  // Disarmed before the flush, so that if flush holds the slice, a later chunk or state can arm
  // the timer again.
  timer_armed_ = false;
  flush(*pending_reason_);
}

// With the defaults, a silence close needs max(250, 2000) = 2000 ms of buffer until the quiet run
// reaches 665 ms; from then on 80 ms is enough, as for a hard pause.
std::int64_t SliceCloser::close_floor_ms(CloseReason reason) const {
  switch (reason) {
    case CloseReason::stop:
    case CloseReason::hard_pause:
      return kMinSliceMs;
    case CloseReason::pcm_silence:
      if (silence_ms_ >= settings_.vad_hard_pause_ms) return kMinSliceMs;
      return std::max(settings_.silence_close_floor_ms, settings_.min_close_ms);
    default:
      return settings_.min_close_ms;
  }
}

void SliceCloser::recycle_false_onset(CloseReason reason) {
  std::int64_t utterance = utterance_ms();
  std::string onset = std::move(pcm_);
  pcm_.clear();
  leading_pre_roll_ms_ = 0;
  silence_ms_ = 0;
  // The onset returns to the pre-roll, so if it was the start of real speech it leads the next
  // slice.
  push_pre_roll(onset);
  sync_log().info("{} recycle false onset reason={} utterance_ms={} pre_roll_ms={}", kSyncLogPrefix,
                  wire_value(reason), utterance, static_cast<std::int64_t>(pre_roll_.size()) / kSyncBytesPerMs);
}

void SliceCloser::flush(CloseReason reason) {
  if (closing_ && reason != CloseReason::stop) return;
  std::int64_t duration_ms = pcm_duration_ms();
  // No more audio will lengthen the buffer at a stop, so a short one is discarded; for other
  // reasons it stays and can grow.
  if (duration_ms < kMinSliceMs) {
    if (reason == CloseReason::stop) {
      std::size_t bytes = pcm_.size();
      pcm_.clear();
      leading_pre_roll_ms_ = 0;
      sync_log().info("{} drop short slice reason={} duration_ms={} bytes={}", kSyncLogPrefix, wire_value(reason),
                      duration_ms, bytes);
    } else {
      sync_log().info("{} hold short slice reason={} duration_ms={} bytes={}", kSyncLogPrefix, wire_value(reason),
                      duration_ms, pcm_.size());
    }
    return;
  }
  // A buffer of 600 ms pre-roll and 200 ms speech is 800 ms long, but its utterance is under the
  // 250 ms floor and is recycled. Testing the buffer length alone would let it pass on a hard
  // pause.
  if (reason != CloseReason::stop && leading_pre_roll_ms_ != 0 && utterance_ms() < settings_.silence_close_floor_ms) {
    recycle_false_onset(reason);
    return;
  }
  std::int64_t floor_ms = close_floor_ms(reason);
  if (duration_ms < floor_ms) {
    sync_log().info("{} hold sub-utterance reason={} buffer_ms={} floor_ms={}", kSyncLogPrefix, wire_value(reason),
                    duration_ms, floor_ms);
    return;
  }
  // g++ 12 at -O3 keeps the string move's small-buffer copy on a path it
  // knows holds at least the floor's bytes, and reports it as overrunning
  // the 16-byte small buffer; a string in that buffer is at most 15 bytes,
  // so the copy never runs there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  SyncSlice slice{.pcm = std::move(pcm_), .seq = ++job_seq_, .reason = reason,
                  .speech_end_ts = last_speech_ts_, .generation = generation_};
#pragma GCC diagnostic pop
  // A moved-from string has unspecified contents, so it is cleared before the next slice starts.
  pcm_.clear();
  pre_roll_.clear();
  leading_pre_roll_ms_ = 0;
  silence_ms_ = 0;
  sync_log().info("{} close reason={} duration_ms={} bytes={} seq={} in_flight={}", kSyncLogPrefix, wire_value(reason),
                  duration_ms, slice.pcm.size(), slice.seq, hooks_.in_flight());
  hooks_.launch(std::move(slice));
}

void SliceCloser::begin_stop() {
  // From here flush turns away every reason but stop, including a late close from the scheduler.
  closing_ = true;
  vad_paused_ = false;
  cancel_timer();
  scheduler_.note_stop();
}

void SliceCloser::rebuffer_failed_slice(const SyncSlice& slice) {
  std::string_view outcome = "dropped";
  // An earlier run's slice is dropped even when its number matches this
  // run's newest: the numbers start again at every reset, and its audio
  // belongs to a dictation that is over.
  if (slice.generation == generation_ && slice.reason != CloseReason::stop && slice.seq == job_seq_) {
    auto merged_ms = static_cast<std::int64_t>(slice.pcm.size() + pcm_.size()) / kSyncBytesPerMs;
    // With a maximum of 20000 ms, a failed 15000 ms slice joins 4000 ms of newer audio, but an
    // 18000 ms one is dropped.
    if (merged_ms <= settings_.max_slice_ms) {
      pcm_.insert(0, slice.pcm);
      // The head of the buffer is speech now, not idle pre-roll.
      leading_pre_roll_ms_ = 0;
      outcome = "rebuffered for retry";
    } else {
      outcome = "dropped, retry buffer full";
    }
  }
  sync_log().warning("{} post failed seq={} reason={} \u2014 {} ({}ms buffered)", kSyncLogPrefix, slice.seq,
                     wire_value(slice.reason), outcome, pcm_duration_ms());
}

void SliceCloser::reset() {
  pcm_.clear();
  pre_roll_.clear();
  leading_pre_roll_ms_ = 0;
  silence_ms_ = 0;
  peak_rms_ = 0.0;
  last_speech_ts_ = 0.0;
  vad_seen_ = false;
  vad_state_ = PauseState::SPEAKING;
  vad_paused_ = false;
  closing_ = false;
  // The timer token is raised and not set back, so a timer from the earlier run cannot match one
  // armed later.
  cancel_timer();
  job_seq_ = 0;
  ++generation_;
}

}  // namespace corvane
