/*
 * Turns an EhrTarget into the wording and the button of the tour's first dialog. The functions
 * work from their arguments alone and keep no state, so they can be called in any order. The
 * status line, the action and the label are chosen by readiness, the hint by the flags that
 * computeEhrTarget sets.
 */
#include "app/onboarding/ehr_start_texts.h"

namespace app {
namespace {

constexpr TextView kYourEhr = U"your EHR";

// The search resumes after the matched words, not inside the name just put in, so a name that
// itself holds "your EHR" cannot loop. With "Athena", "Open your EHR now" matches at 5, resumes at
// 13 and gives "Open Athena now".
Text named(const Text& text, const Text& name) {
  if (name.empty()) return text;
  Text out;
  std::size_t at = 0;
  for (std::size_t found = text.find(kYourEhr); found != Text::npos; found = text.find(kYourEhr, at)) {
    out += text.substr(at, found - at);
    out += name;
    at = found + kYourEhr.size();
  }
  return out + text.substr(at);
}

}  // namespace

// Works on a copy of the fields, so the step passed in keeps its wording. An absent button label
// stays absent.
WalkthroughStep ehrStepTexts(const WalkthroughStep& step, const EhrTarget& target) {
  WalkthroughStepFields fields = step.fields();
  fields.title = named(fields.title, target->name);
  fields.body = named(fields.body, target->name);
  if (fields.ctaLabel) fields.ctaLabel = named(*fields.ctaLabel, target->name);
  return WalkthroughStep(std::move(fields));
}

std::optional<Text> ehrStatusMessage(const EhrTarget& target) {
  switch (target->readiness) {
    case EhrReadiness::citrixConnecting:
      return Text(U"Connecting to Citrix\u2026");
    case EhrReadiness::citrixReconnect:
      return Text(U"The Citrix connection dropped. Reconnect to keep going.");
    case EhrReadiness::citrixBridgeUnreachable:
      return Text(
          U"Ovelin couldn't reach your Citrix session. Make sure your EHR is open in Citrix, then try again. If it "
          U"keeps happening, ask your IT team to check the Ovelin Citrix Bridge on the Citrix server.");
    case EhrReadiness::citrixPluginMissing:
      return Text(
          U"Citrix is open, but the Ovelin plugin for Citrix isn't running on this computer, so dictation can't "
          U"reach your EHR. Ask your IT team to set it up.");
    case EhrReadiness::meditechExtensionMissing:
      return Text(
          U"MEDITECH Expanse needs the Ovelin Orbisk browser extension for dictation. Install it, then click into a "
          U"note in MEDITECH.");
    case EhrReadiness::meditechExtensionNotConnected:
      return Text(
          U"Open a note in MEDITECH Expanse and click into a text field, so the Ovelin Orbisk extension can "
          U"connect.");
    case EhrReadiness::ready:
    case EhrReadiness::citrixAvailable:
    case EhrReadiness::browserOrUnknown:
      break;
  }
  return std::nullopt;
}

// The order matters: computeEhrTarget sets nothingOpen together with either opening flag, so the
// general "Open ..." hint has to come last or it would hide the two before it.
std::optional<Text> ehrTryHint(const EhrTarget& target) {
  const Text name = target->name.empty() ? Text(kYourEhr) : target->name;
  if (target->suggestsMeditechExtension) {
    return Text(
        U"Using MEDITECH Expanse? Install the Ovelin Orbisk browser extension first, or dictation will not reach "
        U"it.");
  }
  if (target->opensSignInPage) return U"Try opens " + name + U" in your browser. Sign in and open a patient's note.";
  if (target->opensDefaultBrowser) {
    return U"Try opens your browser. Go to " + name + U" there and open a patient's note.";
  }
  if (target->nothingOpen) return U"Open " + name + U" and click into a patient's note, then press Try.";
  return std::nullopt;
}

std::optional<EhrStartAction> ehrStartAction(const EhrTarget& target) {
  switch (target->readiness) {
    case EhrReadiness::ready:
    case EhrReadiness::browserOrUnknown:
    case EhrReadiness::citrixAvailable:
      return EhrStartAction::startInEhr;
    case EhrReadiness::citrixReconnect:
    case EhrReadiness::citrixBridgeUnreachable:
      return EhrStartAction::reconnectCitrix;
    // Connecting, a missing plugin and both MEDITECH extension states need something else to
    // happen first, so they have no action.
    default:
      return std::nullopt;
  }
}

std::optional<Text> ehrStartLabel(const EhrTarget& target) {
  if (target->readiness == EhrReadiness::citrixReconnect) return Text(U"Reconnect to Citrix");
  if (target->readiness == EhrReadiness::citrixBridgeUnreachable) return Text(U"Try connecting again");
  return std::nullopt;
}

// computeEhrTarget never sets both: the readiness is for a site whose sole supported EHR is
// MEDITECH, the suggestion for a site that supports others too.
bool ehrExtensionLinkShown(const EhrTarget& target) {
  return target->readiness == EhrReadiness::meditechExtensionMissing || target->suggestsMeditechExtension;
}

}  // namespace app
