/*
 * Decides whether an opened microphone stream delivers real audio, by two routes. Live validation
 * polls a record that the stream's callback fills on another thread: it copies the record under
 * its lock, classifies the copy, and waits for more until a decision or a deadline. On acceptance
 * it marks the record live and replays the buffered blocks before the held-back ones. The
 * exclusive probe instead opens, runs and closes a stream of its own, then judges the peak.
 */
#include "corvane/audio/stream_validation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <thread>

#include "base/log.h"
#include "corvane/audio/config.h"
#include "corvane/audio/resampling.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.stream_validation");
  return log;
}

std::string device_text(std::optional<int> device) { return device ? std::to_string(*device) : "None"; }

// At most the first three texts, joined by "; ".
std::string first_errors(const std::vector<std::string>& errors) {
  std::string joined;
  for (std::size_t i = 0; i < errors.size() && i < 3; ++i) {
    if (i > 0) joined += "; ";
    joined += errors[i];
  }
  return joined;
}

class SteadyValidationClock final : public ValidationClock {
 public:
  // Counts from an arbitrary point, so only differences between readings mean anything; changes to
  // the system time do not move it.
  double now_s() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void wait_for_block(LiveValidationState& state, std::uint64_t seen, double timeout_s) override {
    std::unique_lock hold(state.lock);
    // The count is tested under the lock before waiting, so a block that came in after the
    // caller's snapshot ends the wait at once, and a spurious wake-up goes back to waiting. This
    // relies on the count being raised under the same lock.
    state.block_arrived.wait_for(hold, std::chrono::duration<double>(timeout_s),
                                 [&] { return state.blocks_collected != seen; });
  }
  void sleep(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
};

// The state's lists as one consistent copy.
struct Snapshot {
  std::vector<PcmBlock> raw;
  std::vector<double> energies;
  std::vector<std::string> errors;
  std::uint64_t blocks = 0;
};

// The lock is held for the copying only, so the callback is not kept waiting while the blocks are
// judged. The block count belongs to the same instant as the lists, which makes it the right
// starting point for the next wait.
Snapshot take_snapshot(LiveValidationState& state) {
  std::lock_guard hold(state.lock);
  return Snapshot{state.raw_chunks, state.frame_energies, state.errors, state.blocks_collected};
}

double elapsed_ms(ValidationClock& clock, double start) { return (clock.now_s() - start) * 1000.0; }

}  // namespace

std::string callback_status_text(CallbackStatus status) {
  // PortAudio's own order of the flags, not their bit order.
  static constexpr std::pair<CallbackStatus, std::string_view> kNames[] = {
      {STATUS_INPUT_OVERFLOW, "input overflow"},   {STATUS_INPUT_UNDERFLOW, "input underflow"},
      {STATUS_OUTPUT_OVERFLOW, "output overflow"}, {STATUS_OUTPUT_UNDERFLOW, "output underflow"},
      {STATUS_PRIMING_OUTPUT, "priming output"},
  };
  std::string text;
  for (const auto& [flag, name] : kNames) {
    // Bits outside the table add no text, so a non-zero status can still give an empty string.
    if ((status & flag) == 0) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

double block_energy(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (const std::int16_t sample : samples) {
    // Maps -32768 to exactly -1; a block held at 16384 has energy 0.5.
    const float scaled = static_cast<float>(sample) / 32768.0f;
    sum += static_cast<double>(scaled) * static_cast<double>(scaled);
  }
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::string_view wire_value(StreamHealthDecision decision) {
  switch (decision) {
    case StreamHealthDecision::need_more:
      return "need_more";
    case StreamHealthDecision::zero_callbacks:
      return "zero_callbacks";
    case StreamHealthDecision::all_zeros:
      return "all_zeros";
    case StreamHealthDecision::low_cv:
      return "low_cv";
    case StreamHealthDecision::pass:
      return "pass";
  }
  return "need_more";
}

BlockLevels measure_blocks(const std::vector<PcmBlock>& blocks) {
  BlockLevels levels;
  float sum = 0.0f;  // the RMS is a log figure, computed in single precision
  for (const PcmBlock& block : blocks) {
    for (const std::int16_t sample : block) {
      // Widened to int first, as the magnitude of -32768 does not fit 16 bits: the peak can be
      // 32768.
      levels.peak = std::max(levels.peak, std::abs(static_cast<int>(sample)));
      const float value = static_cast<float>(sample);
      sum += value * value;
    }
    levels.samples += block.size();
  }
  if (levels.samples > 0) levels.rms = std::sqrt(static_cast<double>(sum) / static_cast<double>(levels.samples));
  return levels;
}

EnergyStats energy_stats(std::span<const double> energies) {
  EnergyStats stats;
  if (energies.empty()) return stats;
  double sum = 0.0;
  for (const double e : energies) sum += e;
  stats.mean = sum / static_cast<double>(energies.size());
  double squares = 0.0;
  for (const double e : energies) squares += (e - stats.mean) * (e - stats.mean);
  stats.std_dev = std::sqrt(squares / static_cast<double>(energies.size()));
  // Energies 0.01 and 0.03 give mean 0.02, deviation 0.01 and ratio 0.5. The test on the mean
  // keeps silence from dividing by zero.
  stats.cv = stats.mean > 0.0 ? stats.std_dev / stats.mean : 0.0;
  return stats;
}

// The tests run from the least audio to the most: no blocks, only zeros, too few energies, then
// flatness. The first three settle the matter only when undecided cases are allowed, which the
// live validator does once its deadline has passed.
StreamHealthDecision assess_live_stream_health(const std::vector<PcmBlock>& collected_raw,
                                               std::span<const double> frame_energies, bool allow_undecided_pass) {
  const StreamHealthDecision undecided = StreamHealthDecision::need_more;
  if (collected_raw.empty()) return allow_undecided_pass ? StreamHealthDecision::zero_callbacks : undecided;
  const bool any_sound = std::any_of(collected_raw.begin(), collected_raw.end(), [](const PcmBlock& block) {
    return std::any_of(block.begin(), block.end(), [](std::int16_t s) { return s != 0; });
  });
  if (!any_sound) return allow_undecided_pass ? StreamHealthDecision::all_zeros : undecided;
  if (frame_energies.size() < HEALTH_MIN_FRAMES_FOR_CV) {
    return allow_undecided_pass ? StreamHealthDecision::pass : undecided;
  }
  const EnergyStats stats = energy_stats(frame_energies);
  // Both conditions are needed. Three energies of 0.02 have ratio 0 and a mean above the floor,
  // giving low_cv; three of 0.001 are just as flat but lie below the floor, so a quiet input
  // passes.
  if (stats.mean > HEALTH_SUSPICIOUS_ENERGY_FLOOR && stats.cv < HEALTH_MIN_CV) return StreamHealthDecision::low_cv;
  return StreamHealthDecision::pass;
}

// The caller must not hold the lock, which is taken here several times and is not recursive. Sinks
// are called without it, so the callback can go on adding held-back blocks during a slow replay.
// An unset sink drops its blocks.
std::size_t activate_and_replay(LiveValidationState& state) {
  std::vector<PcmBlock> replay;
  LiveValidationState::ReplaySink replay_sink;
  LiveValidationState::LiveSink live_sink;
  {
    std::lock_guard hold(state.lock);
    replay_sink = state.replay;
    live_sink = state.live;
    // Both flags change in the same step that takes the buffered list; otherwise a live block
    // could get ahead of the replay or land in a list that is no longer read.
    state.active = true;
    state.replaying = true;
    replay = std::move(state.pipeline_chunks);
    state.pipeline_chunks.clear();
    state.raw_chunks.clear();
    state.frame_energies.clear();
    state.errors.clear();
  }
  // Should the replay fail, live blocks must not stay held back for good.
  struct EndReplay {
    LiveValidationState& state;
    ~EndReplay() {
      std::lock_guard hold(state.lock);
      state.replaying = false;
    }
  } end_replay{state};
  for (PcmBlock& block : replay) {
    if (replay_sink) replay_sink(std::move(block));
  }
  for (;;) {
    std::vector<HeldBlock> held;
    {
      std::lock_guard hold(state.lock);
      // Emptiness is tested and the flag cleared under one lock. Were it released in between, a
      // block could be held back after the last look and stay undelivered.
      if (state.held_back.empty()) {
        state.replaying = false;
        break;
      }
      held.swap(state.held_back);
    }
    for (HeldBlock& block : held) {
      if (live_sink) live_sink(std::move(block));
    }
  }
  // Moving blocks out does not shorten the list, so its size is still the number replayed.
  return replay.size();
}

double zero_callback_timeout_s(const AudioHost& host) {
  return host.system_name == "Linux" ? SOUND_SERVER_ZERO_CALLBACK_TIMEOUT_SECONDS
                                     : HEALTH_ZERO_CALLBACK_TIMEOUT_SECONDS;
}

ValidationClock& steady_validation_clock() {
  static SteadyValidationClock clock;
  return clock;
}

LiveValidationResult validate_live_stream_health(LiveValidationState& state, const LiveValidationRequest& request) {
  ValidationClock& clock = request.clock != nullptr ? *request.clock : steady_validation_clock();
  const double start = clock.now_s();
  // Both deadlines run from this call, not from the stream's start, so a delay between the two
  // lengthens the time a stream is given.
  const double zero_deadline = start + request.zero_callback_timeout_s;
  const double probe_deadline = start + HEALTH_PROBE_SECONDS;

  Snapshot snapshot;
  StreamHealthDecision decision = StreamHealthDecision::need_more;
  for (;;) {
    const double now = clock.now_s();
    snapshot = take_snapshot(state);
    const bool has_frames = !snapshot.raw.empty();
    // Before the deadline only a clear answer ends the loop: three varied 32 ms blocks can pass in
    // about 0.1 s, while pure zeros are watched until the deadline.
    const bool allow_undecided = has_frames ? now >= probe_deadline : now >= zero_deadline;
    decision = assess_live_stream_health(snapshot.raw, snapshot.energies, allow_undecided);
    // A sound server starts a stream with a block of silence, and on a busy
    // machine that may be all that came by the probe's deadline: silence
    // is judged on as many blocks as a flat signal is, or once the first
    // block's own deadline has passed.
    const bool early_silence = decision == StreamHealthDecision::all_zeros &&
                               snapshot.energies.size() < HEALTH_MIN_FRAMES_FOR_CV && now < zero_deadline;
    // With a 2.5 s first-block timeout, one silent block at 0.3 s is not yet a failure: the loop
    // waits until three energies are there or 2.5 s have passed. With the 0.1 s timeout this has
    // no effect, as zeros are not decided before 0.3 s.
    if (early_silence) decision = StreamHealthDecision::need_more;
    if (decision != StreamHealthDecision::need_more) break;
    const double remaining = (has_frames && !early_silence ? probe_deadline : zero_deadline) - now;
    if (remaining <= 0.0) continue;
    // Until the next block or the step, whichever comes first: an unchanged
    // record is not worth re-reading.
    clock.wait_for_block(state, snapshot.blocks, std::min(remaining, HEALTH_WAIT_STEP_SECONDS));
  }

  if (!snapshot.raw.empty()) {
    const BlockLevels levels = measure_blocks(snapshot.raw);
    const std::vector<double> zero_energy{0.0};
    const EnergyStats stats =
        energy_stats(snapshot.energies.empty() ? std::span<const double>(zero_energy) : snapshot.energies);
    logger().info(
        "Live stream validation (device={}, rate={}): {} frames, peak={}, rms={:.1f}, energy_mean={:.5f}, "
        "energy_std={:.5f}, cv={:.3f}, waited_ms={:.0f}, decision={}",
        device_text(request.device), request.capture_rate, snapshot.energies.size(), levels.peak, levels.rms,
        stats.mean, stats.std_dev, stats.cv, elapsed_ms(clock, start), wire_value(decision));
  } else {
    logger().warning("Live stream validation: zero callbacks in {:.0f} ms (device={})", elapsed_ms(clock, start),
                     device_text(request.device));
  }
  if (!snapshot.errors.empty()) logger().warning("Live stream validation errors: {}", first_errors(snapshot.errors));

  LiveValidationResult result;
  result.decision = decision;
  if (decision != StreamHealthDecision::pass) {
    // An accepted flat signal keeps low_cv as its decision, with accepted set and failure absent,
    // so callers must test accepted rather than compare the decision with pass.
    if (decision == StreamHealthDecision::low_cv && request.allow_low_cv_pass) {
      logger().info(
          "Live stream validation: low_cv accepted (allow_low_cv_pass=True for same-mic MME fallback)");
    } else {
      result.failure = std::string(wire_value(decision));
      if (decision == StreamHealthDecision::all_zeros) {
        logger().warning("Live stream validation FAILED: all zeros - device not delivering audio");
      } else if (decision == StreamHealthDecision::low_cv) {
        logger().warning(
            "Live stream validation FAILED: low CV with elevated energy_mean - flat/constant signal suggests format "
            "mismatch or DC offset. Trying next ladder step.");
      }
      return result;
    }
  }
  // Runs the sinks on this thread. If one throws, the caller gets no result although the record is
  // already marked live.
  activate_and_replay(state);
  logger().info("Live stream validation PASSED (device={}, rate={}, waited_ms={:.0f})", device_text(request.device),
                request.capture_rate, elapsed_ms(clock, start));
  result.accepted = true;
  return result;
}

ExclusiveProbeResult probe_exclusive_stream(const ExclusiveProbeRequest& request) {
  ValidationClock& clock = request.clock != nullptr ? *request.clock : steady_validation_clock();
  // Levels are judged on the raw blocks at the capture rate, while the 16 kHz blocks are what a
  // pass hands back. Declared before the stream, these lists outlive the callback that refers to
  // them.
  std::vector<PcmBlock> collected_raw;
  std::vector<PcmBlock> collected_pipeline;
  std::vector<std::string> probe_errors;
  std::optional<PolyphaseResampler> resampler;
  if (request.capture_rate != SAMPLE_RATE) {
    const ResampleFactors factors = compute_resample_factors(request.capture_rate, SAMPLE_RATE);
    resampler.emplace(factors.up, factors.down);
  }
  const std::size_t channels = request.channels;
  // Runs on the callback thread while this one waits; the buffers are read
  // only once the stream is closed.
  StreamBlockCallback probe_cb = [&](std::span<const std::int16_t> interleaved, unsigned long, CallbackStatus status) {
    if (status != 0) probe_errors.push_back(callback_status_text(status));
    PcmBlock mono = mix_to_mono(interleaved, channels);
    if (resampler) {
      // Each block on its own, as the capture handler converts it.
      PcmBlock pipeline;
      resampler->process(std::span<const std::int16_t>(mono), pipeline);
      resampler->flush(pipeline);
      collected_pipeline.push_back(std::move(pipeline));
    } else {
      // Copied, not moved, because the same samples are also recorded as raw audio below.
      collected_pipeline.push_back(mono);
    }
    collected_raw.push_back(std::move(mono));
  };

  try {
    std::unique_ptr<platform::portaudio::InputStream> stream = request.open_stream(request.device, probe_cb);
    // Whatever fails from here on, the stream is closed before the device is
    // handed back, or it stays blocked for the shared-mode open that follows.
    try {
      stream->start();
      clock.sleep(EXCLUSIVE_PROBE_SECONDS);
      stream->stop();
    } catch (...) {
      // A standard exception while stopping is only logged, so it neither replaces the original
      // error nor skips the close that follows.
      try {
        if (stream->is_active()) stream->stop();
      } catch (const std::exception& e) {
        logger().debug("Ignoring stream.stop() failure during probe cleanup: {}", e.what());
      }
      stream.reset();
      throw;
    }
    stream.reset();
  } catch (const std::exception& e) {
    // A stream that cannot be opened, started or stopped counts as a failed probe, not as an error
    // for the caller.
    logger().warning("WASAPI exclusive probe stream failed (device={}): {}", device_text(request.device), e.what());
    return {};
  }

  if (!probe_errors.empty()) logger().warning("WASAPI exclusive probe reported errors: {}", first_errors(probe_errors));
  if (collected_raw.empty()) {
    logger().warning("WASAPI exclusive probe: zero audio callbacks in 200 ms");
    return {};
  }
  const BlockLevels levels = measure_blocks(collected_raw);
  // A peak of 99 fails and 100 passes. Zero is reported apart from a weak peak because the two
  // point to different causes.
  if (levels.peak < EXCLUSIVE_PROBE_MIN_PEAK) {
    const std::string reason =
        levels.peak == 0 ? std::string("all zeros — driver rejected format or wrong endpoint")
                         : fmt::format("peak={} (rms={:.1f}) is below threshold {} — only ADC/preamp noise, mic input "
                                       "not routed",
                                       levels.peak, levels.rms, EXCLUSIVE_PROBE_MIN_PEAK);
    logger().warning("WASAPI exclusive probe FAILED ({} samples @ {} Hz): {}. Falling back to WASAPI shared.",
                     levels.samples, request.capture_rate, reason);
    return {};
  }
  logger().info("WASAPI exclusive probe passed: {} samples, peak={}, rms={:.1f} @ {} Hz", levels.samples, levels.peak,
                levels.rms, request.capture_rate);
  return ExclusiveProbeResult{true, std::move(collected_pipeline)};
}

}  // namespace corvane::audio
