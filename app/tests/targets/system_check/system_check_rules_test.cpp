/*
 * Exercises the rules that turn check results into a verdict, a summary line, labels and remedies,
 * report details and the onboarding health state. The inputs are small result lists built by one
 * helper, and the rules are called directly, with no probes or page around them. Much of it turns
 * on one distinction: a failed status can count as a failure or only as something that needs
 * attention, depending on the check and its code.
 */
#include "app/targets/system_check/system_check_rules.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "app/targets/system_check/system_check_texts.h"
#include "base/json.h"

namespace app {
namespace {

using S = DiagnosticCheckStatus;

// Takes the group from the check table, so a test only names the id; an id missing from the table
// falls back to the connection group. The metrics are given as JSON text and must parse.
DiagnosticCheckResult result(const char* id, S status, const char* code = nullptr, const char* metrics = "{}") {
  const DiagnosticCheckInfo* check = diagnosticCheck(id);
  return DiagnosticCheckResult({.id = toText(id),
                                .group = check != nullptr ? check->group : DiagnosticCheckGroup::connection,
                                .status = status,
                                .detailCode = code != nullptr ? std::optional<Text>(toText(code)) : std::nullopt,
                                .metrics = JsonMap(base::Json::parse(metrics))});
}

TEST(SystemCheckRulesTest, VerdictAndSummaryOfARun) {
  struct Case {
    const char* name;
    List<DiagnosticCheckResult> results;
    DiagnosticVerdict verdict;
    // The summary line for the same results. It is checked beside the verdict so that the two
    // can't drift apart: a run with a failed count must be notReady, and one with only attention
    // counts readyWithGaps.
    const char* line;
  };
  // The same failed status weighs differently. An available update, a failed in-place correction
  // and a failed placeholder step only need attention, while a required update or a failed cursor
  // move is a failure. One failure is enough for notReady: caret_move beside bpe_replace gives "1
  // failed" and "1 need attention". A blocked check counts as failed, hence 2 for the remote pipe
  // and its ping. Counts of zero are left out of the line.
  const std::array cases{
      Case{"no results", {}, DiagnosticVerdict::ready, "No checks ran"},
      Case{"only the optional update",
           {result("update_status", S::fail, "update_available")},
           DiagnosticVerdict::readyWithGaps,
           "1 need attention"},
      Case{"in-place correction and blanks next to passes",
           {result("network_connected", S::pass), result("bpe_replace", S::fail, "bpe_select_miss"),
            result("placeholder_nav", S::fail, "placeholder_select_miss")},
           DiagnosticVerdict::readyWithGaps,
           "2 need attention \u00b7 1 passed"},
      Case{"a failed cursor move",
           {result("caret_move", S::fail, "caret_drift"), result("bpe_replace", S::fail, "bpe_failed")},
           DiagnosticVerdict::notReady,
           "1 failed \u00b7 1 need attention"},
      Case{"a blocked remote ping is a failure",
           {result("citrix_pipe", S::fail, "citrix_pipe_missing"),
            result("citrix_ping", S::blocked, "citrix_pipe_missing")},
           DiagnosticVerdict::notReady,
           "2 failed"},
      Case{"a required update",
           {result("update_status", S::fail, "update_required")},
           DiagnosticVerdict::notReady,
           "1 failed"},
      Case{"skipped lowers nothing",
           {result("local_channel", S::skipped), result("engine_connectable", S::pass)},
           DiagnosticVerdict::ready,
           "1 passed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(computeVerdict(c.results), c.verdict) << c.name;
    EXPECT_EQ(summaryLine(summarizeResults(c.results)), c.line) << c.name;
  }
  // The skipped check is counted in the summary itself, though the summary line above doesn't
  // mention it.
  const auto summary = summarizeResults({result("local_channel", S::skipped), result("caret_move", S::pass)});
  EXPECT_EQ(summary, DiagnosticResultSummary({.passed = 1, .warned = 0, .failed = 0, .skipped = 1}));
}

TEST(SystemCheckRulesTest, RowLabelsTitlesAndRemedies) {
  EXPECT_EQ(statusLabel(result("update_status", S::fail, "update_available")), "Needs attention");
  // Blocked keeps a label of its own even though the counts above add it to the failures.
  EXPECT_EQ(statusLabel(result("citrix_ping", S::blocked, "citrix_pipe_missing")), "Blocked");
  EXPECT_EQ(statusLabel(result("caret_move", S::fail, "caret_drift")), "Failed");
  EXPECT_EQ(checkTitle("vestrel_ws"), "Speech cloud connection");
  // An unknown id is returned as its own title, so a row is never left without one.
  EXPECT_EQ(checkTitle("no_such_check"), "no_such_check");
  EXPECT_EQ(checkRemedyText(Text(U"caret_unreadable")),
            "Cursor movement did not work in that field. Try a simple editor like Notepad first, then retry in your "
            "EHR.");
  // A code without a remedy of its own gets the same general text as a missing code.
  EXPECT_EQ(checkRemedyText(Text(U"something_else")), checkRemedyText(std::nullopt));
  EXPECT_EQ(healthHeadline("onboarding_health"), "Setup check couldn't finish");
  EXPECT_EQ(diagnosticRemedyText(Text(U"logging_probe_failed")),
            "This computer could not send a status update to support. Check your connection, then run the check "
            "again.");
  EXPECT_EQ(verdictTitle(DiagnosticVerdict::readyWithGaps), "Mostly ready \u2014 attention needed");
  EXPECT_EQ(profileWireName(DiagnosticProfile::citrixMeditech), "citrix_meditech");
  // Sixteen checks in run order; the remote ones only for their profiles.
  ASSERT_EQ(diagnosticChecks().size(), 16u);
  EXPECT_EQ(diagnosticChecks().front().id, "network_connected");
  EXPECT_EQ(diagnosticChecks().back().id, "placeholder_nav");
  // The lookup gives a pointer that is used unchecked here, so these three ids must stay in the
  // table.
  EXPECT_FALSE(diagnosticCheck("citrix_ping")->runsFor(DiagnosticProfile::local));
  EXPECT_TRUE(diagnosticCheck("meditech_bridge")->runsFor(DiagnosticProfile::localMeditech));
  EXPECT_TRUE(diagnosticCheck("caret_move")->runsFor(DiagnosticProfile::citrix));
}

TEST(SystemCheckRulesTest, ReportDetailsComeFromTheFirstFittingResult) {
  // The order and the statuses matter. The first surface result failed and is passed over although
  // it names an executable; the second passed and supplies the details.
  const List<DiagnosticCheckResult> results{
      result("surface_classify", S::fail, "no_focused_field", R"({"exe":"first"})"),
      result("surface_classify", S::pass, nullptr,
             R"({"exe":"gedit","control_type":"Edit","class_name":"GtkTextView","capability_mode":"value",
                 "environment":"local","text_length":12})"),
      result("citrix_ping", S::fail, "citrix_ping_failed", R"({"ping_rtt_ms":9})"),
      result("meditech_bridge", S::fail, "meditech_bridge_down", R"({"extension_version":3})"),
  };
  const auto surface = surfaceInfoFromResults(results);
  ASSERT_TRUE(surface);
  // The first dereference opens the optional, the second reaches the fields of the info object
  // inside it.
  EXPECT_EQ((*surface)->exeBasename, U"gedit");
  EXPECT_EQ((*surface)->controlTypeName, U"Edit");
  EXPECT_EQ((*surface)->textLength, 12);
  // The ping carries a round-trip time of 9, but it failed, so no remote session details are
  // given.
  EXPECT_FALSE(citrixInfoFromResults(results));
  // Here a failed check does supply details: the bridge is reported as not connected, together
  // with the extension version 3 from its metrics.
  EXPECT_EQ(meditechInfoFromResults(results),
            DiagnosticMeditechInfo({.bridgeConnected = false, .extensionVersion = 3}));

  // A report without the optional parts leaves their keys out, and the
  // versions in with no value.
  const DiagnosticReport report({.runId = U"r1", .checks = results, .verdict = DiagnosticVerdict::notReady});
  const base::Json payload = toJson(report);
  EXPECT_FALSE(payload.contains("surface"));
  EXPECT_FALSE(payload.contains("citrix"));
  EXPECT_FALSE(payload.contains("meditech"));
  ASSERT_TRUE(payload.contains("app_version") && payload.contains("engine_version"));
  EXPECT_TRUE(payload["app_version"].is_null());
  EXPECT_TRUE(payload["engine_version"].is_null());
  // Comparing the dumped text fixes the key order as well as the values. The metrics given to this
  // result don't appear in the payload, and the duration is written even when it is 0.
  EXPECT_EQ(
      payload["checks"][0].dump(),
      R"({"id":"surface_classify","group":"inject","status":"fail","duration_ms":0,"detail_code":"no_focused_field"})");
  // The passed result has no code, so its key is absent, not null.
  EXPECT_FALSE(payload["checks"][1].contains("detail_code"));
}

TEST(SystemCheckRulesTest, OnboardingHealth) {
  OnboardingHealthState state;
  state.hasResult = true;
  // A failed logging probe doesn't fail the health check, yet it is still listed among the
  // failures. The two questions have separate answers, and the next lines ask both.
  state.results = {result("logging_probe", S::fail, "logging_probe_failed"), result("network_connected", S::pass)};
  EXPECT_TRUE(healthCheckPassed(state));
  EXPECT_EQ(onboardingFailures(state.results).size(), 1u);
  EXPECT_TRUE(onboardingHealthGood(state, ConnectivityStatus::connected));
  // Good health also needs a known connection; an unknown status isn't taken as connected.
  EXPECT_FALSE(onboardingHealthGood(state, ConnectivityStatus::unknown));
  // The results and the connection would do, but with the onboarding presentation the state no
  // longer counts as good.
  EXPECT_FALSE(onboardingHealthGood(state.copyWith(SystemCheckPresentation::onboarding, std::nullopt, std::nullopt),
                                  ConnectivityStatus::connected));
  // Setting the copy's second argument to true is enough to stop the check from passing, so the
  // results alone don't decide.
  EXPECT_FALSE(healthCheckPassed(state.copyWith(std::nullopt, true, std::nullopt)));
  // Next to the tolerated logging failure stands one in the speech connection, and that one does
  // fail the health check.
  state.results = {result("logging_probe", S::fail, "logging_probe_failed"),
                   result("vestrel_ws", S::fail, "vestrel_ws_unreachable")};
  EXPECT_FALSE(healthCheckPassed(state));
  OnboardingHealthState failed;
  failed.hasResult = true;
  // This ready-made result stands for a health check that couldn't finish. It must count as a
  // failure although its id isn't one of the card's four checks.
  failed.results = {onboardingHealthFailure()};
  EXPECT_FALSE(healthCheckPassed(failed));
  // Compares the text forms of both results. The arguments are the id, group, duration in
  // milliseconds, code and message; the metrics are optional and left out here.
  EXPECT_EQ(onboardingHealthFailure().toString(),
            failedCheckResult(U"onboarding_health", DiagnosticCheckGroup::connection, 0, U"onboarding_health_failed",
                              U"Setup check failed.")
                .toString());
  // Gives every argument, metrics included, and reads four of them back, which would show two of
  // them being swapped.
  const DiagnosticCheckResult timedOut =
      failedCheckResult(U"citrix_ping", DiagnosticCheckGroup::connection, 1200, U"citrix_ping_timeout", U"No answer.",
                        JsonMap(base::Json{{"attempts", 3}}));
  EXPECT_EQ(timedOut->status, S::fail);
  EXPECT_EQ(timedOut->durationMs, 1200);
  EXPECT_EQ(timedOut->detailCode, std::optional<Text>(U"citrix_ping_timeout"));
  EXPECT_EQ(timedOut->metrics, JsonMap(base::Json{{"attempts", 3}}));
  // A state that has no result yet hasn't passed, even though it holds no failure either.
  EXPECT_FALSE(healthCheckPassed(OnboardingHealthState{}));
  // The card takes the four connection checks, in their order.
  EXPECT_EQ(onboardingCheckIds(),
            (std::vector<std::string_view>{"network_connected", "engine_connectable", "vestrel_ws", "logging_probe"}));
}

}  // namespace
}  // namespace app
