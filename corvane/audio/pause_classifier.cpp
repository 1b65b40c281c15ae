/*
 * Turns each scored frame into a pause class. update() advances the audio clock by the frame's
 * length, measures its level, decides speech or silence, and feeds two run counters that move the
 * state and the silence timer. Settings not given in the options come from the environment through
 * vad_tuning(). The counters and the clock carry over between frames without locking, so update()
 * and reset() must not overlap; only the atomic knobs may be written meanwhile.
 */
#include "corvane/audio/pause_classifier.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/config.h"
#include "corvane/audio/vad_model.h"
#include "corvane/config/config.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.vad");
  return log;
}

}  // namespace

VadTuning VadTuning::from_env() {
  VadTuning t;
  t.speech_threshold = env_float("VAD_SPEECH_THRESHOLD", t.speech_threshold, 0.0, 1.0);
  t.min_signal_energy = env_float("VAD_MIN_SIGNAL_ENERGY", t.min_signal_energy, 0.0, 1.0);
  t.energy_gate_enabled = env_bool("VAD_ENERGY_GATE_ENABLED", t.energy_gate_enabled);
  t.telemetry_every_n_frames = env_int("VAD_TELEMETRY_EVERY_N_FRAMES", t.telemetry_every_n_frames, 1, 10000);
  t.min_silence_frames = env_int("VAD_MIN_SILENCE_FRAMES", t.min_silence_frames, 1, 50);
  t.min_speech_frames = env_int("VAD_MIN_SPEECH_FRAMES", t.min_speech_frames, 1, 50);
  t.default_short_pause_ms = static_cast<double>(env_int("VAD_SHORT_PAUSE_MS", 150, 0, 1000));
  return t;
}

const VadTuning& vad_tuning() {
  // Initialised once, even if several threads make the first call; later changes to the
  // environment are not seen.
  static const VadTuning tuning = VadTuning::from_env();
  return tuning;
}

VadClock VadClock::system() {
  return VadClock{
      [] { return now_ms(); },
      [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
  };
}

double frame_energy(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0.0;
  float sum = 0.0f;
  for (std::int16_t sample : samples) {
    // Maps the lowest sample to -1.0, so a constant 16384 gives an RMS of 0.5.
    const float x = static_cast<float>(sample) / 32768.0f;
    sum += x * x;
  }
  return static_cast<double>(std::sqrt(sum / static_cast<float>(samples.size())));
}

PauseClassifier::PauseClassifier(PauseClassifierOptions options)
    : short_pause_ms(0.0),
      soft_pause_ms(options.soft_pause_ms),
      hard_pause_ms(options.hard_pause_ms),
      speech_threshold(0.0),
      on_state_change(std::move(options.on_state_change)),
      on_speech_onset(std::move(options.on_speech_onset)),
      tuning_(options.tuning ? *options.tuning : vad_tuning()),
      clock_(std::move(options.clock)) {
  // Both depend on tuning_, which is declared and so initialised after them; the initialiser list
  // could only give placeholders.
  short_pause_ms = options.short_pause_ms.value_or(tuning_.default_short_pause_ms);
  speech_threshold.store(tuning_.speech_threshold, std::memory_order_relaxed);
  const VadClock system = VadClock::system();
  if (!clock_.wall_ms) clock_.wall_ms = system.wall_ms;
  if (!clock_.monotonic_s) clock_.monotonic_s = system.monotonic_s;
}

VadState PauseClassifier::update(double speech_prob, std::optional<std::span<const std::int16_t>> audio_chunk) {
  const std::int64_t now_ms = clock_.wall_ms();
  const double now_mono = clock_.monotonic_s();
  ++frame_count_;
  // An empty chunk adds no time to the audio clock, while an absent one adds the nominal frame
  // duration.
  const std::int64_t frame_ms =
      audio_chunk ? static_cast<std::int64_t>(base::round_half_even(
                        static_cast<double>(audio_chunk->size()) * 1000.0 / static_cast<double>(audio::SAMPLE_RATE)))
                  : VAD_FRAME_DURATION_MS;
  // This frame starts where the frames before it ended.
  const std::int64_t frame_start_ms = std::exchange(audio_clock_ms_, audio_clock_ms_ + frame_ms);

  double energy = 0.0;
  if (audio_chunk) {
    energy = frame_energy(*audio_chunk);
    ++audio_frames_;
    peak_energy_ = std::max(peak_energy_, energy);
    if (energy >= tuning_.min_signal_energy) ++signal_frames_;
  }

  bool is_speech = speech_prob >= speech_threshold.load(std::memory_order_relaxed);
  // Counted before the energy gate, so both fields also cover speech frames that the gate then
  // suppresses. A zero timestamp means none yet.
  if (is_speech) {
    ++silero_speech_frames_;
    if (first_speech_frame_ts_ms_ == 0) first_speech_frame_ts_ms_ = now_ms;
  }
  // Without a chunk the energy is 0.0, so an enabled gate with a positive minimum makes the frame
  // silent whatever its probability.
  if (tuning_.energy_gate_enabled && is_speech && energy < tuning_.min_signal_energy) {
    logger().debug("Energy gate: prob={:.3f} but energy={:.5f} < {:.3f} \u2014 suppressed", speech_prob, energy,
                   tuning_.min_signal_energy);
    is_speech = false;
  }

  if (frame_count_ % tuning_.telemetry_every_n_frames == 0) {
    logger().debug("VAD frame #{}: prob={:.3f} energy={:.5f} is_speech={} state={} silence={}ms", frame_count_,
                   speech_prob, energy, is_speech ? "True" : "False", wire_value(state_), silence_duration_ms_);
  }

  PauseState new_state = state_;
  if (is_speech) {
    last_speech_frame_ts_ms_ = now_ms;
    last_speech_frame_mono_ = now_mono;
    speech_duration_ms_ += frame_ms;
    ++consecutive_speech_;
    consecutive_silence_ = 0;
    // A shorter burst leaves a running silence timer alone: with a minimum of 2, one speech frame
    // between silent ones changes neither the state nor the timer's start.
    if (consecutive_speech_ >= tuning_.min_speech_frames) {
      silence_start_audio_ms_.reset();
      silence_duration_ms_ = 0;
      new_state = PauseState::SPEAKING;
      // Equality fires this once per speech run, before state_ changes. One silent frame ends the
      // run, so an onset can recur while the state stays SPEAKING.
      if (consecutive_speech_ == tuning_.min_speech_frames && on_speech_onset) on_speech_onset();
    }
  } else {
    ++consecutive_silence_;
    consecutive_speech_ = 0;
    if (consecutive_silence_ >= tuning_.min_silence_frames) {
      // The timer starts at the frame that completes the silent run, which therefore measures 0 ms
      // and, with thresholds above 0, keeps the previous state.
      if (!silence_start_audio_ms_) silence_start_audio_ms_ = frame_start_ms;
      silence_duration_ms_ = frame_start_ms - *silence_start_audio_ms_;
      const auto duration = static_cast<double>(silence_duration_ms_);
      // Longest first, since a long silence also passes the lower thresholds. With 32 ms frames
      // and default settings, 32 gives TRAILING, 160 SHORT_PAUSE, 256 SOFT_PAUSE and 704
      // HARD_PAUSE.
      if (duration >= hard_pause_ms.load(std::memory_order_relaxed)) {
        new_state = PauseState::HARD_PAUSE;
      } else if (duration >= soft_pause_ms.load(std::memory_order_relaxed)) {
        new_state = PauseState::SOFT_PAUSE;
      } else if (duration >= short_pause_ms) {
        new_state = PauseState::SHORT_PAUSE;
      } else if (silence_duration_ms_ > 0) {
        new_state = PauseState::TRAILING;
      }
    }
  }

  VadState reading;
  reading.ts_ms = now_ms;
  reading.is_speech = is_speech;
  reading.speech_prob = speech_prob;
  reading.derived_state = new_state;
  reading.silence_duration_ms = silence_duration_ms_;

  if (new_state != state_) {
    const PauseState old_state = state_;
    // Stored before the handler runs, so a handler calling state() sees the class given in the
    // reading.
    state_ = new_state;
    logger().info("VAD pause: {} \u2192 {} (silence={}ms, prob={:.3f}, energy={:.5f})", wire_value(old_state),
                  wire_value(new_state), silence_duration_ms_, speech_prob, energy);
    if (on_state_change) on_state_change(new_state, reading);
  }
  return reading;
}

void PauseClassifier::reset() {
  state_ = PauseState::SPEAKING;
  // Cleared together with the audio clock: a start kept from the old clock would make later
  // durations negative.
  silence_start_audio_ms_.reset();
  audio_clock_ms_ = 0;
  silence_duration_ms_ = 0;
  frame_count_ = 0;
  consecutive_silence_ = 0;
  consecutive_speech_ = 0;
  last_speech_frame_ts_ms_ = 0;
  last_speech_frame_mono_ = 0.0;
  speech_duration_ms_ = 0;
  audio_frames_ = 0;
  signal_frames_ = 0;
  peak_energy_ = 0.0;
  silero_speech_frames_ = 0;
  first_speech_frame_ts_ms_ = 0;
}

PauseKnobs PauseClassifier::knobs() const {
  return PauseKnobs{soft_pause_ms.load(std::memory_order_relaxed), hard_pause_ms.load(std::memory_order_relaxed),
                    speech_threshold.load(std::memory_order_relaxed)};
}

void PauseClassifier::set_knobs(const PauseKnobs& knobs) {
  soft_pause_ms.store(knobs.soft_pause_ms, std::memory_order_relaxed);
  hard_pause_ms.store(knobs.hard_pause_ms, std::memory_order_relaxed);
  speech_threshold.store(knobs.speech_threshold, std::memory_order_relaxed);
}

}  // namespace corvane
