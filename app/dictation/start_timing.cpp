/*
 * Measures how long the steps of a dictation start take and formats the figures as log lines.
 * StartTimingMarks collects named times relative to one start point, while PerfLatencies keeps a
 * bounded list of recent samples per name and passes each new one on.
 */
#include "app/dictation/start_timing.h"

#include <algorithm>

namespace app {

void StartTimingMarks::mark(std::string_view name, Clock::time_point now) {
  // The first mark of a name stands; repeating it changes nothing.
  if (valueOf(name)) return;
  // The cast truncates, so 12.9 ms is stored as 12.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
  marks_.emplace_back(std::string(name), elapsed);
}

std::optional<std::int64_t> StartTimingMarks::valueOf(std::string_view name) const {
  const auto it = std::find_if(marks_.begin(), marks_.end(), [&](const auto& m) { return m.first == name; });
  if (it == marks_.end()) return std::nullopt;
  return it->second;
}

std::string StartTimingMarks::breakdownLine(std::optional<std::int64_t> engineCaptureLiveMs) const {
  std::string line = "start_path_breakdown";
  // Marks appear in the order they were first set; a mark "overlay" at 12 adds " overlay_ms=12".
  for (const auto& [name, ms] : marks_) line += " " + name + "_ms=" + std::to_string(ms);
  if (engineCaptureLiveMs) line += " engine_capture_live_ms=" + std::to_string(*engineCaptureLiveMs);
  line +=
      " (capture_live = press→PCM in ring for STT backlog; overlay_* / mic_resolve / start_session_rpc = "
      "visual/prework only)";
  return line;
}

// Absent values are written as "n/a", "none" or "unknown", so the line keeps all its fields,
// whereas breakdownLine() omits a missing engine time.
std::string captureLiveLine(std::optional<std::int64_t> engineCaptureLiveMs, std::int64_t timeToPipelineStartedMs,
                            std::string_view fallbackReason, const std::optional<EngineMicDevice>& opened) {
  return "Capture live timing: time_to_audio_feed_ms=" +
         (engineCaptureLiveMs ? std::to_string(*engineCaptureLiveMs) : std::string("n/a")) +
         " (engine session_start→PCM in ring for STT backlog); time_to_pipeline_started_ms=" +
         std::to_string(timeToPipelineStartedMs) +
         " (press→pipeline.started). Overlay Starting/Connecting are visual-only. fallbackReason=" +
         (fallbackReason.empty() ? std::string("none") : std::string(fallbackReason)) +
         " opened=" + (opened ? toUtf8((*opened)->deviceName) : std::string("unknown"));
}

void PerfLatencies::recordLatency(const std::string& name, std::int64_t milliseconds) {
  auto& list = samples_[name];
  list.push_back(milliseconds);
  // One sample is added per call, so removing the oldest one is enough to hold the limit.
  if (list.size() > kSamplesKept) list.erase(list.begin());
  if (debug_) debug_(name + " latency: " + std::to_string(milliseconds) + "ms");
  if (forward_) forward_(name, milliseconds);
}

const std::vector<std::int64_t>& PerfLatencies::samples(const std::string& name) const {
  // The shared empty list lets an unknown name return a valid reference without adding an entry.
  static const std::vector<std::int64_t> kNone;
  const auto it = samples_.find(name);
  return it == samples_.end() ? kNone : it->second;
}

}  // namespace app
