#pragma once
// What the system check page shows, derived from the run configuration and
// the run state on every change: which sections and cards appear, which
// buttons are enabled, the texts of the target field card, the result
// card and every result row. The page keeps no state of its own.
#include <optional>
#include <string>
#include <vector>

#include "app/store/records/system_check_records.h"
#include "app/targets/system_check/system_check_rules.h"

namespace app {

struct SystemCheckResultRow {
  std::string id;
  // The check's title, with " …" while it runs.
  std::string title;
  // The group's label, " · ", the status label.
  std::string subtitle;
  // "done", "caution", "error", "skipped" or "blocked".
  std::string mark;
  std::string detail;
  // The remedy of a failed or blocked row; empty otherwise.
  std::string remedy;
  // The row offers the browser extension's store page.
  bool offersExtension = false;
};

struct SystemCheckPageValues {
  bool fieldGroupsSelected = false;
  bool meditechProfile = false;
  bool connectionSatisfied = false;
  bool fieldStepPossible = false;
  bool focusReady = false;
  bool fieldSectionShown = false;
  bool checkSetupBusy = false;
  bool checkSetupEnabled = false;
  bool stepOneComplete = false;
  bool testDictationEnabled = false;
  bool testDictationBusy = false;
  bool continueAnywayShown = false;
  // "Can I connect?" and "Full check" selected.
  bool connectOnlySelected = false;
  bool fullCheckSelected = false;
  std::string modeLine;
  std::string suggestedSetup;
  std::string instruction;
  // The target field card.
  bool targetReady = false;
  std::string targetStatus;
  std::string targetDetail;
  // The result card, with a report.
  bool resultCardShown = false;
  std::string verdictTitle;
  // "success", "warning", "error" or "neutral".
  std::string verdictTone;
  std::string summary;
  std::vector<SystemCheckResultRow> rows;
  std::optional<std::string> errorMessage;
};

SystemCheckPageValues systemCheckPageValues(const DiagnosticRunConfig& config, const DiagnosticRunState& state);

// The remembered note field in up to three lines ("App: ", "Field: ",
// "Setup: ").
std::string describeSurface(const DiagnosticFieldSurfaceSnapshot& surface);

// The profile picker's two choices and its check box: the profile is the
// pair (remote session, MEDITECH), and each choice keeps the other half.
DiagnosticProfile profileWith(DiagnosticProfile current, std::optional<bool> citrix, std::optional<bool> meditech);
bool isCitrixProfile(DiagnosticProfile profile);
// The MEDITECH check box's explanation for the current profile.
std::string meditechChoiceText(DiagnosticProfile profile);

// A status header of the onboarding card: "neverRun", "running",
// "healthy" or "issue", with its title and optional line.
struct SystemCheckStatusHeader {
  std::string kind;
  std::string title;
  std::string line;
};

// The onboarding card's parts for its health state: the title row's badge
// ("2 issues"; empty while running or with at most one failure), and the
// headers: never run, running, one per failed result the check kept (the
// health check's own failure and support logging's among them) then, with
// `duplicateText`, "Some macros share a name"; healthy (`checkedLine`,
// when the last check finished, as its line) when there is none of those.
// The badge counts the failures only.
struct SystemCheckCardParts {
  std::string badge;
  std::vector<SystemCheckStatusHeader> headers;
};
SystemCheckCardParts systemCheckCardParts(const OnboardingHealthState& health, const std::string& duplicateText = {},
                                          const std::string& checkedLine = {});

// The snackbar text after "Copy results".
inline constexpr const char* kResultsCopied = "Results copied \u2014 you can paste them into a support ticket";

}  // namespace app
