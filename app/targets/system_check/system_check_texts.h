#pragma once
// The system check's vocabulary: its sixteen checks in run order with
// their groups, profiles and titles, and every label and user text the
// check page and the onboarding health card show. Every lookup is total.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/enums/ehr_enums.h"
#include "app/store/records/system_check_records.h"

namespace app {

struct DiagnosticCheckInfo {
  std::string_view id;
  DiagnosticCheckGroup group;
  std::string_view title;
  // Empty: every profile.
  std::vector<DiagnosticProfile> profiles;
  // Runs in the field step, against the remembered note field.
  bool needsField;

  // The check runs for the profile.
  bool runsFor(DiagnosticProfile profile) const;
};

// The checks in the order a run executes them.
const std::array<DiagnosticCheckInfo, 16>& diagnosticChecks();
// The check of that id; none for any other.
const DiagnosticCheckInfo* diagnosticCheck(std::string_view id);

std::string_view profileLabel(DiagnosticProfile profile);
// "local", "local_meditech", "citrix" or "citrix_meditech".
std::string_view profileWireName(DiagnosticProfile profile);
std::string_view checkGroupLabel(DiagnosticCheckGroup group);
// The group needs a note field (every group but connection).
bool isFieldGroup(DiagnosticCheckGroup group);
// The title of the check, or the id itself for an unknown one.
std::string checkTitle(std::string_view id);
// "Needs attention" for an attention gap, else the status's label.
std::string_view statusLabel(const DiagnosticCheckResult& result);
std::string_view verdictTitle(DiagnosticVerdict verdict);
// The check page's remedy for a failed row's code (the default one for an
// unknown code or none).
std::string_view checkRemedyText(const std::optional<Text>& detailCode);
// The onboarding card's headline and explanation of a failed result.
std::string_view healthHeadline(std::string_view id);
std::string_view diagnosticRemedyText(const std::optional<Text>& detailCode);

}  // namespace app
