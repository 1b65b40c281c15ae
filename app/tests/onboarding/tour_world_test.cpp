// The Autofill practice as the program's tour world runs it: dictation
// committed through the in-app target while the "flow" tour shows its
// practice moves the tour on at the start phrase and once the speech
// settled, and the stop phrase maps the speech onto the practice form
// (the spoken vitals read locally without a mapping service), which
// enables Finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QVariantMap>

#include "app/core/time/detached_tasks.h"
#include "app/injection/in_app_text_target.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_anchor_item.h"
#include "app/onboarding/tour_world.h"
#include "app/store/records/clock.h"
#include "app/store/records/macro_records.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/stepped_clock.h"
#include "app/tests/onboarding/tour_fakes.h"
#include "app/tests/onboarding/tour_world_rig.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

std::string valueOf(const QVariantList& segments, const char* key) {
  for (const QVariant& segment : segments) {
    const QVariantMap field = segment.toMap();
    if (field.value("key").toString() == key) return field.value("value").toString().toStdString();
  }
  return "(no field)";
}

TEST(TourWorldAutofillTest, TheAutofillPracticeMovesTheTourOnAndItsStopPhraseFillsTheFormAndEnablesFinish) {
  test::RecordingProgressStore progress;
  NullOnboardingMilestoneStore milestones;
  SystemWallClock clock;
  test::RecordedLogging logging;
  test::CapturingLogger logger;
  DetachedTasks tasks;
  test::FakeScheduler scheduler;
  // The program's window holds the focus, no text field of its own does.
  InAppTextTargetRegistry target([] { return false; }, [] { return true; });
  auto world = std::make_unique<TourWorld>(TourWorldDeps{.progress = progress,
                                                         .milestones = milestones,
                                                         .clock = clock,
                                                         .logging = logging.service,
                                                         .tasks = tasks,
                                                         .inAppTarget = &target,
                                                         .scheduler = &scheduler,
                                                         .track = [](std::string_view, const base::Json&) {},
                                                         .logger = &logger});
  TourController& tour = world->controller();
  TourHost& host = world->host();
  tour.beginTour(U"flow");
  drainEvents();
  ASSERT_EQ(host.layerView().stepId(), "flow_start");
  EXPECT_EQ(host.layerView().practice(), "flow");
  scheduler.advance(TourHost::kPracticeReveal);
  ASSERT_TRUE(inAppTargetTakesDictation(target)) << "the Autofill practice does not take the dictation";
  EXPECT_EQ(host.flowPhase(), "waiting");

  // Words before the start phrase stay out of the transcript; the start
  // phrase moves the tour on.
  ASSERT_TRUE(target.deliverCommit("Okay. Start autofill temp 98.6,", 0));
  ASSERT_TRUE(waitUntil([&] { return tour.state()->stepIndex == 1; })) << "the start phrase never moved the tour";
  EXPECT_EQ(host.flowPhase(), "listening");
  EXPECT_EQ(host.flowTranscript(), "temp 98.6");
  const auto handler = target.currentHandler();

  // The speech settles: the tour moves on to the stop step, whose Finish
  // waits for the form.
  ASSERT_TRUE(target.deliverCommit("heart rate 124, BP 146 over 88, O2 sat 96%", 0));
  scheduler.advance(3s);
  ASSERT_TRUE(waitUntil([&] { return tour.state()->stepIndex == 2; })) << "the settled speech never moved the tour";
  EXPECT_EQ(target.currentHandler(), handler) << "the practice was built again between its steps";
  EXPECT_FALSE(host.layerView().primaryEnabled()) << "Finish was on before the form was filled";

  // The stop phrase maps the speech onto the form.
  ASSERT_TRUE(target.deliverCommit("stop autofill", 0));
  ASSERT_TRUE(waitUntil([&] { return host.flowPhase() == "filled"; })) << "the stop phrase filled nothing";
  const QVariantList segments = host.formSegments();
  EXPECT_EQ(valueOf(segments, "temperature"), "98.6");
  EXPECT_EQ(valueOf(segments, "heart_rate"), "124");
  EXPECT_EQ(valueOf(segments, "blood_pressure"), "146/88");
  EXPECT_EQ(valueOf(segments, "oxygen_saturation"), "96%");
  EXPECT_TRUE(host.layerView().primaryEnabled()) << "the filled form left Finish off";
  // Later speech changes nothing.
  ASSERT_TRUE(target.deliverCommit("temp 99", 0));
  EXPECT_EQ(valueOf(host.formSegments(), "temperature"), "98.6");

  host.primary();
  ASSERT_TRUE(waitUntil([&] { return !tour.state()->activeTourId; }));
  EXPECT_EQ(target.currentHandler(), 0u) << "the finished tour kept the in-app target";
  EXPECT_EQ(host.flowPhase(), "waiting");
  world.reset();
  EXPECT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
}

// The Autofill practice's area asks for the practice dictation once it
// shows, and the start step's primary button, where the user would say
// the start phrase, starts the practice listening: the tour moves on and
// the speech after it is collected.
TEST(TourWorldAutofillTest, TheStartStepsButtonStartsTheAutofillPracticeListening) {
  test::TourWorldRig rig;
  test::CapturingLogger logger;
  InAppTextTargetRegistry target([] { return false; }, [] { return true; });
  TourWorldDeps deps = rig.deps();
  deps.inAppTarget = &target;
  deps.logger = &logger;
  TourWorld world(std::move(deps));
  TourHost& host = world.host();
  world.controller().beginTour(U"flow");
  ASSERT_EQ(host.layerView().stepId(), "flow_start");
  rig.scheduler.advance(TourHost::kPracticeReveal);
  // The area, once shown, asks for the practice dictation (none here).
  ASSERT_TRUE(waitUntil([&] {
    return !rig.logging.messages("TourController", LogLevel::warning).empty();
  })) << "the practice area never asked for its dictation";
  EXPECT_EQ(rig.logging.messages("TourController", LogLevel::warning),
            std::vector<std::string>{"Tour dictation start failed: No dictation service"});
  ASSERT_EQ(host.layerView().primaryLabel(), "Next");
  host.primary();
  ASSERT_TRUE(waitUntil([&] { return host.layerView().stepId() == "flow_speak"; }))
      << "the button never started Autofill";
  EXPECT_EQ(host.flowPhase(), "listening");
  ASSERT_TRUE(target.deliverCommit("temp 98.6, heart rate 124", 0));
  EXPECT_EQ(host.flowTranscript(), "temp 98.6, heart rate 124") << "the speech after the button was not collected";
  host.close();
  EXPECT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
}

// The stop phrase said before the speech settled (within its 2.5 s) ends
// the listening on the speaking step: the finished fill settles the speech
// as well, so that step moves on to the stop step, whose Finish is on.
TEST(TourWorldAutofillTest, AStopPhraseBeforeTheSpeechSettledMovesTheSpeakingStepOn) {
  test::TourWorldRig rig;
  test::CapturingLogger logger;
  InAppTextTargetRegistry target([] { return false; }, [] { return true; });
  TourWorldDeps deps = rig.deps();
  deps.inAppTarget = &target;
  deps.logger = &logger;
  TourWorld world(std::move(deps));
  TourHost& host = world.host();
  world.controller().beginTour(U"flow");
  rig.scheduler.advance(TourHost::kPracticeReveal);
  ASSERT_TRUE(target.deliverCommit("start autofill", 0));
  ASSERT_TRUE(waitUntil([&] { return host.layerView().stepId() == "flow_speak"; }));
  ASSERT_TRUE(target.deliverCommit("temp 98.6, heart rate 124, BP 146 over 88, O2 sat 96%. Stop autofill", 0));
  ASSERT_TRUE(waitUntil([&] { return host.flowPhase() == "filled"; })) << "the stop phrase filled nothing";
  EXPECT_TRUE(waitUntil([&] { return host.layerView().stepId() == "flow_stop"; }))
      << "the speaking step waits for a settle that never comes";
  EXPECT_TRUE(host.layerView().primaryEnabled());
  host.close();
  EXPECT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
}

// The program's onboarding health check hears the connectivity: a drop
// shows the card offline and checks again, the return checks once more;
// a tour opened on its own skips a fresh check only while the card is
// hidden, the network connected and the last check passed.
TEST(TourWorldHealthTest, TheHealthCheckFollowsTheConnectivityAndATourSkipsItOnlyWhenReady) {
  test::TourWorldRig rig;
  // The welcome tour behind the account: the card is hidden.
  rig.progress.save(U"welcome", 2, TourStatus::completed);
  int runs = 0;
  ConnectivityStatus connectivity = ConnectivityStatus::connected;
  std::function<void(ConnectivityStatus)> tell;
  TourWorldDeps deps = rig.deps();
  deps.healthProbes = [&runs]() -> QCoro::Task<List<DiagnosticCheckResult>> {
    ++runs;
    co_return List<DiagnosticCheckResult>{};
  };
  deps.connectivity = [&connectivity] { return connectivity; };
  deps.listenConnectivity = [&tell](std::function<void(ConnectivityStatus)> listener) -> std::function<void()> {
    tell = std::move(listener);
    return [&tell] { tell = nullptr; };
  };
  {
    TourWorld world(std::move(deps));
    ASSERT_TRUE(tell) << "the health check does not listen to the connectivity";
    OnboardingHealthCheck& check = *world.healthCheck();
    connectivity = ConnectivityStatus::disconnected;
    tell(connectivity);
    EXPECT_EQ(check.state().presentation, SystemCheckPresentation::offline);
    ASSERT_TRUE(waitUntil([&] { return runs == 1 && !check.state().running; }));
    connectivity = ConnectivityStatus::connected;
    tell(connectivity);
    EXPECT_EQ(check.state().presentation, SystemCheckPresentation::hidden);
    ASSERT_TRUE(waitUntil([&] { return runs == 2 && !check.state().running; }));

    // Passed, hidden and connected: a tour of its own opens without a check.
    world.controller().startTour(U"flow", false);
    EXPECT_EQ(world.controller().state()->activeTourId, std::optional<Text>(U"flow"));
    EXPECT_EQ(runs, 2);
    world.controller().dismiss();
    // Offline, the same start checks first.
    connectivity = ConnectivityStatus::disconnected;
    tell(connectivity);
    ASSERT_TRUE(waitUntil([&] { return runs == 3 && !check.state().running; }));
    world.controller().startTour(U"flow", false);
    EXPECT_TRUE(waitUntil([&] { return runs == 4; })) << "a tour opened offline without a check";
    ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
  }
  EXPECT_FALSE(tell) << "the listener outlived the tours";
}

// The missing-anchor watchdog of the program's tour layer: a spotlit step
// whose anchor can be measured keeps the tour though its hole has not
// shown yet (the layer's measure after the frame, or its scroll, still to
// come); a step whose anchor never attached ends it at the bound.
TEST(TourWorldAnchorWatchdogTest, AMeasurableAnchorKeepsTheTourAndAMissingOneEndsItAtTheBound) {
  test::TourWorldRig rig;
  TourWorld world(rig.deps());
  TourAnchorRegistryView anchors;
  world.host().layerView().setAnchorRegistry(&anchors);
  TourAnchorState microphoneChip(TourAnchorDeps{
      .registry = anchors.registry(),
      .anchorId = U"mic_selector",
      .afterFrame = [](std::function<void()> callback) { callback(); },
      .measureChild = [] { return std::optional<TourRect>(TourRect{900, 20, 1020, 52}); }});
  microphoneChip.build(true, std::nullopt);
  ASSERT_TRUE(microphoneChip.build(true, std::nullopt)) << "the chip's anchor never held its key";

  TourController& tour = world.controller();
  tour.beginTour(U"welcome");
  tour.next();
  ASSERT_EQ(world.host().layerView().stepId(), "microphone");
  ASSERT_FALSE(world.host().layerView().hasHole());
  rig.scheduler.advance(7s);
  EXPECT_EQ(tour.state()->activeTourId, std::optional<Text>(U"welcome")) << "a measurable anchor ended the tour";

  // The play button's anchor is not there.
  tour.next();
  ASSERT_EQ(world.host().layerView().stepId(), "start_dareduziv");
  rig.scheduler.advance(5s);
  EXPECT_EQ(tour.state()->activeTourId, std::optional<Text>(U"welcome"));
  rig.scheduler.advance(1s);
  EXPECT_EQ(tour.state()->activeTourId, std::nullopt) << "the missing anchor kept the window blocked";
  EXPECT_EQ(tour.state()->abortedTourId, std::optional<Text>(U"welcome"));
}

// A guide's replay from the account page: its tour opens (ending the one
// running) and the window goes to the tour's first page; the macro guide
// picks its tour by the user's macros.
TEST(TourWorldGuidesTest, AReplayedGuideOpensItsTourOverARunningOneAndGoesToItsPage) {
  test::RecordingProgressStore progress;
  NullOnboardingMilestoneStore milestones;
  SystemWallClock clock;
  test::RecordedLogging logging;
  DetachedTasks tasks;
  test::FakeScheduler scheduler;
  std::optional<std::vector<Macro>> macros;
  // A replay is the user's own start: the onboarding health check runs
  // first, and every probe passes.
  TourWorld world(TourWorldDeps{.progress = progress,
                                .milestones = milestones,
                                .clock = clock,
                                .logging = logging.service,
                                .tasks = tasks,
                                .scheduler = &scheduler,
                                .track = [](std::string_view, const base::Json&) {},
                                .offerFacts =
                                    [&macros] {
                                      MacroTourOfferFacts facts;
                                      facts.macros = macros;
                                      return facts;
                                    },
                                .healthProbes = []() -> QCoro::Task<List<DiagnosticCheckResult>> {
                                  co_return List<DiagnosticCheckResult>{};
                                }});
  std::vector<std::string> went;
  const auto navigate = [&went](TextView route) { went.push_back(toUtf8(route)); };
  world.controller().beginTour(U"flow");
  drainEvents();

  world.startGuide(DareduzivGuide::basics, navigate);
  ASSERT_TRUE(waitUntil([&] { return world.controller().state()->activeTourId == std::optional<Text>(U"welcome"); }));
  EXPECT_EQ(went, std::vector<std::string>{"/"});

  // The macro list still loading: nothing happens.
  world.startGuide(DareduzivGuide::macro, navigate);
  drainEvents();
  EXPECT_EQ(world.controller().state()->activeTourId, std::optional<Text>(U"welcome"));
  EXPECT_EQ(went.size(), 1u);

  macros = std::vector<Macro>{};
  world.startGuide(DareduzivGuide::macro, navigate);
  ASSERT_TRUE(
      waitUntil([&] { return world.controller().state()->activeTourId == std::optional<Text>(U"create_macro"); }));
  EXPECT_EQ(went.back(), "/settings/macros/new");
}

// Milestones kept in memory.
class MemoryMilestones final : public OnboardingMilestoneStore {
 public:
  std::optional<OnboardingMilestoneEntity> lookup(std::string_view key) override {
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return OnboardingMilestoneEntity{.id = 1, .tarvikAccountId = 0, .key = toText(key), .value = found->second};
  }
  void setMilestone(std::string_view key, std::int64_t value) override { values[std::string(key)] = value; }
  std::map<std::string, std::int64_t> values;
};

// The tour world's own look for a tour to open asks whether a macro tour is
// due, which records a signed-in user's first-seen day: a user who never
// opens a macro screen on the first day is still offered the macro tours
// from the next one. Without guided onboarding it asks nothing.
TEST(TourWorldAutoStartTest, LookingForATourToOpenRecordsTheFirstSeenDay) {
  for (const bool onboarding : {false, true}) {
    SCOPED_TRACE(onboarding ? "guided onboarding on" : "guided onboarding off");
    test::RecordingProgressStore progress;
    MemoryMilestones milestones;
    SystemWallClock clock;
    test::RecordedLogging logging;
    DetachedTasks tasks;
    test::FakeScheduler scheduler;
    {
      TourWorld world(TourWorldDeps{.progress = progress,
                                    .milestones = milestones,
                                    .clock = clock,
                                    .logging = logging.service,
                                    .tasks = tasks,
                                    .scheduler = &scheduler,
                                    .track = [](std::string_view, const base::Json&) {},
                                    .offerFacts =
                                        [onboarding] {
                                          MacroTourOfferFacts facts;
                                          facts.onboardingEnabled = onboarding;
                                          facts.signedInUserId = 42;
                                          return facts;
                                        },
                                    .healthProbes = []() -> QCoro::Task<List<DiagnosticCheckResult>> {
                                      co_return List<DiagnosticCheckResult>{};
                                    }});
      drainEvents();
      EXPECT_EQ(milestones.values.count(std::string(kFirstSeenDayMilestone)), onboarding ? 1u : 0u);
      if (onboarding) {
        EXPECT_EQ(milestones.values[std::string(kFirstSeenDayMilestone)], localDayNumber(clock.now()));
      }
      ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
    }
  }
}

// The macro screens' tours as the program's tour world starts them: the
// library's after the onboarding health check, the editor page's without
// it.
TEST(TourWorldMacroToursTest, TheEditorPagesTourStartsWithoutTheHealthCheck) {
  const std::vector<Macro> inUse{Macro(MacroFields{.id = 3, .name = U"Knee exam"})};
  const struct {
    const char* name;
    std::vector<Macro> macros;
    MacroTourSurface surface;
    const char32_t* tour;
    int healthRuns;
  } rows[] = {
      {"the editor page", {}, MacroTourSurface::editor, U"create_macro", 0},
      {"the library", inUse, MacroTourSurface::library, U"macro_placeholders", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::TourWorldRig rig;
    // The welcome tour behind the account: no tour opens on its own.
    rig.progress.save(U"welcome", 2, TourStatus::completed);
    MemoryMilestones milestones;
    milestones.setMilestone(kFirstSeenDayMilestone, 20000101);
    int runs = 0;
    {
      TourWorld world(TourWorldDeps{.progress = rig.progress,
                                    .milestones = milestones,
                                    .clock = rig.clock,
                                    .logging = rig.logging.service,
                                    .tasks = rig.tasks,
                                    .scheduler = &rig.scheduler,
                                    .track = [](std::string_view, const base::Json&) {},
                                    .offerFacts =
                                        [&row] {
                                          MacroTourOfferFacts facts;
                                          facts.onboardingEnabled = true;
                                          facts.signedInUserId = 41;
                                          facts.macros = row.macros;
                                          return facts;
                                        },
                                    .healthProbes = [&runs]() -> QCoro::Task<List<DiagnosticCheckResult>> {
                                      ++runs;
                                      co_return List<DiagnosticCheckResult>{};
                                    }});
      drainEvents();
      ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
      const int before = runs;
      world.macroScreenOpened(row.surface);
      ASSERT_TRUE(waitUntil([&] { return world.controller().state()->activeTourId == std::optional<Text>(row.tour); }))
          << toUtf8(world.controller().state()->activeTourId.value_or(U"no tour"));
      ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
      EXPECT_EQ(runs - before, row.healthRuns);
    }
  }
}

// A lesson the user closed reads "Resume" on the home guides however far
// it went ("Maybe later" on its offer, its first card closed, closed on its
// way), and a completed lesson taken again and closed is recorded as the
// replay ended: dismissed, listed to resume.
TEST(TourWorldGuidesTest, EveryClosedLessonIsRecordedDismissedAndReadsResume) {
  const struct {
    const char* name;
    std::optional<TourStatus> welcomeBefore;
    const char32_t* tour;
    int stepsTaken;
    bool maybeLater;
    std::vector<std::string> rows;
    std::optional<TourStatus> after;
  } cases[] = {
      {"the placeholder offer's Maybe later", TourStatus::completed, U"macro_placeholders", 0, true,
       {"macro:Resume"}, TourStatus::dismissed},
      {"the macro tour closed after its offer", TourStatus::completed, U"create_macro", 1, false, {"macro:Resume"},
       TourStatus::dismissed},
      {"the welcome card closed", std::nullopt, U"welcome", 0, false, {"basics:Resume"}, TourStatus::dismissed},
      {"the welcome tour closed on its way", std::nullopt, U"welcome", 2, false, {"basics:Resume"},
       TourStatus::dismissed},
      {"the completed welcome tour taken again and closed", TourStatus::completed, U"welcome", 3, false,
       {"basics:Resume"}, TourStatus::dismissed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryProgressStore progress;
    MemoryMilestones milestones;
    SystemWallClock clock;
    test::RecordedLogging logging;
    DetachedTasks tasks;
    test::FakeScheduler scheduler;
    if (c.welcomeBefore) progress.rows[{Text(U"welcome"), 2}] = *c.welcomeBefore;
    std::vector<std::string> events;
    TourWorld world(TourWorldDeps{.progress = progress,
                                  .milestones = milestones,
                                  .clock = clock,
                                  .logging = logging.service,
                                  .tasks = tasks,
                                  .scheduler = &scheduler,
                                  .track = [&](std::string_view action, const base::Json&) { events.emplace_back(action); },
                                  .offerFacts = [] {
                                    MacroTourOfferFacts facts;
                                    facts.onboardingEnabled = true;
                                    return facts;
                                  }});
    TourController& tour = world.controller();
    tour.beginTour(c.tour);
    for (int step = 0; step < c.stepsTaken; ++step) tour.next();
    if (c.maybeLater) {
      tour.secondary();
    } else {
      tour.dismiss();
    }
    ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
    EXPECT_EQ(events.back(), "TOUR_DISMISSED");
    const std::int64_t version = (*findTourById(c.tour))->version;
    EXPECT_EQ(progress.statusOf(c.tour, version), c.after);
    world.homeGuides().refresh();
    std::vector<std::string> rows;
    for (const QVariant& row : world.homeGuides().rows()) {
      const QVariantMap map = row.toMap();
      rows.push_back((map["guide"].toString() + ":" + map["status"].toString()).toStdString());
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// The EHR try-it flow notes when the user comes back to the app: each
// focus of the main window while its start dialog or one of its cards
// shows stores the time in whole milliseconds; before the flow and after
// it nothing listens to the window.
TEST(TourWorldEhrTryItTest, TheMainWindowsFocusDuringTheFlowIsItsLatestActivity) {
  test::TourWorldRig rig;
  test::SteppedClock clock;
  clock.time = TimePoint::local(1741791600123456LL);
  std::function<void()> onFocus;
  int cancels = 0;
  TourWorldDeps deps{.progress = rig.progress,
                     .milestones = rig.milestones,
                     .clock = clock,
                     .logging = rig.logging.service,
                     .tasks = rig.tasks,
                     .scheduler = &rig.scheduler,
                     .track = [](std::string_view, const base::Json&) {}};
  deps.siteEhrSupportsTours = [] { return true; };
  deps.listenWindowFocus = [&](std::function<void()> listener) -> std::function<void()> {
    onFocus = std::move(listener);
    return [&] {
      onFocus = nullptr;
      ++cancels;
    };
  };
  TourWorld world(std::move(deps));
  EXPECT_FALSE(onFocus) << "nothing of the flow shows";

  world.controller().beginTour(U"ehr_try");
  ASSERT_EQ(toUtf8((*currentStep(world.controller().state()))->id), "ehr_try_start");
  ASSERT_TRUE(onFocus);
  EXPECT_EQ(world.ehrTryItActivity().activityTime(), std::nullopt);
  onFocus();
  EXPECT_EQ(world.ehrTryItActivity().activityTime(), std::optional<std::int64_t>(1741791600123LL));
  // On to the flow's cards: the same listener, the latest return kept.
  world.controller().next();
  ASSERT_TRUE(onFocus);
  clock.advanceSeconds(90);
  onFocus();
  EXPECT_EQ(world.ehrTryItActivity().activityTime(), std::optional<std::int64_t>(1741791690123LL));
  EXPECT_EQ(cancels, 0);

  world.controller().dismiss();
  EXPECT_FALSE(onFocus);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(world.ehrTryItActivity().activityTime(), std::optional<std::int64_t>(1741791690123LL));
}

TEST(EhrTryItActivityTest, OnlyAPositiveTimeIsStored) {
  EhrTryItActivity activity;
  for (const std::int64_t ms : {std::int64_t{0}, std::int64_t{-5}}) {
    activity.setActivityTime(ms);
    EXPECT_EQ(activity.activityTime(), std::nullopt) << ms;
  }
  activity.setActivityTime(1);
  activity.setActivityTime(0);
  EXPECT_EQ(activity.activityTime(), std::optional<std::int64_t>(1));
}

}  // namespace
}  // namespace app
