/*
 * Checks what the system check page and its onboarding card show for a given state. `PageRig` puts
 * the page model over the real controller and config with scripted seams, so the page cases act
 * through the model, wait for the controller's step to end, and read the model's properties back.
 * The card model needs no controller: its cases build a health state by hand, pass it to
 * `setHealth` and compare the badge and headers.
 */
#include "app/targets/system_check/system_check_page_model.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "app/targets/system_check/system_check_report.h"
#include "app/targets/system_check/system_check_texts.h"
#include "app/tests/targets/system_check/scripted_system_check_seams.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using G = DiagnosticCheckGroup;
using P = DiagnosticProfile;
using Phase = DiagnosticRunPhase;
using S = DiagnosticCheckStatus;

struct PageRig : SystemCheckWorld {
  // The base and all members, `model` included, are built before this body runs, so the signals
  // can be connected here. Changes are only counted, while copied messages are kept in order.
  PageRig() {
    QObject::connect(&model, &SystemCheckPageModel::changed, [this] { ++changes; });
    QObject::connect(&model, &SystemCheckPageModel::resultsCopied, [this](const QString& m) { copied << m; });
  }
  SystemCheckPageModel model{controller, config};
  int changes = 0;
  QStringList copied;

  // Waits for the controller's step to end in `phase`.
  bool reaches(Phase phase) {
    // Both conditions are needed: the phase alone could be matched while a step is still running,
    // and the expectations would then read a half-finished state.
    return uiruntime::testing::waitUntil(
        [&] { return !controller.stepInFlight() && controller.state()->phase == phase; });
  }
};

QVariantMap rowNamed(const SystemCheckPageModel& model, const QString& id) {
  // An id without a row gives an empty map, whose values are invalid variants, so a comparison
  // with it fails in the test instead of crashing.
  for (const QVariant& row : model.rows()) {
    if (row.toMap().value("id") == id) return row.toMap();
  }
  return {};
}

// The page's decisive states, each reached through the model's own actions
// over the real controller.
TEST(SystemCheckPageModelTest, ThePageFollowsTheRunThroughItsActions) {
  struct Case {
    const char* name;
    std::function<void(PageRig&)> act;
    std::function<void(PageRig&)> expect;
  };
  // Each case has an `act` that brings the page to a state and an `expect` that reads it. A fatal
  // assertion inside `act` leaves only that lambda, so `expect` still runs and may report
  // follow-on failures.
  const std::vector<Case> cases{
      {"before a run", [](PageRig&) {},
       [](PageRig& rig) {
         SystemCheckPageModel& m = rig.model;
         EXPECT_FALSE(m.resultCardShown());
         EXPECT_TRUE(m.rows().isEmpty());
         EXPECT_TRUE(m.checkSetupEnabled());
         EXPECT_FALSE(m.fieldSectionShown());
         EXPECT_TRUE(m.connectOnlySelected());
         EXPECT_EQ(m.suggestedSetup(), "Suggested setup: Apps on this computer");
         // The clipboard is filled beforehand so that a write would show: without a report,
         // `copyResults` returns false, leaves "kept" in place and sends no message.
         QGuiApplication::clipboard()->setText("kept");
         EXPECT_FALSE(m.copyResults());
         EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
         EXPECT_TRUE(rig.copied.isEmpty());
       }},
      {"awaiting focus after a full check's setup step",
       [](PageRig& rig) {
         // The full check must be chosen before the setup step starts; with the connection group
         // alone the run would end at `complete` and never wait for a field.
         rig.model.selectFullCheck();
         rig.model.checkSetup();
         ASSERT_TRUE(rig.reaches(Phase::awaitingFocus));
       },
       [](PageRig& rig) {
         SystemCheckPageModel& m = rig.model;
         EXPECT_TRUE(m.fullCheckSelected());
         EXPECT_TRUE(m.connectionPassed());
         EXPECT_TRUE(m.fieldSectionShown());
         EXPECT_TRUE(m.testDictationEnabled());
         EXPECT_FALSE(m.continueAnywayShown());
         EXPECT_EQ(m.verdictTitle(), "Check incomplete");
         EXPECT_EQ(m.verdictTone(), "neutral");
         EXPECT_EQ(m.groupChips().size(), 5);
         EXPECT_TRUE(m.groupChips()[0].toMap().value("selected").toBool());
       }},
      {"complete with a failed row",
       [](PageRig& rig) {
         // Only the connection group is on, so the run completes despite the failure, and the
         // failed check decides the verdict. The scripted `detailMessage` appears unchanged as the
         // row's detail.
         rig.seams.results["engine_connectable"] = DiagnosticCheckResult({.id = U"engine_connectable",
                                                                          .group = G::connection,
                                                                          .status = S::fail,
                                                                          .detailCode = Text(U"engine_not_running"),
                                                                          .detailMessage = U"nothing on 8765"});
         rig.model.checkSetup();
         ASSERT_TRUE(rig.reaches(Phase::complete));
       },
       [](PageRig& rig) {
         SystemCheckPageModel& m = rig.model;
         EXPECT_EQ(m.verdictTitle(), "Not ready for dictation");
         EXPECT_EQ(m.verdictTone(), "error");
         EXPECT_FALSE(m.stepOneComplete());
         const QVariantMap failed = rowNamed(m, "engine_connectable");
         EXPECT_EQ(failed.value("mark"), "error");
         EXPECT_EQ(failed.value("detail"), "nothing on 8765");
         EXPECT_FALSE(failed.value("remedy").toString().isEmpty());
         // One failure marks only its own row; the check before it still reads as done.
         EXPECT_EQ(rowNamed(m, "network_connected").value("mark"), "done");
         // The report's own text goes on the clipboard, then the snackbar's.
         EXPECT_TRUE(m.copyResults());
         // The expected text is formatted from the same report that the controller holds, so the
         // test follows changes to the format but catches a copy of anything else.
         EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                   formatDiagnosticReport(*rig.controller.state()->report));
         EXPECT_EQ(rig.copied, QStringList{QString::fromUtf8(kResultsCopied)});
       }},
      {"Meditech without a field, then Continue anyway",
       [](PageRig& rig) {
         rig.seams.saved = false;  // no note field clicked yet
         rig.model.chooseMeditech(true);
         rig.model.selectFullCheck();
         rig.model.checkSetup();
         ASSERT_TRUE(rig.reaches(Phase::awaitingFocus));
         // The setup step passed, yet the field test stays locked because a Meditech profile waits
         // for its note field; that is when the way round is offered.
         EXPECT_FALSE(rig.model.testDictationEnabled());
         EXPECT_TRUE(rig.model.continueAnywayShown());
         rig.model.continueAnyway();
       },
       [](PageRig& rig) {
         SystemCheckPageModel& m = rig.model;
         EXPECT_EQ(rig.config.state()->selectedProfile, P::localMeditech);
         EXPECT_TRUE(m.meditechProfile());
         EXPECT_TRUE(m.testDictationEnabled());
         // Continuing unlocks the test but doesn't pretend that a field was found: the status
         // still says it is waiting.
         EXPECT_EQ(m.targetStatus(), "Waiting for a Meditech note field\u2026 you can continue anyway if needed");
         // The remote-session choice keeps the MEDITECH half.
         m.chooseCitrix(true);
         EXPECT_EQ(rig.config.state()->selectedProfile, P::citrixMeditech);
         EXPECT_TRUE(m.meditechChoiceText().startsWith("Meditech inside your Citrix session."));
       }},
      {"a chip turns its group off; connection has none",
       [](PageRig& rig) {
         // The full check turns the other groups on first, so that switching `caret` off is a real
         // change.
         rig.model.selectFullCheck();
         rig.model.toggleGroup("caret", false);
         // The model ignores this request, although the config notifier itself accepts turning the
         // connection group off. The unknown name on the next line is ignored as well and changes
         // no group.
         rig.model.toggleGroup("connection", false);
         rig.model.toggleGroup("no_such_group", false);
       },
       [](PageRig& rig) {
         EXPECT_FALSE(rig.config.state()->enabledGroups.contains(G::caret));
         EXPECT_TRUE(rig.config.state()->enabledGroups.contains(G::connection));
         // With `caret` off the set is neither the full check nor connection only, so the page
         // calls it a custom mix.
         EXPECT_EQ(rig.model.modeLine(), "Custom mix \u2014 tap chips below to adjust");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own rig, so neither choices nor scripted results carry over; the
    // clipboard, however, belongs to the application and is shared between the cases.
    PageRig rig;
    c.act(rig);
    c.expect(rig);
    // The first case does nothing, so it alone may end without a `changed` signal; the others must
    // have told the page to refresh.
    EXPECT_TRUE(std::string(c.name) == "before a run" || rig.changes > 0);
  }
}

// Builds a failed result with no message, so a card's text has to come from the code. The group is
// `connection` for every id, the logging probe's too.
DiagnosticCheckResult failed(const char32_t* id, const char32_t* code) {
  return DiagnosticCheckResult({.id = id, .group = G::connection, .status = S::fail, .detailCode = Text(code)});
}

TEST(SystemCheckPageModelTest, TheOnboardingCardsBadgeAndHeaders) {
  struct Case {
    const char* name;
    OnboardingHealthState health;
    QString badge;
    std::vector<std::string> titles;
    std::string duplicateText = {};
  };
  // Sets `hasResult` even for an empty list: that is what separates "healthy" (checked, nothing
  // failed) from "never run", where the default state has no result.
  const auto withResults = [](std::vector<DiagnosticCheckResult> results) {
    OnboardingHealthState health;
    health.hasResult = true;
    health.results = List<DiagnosticCheckResult>(std::move(results));
    return health;
  };
  const OnboardingHealthState two = withResults(
      {failed(U"network_connected", U"network_disconnected"), failed(U"vestrel_ws", U"vestrel_ws_unreachable")});
  const OnboardingHealthState one = withResults({failed(U"engine_connectable", U"engine_not_running")});
  OnboardingHealthState oneAndDuplicates = one;
  // One group with two macros of the same name, which is where the "2 macros" in the expected
  // sentence comes from.
  oneAndDuplicates.duplicateMacroGroups = {{"normal exam", "normal exam"}};
  const OnboardingHealthState loggingOnly = withResults({failed(U"logging_probe", U"logging_probe_failed")});
  OnboardingHealthState healthy = withResults({});
  OnboardingHealthState duplicatesOnly = healthy;
  duplicatesOnly.duplicateMacroGroups = {{"normal exam", "normal exam"}};
  // Copied from the state with two failures, so the case also shows that a running check hides the
  // earlier issues and their badge.
  OnboardingHealthState running = two;
  running.running = true;
  // The badge is a count and appears from two failures on: `two` gives "2 issues", while a single
  // failure gives an empty badge and only its header.
  const std::vector<Case> cases{
      {"never run", {}, "", {"Not checked yet"}},
      {"two issues", two, "2 issues", {"You're offline", "Can't connect to the speech service"}},
      {"one issue", one, "", {"The speech engine isn't running"}},
      // The badge counts failures; macros sharing a name are no failure.
      {"one issue and duplicate macros",
       oneAndDuplicates,
       "",
       {"The speech engine isn't running", "Some macros share a name"},
       "Saying \"normal exam\" inserts only one of the 2 macros with that name."},
      // Support logging does not hold a tour back, but the card lists it.
      {"support logging alone", loggingOnly, "", {"Can't reach support tools"}},
      {"duplicate macros alone", duplicatesOnly, "", {"Some macros share a name"}, "Saying ..."},
      {"healthy", healthy, "", {"Everything is working fine"}},
      {"running", running, "", {"Checking your setup..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemCheckCardModel card;
    card.setHealth(c.health, c.duplicateText);
    EXPECT_EQ(card.badge(), c.badge);
    std::vector<std::string> titles;
    for (const QVariant& header : card.headers())
      titles.push_back(header.toMap().value("title").toString().toStdString());
    // The whole list is compared, so order counts too: a failure's header comes before the one
    // about shared macro names.
    EXPECT_EQ(titles, c.titles);
  }
  SystemCheckCardModel card;
  // The line under the first header has three sources, tried in turn here: the time of the last
  // check when healthy, the duplicate text when macros share a name, and the remedy for the first
  // failure's code.
  card.setHealth(healthy, {}, "Checked today at 9:41 AM");
  EXPECT_EQ(card.headers()[0].toMap().value("line"), "Checked today at 9:41 AM");
  card.setHealth(duplicatesOnly, "Saying ...");
  EXPECT_EQ(card.headers()[0].toMap().value("line"), "Saying ...");
  card.setHealth(two);
  EXPECT_EQ(card.headers()[0].toMap().value("line").toString().toStdString(),
            std::string(diagnosticRemedyText(Text(U"network_disconnected"))));
}

}  // namespace
}  // namespace app::test
