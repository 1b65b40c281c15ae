/*
 * Cleans 16-bit audio through the noise-suppression kit in frames of fixed length. Capture and
 * phone audio each have their own session and buffer; process_source queues the input, cleans the
 * whole frames and keeps the rest for the next call, and flush pads and cleans what is left. A
 * frame the kit fails on passes through unchanged. Both sources share one set of counters, which
 * feeds the periodic log line and stats(). One mutex guards buffers, counters and sessions, and
 * after close() further audio is refused with an exception.
 */
#include "corvane/audio/krisp_nc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"
#include "platform/env/environment.h"
#include "platform/noise_suppression/noise_suppression.h"

namespace corvane::audio {

namespace ns = platform::noise_suppression;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.krisp_nc");
  return log;
}

constexpr std::array<std::int64_t, 6> kSampleRates = {8000, 16000, 24000, 32000, 44100, 48000};
constexpr std::array<std::int64_t, 5> kFrameDurations = {10, 15, 20, 30, 32};

// The kit's global state is its own, so initialisation is remembered per
// kit: the process's kit is initialised once, and a test's fresh kit gets
// its own first initialisation.
std::mutex& global_mutex() {
  static std::mutex mutex;
  return mutex;
}
// Weak references, so this list does not keep a kit alive. Access it only while holding
// global_mutex().
std::vector<std::weak_ptr<ns::Kit>>& initialized_kits() {
  static std::vector<std::weak_ptr<ns::Kit>> kits;
  return kits;
}

template <std::size_t N>
bool supported(const std::array<std::int64_t, N>& values, std::int64_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

double mean_square(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  // Summed as doubles because two full-scale samples already overflow 32 bits: 32768 squared is
  // 1073741824, and twice that is 2^31.
  for (const std::int16_t s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
  return sum / static_cast<double>(samples.size());
}

// The steady clock never runs backwards, so a change of the system time cannot distort a duration.
std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Average levels and their ratio over `frames` frames.
struct Levels {
  double input = 0.0;
  double output = 0.0;
  double ratio = 0.0;
  double db = 0.0;  // minus infinity when the ratio is 0
};

// The inputs are sums of per-frame mean squares. Frames are of equal length, so the root of their
// average is the level over all samples. For 2 frames with sums 200 and 2 the levels are 10 and 1,
// the ratio 0.1 and the result -20 dB. With no frames all fields stay 0, including db.
Levels levels_of(std::int64_t frames, double input_ms_sum, double output_ms_sum) {
  Levels levels;
  if (frames <= 0) return levels;
  levels.input = std::sqrt(input_ms_sum / static_cast<double>(frames));
  levels.output = std::sqrt(output_ms_sum / static_cast<double>(frames));
  levels.ratio = levels.input > 0.0 ? levels.output / levels.input : 0.0;
  levels.db = levels.ratio > 0.0 ? 20.0 * std::log10(levels.ratio) : -std::numeric_limits<double>::infinity();
  return levels;
}

}  // namespace

// Picks the log level by searching the kit's level name for a word. A name that matches none goes
// to debug with the name in the line, so it is not lost.
void KrispNC::on_log(std::string_view message, ns::LogLevel level) {
  const std::string_view name = ns::level_name(level);
  if (name.find("Error") != std::string_view::npos) {
    logger().error("Krisp SDK: {}", message);
  } else if (name.find("Warn") != std::string_view::npos) {
    logger().warning("Krisp SDK: {}", message);
  } else if (name.find("Info") != std::string_view::npos) {
    logger().info("Krisp SDK: {}", message);
  } else {
    logger().debug("Krisp SDK [{}]: {}", name, message);
  }
}

// The frame size is in samples: 16000 Hz at 20 ms gives 320. The kit is initialised before the
// settings are checked, so a rejected rate or duration still leaves it initialised for the next
// session.
KrispNC::KrispNC(const KrispSettings& settings, std::shared_ptr<ns::Kit> kit, const platform::env::Environment& env)
    : suppression_level_(settings.suppression_level),
      frame_size_(settings.sample_rate * settings.frame_duration_ms / 1000),
      sample_rate_(settings.sample_rate),
      frame_duration_ms_(settings.frame_duration_ms) {
  if (!kit) throw std::runtime_error("the noise-suppression kit could not be loaded");
  {
    // Held through global_init, so two sessions built at once cannot both initialise the same kit.
    std::lock_guard lock(global_mutex());
    auto& kits = initialized_kits();
    std::erase_if(kits, [](const std::weak_ptr<ns::Kit>& known) { return known.expired(); });
    const bool initialized = std::any_of(kits.begin(), kits.end(),
                                         [&](const std::weak_ptr<ns::Kit>& known) { return known.lock() == kit; });
    if (!initialized) {
      kit->global_init("", &KrispNC::on_log, ns::LogLevel::warn);
      // Recorded only after global_init returns; if that throws, the next session tries again.
      kits.push_back(kit);
      const ns::Version version = kit->version();
      logger().info("Krisp Audio SDK v{}.{}.{} initialized", version.major, version.minor, version.patch);
    }
  }
  if (!supported(kSampleRates, settings.sample_rate)) {
    throw std::invalid_argument(fmt::format("Krisp: unsupported sample rate {}. Supported: [{}]",
                                            settings.sample_rate, fmt::join(kSampleRates, ", ")));
  }
  if (!supported(kFrameDurations, settings.frame_duration_ms)) {
    throw std::invalid_argument(fmt::format("Krisp: unsupported frame duration {}ms. Supported: [{}]",
                                            settings.frame_duration_ms, fmt::join(kFrameDurations, ", ")));
  }
  ns::SessionConfig config;
  config.input_sample_rate = static_cast<int>(settings.sample_rate);
  config.input_frame_duration_ms = static_cast<int>(settings.frame_duration_ms);
  config.output_sample_rate = config.input_sample_rate;
  config.model_path = settings.model_path;
  // A session per channel keeps the two audio streams from mixing in one session. If the second
  // creation throws, the constructor fails and the first session is released with the members.
  for (Channel& source : channels_) source.session = kit->create_session(config);

  // By default a line about every ten seconds of audio: 16000 / 320 is 50 frames a second, so 500
  // frames. The lower bounds of 1 keep the divisor and the interval above zero.
  const std::int64_t frames_per_second = std::max<std::int64_t>(1, sample_rate_ / std::max<std::int64_t>(1, frame_size_));
  log_every_n_frames_ = frames_per_second * 10;
  if (const std::optional<std::string> text = env.get("KRISP_LOG_EVERY_N_FRAMES")) {
    // Text that is no whole number leaves the default; zero or a negative number becomes 1, a line
    // per frame.
    if (const std::optional<std::int64_t> every = parse_int_text(*text)) log_every_n_frames_ = std::max<std::int64_t>(1, *every);
  }
  logger().info("Krisp NC session created: {}Hz, {}ms frames ({} samples), suppression={}%, log_every_n_frames={}",
                sample_rate_, frame_duration_ms_, frame_size_, suppression_level_, log_every_n_frames_);
}

KrispNC::~KrispNC() = default;

// Call with mutex_ held. It throws once closed, because close() has moved the sessions out and
// using one would dereference null.
KrispNC::Channel& KrispNC::channel(NoiseSource source) {
  Channel& found = channels_[source == NoiseSource::phone ? 1 : 0];
  if (closed_) throw std::logic_error("Krisp NC session is closed");
  return found;
}

// Call with mutex_ held. With `timed` false, as flush uses it, the frame is cleaned but left out
// of timing, levels and frame counts; only failures are still counted.
std::vector<std::int16_t> KrispNC::run_frame(Channel& source, std::span<const std::int16_t> frame, bool timed) {
  const std::int64_t t0 = timed ? monotonic_ns() : 0;
  std::vector<std::int16_t> out;
  try {
    out = source.session->process(frame, static_cast<int>(suppression_level_));
    // A wrong length is thrown into the handler below, so it ends in the same pass-through and the
    // caller gets exactly as many samples as it gave.
    if (out.size() != frame.size()) {
      throw ns::KitError(fmt::format("the kit returned {} samples for a frame of {}", out.size(), frame.size()));
    }
  } catch (const std::exception& e) {
    // Audio the kit could not clean still reaches the ring; losing it would
    // cut a hole into the dictation.
    if (++frame_errors_ == 1) {
      logger().error("Krisp NC frame failed; passing frames through uncleaned while it fails (logged once per "
                     "session): {}",
                     e.what());
    }
    // A frame passed through this way is missing from frames_processed_ and the level sums, but
    // process_source still counts its samples as processed.
    return {frame.begin(), frame.end()};
  }
  if (!timed) return out;
  const std::int64_t elapsed = monotonic_ns() - t0;
  process_ns_total_ += elapsed;
  process_ns_max_ = std::max(process_ns_max_, elapsed);

  const double input_ms = mean_square(frame);
  const double output_ms = mean_square(out);
  ++frames_processed_;
  input_ms_sum_ += input_ms;
  output_ms_sum_ += output_ms;
  if (std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; })) {
    ++consecutive_all_zero_;
    ++all_zero_frames_total_;
  } else {
    // The maximum is updated when a run of silent frames ends: three zero frames and then sound
    // make it 3. stats() adds a run that is still going on.
    max_all_zero_streak_ = std::max(max_all_zero_streak_, consecutive_all_zero_);
    consecutive_all_zero_ = 0;
  }
  // Waits for a frame with sound, which keeps the division by in_rms valid and stops leading
  // silence from using up the one-time line.
  if (!first_output_logged_ && input_ms > 0.0) {
    const double in_rms = std::sqrt(input_ms);
    const double out_rms = std::sqrt(output_ms);
    const double ratio = out_rms / in_rms;
    const double db = ratio > 0.0 ? 20.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity();
    logger().info("Krisp NC first frame: in_rms={:.1f} out_rms={:.1f} ratio={:.3f} ({:.1f} dB)", in_rms, out_rms,
                  ratio, db);
    first_output_logged_ = true;
  }
  if (frames_processed_ - last_log_frame_ >= log_every_n_frames_) {
    emit_periodic_log();
    last_log_frame_ = frames_processed_;
  }
  return out;
}

std::vector<std::int16_t> KrispNC::process(std::span<const std::int16_t> pcm) {
  return process_source(NoiseSource::capture, pcm);
}

// With 320-sample frames, a first call with 500 samples returns 320 and keeps 180; a second with
// 500 has 680 queued, returns 640 and keeps 40. A call may thus return nothing, or more than it
// was given.
std::vector<std::int16_t> KrispNC::process_source(NoiseSource source, std::span<const std::int16_t> pcm) {
  std::lock_guard lock(mutex_);
  Channel& ch = channel(source);
  ch.buffer.insert(ch.buffer.end(), pcm.begin(), pcm.end());
  const auto frame = static_cast<std::size_t>(frame_size_);
  std::vector<std::int16_t> out;
  std::size_t used = 0;
  for (; ch.buffer.size() - used >= frame; used += frame) {
    const std::vector<std::int16_t> cleaned = run_frame(ch, std::span(ch.buffer).subspan(used, frame), true);
    out.insert(out.end(), cleaned.begin(), cleaned.end());
  }
  // Removed once after the loop, so the remaining samples are shifted a single time however many
  // frames were cleaned.
  ch.buffer.erase(ch.buffer.begin(), ch.buffer.begin() + static_cast<std::ptrdiff_t>(used));
  samples_processed_ += static_cast<std::int64_t>(out.size());
  return out;
}

std::vector<std::int16_t> KrispNC::flush(NoiseSource source) {
  std::lock_guard lock(mutex_);
  Channel& ch = channel(source);
  // Takes the samples out of the buffer, so a second flush returns nothing and the next
  // process_source starts on a fresh frame.
  std::vector<std::int16_t> remainder = std::exchange(ch.buffer, {});
  if (remainder.empty()) return remainder;
  const auto frame = static_cast<std::size_t>(frame_size_);
  // Rounds up to whole frames with zeros: 180 samples become (180 + 319) / 320 * 320 = 320. The
  // padding is part of the returned audio, and flush does not add to samples_processed_.
  remainder.resize((remainder.size() + frame - 1) / frame * frame, 0);
  std::vector<std::int16_t> out;
  for (std::size_t at = 0; at < remainder.size(); at += frame) {
    const std::vector<std::int16_t> cleaned = run_frame(ch, std::span(remainder).subspan(at, frame), false);
    out.insert(out.end(), cleaned.begin(), cleaned.end());
  }
  return out;
}

// Drops queued audio and starts the statistics anew; sessions and settings stay, and a closed
// object stays closed.
void KrispNC::reset() {
  std::lock_guard lock(mutex_);
  for (Channel& ch : channels_) ch.buffer.clear();
  samples_processed_ = 0;
  frames_processed_ = 0;
  all_zero_frames_total_ = 0;
  consecutive_all_zero_ = 0;
  max_all_zero_streak_ = 0;
  process_ns_total_ = 0;
  process_ns_max_ = 0;
  frame_errors_ = 0;
  // Must go back together with frames_processed_, or their difference would turn negative and the
  // periodic line would stay silent until the count caught up.
  last_log_frame_ = 0;
  input_ms_sum_ = 0.0;
  output_ms_sum_ = 0.0;
  first_output_logged_ = false;
}

// Takes no lock, because run_frame calls it while process_source already holds mutex_.
void KrispNC::emit_periodic_log() const {
  const std::int64_t n = frames_processed_;
  if (n == 0) return;
  const Levels levels = levels_of(n, input_ms_sum_, output_ms_sum_);
  logger().info(
      "Krisp NC stats: frames={} audio={:.1f}s avg_in_rms={:.1f} avg_out_rms={:.1f} suppression={:.1f}dB "
      "all_zero_frames={} max_zero_streak={} process_ms_avg={:.2f} process_ms_max={:.1f}",
      n, static_cast<double>(n * frame_duration_ms_) / 1000.0, levels.input, levels.output, levels.db,
      all_zero_frames_total_, max_all_zero_streak_,
      static_cast<double>(process_ns_total_) / static_cast<double>(n) / 1e6,
      static_cast<double>(process_ns_max_) / 1e6);
}

base::Json KrispNC::stats() const {
  std::lock_guard lock(mutex_);
  const std::int64_t n = frames_processed_;
  const Levels levels = levels_of(n, input_ms_sum_, output_ms_sum_);
  base::Json record = base::Json::object();
  record["sample_rate"] = sample_rate_;
  record["frame_duration_ms"] = frame_duration_ms_;
  record["suppression_level"] = suppression_level_;
  record["frames_processed"] = n;
  record["processed_minutes"] =
      base::round_half_even(static_cast<double>(samples_processed_) / static_cast<double>(sample_rate_) / 60.0, 3);
  record["avg_input_rms"] = base::round_half_even(levels.input, 2);
  record["avg_output_rms"] = base::round_half_even(levels.output, 2);
  record["suppression_ratio"] = base::round_half_even(levels.ratio, 4);
  // JSON has no infinity, so complete silence on either side is reported as null; before the first
  // frame the value is 0.
  if (std::isinf(levels.db)) {
    record["suppression_db"] = nullptr;
  } else {
    record["suppression_db"] = base::round_half_even(levels.db, 2);
  }
  record["all_zero_frames_total"] = all_zero_frames_total_;
  record["max_all_zero_streak"] = std::max(max_all_zero_streak_, consecutive_all_zero_);
  record["process_ms_avg"] =
      n > 0 ? base::round_half_even(static_cast<double>(process_ns_total_) / static_cast<double>(n) / 1e6, 3) : 0.0;
  record["process_ms_max"] = base::round_half_even(static_cast<double>(process_ns_max_) / 1e6, 3);
  record["frame_errors"] = frame_errors_;
  return record;
}

double KrispNC::processed_minutes() const {
  std::lock_guard lock(mutex_);
  // The constructor accepts only listed rates, so the divisor is never zero. At 48000 Hz, 2880000
  // samples make one minute.
  return static_cast<double>(samples_processed_) / static_cast<double>(sample_rate_) / 60.0;
}

std::int64_t KrispNC::processed_samples() const {
  std::lock_guard lock(mutex_);
  return samples_processed_;
}

void KrispNC::close() {
  // Read before the lock below is taken, since processed_minutes() locks the same mutex.
  const double minutes = processed_minutes();
  // Declared outside the locked block so that the sessions are destroyed after the mutex is
  // released, and other callers do not wait for that.
  std::array<std::shared_ptr<ns::Session>, 2> released;
  {
    std::lock_guard lock(mutex_);
    // A repeated close changes nothing and logs nothing. The counters are kept, so stats() and the
    // totals still work after closing.
    if (closed_) return;
    closed_ = true;
    for (std::size_t i = 0; i < channels_.size(); ++i) released[i] = std::move(channels_[i].session);
  }
  logger().info("Krisp NC session closed. Total processed: {:.2f} minutes", minutes);
}

}  // namespace corvane::audio
