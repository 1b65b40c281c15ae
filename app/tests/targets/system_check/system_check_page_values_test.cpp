/*
 * Feeds hand-built run configurations and run states to systemCheckPageValues and compares the
 * plain values that come back: section and button flags, ready-made strings and result rows. No
 * real check runs here, so each case can hold a moment of a run still. The first test walks
 * through those moments in a table, the second fixes how results and the report's verdict become
 * rows and a summary, and the last covers describeSurface, which turns a field snapshot into lines
 * of text. The strings are compared whole, so a change of wording has to be made here too.
 */
#include "app/targets/system_check/system_check_page_values.h"

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace app {
namespace {

using G = DiagnosticCheckGroup;
using P = DiagnosticProfile;
using Phase = DiagnosticRunPhase;
using S = DiagnosticCheckStatus;

// The detected profile is fixed to citrix whatever profile is selected. That keeps the two apart:
// the first case selects local and still expects the Citrix suggestion, so the suggestion must
// come from detection, not from the selection.
DiagnosticRunConfig config(P profile, Set<G> groups) {
  return DiagnosticRunConfig({.selectedProfile = profile, .detectedProfile = P::citrix, .enabledGroups = groups});
}

const Set<G> kConnect{G::connection};
// With this set the page counts as a full check. The pair of connection and caret used further
// down is neither this set nor kConnect, and gives the custom mix line.
const Set<G> kFull{G::connection, G::inject, G::caret, G::delete_, G::backgroundEdit, G::placeholderNav};

TEST(SystemCheckPageValuesTest, SectionsAndButtonsFollowTheRun) {
  // Each case brings its own callback because the cases look at different values. The state is
  // kept as plain fields, so a case names only what differs from the defaults, and the loop below
  // wraps it into a DiagnosticRunState.
  struct Case {
    const char* name;
    DiagnosticRunConfig config;
    DiagnosticRunStateFields state;
    std::function<void(const SystemCheckPageValues&)> expect;
  };
  const std::array cases{
      Case{"before any run",
           config(P::local, kConnect),
           {},
           [](const SystemCheckPageValues& v) {
             EXPECT_FALSE(v.resultCardShown);
             EXPECT_TRUE(v.rows.empty());
             EXPECT_TRUE(v.checkSetupEnabled);
             EXPECT_FALSE(v.fieldSectionShown);
             EXPECT_FALSE(v.stepOneComplete);
             EXPECT_EQ(v.suggestedSetup, "Suggested setup: Citrix remote desktop");
             EXPECT_EQ(v.modeLine, "Internet, corvane, speech service, updates, mic, and transport");
           }},
      Case{"step 1 of 2 complete",
           config(P::local, kConnect),
           {.phase = Phase::complete, .connectionPassed = true},
           [](const SystemCheckPageValues& v) {
             EXPECT_TRUE(v.stepOneComplete);
             // The connection passed, yet the field section stays hidden because only the
             // connection group is enabled. The next case has the same flag with the full set and
             // shows the section.
             EXPECT_FALSE(v.fieldSectionShown);
           }},
      Case{"full check after setup passed",
           config(P::local, kFull),
           {.phase = Phase::awaitingFocus, .connectionPassed = true},
           [](const SystemCheckPageValues& v) {
             EXPECT_TRUE(v.fullCheckSelected);
             EXPECT_TRUE(v.fieldSectionShown);
             EXPECT_TRUE(v.testDictationEnabled);
             EXPECT_EQ(v.targetStatus, "No note field selected yet");
           }},
      Case{"Meditech without a detected field",
           config(P::localMeditech, kFull),
           {.phase = Phase::awaitingFocus, .connectionPassed = true},
           [](const SystemCheckPageValues& v) {
             // Same phase, groups and flag as the case before; only the profile differs. This
             // profile waits for a detected field before the test dictation is enabled, and the
             // next case lifts that wait with userForcedFocusContinue alone.
             EXPECT_FALSE(v.testDictationEnabled);
             EXPECT_TRUE(v.continueAnywayShown);
             EXPECT_EQ(v.targetStatus, "Waiting for a Meditech note field\u2026 you can continue anyway if needed");
           }},
      Case{"Meditech, continue anyway",
           config(P::localMeditech, kFull),
           {.phase = Phase::awaitingFocus, .connectionPassed = true, .userForcedFocusContinue = true},
           [](const SystemCheckPageValues& v) { EXPECT_TRUE(v.testDictationEnabled); }},
      Case{"a custom mix, setup running",
           config(P::citrix, Set<G>{G::connection, G::caret}),
           {.phase = Phase::checkingConnection, .isSyncingDatasource = true},
           [](const SystemCheckPageValues& v) {
             EXPECT_EQ(v.modeLine, "Custom mix \u2014 tap chips below to adjust");
             // A running setup shows as busy and also disables its own button, so it can't be
             // started twice from the page.
             EXPECT_TRUE(v.checkSetupBusy);
             EXPECT_FALSE(v.checkSetupEnabled);
             EXPECT_FALSE(v.testDictationEnabled);
           }},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure raised inside the callback.
    SCOPED_TRACE(c.name);
    c.expect(systemCheckPageValues(c.config, DiagnosticRunState(c.state)));
  }
}

TEST(SystemCheckPageValuesTest, TheResultCardAndRows) {
  const DiagnosticCheckResult skipped({.id = U"local_channel", .group = G::connection, .status = S::skipped});
  const DiagnosticRunState onlySkipped({.phase = Phase::complete,
                                        .results = {skipped},
                                        .report = DiagnosticReport({.verdict = DiagnosticVerdict::ready})});
  const SystemCheckPageValues none = systemCheckPageValues(config(P::local, kConnect), onlySkipped);
  // The result list isn't empty, but a skipped check gives no row and doesn't count as having run.
  // The tone still follows the report's verdict, here ready.
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.summary, "No checks ran");
  EXPECT_EQ(none.verdictTone, "success");

  // One result for each kind of row: a failure with its own message, a failure with an unknown
  // code, a failure that only needs attention, and a pass that is also the active check.
  const DiagnosticRunState failed({
      .phase = Phase::testingField,
      .results = {DiagnosticCheckResult({.id = U"meditech_bridge",
                                         .group = G::connection,
                                         .status = S::fail,
                                         .detailCode = Text(U"meditech_bridge_down"),
                                         .detailMessage = U"not yet"}),
                  DiagnosticCheckResult(
                      {.id = U"caret_move", .group = G::caret, .status = S::fail, .detailCode = Text(U"odd_code")}),
                  DiagnosticCheckResult({.id = U"bpe_replace", .group = G::backgroundEdit, .status = S::fail}),
                  DiagnosticCheckResult({.id = U"delete_chars", .group = G::delete_, .status = S::pass})},
      .report = DiagnosticReport({.verdict = DiagnosticVerdict::notReady}),
      .activeCheckId = Text(U"delete_chars"),
  });
  const SystemCheckPageValues v = systemCheckPageValues(config(P::localMeditech, kFull), failed);
  // Stops the test here if the count is wrong, since the rows are indexed below.
  ASSERT_EQ(v.rows.size(), 4u);
  EXPECT_TRUE(v.rows[0].offersExtension);
  EXPECT_EQ(v.rows[0].detail, "not yet");
  // No remedy is known for odd_code, so the general advice appears instead of an empty text.
  EXPECT_EQ(v.rows[1].remedy, "Review the failed step above, try again, or copy the results and send them to support.");
  EXPECT_EQ(v.rows[2].mark, "caution");
  EXPECT_EQ(v.rows[2].subtitle, "Fixing text in place \u00b7 Needs attention");
  // This row's id is also the state's activeCheckId, and its title is expected with a trailing
  // ellipsis.
  EXPECT_EQ(v.rows[3].title, "Delete text \u2026");
  EXPECT_EQ(v.rows[3].remedy, "");
  // Of the three failures, bpe_replace counts as needing attention, which leaves meditech_bridge
  // and caret_move as the 2 failed; delete_chars is the 1 passed.
  EXPECT_EQ(v.summary, "2 failed \u00b7 1 need attention \u00b7 1 passed");
  EXPECT_EQ(v.verdictTitle, "Not ready for dictation");
}

TEST(SystemCheckPageValuesTest, TheRememberedFieldIsDescribed) {
  EXPECT_EQ(describeSurface(DiagnosticFieldSurfaceSnapshot{}), "No note field details yet");
  EXPECT_EQ(describeSurface(DiagnosticFieldSurfaceSnapshot({.hasFocusedField = true,
                                                            .exeBasename = U"gedit",
                                                            .controlTypeName = U"Edit",
                                                            .environmentLabel = U"This computer"})),
            "App: gedit\nField: Edit\nSetup: This computer");
  // Without an executable name the environment label stands as the app, and no separate setup line
  // repeats it. The control id makes the field a Meditech note.
  EXPECT_EQ(describeSurface(DiagnosticFieldSurfaceSnapshot(
                {.hasFocusedField = true, .meditechControlId = U"c1", .environmentLabel = U"Meditech"})),
            "App: Meditech\nField: Meditech note");
  // A focused field with nothing known about it gets a general sentence, not lines with empty
  // values.
  EXPECT_EQ(describeSurface(DiagnosticFieldSurfaceSnapshot({.hasFocusedField = true})), "Note field remembered");
}

}  // namespace
}  // namespace app
