/*
 * Drives the onboarding health check through scripted probes and checks what it publishes, then
 * checks the home card drawn from that state. The check reads connectivity, the welcome tour, the
 * macros and the time through callbacks, so a test sets a fixture member first and then calls the
 * matching handler or starts a run. A run asks the script for results, keeps the failures that
 * count and publishes them unless a newer run has begun. The card learns of a change through the
 * check's listener and takes its delays from a fake scheduler. Gates hold a run half way, which
 * lets the tests reorder, outlive or overlap runs without real waiting.
 */
#include "app/onboarding/onboarding_health_check.h"

#include "app/onboarding/onboarding_health_card.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/targets/system_check/system_check_page_values.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/tests/targets/system_check/scripted_system_check_seams.h"

namespace app {
namespace {

using test::runTask;
using Presentation = SystemCheckPresentation;
using Status = DiagnosticCheckStatus;

// A result with only the fields the check filters on: the id, the status and the detail code.
DiagnosticCheckResult result(const char* id, Status status, const char* code) {
  return DiagnosticCheckResult({.id = toText(id), .status = status, .detailCode = Text(toText(code))});
}

// The trigger is the text compared for duplicates. The status stays unset unless a test gives one,
// as for a macro marked off_by_user.
Macro macro(std::int64_t id, const char32_t* trigger, std::optional<Text> status = std::nullopt) {
  return Macro({.id = id, .audioTrigger = trigger, .dareduzivStatus = std::move(status)});
}

// The probes' answers as a run sees them, and a gate a run may wait at.
struct ProbeScript {
  // Read when a run finishes, not when it starts: a run held at a gate returns whatever stands
  // here once the gate opens.
  std::vector<DiagnosticCheckResult> results;
  // Not owned, and used by one run only. The gate must outlive the run waiting at it.
  test::ManualGate* gate = nullptr;
  bool throws = false;
  // Counted on entry, so runs that are held, dropped or about to throw are included.
  int runs = 0;

  // Static with the script as a parameter, so the coroutine's frame keeps its own copy of the
  // pointer and needs no lambda or check to stay alive. The script itself must outlive the run.
  static QCoro::Task<List<DiagnosticCheckResult>> run(ProbeScript* s) {
    ++s->runs;
    // The gate is taken out before the wait, so only the first run stops at it. A second run
    // started meanwhile finds null and passes straight through, which the overlapping-run test
    // depends on.
    if (test::ManualGate* gate = std::exchange(s->gate, nullptr)) co_await gate->wait();
    // Thrown after the count and the gate, so a failing run still shows up in the number of runs.
    if (s->throws) throw std::runtime_error("probe runner broke");
    // Returns a copy, so the same script answers the next run too.
    co_return List<DiagnosticCheckResult>(std::vector<DiagnosticCheckResult>(s->results));
  }
};

// Holds everything the check reads. The sources capture this fixture and read its members at each
// call, so assigning a member changes what the check sees, but a handler or a run is needed before
// its published state follows.
class OnboardingHealthCheckTest : public ::testing::Test {
 protected:
  // Builds the check without running it: the run count stays 0 until a trigger or an explicit run.
  // The presentation is already set from the sources at this point, so connectivity and
  // welcomePending must be assigned before the call.
  std::unique_ptr<OnboardingHealthCheck> start() {
    OnboardingHealthSources sources{.runProbes = [this] { return ProbeScript::run(&script); },
                                    .connectivity = [this] { return connectivity; },
                                    .welcomeTourPending = [this] { return welcomePending; },
                                    .macros = [this] { return macros; },
                                    .now = [this] { return now; }};
    return std::make_unique<OnboardingHealthCheck>(std::move(sources), tasks, logging.service);
  }
  // The ids in published order, so comparing them also checks the order of the kept results.
  std::vector<std::string> failedIds(const OnboardingHealthCheck& check) const {
    std::vector<std::string> ids;
    for (const DiagnosticCheckResult& r : check.state().results) ids.push_back(toUtf8(r->id));
    return ids;
  }

  ProbeScript script;
  ConnectivityStatus connectivity = ConnectivityStatus::connected;
  bool welcomePending = true;
  // An empty list means loaded with no macros, while nullopt means the list is still loading. The
  // check treats the two differently when it groups duplicates.
  std::optional<std::vector<Macro>> macros = std::vector<Macro>{};
  QDateTime now{QDate(2026, 3, 10), QTime(9, 41)};
  // Serves as the card's scheduler. The check takes its time of day from now instead, so advancing
  // this does not alter the time a check is said to have finished.
  test::FakeScheduler clock;
  DetachedTasks tasks;
  test::RecordedLogging logging;
};

TEST_F(OnboardingHealthCheckTest, StartingOfflineRunsAgainWhenTheNetworkReturns) {
  connectivity = ConnectivityStatus::disconnected;
  auto check = start();
  EXPECT_EQ(check->state().presentation, Presentation::offline);
  EXPECT_FALSE(check->state().hasResult);
  // Offline without a result must read as unchecked, not as a failure.
  EXPECT_EQ(systemCheckCardParts(check->state()).headers.front().title, "Not checked yet");

  connectivity = ConnectivityStatus::connected;
  // The member is set before the handler is called, so the argument and the connectivity source
  // agree whichever of them the check consults.
  check->onConnectivityChanged(ConnectivityStatus::connected);
  EXPECT_EQ(check->state().presentation, Presentation::onboarding);
  EXPECT_EQ(script.runs, 1);
  EXPECT_TRUE(check->passed());
  // The card stays prominent while the welcome tour waits.
  EXPECT_FALSE(check->readyWithoutCheck());

  // Dropping the network again shows offline and checks again.
  script.results = {result("network_connected", Status::fail, "network_disconnected")};
  connectivity = ConnectivityStatus::disconnected;
  check->onConnectivityChanged(ConnectivityStatus::disconnected);
  EXPECT_EQ(check->state().presentation, Presentation::offline);
  // The second run comes from the loss of the network alone; the test never calls run itself here.
  EXPECT_EQ(script.runs, 2);
  EXPECT_FALSE(check->passed());
}

// The tour's choice switches between hidden and onboarding and starts no probes. Being ready
// without a check then needs three things together: a passed run, no welcome tour waiting and a
// connection.
TEST_F(OnboardingHealthCheckTest, PresentationFollowsTheWelcomeTourOutsideOffline) {
  welcomePending = false;
  auto check = start();
  EXPECT_EQ(check->state().presentation, Presentation::hidden);
  welcomePending = true;
  check->onWelcomeChoiceChanged();
  EXPECT_EQ(check->state().presentation, Presentation::onboarding);
  EXPECT_EQ(script.runs, 0);

  runTask(check->run());
  welcomePending = false;
  check->onWelcomeChoiceChanged();
  EXPECT_TRUE(check->readyWithoutCheck());
  connectivity = ConnectivityStatus::unknown;
  // No handler was called after connectivity changed, so readiness reads the source at the time of
  // the question. An unknown connection counts against it just as a lost one would.
  EXPECT_FALSE(check->readyWithoutCheck());
}

// Two separate decisions are checked: which failures are kept for display, and whether any kept
// one blocks. A failed logging probe is kept and still passes, while engine and speech socket
// failures do not.
TEST_F(OnboardingHealthCheckTest, KeepsTheFailuresThatCountAndBlocksOnlyOnConnectionOnes) {
  struct Row {
    const char* name;
    std::vector<DiagnosticCheckResult> results;
    std::vector<std::string> kept;
    bool passed;
    std::string badge;
  };
  // In the second row three results go in, the passed one is dropped, and the failed and the
  // blocked one stay, which gives the badge 2 issues. A single issue gives no badge text. The
  // third row shows that the detail code matters as well as the id: network_connected fails, yet
  // update_available keeps it out.
  const Row rows[] = {
      {"support logging alone", {result("logging_probe", Status::fail, "logging_probe_failed")}, {"logging_probe"},
       true, ""},
      {"engine and speech socket",
       {result("network_connected", Status::pass, ""), result("engine_connectable", Status::fail, "engine_not_running"),
        result("vestrel_ws", Status::blocked, "vestrel_ws_unreachable")},
       {"engine_connectable", "vestrel_ws"},
       false,
       "2 issues"},
      {"an optional update", {result("network_connected", Status::fail, "update_available")}, {}, true, ""},
      {"a check outside the onboarding set", {result("local_channel", Status::fail, "channel_down")}, {}, true, ""},
  };
  // One check serves all rows, so each run also proves that it replaces the results of the row
  // before.
  auto check = start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    script.results = row.results;
    runTask(check->run());
    EXPECT_EQ(failedIds(*check), row.kept);
    EXPECT_EQ(check->passed(), row.passed);
    EXPECT_EQ(systemCheckCardParts(check->state()).badge, row.badge);
  }
}

// The check adds no time limit of its own: probes that take a minute (each
// with its own limit) still give the run its results.
TEST_F(OnboardingHealthCheckTest, ARunWaitsForItsProbesHoweverLongTheyTake) {
  test::ManualGate slow;
  script.gate = &slow;
  script.results = {result("logging_probe", Status::fail, "logging_probe_failed")};
  auto check = start();
  // The task starts at once and runs up to the gate, so the running flag is already set when the
  // call returns. The task is kept in a variable so the test can ask later whether it has ended.
  QCoro::Task<> running = check->run();
  EXPECT_TRUE(check->state().running);

  clock.advance(std::chrono::minutes(1));
  EXPECT_TRUE(check->state().running);
  EXPECT_FALSE(running.isReady());
  // Opening the gate resumes the run within this call, so the result can be checked on the next
  // line without turning the event loop.
  slow.open();
  ASSERT_TRUE(running.isReady());
  EXPECT_FALSE(check->state().running);
  EXPECT_EQ(failedIds(*check), std::vector<std::string>{"logging_probe"});
  EXPECT_TRUE(check->passed());
}

// An exception from the probes ends the run with a result under the check's own id,
// onboarding_health, so the user sees a failure instead of an unfinished run. It is logged once,
// at the severe level.
TEST_F(OnboardingHealthCheckTest, AThrowingRunnerIsTheChecksOwnFailureAndIsLogged) {
  script.throws = true;
  auto check = start();
  runTask(check->run());
  EXPECT_EQ(failedIds(*check), std::vector<std::string>{"onboarding_health"});
  EXPECT_EQ(logging.messages(OnboardingHealthCheck::kLogTag, LogLevel::severe),
            std::vector<std::string>{"System check probe failed"});
}

// The older run waits at the gate while the newer one finishes with no failures. When the older
// one resumes it has a failure to report, but its generation is 1 and the newest is 2, so it must
// leave the published state alone.
TEST_F(OnboardingHealthCheckTest, OnlyTheNewestRunPublishes) {
  test::ManualGate first;
  script.gate = &first;
  script.results = {result("vestrel_ws", Status::fail, "vestrel_ws_failed")};
  auto check = start();
  QCoro::Task<> older = check->run();
  script.results = {};
  runTask(check->run());
  EXPECT_TRUE(check->passed());
  // The script is read on resuming, so the failure has to be put back before the gate opens.
  // Otherwise the older run would return an empty list and the test would pass even if it
  // published.
  script.results = {result("vestrel_ws", Status::fail, "vestrel_ws_failed")};
  first.open();
  ASSERT_TRUE(older.isReady());
  EXPECT_TRUE(check->passed());
  EXPECT_EQ(check->runGeneration(), 2);
}

// The task outlives the check here. After its wait it has to notice that the holder is gone before
// touching any of its state, and still complete so that nothing awaiting it hangs.
TEST_F(OnboardingHealthCheckTest, ARunEndingAfterTheHolderIsGoneIsDropped) {
  test::ManualGate gate;
  script.gate = &gate;
  auto check = start();
  QCoro::Task<> running = check->run();
  check.reset();
  gate.open();
  EXPECT_TRUE(running.isReady());
}

// Macros 1 and 2 differ only in case and punctuation and form one group, named after the first
// trigger as written. Macro 3, off_by_user, is not in the group, and macro 4 has no partner.
TEST_F(OnboardingHealthCheckTest, DuplicateTriggersAreGroupedWhenTheListIsLoaded) {
  macros = std::vector<Macro>{macro(1, U"Normal Exam"), macro(2, U"normal exam!"), macro(3, U"Normal  exam", U"off_by_user"),
                              macro(4, U"ros")};
  auto check = start();
  runTask(check->run());
  ASSERT_EQ(check->duplicateGroups().size(), 1u);
  EXPECT_EQ(check->duplicateGroups()[0].name, Text(U"Normal Exam"));
  EXPECT_EQ(check->state().duplicateMacroGroups,
            (std::vector<std::vector<std::string>>{{"Normal Exam", "normal exam!"}}));

  // A list still loading keeps the groups; a new list regroups.
  macros.reset();
  runTask(check->run());
  EXPECT_EQ(check->duplicateGroups().size(), 1u);
  macros = std::vector<Macro>{macro(4, U"ros")};
  // Once a check has run, a change of the list regroups at once with no further run. A single
  // macro leaves no group, so the old one is cleared.
  check->onMacrosChanged();
  EXPECT_TRUE(check->state().duplicateMacroGroups.empty());
}

// The two triggers would form a group, but with no run behind it the check publishes nothing about
// macros.
TEST_F(OnboardingHealthCheckTest, MacroChangesBeforeAnyCheckChangeNothing) {
  macros = std::vector<Macro>{macro(1, U"exam"), macro(2, U"Exam")};
  auto check = start();
  check->onMacrosChanged();
  EXPECT_TRUE(check->state().duplicateMacroGroups.empty());
}

// Yesterday goes by the calendar, not by 24 hours: from 11:59 on December 31 to midnight is about
// half a day and crosses a year, yet it reads as yesterday. Older days are named by date. Hour 0
// is written as 12 AM and hour 12 as 12 PM.
TEST(OnboardingHealthCheckedAt, NamesTheDayAndTheTwelveHourTime) {
  struct Row {
    QDateTime finished;
    QDateTime now;
    const char* line;
  };
  const QDate today(2026, 3, 10);
  const Row rows[] = {
      {{today.addDays(-1), QTime(0, 5)}, {today, QTime(9, 0)}, "Checked yesterday at 12:05 AM"},
      {{today, QTime(12, 0)}, {today, QTime(23, 59)}, "Checked today at 12:00 PM"},
      {{today, QTime(23, 9)}, {today, QTime(23, 10)}, "Checked today at 11:09 PM"},
      {{QDate(2026, 3, 7), QTime(15, 0)}, {today, QTime(0, 1)}, "Checked Mar 7 at 3:00 PM"},
      {{QDate(2025, 12, 31), QTime(11, 59)}, {QDate(2026, 1, 1), QTime(0, 0)}, "Checked yesterday at 11:59 AM"},
  };
  for (const Row& row : rows) EXPECT_EQ(checkedAtLine(row.finished, row.now), row.line);
}

// The runner returns one result per probe, passed ones included, and leaves the filtering to the
// check. Both the order run and the order returned are fixed, so index 3 is the logging probe.
TEST(OnboardingProbes, RunTheConnectionChecksInOrder) {
  test::SystemCheckWorld world;
  world.seams.results["logging_probe"] = result("logging_probe", Status::fail, "logging_probe_failed");
  const List<DiagnosticCheckResult> results = runTask(runOnboardingProbes(world.seams));
  EXPECT_EQ(world.seams.ran,
            (std::vector<std::string>{"network_connected", "engine_connectable", "vestrel_ws", "logging_probe"}));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results.begin()[3]->status, Status::fail);
}

// The home card's own rule and buttons over the states a check goes
// through.
TEST(OnboardingHealthCardRules, WhenTheCardShowsAndWhichButtonsItHas) {
  // Builds a state directly, without a check, so that combinations are easy to set up. Only the
  // number of failures and groups matters to the rules, so repeated ids do no harm.
  const auto state = [](Presentation presentation, bool hasResult, bool running, int failures, int duplicates) {
    OnboardingHealthState s;
    s.presentation = presentation;
    s.hasResult = hasResult;
    s.running = running;
    std::vector<DiagnosticCheckResult> results;
    for (int i = 0; i < failures; ++i) results.push_back(result("vestrel_ws", Status::fail, "vestrel_ws_unreachable"));
    s.results = List<DiagnosticCheckResult>(std::move(results));
    for (int i = 0; i < duplicates; ++i) s.duplicateMacroGroups.push_back({"normal exam", "Normal exam!"});
    return s;
  };
  // All clear needs a finished run with neither failures nor duplicates, whatever the
  // presentation. A hidden presentation still shows the card for a finding, but not while a run is
  // going. Running takes the run button away, and duplicates alone offer only the review button,
  // since another run would not remove them. The run button is primary only for the first check.
  const struct {
    const char* name;
    OnboardingHealthState state;
    bool shows;
    bool allClear;
    bool review;
    std::string run;
    bool primary;
  } rows[] = {
      {"hidden, never run", state(Presentation::hidden, false, false, 0, 0), false, false, false, "Run check", true},
      {"hidden, running", state(Presentation::hidden, true, true, 1, 0), false, false, false, "", false},
      {"hidden, a failure", state(Presentation::hidden, true, false, 1, 0), true, false, false, "Run check again",
       false},
      {"hidden, duplicates alone", state(Presentation::hidden, true, false, 0, 1), true, false, true, "", false},
      {"hidden, all clear", state(Presentation::hidden, true, false, 0, 0), false, true, false, "", false},
      {"onboarding, never run", state(Presentation::onboarding, false, false, 0, 0), true, false, false, "Run check",
       true},
      {"offline, running", state(Presentation::offline, false, true, 0, 0), true, false, false, "", false},
      {"onboarding, a failure and duplicates", state(Presentation::onboarding, true, false, 2, 1), true, false, true,
       "Run check again", false},
      {"onboarding, all clear", state(Presentation::onboarding, true, false, 0, 0), false, true, false, "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(healthCardShouldShow(row.state), row.shows);
    EXPECT_EQ(healthCardAllClear(row.state), row.allClear);
    const HealthCardButtons buttons = healthCardButtons(row.state);
    EXPECT_EQ(buttons.reviewMacros, row.review);
    EXPECT_EQ(buttons.runLabel, row.run);
    EXPECT_EQ(buttons.runPrimary, row.primary);
  }
}

// Adds a card to the check's fixture. The card is given the check by reference and is declared
// after it, so it is destroyed first.
class OnboardingHealthCardTest : public OnboardingHealthCheckTest {
 protected:
  // The check must exist before the card. No engineReady is given, so the first frame starts the
  // check without waiting for the engine.
  void build() {
    check = start();
    card = std::make_unique<OnboardingHealthCard>(OnboardingHealthCardDeps{
        .check = *check,
        .scheduler = clock,
        .tasks = tasks,
        .goTo = [this](std::string_view route) { routes.emplace_back(route); },
    });
    // This is how the card hears about a new state. Without it a finished run would change the
    // check but not what the card shows.
    check->setListener([this] { card->refresh(); });
  }

  std::unique_ptr<OnboardingHealthCheck> check;
  std::unique_ptr<OnboardingHealthCard> card;
  std::vector<std::string> routes;
  // Read only by cards that are given an engineReady callback.
  bool engineUp = true;
};

// The first check starts on whichever comes first, the engine's link or the end of the bound, and
// exactly once in either case.
TEST_F(OnboardingHealthCardTest, TheFirstFramesCheckWaitsForTheEnginesLinkOrItsBound) {
  for (const bool comesUp : {true, false}) {
    SCOPED_TRACE(comesUp ? "the link comes up" : "the link never comes");
    script.runs = 0;
    engineUp = false;
    check = start();
    card = std::make_unique<OnboardingHealthCard>(OnboardingHealthCardDeps{
        .check = *check, .scheduler = clock, .tasks = tasks, .engineReady = [this] { return engineUp; }});
    card->firstFrameShown();
    // A readiness signal while the engine is still down must not count as the link coming up, so
    // the run count stays 0.
    card->engineReadinessChanged();
    EXPECT_EQ(script.runs, 0);
    if (comesUp) {
      engineUp = true;
      card->engineReadinessChanged();
    } else {
      clock.advance(OnboardingHealthCard::kEngineWaitBound);
    }
    EXPECT_EQ(script.runs, 1);
    // Neither the bound's end nor a later change starts another.
    engineUp = true;
    // In the first case this lets the bound pass after the link already started the run; in the
    // second it follows with a late link. The count has to stay at 1 both ways.
    clock.advance(OnboardingHealthCard::kEngineWaitBound);
    card->engineReadinessChanged();
    EXPECT_EQ(script.runs, 1);
  }
}

// A card that was showing a failure does not vanish the instant the next run passes: it stays for
// kAllClearMoment, with no run button, and then goes.
TEST_F(OnboardingHealthCardTest, AnAllClearRightAfterTheCardShowedStaysAMomentThenGoes) {
  welcomePending = false;  // presentation hidden: only a finding shows the card
  script.results = {result("vestrel_ws", Status::fail, "vestrel_ws_unreachable")};
  build();
  EXPECT_FALSE(card->shown());
  runTask(check->run());
  ASSERT_TRUE(card->shown());
  EXPECT_EQ(card->runLabel(), "Run check again");

  script.results = {};
  runTask(check->run());
  EXPECT_TRUE(card->shown());
  EXPECT_EQ(card->runLabel(), "");
  // One millisecond short of the moment and then that last one, which pins the end to the exact
  // duration.
  clock.advance(OnboardingHealthCard::kAllClearMoment - std::chrono::milliseconds(1));
  EXPECT_TRUE(card->shown());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(card->shown());
  // Once gone, another all-clear does not bring it back.
  runTask(check->run());
  EXPECT_FALSE(card->shown());

  // A failure during the moment ends it: the card shows by its own rule,
  // and the old moment's end changes nothing.
  script.results = {result("vestrel_ws", Status::fail, "vestrel_ws_unreachable")};
  // Failure, all clear, failure: the middle run starts a new moment and the last one ends it
  // early. Advancing by the full moment then reaches the time the old one would have ended, and
  // the card must still be there for the engine failure.
  runTask(check->run());
  script.results = {};
  runTask(check->run());
  script.results = {result("engine_connectable", Status::fail, "engine_not_running")};
  runTask(check->run());
  clock.advance(OnboardingHealthCard::kAllClearMoment);
  EXPECT_TRUE(card->shown());
}

// The card reads the check's end against the day it is drawn on, and its
// badge counts failures, not macros sharing a name.
TEST_F(OnboardingHealthCardTest, TheHealthyLineNamesTheDayOfTheCheckAsDrawnAndTheBadgeCountsFailures) {
  // Reads the text from the card's model rather than from the state, so it sees what the last
  // refresh drew. It gives an empty string when there are no headers.
  const auto line = [this] {
    const QVariantList headers = static_cast<SystemCheckCardModel*>(card->parts())->headers();
    return headers.isEmpty() ? std::string() : headers[0].toMap().value("line").toString().toStdString();
  };
  now = QDateTime(QDate(2026, 3, 10), QTime(0, 5));
  build();
  runTask(check->run());
  EXPECT_EQ(line(), "Checked today at 12:05 AM");
  now = QDateTime(QDate(2026, 3, 11), QTime(14, 30));
  // Only the current day moved on, so a refresh is enough to turn today into yesterday. The time
  // of the check, 12:05 AM, stays as it was recorded.
  card->refresh();
  EXPECT_EQ(line(), "Checked yesterday at 12:05 AM");

  const auto badge = [this] { return static_cast<SystemCheckCardModel*>(card->parts())->badge().toStdString(); };
  macros = std::vector<Macro>{macro(7, U"Normal Exam"), macro(9, U"normal exam!")};
  script.results = {result("vestrel_ws", Status::fail, "vestrel_ws_unreachable")};
  runTask(check->run());
  EXPECT_EQ(badge(), "") << "one failure and one group of macros is one failure";
  script.results.push_back(result("logging_probe", Status::fail, "logging_probe_failed"));
  runTask(check->run());
  EXPECT_EQ(badge(), "2 issues");
}

// The macros are set after the card is built and grouped by the run the first frame starts. The
// second call for a first frame must not start another.
TEST_F(OnboardingHealthCardTest, TheFirstFrameRunsACheckOnceAndReviewMacrosOpensTheFirstDuplicate) {
  build();
  ASSERT_TRUE(card->shown());  // onboarding, never run
  EXPECT_EQ(card->runLabel(), "Run check");
  EXPECT_TRUE(card->runPrimary());
  macros = std::vector<Macro>{macro(7, U"Normal Exam"), macro(9, U"normal exam!"), macro(11, U"knee")};
  card->firstFrameShown();
  card->firstFrameShown();
  EXPECT_EQ(script.runs, 1);
  EXPECT_TRUE(card->reviewMacros());
  card->openDuplicates();
  // The route carries the id of the first macro in the first group: 7, not its duplicate 9, and
  // not 11, which has no partner.
  EXPECT_EQ(routes, std::vector<std::string>{"/settings/macros/7"});
  // A run already there: the first frame of a new card starts none.
  auto second = OnboardingHealthCard(OnboardingHealthCardDeps{.check = *check, .scheduler = clock, .tasks = tasks});
  // The run belongs to the check, not to the card, so a new card over the same check finds it
  // already done.
  second.firstFrameShown();
  EXPECT_EQ(script.runs, 1);
}

}  // namespace
}  // namespace app
