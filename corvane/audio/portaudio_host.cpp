/*
 * Resolves names to PortAudio indices by comparing lower-cased text. A host API is picked first,
 * from the setting or by the platform, and its index then narrows the device search, which goes
 * from strict to loose: label contains request, request contains label, shared words. An empty
 * result means no choice was made, and the caller has to handle it.
 */
#include "corvane/audio/portaudio_host.h"

#include <algorithm>
#include <fmt/format.h>
#include <vector>

#include "base/log.h"
#include "corvane/audio/device_catalog.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.portaudio_host");
  return log;
}

struct Candidate {
  int index;
  std::string name;
  std::string lowered;
};

// Distinct runs of a-z and 0-9 of at least three characters, first seen first.
std::vector<std::string> request_words(const std::string& needle) {
  std::vector<std::string> words;
  std::string run;
  auto flush = [&] {
    if (run.size() >= 3 && std::find(words.begin(), words.end(), run) == words.end()) words.push_back(run);
    run.clear();
  };
  // Expects lower-cased text: capitals and non-ASCII bytes act as separators. "usb headset (hd)"
  // gives "usb" and "headset".
  for (char c : needle) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      run.push_back(c);
    } else {
      flush();
    }
  }
  flush();
  return words;
}

std::optional<int> fuzzy_match(const std::string& name, const std::string& needle,
                               const std::vector<Candidate>& candidates) {
  const std::vector<std::string> words = request_words(needle);
  if (words.empty()) return std::nullopt;
  const Candidate* best = nullptr;
  double best_score = 0.0;
  for (const Candidate& candidate : candidates) {
    // A word may match inside a longer one, as "mic" does in "microphone". Two hits out of four
    // score 0.5 and qualify; one out of three does not.
    const auto hits = std::count_if(words.begin(), words.end(), [&](const std::string& word) {
      return candidate.lowered.find(word) != std::string::npos;
    });
    const double score = static_cast<double>(hits) / static_cast<double>(words.size());
    // Strictly greater keeps the lowest index among equal scores.
    if (score >= 0.5 && score > best_score) {
      best = &candidate;
      best_score = score;
    }
  }
  if (best == nullptr) return std::nullopt;
  logger().info("Fuzzy device match: '{}' → '{}' ({:.0f}% word overlap)", name, best->name, best_score * 100.0);
  return best->index;
}

}  // namespace

std::optional<int> resolve_host_api_index(const platform::portaudio::PortAudio& pa, std::string_view name) {
  // An empty needle is found in every string, so without this check the first host API would
  // match.
  if (name.empty()) return std::nullopt;
  const std::string needle = lower_text(name);
  const int count = pa.host_api_count();
  for (int index = 0; index < count; ++index) {
    if (lower_text(pa.host_api_info(index).name).find(needle) != std::string::npos) return index;
  }
  return std::nullopt;
}

std::optional<int> preferred_host_api_index(const platform::portaudio::PortAudio& pa, const AudioHost& host,
                                            const std::string& audio_host_api) {
  if (!audio_host_api.empty()) {
    const std::optional<int> found = resolve_host_api_index(pa, audio_host_api);
    if (found) {
      logger().info("Host API override: {} (index {})", audio_host_api, *found);
    } else {
      logger().warning("Host API '{}' not found — falling back to default", audio_host_api);
    }
    // After a miss the WASAPI choice below is not tried, even on Windows.
    return found;
  }
  if (!host.is_windows) return std::nullopt;
  const std::optional<int> wasapi = resolve_host_api_index(pa, "wasapi");
  if (wasapi) logger().info("Auto-selected WASAPI host API (index {}) on Windows", *wasapi);
  return wasapi;
}

std::optional<int> find_device_on_host_api(const platform::portaudio::PortAudio& pa,
                                           const std::optional<std::string>& name, std::optional<int> host_api_idx) {
  std::vector<Candidate> candidates;
  const int count = pa.device_count();
  for (int index = 0; index < count; ++index) {
    const platform::portaudio::DeviceInfo device = pa.device_info(index);
    if (device.max_input_channels < 1 || (host_api_idx && device.host_api != *host_api_idx)) continue;
    // Keeps PortAudio's own device index, because filtering makes positions in this list differ
    // from it.
    candidates.push_back(Candidate{index, device.name, lower_text(device.name)});
  }
  if (candidates.empty()) return std::nullopt;

  if (!name || name->empty()) {
    if (host_api_idx) {
      const int host_default = pa.host_api_info(*host_api_idx).default_input_device;
      // PortAudio gives a negative index when the host API has no default input; the first
      // candidate then serves.
      if (host_default >= 0) return host_default;
    }
    return candidates.front().index;
  }

  const std::string needle = trim_text(lower_text(*name));
  // Each pass goes through all candidates before a looser one starts, and the lowest matching
  // index wins within a pass.
  for (const Candidate& candidate : candidates) {
    if (candidate.lowered.find(needle) != std::string::npos) return candidate.index;
  }
  // MME cuts device names to 31 characters, so a full name taken from another host API can contain
  // the shortened label. Trimming drops a space left at the cut.
  for (const Candidate& candidate : candidates) {
    if (needle.find(trim_text(candidate.lowered)) != std::string::npos) return candidate.index;
  }
  if (const auto fuzzy = fuzzy_match(*name, needle, candidates)) return fuzzy;

  // Only for the warning: it shows which labels the request was compared with.
  std::string listed;
  for (const Candidate& candidate : candidates) {
    listed += fmt::format("{}'{}'", listed.empty() ? "" : ", ", candidate.name);
  }
  const std::string host_name = host_api_idx ? pa.host_api_info(*host_api_idx).name : std::string("any");
  logger().warning("Device name '{}' did not match any {} candidate: [{}]", *name, host_name, listed);
  return std::nullopt;
}

std::optional<int> resolve_mme_host_index(const platform::portaudio::PortAudio& pa) {
  return resolve_host_api_index(pa, "mme");
}

}  // namespace corvane::audio
