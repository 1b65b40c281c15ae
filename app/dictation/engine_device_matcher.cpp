/*
 * Finds the engine's audio device for the user's chosen microphone by trying rules from most to
 * least exact. A stored engine reference comes first, then the Windows endpoint id, then the
 * normalised name, and last a score of shared words. An exact rule with no candidate passes on to
 * the next, while one that finds several equals ends the search as ambiguous. Failures are
 * returned as resolutions with a message to show, not thrown.
 */
#include "app/dictation/engine_device_matcher.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

Text trimmed(TextView text) { return Text(base::unicode::strip(text)); }

Text orEmpty(const std::optional<Text>& text) { return text.value_or(Text()); }

bool isWasapi(const EngineAudioDevice& device) {
  return base::unicode::to_lower(device->hostApi).find(U"wasapi") != Text::npos;
}

// The WASAPI candidates when there is one, else all of them.
void preferWasapiDevices(std::vector<EngineAudioDevice>& candidates) {
  // The check comes first so that a list without WASAPI devices is left whole instead of emptied.
  if (std::any_of(candidates.begin(), candidates.end(), isWasapi)) {
    std::erase_if(candidates, [](const EngineAudioDevice& device) { return !isWasapi(device); });
  }
}

Text matchName(const EngineAudioDevice& device) {
  return device->matchKey.empty() ? device->name : device->matchKey;
}

// Words of three or more letters and digits.
std::set<Text> micNameTokens(TextView normalisedName) {
  // Matches lower-case ASCII only, so names must be normalised first, and a name written wholly in
  // another script yields no words.
  static const base::Regex kToken(U"[a-z0-9]{3,}");
  std::set<Text> tokens;
  kToken.for_each(normalisedName, [&](const base::Match& match) { tokens.emplace(match.str()); });
  return tokens;
}

EngineDeviceResolution found(EngineDeviceResolutionKind kind, const EngineAudioDevice& device) {
  return EngineDeviceResolution({.kind = kind, .device = device, .message = {}});
}

EngineDeviceResolution failed(EngineDeviceResolutionKind kind, std::string message) {
  return EngineDeviceResolution({.kind = kind, .device = std::nullopt, .message = toText(message)});
}

// One finding rule: nothing when no device is a candidate, so that the
// next rule is tried.
std::optional<EngineDeviceResolution> pickUniqueEngineDevice(
    const std::vector<EngineAudioDevice>& devices, const std::function<bool(const EngineAudioDevice&)>& matches,
    EngineDeviceResolutionKind kind, const char* ambiguousMessage) {
  std::vector<EngineAudioDevice> candidates;
  std::copy_if(devices.begin(), devices.end(), std::back_inserter(candidates), matches);
  // Nothing here means "try the next rule"; an ambiguous result below is a final answer for the
  // caller.
  if (candidates.empty()) return std::nullopt;
  // One microphone can be listed once per host API. Two entries of which one is WASAPI thus
  // resolve to that one, while two WASAPI entries stay ambiguous.
  preferWasapiDevices(candidates);
  if (candidates.size() == 1) return found(kind, candidates.front());
  return failed(EngineDeviceResolutionKind::ambiguous, ambiguousMessage);
}

}  // namespace

Text normalizeMicName(TextView name) {
  // Matches the number in front of a device name in brackets: "Microphone (2- USB Audio)" becomes
  // "microphone (usb audio)", so a changed number does not break the match.
  static const base::Regex kNumbering(U"\\([0-9]+" + Text(base::kWhitespaceClass) + U"*-" +
                                      Text(base::kWhitespaceClass) + U"*");
  static const base::Regex kSpaces(Text(base::kWhitespaceClass) + U"+");
  const Text lower = base::unicode::to_lower(base::unicode::strip(name));
  return kSpaces.replace(kNumbering.replace(lower, U"("), U" ");
}

EngineDeviceResolution EngineDeviceMatcher::match(const std::vector<EngineAudioDevice>& devices,
                                                  const std::optional<LocalInputDevice>& local,
                                                  const SelectedMicrophonePreference& preference) const {
  using Kind = EngineDeviceResolutionKind;
  if (devices.empty()) return failed(Kind::notFound, "The dictation engine reported no audio devices.");

  const Text engineRef = trimmed(preference->engineMicRef ? (*preference->engineMicRef)->value : Text());
  // A blank reference is skipped, since comparing it could match devices whose own id is empty.
  if (!engineRef.empty()) {
    auto result = pickUniqueEngineDevice(
        devices, [&](const EngineAudioDevice& device) { return device->deviceId == engineRef; },
        Kind::storedEngineRef, "Stored engine microphone reference matched multiple engine devices.");
    if (result) return *result;
  }

  const Text localId = trimmed(preference->localEndpointId->value);
  if (!localId.empty()) {
    auto result = pickUniqueEngineDevice(
        devices, [&](const EngineAudioDevice& device) { return device->windowsEndpointId == localId; },
        Kind::windowsEndpointId, "Windows endpoint ID matched multiple engine devices.");
    if (result) return *result;
  }

  // The present device's label wins; the stored one serves when there is no local device or its
  // label is blank.
  const Text label =
      trimmed(local && !trimmed((*local)->label).empty() ? (*local)->label : orEmpty(preference->localLabel));
  if (label.empty()) return failed(Kind::notFound, "The selected microphone does not have a usable label.");
  const std::string shownLabel = toUtf8(label);
  const Text normalisedLabel = normalizeMicName(label);
  // Both sides go through normalizeMicName, so case, spacing and numbering do not count. The
  // engine's match key is compared where it has one, else its name.
  auto byName = pickUniqueEngineDevice(
      devices, [&](const EngineAudioDevice& device) { return normalizeMicName(matchName(device)) == normalisedLabel; },
      Kind::canonicalName, "Multiple engine devices share the same microphone name.");
  if (byName) return *byName;

  // From here on the names differ, and only words in common can link them. For "microphone (usb
  // audio)" the words are "microphone", "usb" and "audio".
  const std::set<Text> labelTokens = micNameTokens(normalisedLabel);
  if (labelTokens.empty()) {
    return failed(Kind::notFound, "Could not derive a stable engine device match for \"" + shownLabel + "\".");
  }
  // Scores share one denominator, so they compare as counts of shared words.
  std::vector<std::pair<std::size_t, const EngineAudioDevice*>> scored;
  // Taken by reference because scored keeps pointers into devices.
  for (const auto& device : devices) {
    const std::set<Text> tokens = micNameTokens(normalizeMicName(matchName(device)));
    if (tokens.empty()) continue;
    // Counts label words found in the device's name, not the reverse, so extra words in the
    // device's name cost nothing. "Headset (USB Audio)" shares 2 of the 3 words above and scores
    // about 0.67.
    const auto shared = static_cast<std::size_t>(std::count_if(
        labelTokens.begin(), labelTokens.end(), [&](const Text& token) { return tokens.contains(token); }));
    if (shared > 0) scored.emplace_back(shared, &device);
  }
  if (scored.empty()) {
    return failed(Kind::notFound,
                  "Could not find an engine device matching \"" + shownLabel + "\". Re-select the microphone.");
  }
  // Best score first; equal scores keep the engine's order.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const double total = static_cast<double>(labelTokens.size());
  const double best = static_cast<double>(scored[0].first) / total;
  // A hair of tolerance keeps 3 of 4 words at exactly the threshold.
  constexpr double kSlack = 1e-9;
  if (best + kSlack < kMinTokenScore) {
    return failed(Kind::notFound, "Could not confidently match \"" + shownLabel + "\" to an engine device.");
  }
  // The winner must also lead the runner-up clearly. With 2 of 3 words against 1 of 3 the lead is
  // about 0.33; with equal counts it is 0. A single scored device has no rival and skips this
  // test.
  if (scored.size() >= 2 && best - static_cast<double>(scored[1].first) / total + kSlack < kMinTokenLead) {
    return failed(Kind::ambiguous,
                  "Multiple engine devices look similar to \"" + shownLabel + "\". Re-select the microphone.");
  }
  return found(Kind::tokenHeuristic, *scored[0].second);
}

}  // namespace app
