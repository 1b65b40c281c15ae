/*
 * Judges, from what the engine reports as opened, whether a session runs on the resolved
 * microphone, on an alternate one, or must not go on. The comparison needs a resolved choice and
 * is skipped for phone audio; the opened device is then taken as it is. Apart from log lines, the
 * outcome is handed back wholly in the verdict.
 */
#include "app/dictation/opened_microphone_check.h"

#include "app/dictation/engine_device_matcher.h"
#include "app/dictation/mic_preference_cache.h"
#include "base/unicode.h"

namespace app {
namespace {

std::optional<Text> nonEmpty(const Text& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// `word` must be given in lower case, since just the two names are lowered.
bool bothContain(TextView a, TextView b, TextView word) {
  return base::unicode::to_lower(a).find(word) != Text::npos && base::unicode::to_lower(b).find(word) != Text::npos;
}

}  // namespace

// Equal endpoints settle the question, but different ones do not: the names can still match, as
// one device may appear under several endpoints. Two names that share one of the listed words
// count as the same microphone even if the rest differs.
bool sameMicrophone(TextView expectedEndpoint, TextView openedEndpoint, TextView expectedLabel, TextView openedName) {
  const TextView expected = base::unicode::strip(expectedEndpoint);
  const TextView opened = base::unicode::strip(openedEndpoint);
  if (!expected.empty() && !opened.empty() && expected == opened) return true;
  if (expectedLabel.empty() || openedName.empty()) return false;
  if (normalizeMicName(expectedLabel) == normalizeMicName(openedName)) return true;
  return bothContain(expectedLabel, openedName, U"powermic") || bothContain(expectedLabel, openedName, U"speechmike");
}

OpenedMicrophoneVerdict checkOpenedMicrophone(const std::optional<SelectedMicrophonePreference>& resolved,
                                              bool phoneAudio, const std::optional<EngineMicDevice>& opened,
                                              TextView fallbackReason, const TaggedLogger& log) {
  OpenedMicrophoneVerdict verdict;
  const Text openedEndpoint = opened ? (*opened)->windowsEndpointId : Text();
  const Text openedRef = opened ? (*opened)->deviceId : Text();
  const Text openedName = opened ? (*opened)->deviceName : Text();
  const bool openedHasIdentity = !openedEndpoint.empty() || !openedRef.empty() || !openedName.empty();
  const std::string reason = toUtf8(fallbackReason);

  const bool compare = !phoneAudio && resolved;
  Text expectedEndpoint;
  Text label;
  if (compare) {
    expectedEndpoint = (*resolved)->localEndpointId->value;
    label = (*resolved)->localLabel.value_or(Text());
    const Text expectedRef = engineRefText(*resolved);
    const std::string ids = "expectedEndpoint=\"" + toUtf8(expectedEndpoint) + "\", openedEndpoint=\"" +
                            toUtf8(openedEndpoint) + "\", expectedEngineRef=\"" + toUtf8(expectedRef) +
                            "\", openedEngineRef=\"" + toUtf8(openedRef) + "\", fallbackReason=\"" + reason + "\"";
    const std::string shownLabel = label.empty() ? "the selected microphone" : toUtf8(label);
    // Without an endpoint, an engine id or a name there is nothing to compare, so the start is
    // refused and the active fields stay unset.
    if (!openedHasIdentity) {
      log.warning("Failing closed after engine start because opened mic did not match the requested selection (" +
                  ids + ")");
      verdict.failClosed = "Could not start dictation on \"" + shownLabel +
                           "\". Please re-select the microphone and try again.";
      verdict.invalidateCache = true;
      return verdict;
    }
    const bool same = sameMicrophone(expectedEndpoint, openedEndpoint, label, openedName);
    const TextView trimmedExpected = base::unicode::strip(expectedEndpoint);
    const TextView trimmedOpened = base::unicode::strip(openedEndpoint);
    if (same) {
      verdict.alternate = false;
    } else if (!fallbackReason.empty() ||
               (!trimmedExpected.empty() && !trimmedOpened.empty() && trimmedExpected != trimmedOpened)) {
      verdict.alternate = true;
    } else {
      // Reached without a fallback reason and with at least one endpoint blank, so the engine ids
      // decide. "3" against "5" is an alternate; "3" against an empty id is not, as a missing id
      // proves no difference.
      verdict.alternate = !expectedRef.empty() && !openedRef.empty() && expectedRef != openedRef;
    }
    if (verdict.alternate) {
      verdict.invalidateCache = true;
      const Text shownOpened = openedName.empty() ? U"another microphone" : openedName;
      const Text shownLabelText = label.empty() ? U"the selected microphone" : label;
      if (!sameMicrophone(U"", U"", shownLabelText, shownOpened)) {
        verdict.warning = fallbackReason.empty()
                              ? "Recording started on \"" + toUtf8(shownOpened) + "\" instead of \"" + shownLabel +
                                    "\"."
                              : "Could not start on \"" + shownLabel + "\". Recording is using \"" +
                                    toUtf8(shownOpened) + "\" instead.";
      }
      log.warning("Continuing after engine start on alternate mic (" + ids + ", warning=\"" +
                  verdict.warning.value_or("") + "\")");
    } else if (!fallbackReason.empty()) {
      // With a fallback reason, any mismatch was marked as an alternate above, so this branch
      // means the microphones matched.
      log.info("Engine opened same physical mic via host-API fallback (fallbackReason=\"" + reason +
               "\", expectedEngineRef=\"" + toUtf8(expectedRef) + "\", openedEngineRef=\"" + toUtf8(openedRef) + "\")");
    }
  }

  if (!openedHasIdentity) return verdict;
  verdict.activeEngineDeviceId = nonEmpty(openedRef);
  // The session keeps the expected id and label unless the engine named another endpoint. If "A"
  // was expected and "B" opened under a matching name, it is no alternate, yet "B" becomes the
  // active id; if the opened endpoint is empty, "A" stays.
  if (!compare || verdict.alternate || (!openedEndpoint.empty() && openedEndpoint != expectedEndpoint)) {
    verdict.activeLocalMicId = nonEmpty(openedEndpoint);
    verdict.activeLocalMicLabel = nonEmpty(openedName);
  } else {
    verdict.activeLocalMicId = nonEmpty(expectedEndpoint);
    verdict.activeLocalMicLabel = nonEmpty(label.empty() ? openedName : label);
  }
  log.info("Engine opened mic: \"" + toUtf8(openedName) + "\" (engineRef=\"" + toUtf8(openedRef) +
           "\", windowsEndpointId=\"" + toUtf8(openedEndpoint) + "\")");
  return verdict;
}

}  // namespace app
