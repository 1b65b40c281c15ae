/*
 * Maps check ids, groups, profiles, statuses and detail codes to the fixed words shown for them,
 * and holds the table of checks with the profiles each one applies to. The text functions always
 * have an answer, since an unknown code or enum value falls back to a default; only the search for
 * a check's table row can return null. Both remedy functions share one search over their own
 * table. The views returned point at string literals, so callers may keep them.
 */
#include "app/targets/system_check/system_check_texts.h"

#include <algorithm>
#include <utility>

#include "app/targets/system_check/system_check_rules.h"

namespace app {
namespace {

using G = DiagnosticCheckGroup;
using P = DiagnosticProfile;

// The answer of checkRemedyText when there is no code or no row for it; diagnosticRemedyText falls
// back to the text below instead.
constexpr std::string_view kDefaultRemedy =
    "Review the failed step above, try again, or copy the results and send them to support.";
constexpr std::string_view kDefaultExplanation =
    "Review this step and run the check again. If it keeps failing, contact support.";

// One text for several codes.
struct CodeText {
  // Codes are compared whole and case-sensitively, so each must be spelled exactly as the check
  // reports it.
  std::vector<std::string_view> codes;
  std::string_view text;
};

// Rows are tried from the top and the first one holding the code wins, so a code repeated further
// down would have no effect. "caret_drift" finds the row it shares with "caret_failed" and
// "caret_unreadable". A code without a row gets the same fallback as no code at all, so a new code
// shows general advice until a row is added.
std::string_view lookup(const std::vector<CodeText>& table, const std::optional<Text>& code,
                        std::string_view fallback) {
  if (!code) return fallback;
  const std::string wanted = toUtf8(*code);
  for (const CodeText& row : table) {
    if (std::find(row.codes.begin(), row.codes.end(), wanted) != row.codes.end()) return row.text;
  }
  return fallback;
}

}  // namespace

// An empty profile list means every profile, not none. "citrix_ping" lists the two Citrix
// profiles, so it is true for those and false for local.
bool DiagnosticCheckInfo::runsFor(DiagnosticProfile profile) const {
  return profiles.empty() || std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

// The size is part of the return type, so a new check needs a new count here and in the
// declaration. The last value in a row is true for the checks outside the connection group, in
// line with isFieldGroup. For citrixMeditech, runsFor accepts nine connection checks and all six
// field checks, which leaves out only "local_channel".
const std::array<DiagnosticCheckInfo, 16>& diagnosticChecks() {
  static const std::array<DiagnosticCheckInfo, 16> checks{{
      {"network_connected", G::connection, "Internet connection", {}, false},
      {"engine_connectable", G::connection, "Corvane running", {}, false},
      {"vestrel_ws", G::connection, "Speech cloud connection", {}, false},
      {"update_status", G::connection, "App update status", {}, false},
      {"app_health", G::connection, "App version and microphone", {}, false},
      {"logging_probe", G::connection, "Sending status to support tools", {}, false},
      {"local_channel", G::connection, "Desktop dictation channel", {P::local}, false},
      {"citrix_pipe", G::connection, "Citrix link on this PC", {P::citrix, P::citrixMeditech}, false},
      {"citrix_ping", G::connection, "Reach remote Citrix session", {P::citrix, P::citrixMeditech}, false},
      {"meditech_bridge", G::connection, "Meditech browser extension", {P::localMeditech, P::citrixMeditech}, false},
      {"surface_classify", G::inject, "Find the note field", {}, true},
      {"inject_marker", G::inject, "Dictate a test phrase", {}, true},
      {"caret_move", G::caret, "Move the cursor", {}, true},
      {"delete_chars", G::delete_, "Delete text", {}, true},
      {"bpe_replace", G::backgroundEdit, "Replace text in place", {}, true},
      {"placeholder_nav", G::placeholderNav, "Jump to the next blank", {}, true},
  }};
  return checks;
}

// The pointer refers to the static table and stays valid. Ids such as "test_text_left" and
// "onboarding_health" have no row, so callers must test for null.
const DiagnosticCheckInfo* diagnosticCheck(std::string_view id) {
  for (const DiagnosticCheckInfo& check : diagnosticChecks()) {
    if (check.id == id) return &check;
  }
  return nullptr;
}

// The switch has no default, which lets the compiler warn when a new profile lacks a label; the
// last return only serves a value outside the enum. The other enum switches in this file are built
// the same way.
std::string_view profileLabel(DiagnosticProfile profile) {
  switch (profile) {
    case P::local:
      return "Apps on this computer";
    case P::localMeditech:
      return "Apps on this computer (Meditech)";
    case P::citrix:
      return "Citrix remote desktop";
    case P::citrixMeditech:
      return "Citrix remote desktop (Meditech)";
  }
  return "Apps on this computer";
}

// These names go into the run's log lines and details through SystemCheckService::reportRun, so
// rewording one changes what is recorded. Text meant for the user belongs in profileLabel.
std::string_view profileWireName(DiagnosticProfile profile) {
  switch (profile) {
    case P::local:
      return "local";
    case P::localMeditech:
      return "local_meditech";
    case P::citrix:
      return "citrix";
    case P::citrixMeditech:
      return "citrix_meditech";
  }
  return "local";
}

std::string_view checkGroupLabel(DiagnosticCheckGroup group) {
  switch (group) {
    case G::connection:
      return "Setup & connection";
    case G::inject:
      return "Dictating into the note";
    case G::caret:
      return "Moving the cursor";
    case G::delete_:
      return "Deleting text";
    case G::backgroundEdit:
      return "Fixing text in place";
    case G::placeholderNav:
      return "Jumping between blanks";
  }
  return "Setup & connection";
}

// Tests for the one group that is not a field group, so a group added later counts as a field
// group unless this line changes.
bool isFieldGroup(DiagnosticCheckGroup group) { return group != G::connection; }

// The leftover test text is reported under an id that is not in the check table, so it gets its
// title before the search. Another unknown id comes back unchanged as its own title. The result is
// a copy, so it does not depend on how long the caller's `id` lives.
std::string checkTitle(std::string_view id) {
  if (id == "test_text_left") return "Remove the test text";
  const DiagnosticCheckInfo* check = diagnosticCheck(id);
  return std::string(check != nullptr ? check->title : id);
}

// The gap test must come before the switch: a failed "bpe_replace" in backgroundEdit then reads
// "Needs attention" and not "Failed". summarizeResults uses the same test for its warned count, so
// the labels and the summary line agree.
std::string_view statusLabel(const DiagnosticCheckResult& result) {
  if (isAttentionGap(result)) return "Needs attention";
  switch (result->status) {
    case DiagnosticCheckStatus::pass:
      return "Passed";
    case DiagnosticCheckStatus::fail:
      return "Failed";
    case DiagnosticCheckStatus::skipped:
      return "Skipped";
    case DiagnosticCheckStatus::blocked:
      return "Blocked";
  }
  return "Skipped";
}

// A value outside the enum reads as incomplete, so it can't pass for ready.
std::string_view verdictTitle(DiagnosticVerdict verdict) {
  switch (verdict) {
    case DiagnosticVerdict::ready:
      return "Ready for dictation";
    case DiagnosticVerdict::readyWithGaps:
      return "Mostly ready \u2014 attention needed";
    case DiagnosticVerdict::notReady:
      return "Not ready for dictation";
    case DiagnosticVerdict::incomplete:
      return "Check incomplete";
  }
  return "Check incomplete";
}

// The table is built on the first call and kept. Rows go by the reason for the failure, not by the
// check, so one check can lead to different advice: "citrix_connect_failed" points at the remote
// helper, "citrix_pipe_missing" at opening the session. Some texts mention a link or a button on
// the screen, so they have to change together with it.
std::string_view checkRemedyText(const std::optional<Text>& detailCode) {
  static const std::vector<CodeText> table{
      {{"citrix_pipe_missing"},
       "Open Citrix Workspace and your clinical desktop session so the Ovelin link is available, then run Check "
       "setup again."},
      {{"citrix_connect_failed"},
       "Your Citrix session may not have the Ovelin bridge running. Ask IT to confirm the remote desktop helper is "
       "installed."},
      {{"citrix_ping_failed"},
       "This PC reached Citrix, but the remote helper did not respond. Try reconnecting your Citrix session, or ask "
       "IT to check the remote desktop install."},
      {{"meditech_bridge_down"},
       "Open Meditech in your browser, click into a note field so the Ovelin Orbisk extension can connect to this "
       "app, then run Check setup again. Use the link below if the extension is not installed yet."},
      {{"no_focused_field"},
       "We could not find an editable note field. Click into Notepad or your EHR once (so we remember it), then tap "
       "\u201cTest dictation in my note\u201d again."},
      {{"inject_failed", "inject_verify_failed"},
       "We could not dictate into the field. Click into an editable note area and try again. If you are in Citrix, "
       "make sure the remote session is unlocked and the field accepts dictation."},
      {{"caret_failed", "caret_drift", "caret_unreadable"},
       "Cursor movement did not work in that field. Try a simple editor like Notepad first, then retry in your EHR."},
      {{"delete_failed", "delete_verify_failed"},
       "Deleting text failed in that field. Confirm the field is editable and not read-only."},
      {{"bpe_select_miss", "bpe_failed", "bpe_verify_failed", "bpe_no_field"},
       "In-place text correction failed. Basic dictation may still work; share the copied results with support if "
       "dictation corrections look wrong."},
      {{"placeholder_select_miss", "placeholder_failed", "placeholder_fill_miss"},
       "Jumping between blanks failed. You can still dictate normally; Tab-to-next-blank may need IT help on this "
       "screen."},
      {{"engine_not_running", "engine_probe_failed"},
       "Restart Ovelin Dareduziv so the speech engine can start, then run Check setup again."},
      {{"vestrel_ws_unreachable", "vestrel_ws_failed"},
       "Cannot reach the speech cloud service. Check VPN / firewall rules and that this PC can reach Ovelin online "
       "services."},
      {{"update_check_failed"}, "Could not check for updates. Check your internet connection and try again."},
      {{"update_required"}, "A required app update is available. Install it from Account before relying on dictation."},
      {{"update_available"},
       "An optional app update is available. You can keep using dictation, but install the update when convenient."},
      {{"network_disconnected", "network_probe_failed"}, "Reconnect to the network, then run Check setup again."},
      {{"mic_missing"}, "Plug in a microphone and choose it under Audio settings."},
      {{"test_text_left"},
       "The check could not remove its test note from your field. Delete the text that starts with \u201cTESTING "
       "ONLY\u201d before you use the note."},
  };
  return lookup(table, detailCode, kDefaultRemedy);
}

// Chosen by check id, not by detail code. The four ids named here are those of onboardingCheckIds,
// so an id added to that list needs a headline here too, or it gets the last one, which also
// serves "onboarding_health".
std::string_view healthHeadline(std::string_view id) {
  if (id == "network_connected") return "You're offline";
  if (id == "engine_connectable") return "The speech engine isn't running";
  if (id == "vestrel_ws") return "Can't connect to the speech service";
  if (id == "logging_probe") return "Can't reach support tools";
  return "Setup check couldn't finish";
}

// The network, engine and speech cloud codes also have rows in checkRemedyText with other words,
// so a change in one table does not reach the other. "logging_probe_failed" and
// "onboarding_health_failed" have rows only here. "mic_missing" has none here and gives the
// default explanation, while checkRemedyText answers it with microphone advice.
std::string_view diagnosticRemedyText(const std::optional<Text>& detailCode) {
  static const std::vector<CodeText> table{
      {{"network_disconnected", "network_probe_failed"},
       "Dareduziv needs a connection to transcribe. Reconnect to your network, then run the check again."},
      {{"engine_not_running", "engine_probe_failed"},
       "Restart Ovelin Dareduziv so the speech engine can start, then run the check again."},
      {{"vestrel_ws_unreachable", "vestrel_ws_failed"},
       "Check your VPN or firewall or ask your IT team to check access to Ovelin."},
      {{"logging_probe_failed"},
       "This computer could not send a status update to support. Check your connection, then run the check again."},
      {{"onboarding_health_failed"},
       "The setup check could not finish. Run the check again. If it keeps failing, restart Ovelin Dareduziv."},
  };
  return lookup(table, detailCode, kDefaultExplanation);
}

}  // namespace app
