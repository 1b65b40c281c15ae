/*
 * Turns bytes into stretch events in two steps: feed() joins bytes into samples and samples into
 * frames, and frame_done() moves between closed and open by counting loud and quiet frames in a
 * row. Unfinished samples and frames wait between calls, so the split of the bytes does not change
 * the events. The clock counts full frames and close() does not reset it.
 */
#include "devproxy/speech_stretches.h"

#include <algorithm>
#include <cmath>

namespace corvane::tools {

namespace {

constexpr std::size_t kFrameSamples = static_cast<std::size_t>(kReplaySampleRate * kLevelFrameMs / 1000);
constexpr double kSilenceDbfs = -120.0;

// Rounds up, and gives at least one frame: 25 ms needs 3 frames, 0 ms needs 1.
std::int64_t frames_for(std::int64_t ms) { return std::max<std::int64_t>(1, (ms + kLevelFrameMs - 1) / kLevelFrameMs); }

}  // namespace

double frame_dbfs(std::span<const std::int16_t> samples) {
  if (samples.empty()) return kSilenceDbfs;
  double sum = 0.0;
  for (const std::int16_t s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
  const double rms = std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
  if (rms <= 0.0) return kSilenceDbfs;
  return std::max(kSilenceDbfs, 20.0 * std::log10(rms));
}

SpeechStretches::SpeechStretches(StretchOptions options) : options_(options) { frame_.reserve(kFrameSamples); }

std::vector<StretchEvent> SpeechStretches::feed(std::span<const std::uint8_t> bytes) {
  std::vector<StretchEvent> events;
  std::size_t i = 0;
  if (odd_byte_ >= 0 && !bytes.empty()) {
    // The byte held from the last call is the low half of the sample, the first new byte its high
    // half.
    frame_.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(odd_byte_) |
                                               static_cast<std::uint16_t>(bytes[0] << 8)));
    odd_byte_ = -1;
    i = 1;
    if (frame_.size() == kFrameSamples) frame_done(events);
  }
  for (; i + 1 < bytes.size(); i += 2) {
    frame_.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i]) |
                                               static_cast<std::uint16_t>(bytes[i + 1] << 8)));
    if (frame_.size() == kFrameSamples) frame_done(events);
  }
  if (i < bytes.size()) odd_byte_ = bytes[i];
  return events;
}

std::vector<StretchEvent> SpeechStretches::close() {
  std::vector<StretchEvent> events;
  // A partial frame stays in frame_ and joins the next audio fed.
  if (open_) {
    open_ = false;
    events.push_back({StretchEvent::Kind::closed, last_loud_end_ms_, peak_dbfs_});
  }
  loud_run_ = 0;
  quiet_run_ = 0;
  return events;
}

void SpeechStretches::frame_done(std::vector<StretchEvent>& events) {
  const double level = frame_dbfs(frame_);
  frame_.clear();
  ++frames_;
  const std::int64_t end_ms = received_ms();
  const bool loud = level >= options_.speech_dbfs;
  if (!open_) {
    if (!loud) {
      loud_run_ = 0;
      run_peak_dbfs_ = kSilenceDbfs;
      quiet_peak_dbfs_ = std::max(quiet_peak_dbfs_, level);
      return;
    }
    ++loud_run_;
    run_peak_dbfs_ = std::max(run_peak_dbfs_, level);
    if (loud_run_ < frames_for(options_.onset_ms)) return;
    open_ = true;
    // Dated back over the run: with a 30 ms onset, loud frames ending at 110, 120 and 130 open the
    // stretch at 130 with start 100, and the first heard event says 30.
    start_ms_ = end_ms - loud_run_ * kLevelFrameMs;
    peak_dbfs_ = run_peak_dbfs_;
    last_loud_end_ms_ = end_ms;
    quiet_run_ = 0;
    events.push_back({StretchEvent::Kind::opened, start_ms_, quiet_peak_dbfs_});
    quiet_peak_dbfs_ = kSilenceDbfs;
    events.push_back({StretchEvent::Kind::heard, end_ms - start_ms_, 0.0});
    return;
  }
  if (loud) {
    quiet_run_ = 0;
    last_loud_end_ms_ = end_ms;
    peak_dbfs_ = std::max(peak_dbfs_, level);
  } else {
    ++quiet_run_;
  }
  // Quiet frames count as heard time too, so words can still fall due in the silence before the
  // close.
  events.push_back({StretchEvent::Kind::heard, end_ms - start_ms_, 0.0});
  if (quiet_run_ >= frames_for(options_.end_silence_ms)) {
    open_ = false;
    loud_run_ = 0;
    run_peak_dbfs_ = kSilenceDbfs;
    events.push_back({StretchEvent::Kind::closed, last_loud_end_ms_, peak_dbfs_});
  }
}

}  // namespace corvane::tools
