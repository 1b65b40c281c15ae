/*
 * Derives everything the check page and the onboarding card show, as plain functions of their
 * arguments with no state kept between calls. systemCheckPageValues() works from top to bottom:
 * the profile and group flags come first, the button and section flags build on them, and the
 * texts, rows and verdict follow, so a field must be set before a later line reads it. Rows come
 * from the run's results, whereas the result card needs a finished report. systemCheckCardParts()
 * does the same job for the card, from a health state instead of a run.
 */
#include "app/targets/system_check/system_check_page_values.h"

#include <algorithm>

#include "app/targets/system_check/system_check_rules.h"
#include "app/targets/system_check/system_check_texts.h"

namespace app {
namespace {

using G = DiagnosticCheckGroup;
using P = DiagnosticProfile;
using Phase = DiagnosticRunPhase;

// Tests only that the six groups are present; the caller also compares the set's size with 6, and
// together the two mean exactly these groups. A new group needs both places changed.
bool holdsAll(const Set<G>& groups) {
  for (G g : {G::connection, G::inject, G::caret, G::delete_, G::backgroundEdit, G::placeholderNav}) {
    if (!groups.contains(g)) return false;
  }
  return true;
}

std::string instructionFor(DiagnosticProfile profile) {
  // There is no default case, so a compiler that checks switches over enums can point out a
  // profile without a text. The empty return below covers a value outside the enumerators.
  switch (profile) {
    case P::local:
      return "Open Notepad (or your EHR note) and click into the text area once so we can remember it. Then tap "
             "\u201cTest dictation in my note\u201d \u2014 we\u2019ll switch focus back automatically.";
    case P::localMeditech:
      return "On this PC, open Meditech in your browser (with the Ovelin Orbisk extension) and click into the note "
             "field you dictate into. Come back here and tap \u201cTest dictation in my note\u201d \u2014 we\u2019ll "
             "switch focus back to that field.";
    case P::citrix:
      return "In your Citrix session, click into Notepad or the note field you dictate into. Then tap \u201cTest "
             "dictation in my note\u201d here \u2014 we\u2019ll switch focus back to that field.";
    case P::citrixMeditech:
      return "In your Citrix session, open Meditech and click into the note field you dictate into. Come back here "
             "and tap \u201cTest dictation in my note\u201d \u2014 we\u2019ll switch focus back to that field.";
  }
  return {};
}

SystemCheckResultRow rowOf(const DiagnosticCheckResult& result, const std::optional<Text>& active) {
  SystemCheckResultRow row;
  row.id = toUtf8(result->id);
  row.title = checkTitle(row.id);
  // With no active check the optional is empty and equals no id, so no title gets the ellipsis.
  if (active == result->id) row.title += " \u2026";
  row.subtitle = std::string(checkGroupLabel(result->group)) + " \u00b7 " + std::string(statusLabel(result));
  const bool failed = result->status == DiagnosticCheckStatus::fail || result->status == DiagnosticCheckStatus::blocked;
  // The order decides the mark. A failed or blocked result that counts as an attention gap becomes
  // "caution" before the plain failure test can make it "error". What is left, such as a blocked
  // result that is no gap, takes its status name as the mark.
  if (result->status == DiagnosticCheckStatus::pass) {
    row.mark = "done";
  } else if (failed && isAttentionGap(result)) {
    row.mark = "caution";
  } else if (result->status == DiagnosticCheckStatus::fail) {
    row.mark = "error";
  } else {
    row.mark = std::string(memberName(result->status));
  }
  row.detail = toUtf8(result->detailMessage);
  if (failed) {
    row.remedy = std::string(checkRemedyText(result->detailCode));
    // Sits inside the failed branch, so a passed row does not offer the extension even if it
    // carries this code.
    row.offersExtension = result->detailCode == std::optional<Text>(U"meditech_bridge_down");
  }
  return row;
}

}  // namespace

std::string describeSurface(const DiagnosticFieldSurfaceSnapshot& surface) {
  const DiagnosticFieldSurfaceSnapshotFields& s = surface.fields();
  // The environment label is not part of this test: a surface with nothing but that label still
  // counts as having no details.
  if (!s.hasFocusedField && s.className.empty() && s.controlTypeName.empty() && s.meditechControlId.empty() &&
      s.exeBasename.empty()) {
    return "No note field details yet";
  }
  std::vector<std::string> lines;
  // Without a program name the environment label stands in as the app. The "Setup: " line is then
  // left out below, because it would repeat the same text.
  const std::string app = toUtf8(s.exeBasename.empty() ? s.environmentLabel : s.exeBasename);
  if (!app.empty()) lines.push_back("App: " + app);
  if (!s.controlTypeName.empty()) {
    lines.push_back("Field: " + toUtf8(s.controlTypeName));
  } else if (!s.meditechControlId.empty()) {
    lines.push_back("Field: Meditech note");
  }
  const std::string environment = toUtf8(s.environmentLabel);
  if (!environment.empty() && environment != app) lines.push_back("Setup: " + environment);
  // Reached when there is a focused field or a class name but nothing that can be printed as a
  // line.
  if (lines.empty()) return "Note field remembered";
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

SystemCheckPageValues systemCheckPageValues(const DiagnosticRunConfig& config, const DiagnosticRunState& state) {
  SystemCheckPageValues v;
  const auto& groups = config->enabledGroups;
  v.fieldGroupsSelected = std::any_of(groups.begin(), groups.end(), isFieldGroup);
  v.meditechProfile = config->selectedProfile == P::localMeditech || config->selectedProfile == P::citrixMeditech;
  // A run without the connection group has no connection to wait for, so it counts as satisfied.
  v.connectionSatisfied = state->connectionPassed || !groups.contains(G::connection);
  const bool running = state->phase == Phase::checkingConnection || state->phase == Phase::testingField;
  v.fieldStepPossible = !running && !state->isSyncingDatasource && v.connectionSatisfied && v.fieldGroupsSelected;
  // Only a MEDITECH profile whose note control is not yet detected has to wait for the user's
  // "continue anyway"; in the other cases focus counts as ready.
  v.focusReady = v.meditechProfile && !state->meditechControlDetected ? state->userForcedFocusContinue : true;
  v.fieldSectionShown = state->phase == Phase::awaitingFocus || state->phase == Phase::testingField ||
                        (state->connectionPassed && v.fieldGroupsSelected);
  v.checkSetupBusy = state->isSyncingDatasource || state->phase == Phase::checkingConnection;
  v.checkSetupEnabled = !running && !state->isSyncingDatasource;
  // Holds only for a run without field groups; with one selected, the field step is still to come
  // after the connection passes.
  v.stepOneComplete = state->connectionPassed && !v.fieldGroupsSelected && state->phase == Phase::complete &&
                      !state->isSyncingDatasource;
  v.testDictationEnabled = v.fieldStepPossible && v.focusReady;
  v.testDictationBusy = state->phase == Phase::testingField;
  v.continueAnywayShown = v.fieldSectionShown && v.meditechProfile && !state->meditechControlDetected;
  v.connectOnlySelected = groups.size() == 1 && groups.contains(G::connection);
  // Six members that include all six groups leave room for no other, so this is an exact match.
  v.fullCheckSelected = groups.size() == 6 && holdsAll(groups);
  if (v.fullCheckSelected) {
    v.modeLine = "Everything above, plus guided dictation into your note field";
  } else if (v.connectOnlySelected) {
    v.modeLine = v.meditechProfile ? "Same basics, plus the Meditech Orbisk extension link. Open Meditech and click "
                                     "into a note field first \u2014 install alone is not enough."
                                   : "Internet, corvane, speech service, updates, mic, and transport";
  } else {
    v.modeLine = "Custom mix \u2014 tap chips below to adjust";
  }
  v.suggestedSetup = "Suggested setup: " + std::string(profileLabel(config->detectedProfile));
  v.instruction = instructionFor(config->selectedProfile);

  const bool meditechDetected = v.meditechProfile && state->meditechControlDetected;
  v.targetReady = state->hasSavedExternalFocus || meditechDetected;
  // Detection is tested before the saved focus, so a detected MEDITECH field gives its own status
  // even when no external focus was saved.
  if (meditechDetected) {
    v.targetStatus = "Meditech note field detected";
  } else if (!state->hasSavedExternalFocus) {
    v.targetStatus = v.meditechProfile ? "Waiting for a Meditech note field\u2026 you can continue anyway if needed"
                                       : "No note field selected yet";
  } else {
    v.targetStatus = "Ready \u2014 we\u2019ll restore this field when you test";
  }
  if (v.targetReady && state->rememberedSurface) v.targetDetail = describeSurface(*state->rememberedSurface);
  // Also covers a target that is ready but has no remembered surface.
  if (v.targetDetail.empty()) {
    v.targetDetail = "Click into your note (Notepad or EHR). We\u2019ll show what we\u2019re targeting here.";
  }

  std::vector<DiagnosticCheckResult> visible;
  // Skipped results get no row and are not counted in the summary either, since both are built
  // from `visible`.
  for (const DiagnosticCheckResult& r : state->results) {
    if (r->status != DiagnosticCheckStatus::skipped) visible.push_back(r);
  }
  for (const DiagnosticCheckResult& r : visible) v.rows.push_back(rowOf(r, state->activeCheckId));
  if (state->report) {
    v.resultCardShown = true;
    const DiagnosticVerdict verdict = (*state->report)->verdict;
    v.verdictTitle = std::string(verdictTitle(verdict));
    v.verdictTone = verdict == DiagnosticVerdict::ready           ? "success"
                    : verdict == DiagnosticVerdict::readyWithGaps ? "warning"
                    : verdict == DiagnosticVerdict::notReady      ? "error"
                                                                  : "neutral";
    // `visible` is moved from here, so the rows have to be built before this point.
    v.summary = summaryLine(summarizeResults(List<DiagnosticCheckResult>(std::move(visible))));
  }
  if (state->errorMessage) v.errorMessage = toUtf8(*state->errorMessage);
  return v;
}

bool isCitrixProfile(DiagnosticProfile profile) { return profile == P::citrix || profile == P::citrixMeditech; }

DiagnosticProfile profileWith(DiagnosticProfile current, std::optional<bool> citrix, std::optional<bool> meditech) {
  // Each half comes from the argument when given and from the current profile otherwise. From
  // citrixMeditech, citrix = false with meditech unset gives remote = false and ehr = true, hence
  // localMeditech.
  const bool remote = citrix.value_or(isCitrixProfile(current));
  const bool ehr = meditech.value_or(current == P::localMeditech || current == P::citrixMeditech);
  if (remote) return ehr ? P::citrixMeditech : P::citrix;
  return ehr ? P::localMeditech : P::local;
}

std::string meditechChoiceText(DiagnosticProfile profile) {
  return isCitrixProfile(profile)
             ? "Meditech inside your Citrix session. Click into a Meditech note before Check setup so the Orbisk "
               "extension can connect."
             : "Meditech in your browser with the Ovelin Orbisk extension. Click into a Meditech note before Check "
               "setup so the extension can connect.";
}

SystemCheckCardParts systemCheckCardParts(const OnboardingHealthState& health, const std::string& duplicateText,
                                          const std::string& checkedLine) {
  SystemCheckCardParts parts;
  // A running check hides the previous outcome: no issue headers, no badge and no duplicate text
  // until it ends.
  if (health.running) {
    parts.headers.push_back({"running", "Checking your setup...", "Checking your connection and app status."});
    return parts;
  }
  if (!health.hasResult) {
    parts.headers.push_back({"neverRun", "Not checked yet",
                             "Confirms this computer can reach Ovelin and dictate into your note. Takes a few "
                             "seconds."});
  } else {
    // Every entry becomes an issue without a look at its status, so the health state must hold
    // failures only.
    for (const DiagnosticCheckResult& failed : health.results) {
      parts.headers.push_back({"issue", std::string(healthHeadline(toUtf8(failed->id))),
                               std::string(diagnosticRemedyText(failed->detailCode))});
    }
    if (!duplicateText.empty()) parts.headers.push_back({"issue", "Some macros share a name", duplicateText});
    if (parts.headers.empty()) {
      parts.headers.push_back({"healthy", "Everything is working fine", checkedLine});
    }
  }
  // A single failure gets no badge, as its header already says it. Two failures plus a duplicate
  // text give three headers but "2 issues".
  if (health.hasResult && health.results.size() > 1) parts.badge = std::to_string(health.results.size()) + " issues";
  return parts;
}

}  // namespace app
