// The guided tours as the program wires them: the home shell builds the
// signed-in account's tour controller over the registry's status store and
// event service, a new account's welcome tour opens on its own and is
// handed to the main window's tour layer, whose practice takes dictation
// through the in-app text target, the macro screens' offers and signals
// reach it, and its outcomes are stored and reported. Against a scripted backend on loopback
// (user info, the macro list, the interaction route) and the real store.
#include <QDateTime>

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/account/auth/auth_repository.h"
#include "app/core/logging/logging_service.h"
#include "app/dictation/dictation_world.h"
#include "app/injection/in_app_text_target.h"
#include "app/macros/macro_screens.h"
#include "app/macros/macro_view_model.h"
#include "app/onboarding/milestone_counts.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_host.h"
#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/tour_world.h"
#include "app/shell/home/home_view_model.h"
#include "app/shell/home/main_app_shell.h"
#include "app/shell/home/user_scoped_reset.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

constexpr const char* kUserInfo = "/v1/tarvik/tarvik_user/user_info";
constexpr const char* kMacroList = "/v1/tarvik/macros/macros_by_section?surface=dareduziv&include_off=true";
constexpr const char* kInteractions = "/v1/tarvik/tracking/ui_interaction_tracking";

// A 200 with this body.
ScriptedReply answered(std::string body) {
  ScriptedReply out;
  out.body = std::move(body);
  return out;
}

// An account first seen long before today, with or without guided
// onboarding (the development proxy's accounts have it off), its welcome
// tour behind it or not, its site's EHR one the tours support or not (the
// development proxy's "epic" is not).
std::string userInfo(std::int64_t account, bool onboarding, bool welcomeDone = true,
                     const std::string& siteEhr = "epic") {
  return std::string(R"({"user_profile":{"tarvik_account_id":)") + std::to_string(account) +
         R"(,"email":"dr@clinic.health","user_pin_set":true,"site_ehr_types":[")" + siteEhr +
         R"("],"ui_interactions":)" +
         (welcomeDone ? R"({"ovelin_dareduziv_welcome_v2":["completed"]},)" : "{},") +
         R"("ui_interaction_created_at":{"ovelin_dareduziv_first_seen":"2024-03-01T09:30:00Z"}},)" +
         R"("feature_flags":{"tarvik_dareduziv_onboarding":)" + (onboarding ? "true" : "false") + "}}";
}

const std::string kNoMacros = "{}";
const std::string kOneMacro =
    R"({"General":[{"macro_id":5,"macro_name":"Normal exam","macro_text":"Lungs clear.","macro_text_type":"STATIC_TEXT",)"
    R"("original_macro_text":"Lungs clear.","read_only":false,"active":true,"placeholders":null,)"
    R"("audio_trigger":"Normal exam","link_level":"user","link_id":10005,"trigger_type":"DAREDUZIV",)"
    R"("replaces_orbisk_macro":false,"dareduziv_status":"on"}]})";

class TourWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.useBackend(server.baseUrl());
    ASSERT_EQ(world.registerAll(), nullptr);
    secure = &world.registry.get<SecureStorage>();
    server.script(kInteractions, answered("{}"));
  }
  void TearDown() override {
    closeScreens();
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; })) << "a tour task never ended";
  }

  // Signs the account in as the boot does (the user-info load, then the
  // home shell with its tours and macro screens, then the shell's route),
  // and waits for the macro list to load.
  void signIn(bool onboarding, const std::string& macros, std::int64_t account = 42, bool welcomeDone = true,
              const std::string& siteEhr = "epic") {
    secure->write("jwt_token", "user-token");
    secure->write("tarvik_account_id", std::to_string(account));
    secure->write("auth_backend", server.baseUrl());
    server.script(kUserInfo, answered(userInfo(account, onboarding, welcomeDone, siteEhr)));
    server.script(kMacroList, answered(macros));
    ASSERT_TRUE(awaitTask(world.registry.get<AuthRepository>().getUserInfo()).value().ok());
    ASSERT_TRUE(waitUntil([&] { return world.tasks.running() == 0; })) << "the first-seen day was never recorded";
    shell = std::make_unique<MainAppShell>(secure_(), world.registry.get<LoggingService>(), world.scheduler,
                                           std::function<void()>{});
    shell->provideTours(world.registry, world.tasks);
    shell->provideMacroScreens(world.registry, world.tasks, "https://help.example/macros");
    shell->models().appRouter().go("/");
    ASSERT_NE(shell->tours(), nullptr) << "the sign-in built no tours";
    MacroViewModel& list = world.registry.get<MacroViewModel>();
    ASSERT_TRUE(waitUntil([&] { return list.state().macros.has_value(); })) << "the macro list never loaded";
  }

  // A practice step's area, and its card, open after the reveal delay.
  void revealPractice() {
    TourLayerView& view = shell->tours()->host().layerView();
    world.scheduler.advance(TourHost::kPracticeReveal - std::chrono::milliseconds(1));
    EXPECT_FALSE(view.practiceVisible()) << "the practice opened before its delay";
    world.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(view.practiceVisible());
    EXPECT_EQ(view.card(), "coachmark");
  }
  MacroScreens& screens() { return *qobject_cast<MacroScreens*>(shell->models().macros()); }
  std::optional<std::string> activeTour() {
    const std::optional<Text>& id = shell->tours()->controller().state()->activeTourId;
    return id ? std::optional(toUtf8(*id)) : std::nullopt;
  }
  // A screen's offer is asked after its first frame: once a timer queued
  // after the screen has fired, the offer has been made.
  void afterFirstFrame() {
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(waitUntil([&] { return fired; }));
  }
  bool interactionPosted(const std::string& type, const std::string& key) {
    for (const SeenRequest& seen : server.requests()) {
      if (seen.path != kInteractions) continue;
      if (seen.body.find(type) != std::string::npos && seen.body.find(key) != std::string::npos) return true;
    }
    return false;
  }
  SecureStorage& secure_() { return *secure; }
  // The screens' models go before the shell whose hooks they hold.
  void closeScreens() { qDeleteAll(owner.children()); }

  ScriptedHttpServer server;
  RegistrationWorld world;
  SecureStorage* secure = nullptr;
  std::unique_ptr<MainAppShell> shell;
  QObject owner;
};

TEST_F(TourWiringTest, ANewAccountsWelcomeTourOpensOnItsOwnAndTheTourLayerWorksIt) {
  const struct {
    const char* name;
    bool onboarding;
    bool welcomeDone;
    std::optional<std::string> tour;
    // The home page's guides section has its place (while a tour runs, or
    // a lesson the user met is not completed).
    bool guides;
    const char* siteEhr = "epic";
  } rows[] = {
      {"onboarding off", false, false, std::nullopt, false},
      {"the welcome tour behind the account", true, true, std::nullopt, false},
      {"the welcome tour behind, a site EHR the tours support", true, true, "ehr_try", true, "E_CLINICAL_WORKS"},
      {"a new account", true, false, "welcome", true},
  };
  std::int64_t account = 200;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    signIn(row.onboarding, kNoMacros, ++account, row.welcomeDone, row.siteEhr);
    EXPECT_EQ(activeTour(), row.tour);
    // The main window's tour layer reads the account's tours.
    ASSERT_EQ(shell->models().tours(), &shell->tours()->host());
    TourLayerView& view = shell->tours()->host().layerView();
    EXPECT_EQ(view.empty(), !row.tour);
    if (row.tour == "ehr_try") {
      EXPECT_EQ(view.stepId(), "ehr_try_start");
    }
    if (row.tour == "welcome") {
      EXPECT_EQ(view.card(), "modal");
      EXPECT_EQ(view.ctaLabel(), "Let's go!");
      // "Let's go!" moves the layer on with the controller.
      QMetaObject::invokeMethod(&shell->tours()->host(), "primary");
      EXPECT_EQ(view.stepId(), "microphone");
      EXPECT_EQ(view.anchorId(), "mic_selector");
    }
    ASSERT_NE(shell->models().homeGuides(), nullptr);
    EXPECT_EQ(shell->models().homeModel().showGuidesCard(), row.guides);
    const QVariantList main = shell->models().homeModel().dashboard(1280).value("main").toList();
    EXPECT_EQ(main.contains(QStringLiteral("HomeGuidesCard")), row.guides);
    shell->invalidateUserScopedProviders();
    EXPECT_EQ(shell->models().tours(), nullptr) << "the layer kept the account's tours";
    EXPECT_EQ(shell->models().homeGuides(), nullptr);
    EXPECT_FALSE(shell->models().homeModel().showGuidesCard()) << "the guides kept their place after the sign-out";
    closeScreens();
    shell.reset();
    ASSERT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
  }
}

// The home page's welcome header offers the welcome tour ("Show me how")
// to an account with guided onboarding while no tour runs; the button asks
// the account's tour controller for it (it opens once the onboarding
// health check has run, which this shell without a dictation never does).
// One account a test: a second sign-in in the same test would leave the
// first account's held start-up requests behind.
TEST_F(TourWiringTest, TheWelcomeHeaderOffersNoTourWithOnboardingOff) {
  signIn(false, kNoMacros, 301);
  ASSERT_EQ(activeTour(), std::nullopt);
  EXPECT_FALSE(shell->models().homeModel().showTourButton());
}

TEST_F(TourWiringTest, TheWelcomeHeaderOffersTheWelcomeTourAndItsButtonStartsIt) {
  signIn(true, kNoMacros, 302);
  HomeViewModel& home = shell->models().homeModel();
  ASSERT_EQ(activeTour(), std::nullopt);
  EXPECT_TRUE(home.showTourButton());
  home.startWelcomeTour();
  const std::optional<Text>& asked = shell->tours()->controller().pendingTourId();
  EXPECT_EQ(asked, std::optional<Text>(U"welcome")) << "Show me how asked for no tour";
  shell->tours()->controller().beginTour(U"welcome");
  EXPECT_FALSE(home.showTourButton()) << "the offer stays while the tour runs";
  ASSERT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
}

TEST_F(TourWiringTest, ThePracticeStepTakesDictationThroughTheInAppTargetAndMovesOnOnceTheSpeechSettled) {
  signIn(true, kNoMacros, 42, false);
  ASSERT_EQ(activeTour(), "welcome");
  TourController& tour = shell->tours()->controller();
  TourHost& host = shell->tours()->host();
  InAppTextTargetRegistry& target = world.registry.get<InAppTextTargetRegistry>();
  // To the practice step: the welcome card, the microphone, the play step.
  for (int i = 0; i < 3; ++i) tour.next();
  ASSERT_EQ(host.layerView().stepId(), "dareduziv");
  EXPECT_EQ(host.layerView().practice(), "scratchpad");
  EXPECT_TRUE(target.enabled()) << "the practice step left the in-app target off";
  revealPractice();
  const InAppTextTargetRegistry::HandlerId scratchpadField = target.currentHandler();
  ASSERT_NE(scratchpadField, 0u) << "the practice registered no field";

  // Two words do not settle; a third, and the pause after it, do.
  ASSERT_TRUE(target.deliverCommit("Heart rate.", 0));
  world.scheduler.advance(std::chrono::seconds(3));
  EXPECT_EQ(tour.state()->stepIndex, 3);
  ASSERT_TRUE(target.deliverCommit("72", 0));
  EXPECT_EQ(host.practiceText(), "Heart rate 72");
  world.scheduler.advance(std::chrono::seconds(3));
  ASSERT_TRUE(waitUntil([&] { return tour.state()->stepIndex == 4; })) << "the settled speech never moved the tour";
  EXPECT_EQ(host.layerView().stepId(), "macro_insert");
  // The scratchpad's field is gone with its step, the macro practice's
  // in its place; the scratchpad's text stays above the macro practice.
  EXPECT_NE(target.currentHandler(), scratchpadField);
  EXPECT_NE(target.currentHandler(), 0u);
  EXPECT_EQ(host.practiceText(), "");
  EXPECT_EQ(host.earlierText(), "Heart rate 72");
}

// Clicking into the practice field arms the in-app target anew: dictation
// spoken before the user came into the field (stamped more than 250 ms
// before) is not delivered there.
TEST_F(TourWiringTest, ThePracticeFieldTakingTheFocusDropsDictationSpokenBefore) {
  signIn(true, kNoMacros, 44, false);
  ASSERT_EQ(activeTour(), "welcome");
  TourController& tour = shell->tours()->controller();
  TourHost& host = shell->tours()->host();
  InAppTextTargetRegistry& target = world.registry.get<InAppTextTargetRegistry>();
  for (int i = 0; i < 3; ++i) tour.next();
  ASSERT_EQ(host.layerView().stepId(), "dareduziv");
  revealPractice();
  const std::int64_t areaArmed = target.cutoffMs();
  const auto nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  ASSERT_TRUE(waitUntil([&] { return nowMs() > areaArmed + 1; }));
  const std::int64_t beforeFocus = nowMs();
  host.practiceFocused();
  EXPECT_GE(target.cutoffMs(), beforeFocus) << "the field's focus left the target's arm time where the area set it";
}

TEST_F(TourWiringTest, TheMacroPracticeTakesDictationThroughTheInAppTargetAndItsFirstValueEnablesFinish) {
  signIn(true, kNoMacros, 43, false);
  ASSERT_EQ(activeTour(), "welcome");
  TourController& tour = shell->tours()->controller();
  TourHost& host = shell->tours()->host();
  TourLayerView& view = host.layerView();
  InAppTextTargetRegistry& target = world.registry.get<InAppTextTargetRegistry>();
  for (int i = 0; i < 3; ++i) tour.next();
  revealPractice();
  ASSERT_TRUE(target.deliverCommit("Heart rate 72", 1));
  tour.next();
  ASSERT_EQ(view.stepId(), "macro_insert");
  EXPECT_EQ(view.practice(), "macro");
  ASSERT_NE(target.currentHandler(), 0u) << "the macro practice registered no field";
  EXPECT_EQ(host.earlierText(), "Heart rate 72");
  EXPECT_TRUE(host.formSegments().isEmpty()) << "the form showed before the macro was inserted";

  // The insert command, said in two commits, moves the tour on.
  ASSERT_TRUE(target.deliverCommit("Insert", 2));
  EXPECT_EQ(tour.state()->stepIndex, 4);
  ASSERT_TRUE(target.deliverCommit("Demo Exam", 3));
  ASSERT_TRUE(waitUntil([&] { return tour.state()->stepIndex == 5; })) << "the insert command never moved the tour";
  EXPECT_EQ(view.stepId(), "fields_voice_commands");
  EXPECT_EQ(view.primaryLabel(), "Finish");
  EXPECT_FALSE(view.primaryEnabled()) << "Finish was on before the form had a value";
  ASSERT_FALSE(host.formSegments().isEmpty());
  ASSERT_NE(target.currentHandler(), 0u) << "the form's step let go of the in-app target";

  // The first value dictated into the form enables Finish, and Finish
  // completes the tour.
  ASSERT_TRUE(target.deliverCommit("98.6", 4));
  EXPECT_TRUE(view.primaryEnabled());
  const QVariantList segments = host.formSegments();
  EXPECT_TRUE(std::any_of(segments.begin(), segments.end(), [](const QVariant& segment) {
    return segment.toMap().value("value").toString() == "98.6";
  })) << "the form does not show the dictated value";
  QMetaObject::invokeMethod(&host, "primary");
  ASSERT_TRUE(waitUntil([&] { return !tour.state()->activeTourId; }));
  EXPECT_EQ(target.currentHandler(), 0u) << "the finished tour kept the in-app target";
}

// The macro step's primary button, where the user would say the insert
// command, inserts the demo macro, whose form the next step fills, by voice
// or in the current field's editor, Finish off until a value is in.
TEST_F(TourWiringTest, TheMacroStepsButtonInsertsTheDemoMacro) {
  signIn(true, kNoMacros, 44, false);
  ASSERT_EQ(activeTour(), "welcome");
  TourController& tour = shell->tours()->controller();
  TourHost& host = shell->tours()->host();
  TourLayerView& view = host.layerView();
  for (int i = 0; i < 4; ++i) tour.next();
  ASSERT_EQ(view.stepId(), "macro_insert");
  revealPractice();
  EXPECT_EQ(view.primaryLabel(), "Next");
  QMetaObject::invokeMethod(&host, "primary");
  ASSERT_TRUE(waitUntil([&] { return view.stepId() == "fields_voice_commands"; }))
      << "the button never inserted the macro";
  EXPECT_FALSE(host.formSegments().isEmpty()) << "the next step has no form to fill";
  EXPECT_FALSE(view.primaryEnabled());
  // The current field's one-line editor fills it as well as speech does.
  QMetaObject::invokeMethod(&host, "fieldEdited", Q_ARG(QString, QStringLiteral("130/85")));
  EXPECT_EQ(host.editorText(), "130/85");
  const QVariantList segments = host.formSegments();
  EXPECT_TRUE(std::any_of(segments.begin(), segments.end(), [](const QVariant& segment) {
    const QVariantMap field = segment.toMap();
    return field.value("key").toString() == "blood_pressure" && field.value("value").toString() == "130/85";
  })) << "the editor's text did not reach the field";
  EXPECT_TRUE(view.primaryEnabled()) << "a value in the form left Finish off";
}

struct OfferRow {
  const char* name;
  bool onboarding;
  const std::string* macros;
  MacroTourSurface surface;
  std::optional<std::string> tour;
};

TEST_F(TourWiringTest, AMacroScreenOpeningStartsTheTourOnOfferOnlyWhereGuidedOnboardingIsOn) {
  const OfferRow rows[] = {
      {"the proxy's accounts: onboarding off", false, &kNoMacros, MacroTourSurface::editor, std::nullopt},
      {"no macros, the editor", true, &kNoMacros, MacroTourSurface::editor, "create_macro"},
      {"no macros, the library", true, &kNoMacros, MacroTourSurface::library, std::nullopt},
      {"a macro, the library", true, &kOneMacro, MacroTourSurface::library, "macro_placeholders"},
  };
  // Each row is an account of its own, so that neither its macro list nor
  // its tour outcomes are another row's.
  std::int64_t account = 100;
  for (const OfferRow& row : rows) {
    SCOPED_TRACE(row.name);
    signIn(row.onboarding, *row.macros, ++account);
    const auto started = [&] {
      const std::vector<std::string> actions = world.events->actions();
      return std::count(actions.begin(), actions.end(), "TOUR_STARTED");
    };
    const auto startedBefore = started();
    if (row.surface == MacroTourSurface::editor) {
      screens().openEditorPage(QStringLiteral("new"), &owner);
    } else {
      screens().openLibrary(&owner);
    }
    afterFirstFrame();
    EXPECT_EQ(activeTour(), row.tour);
    EXPECT_EQ(screens().tourRunning(), row.tour.has_value());
    if (row.tour) {
      EXPECT_TRUE(waitUntil([&] { return started() == startedBefore + 1; }))
          << "the start never reached the event service";
    }
    // Signing out drops the account's tours (and its macro list).
    shell->invalidateUserScopedProviders();
    EXPECT_EQ(shell->tours(), nullptr);
    closeScreens();
    shell.reset();
    ASSERT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
  }
}

TEST_F(TourWiringTest, ATourFromTheMacroScreenMovesOnTheEditorsSignalAndItsOutcomeIsStoredAndReported) {
  signIn(true, kOneMacro);
  screens().openLibrary(&owner);
  afterFirstFrame();
  ASSERT_EQ(activeTour(), "macro_placeholders");
  TourController& tour = shell->tours()->controller();
  tour.next();  // "Show me": the step that waits for a macro to be opened.
  ASSERT_EQ(tour.state()->stepIndex, 1);
  // Opening an existing macro's editor is the screens' own signal.
  screens().openEditor(QStringLiteral("5"), &owner);
  afterFirstFrame();
  EXPECT_EQ(tour.state()->stepIndex, 2) << "the editor's signal never reached the controller";
  // A new macro's editor sends none.
  tour.previous();
  screens().openEditor(QStringLiteral("new"), &owner);
  afterFirstFrame();
  EXPECT_EQ(tour.state()->stepIndex, 1);

  tour.dismiss();
  EXPECT_EQ(activeTour(), std::nullopt);
  TourProgressStore& progress = world.registry.get<TourProgressStore>();
  EXPECT_TRUE(waitUntil([&] { return progress.statusOf(U"macro_placeholders", 1) == TourStatus::dismissed; }))
      << "the outcome was never stored";
  EXPECT_TRUE(waitUntil([&] { return interactionPosted("skipped", "ovelin_dareduziv_macro_placeholders_v1"); }))
      << "the outcome never reached the backend";
  EXPECT_TRUE(waitUntil([&] {
    const std::vector<std::string> actions = world.events->actions();
    return std::find(actions.begin(), actions.end(), "TOUR_DISMISSED") != actions.end();
  }));

  // The macro tours are offered once: the next opening offers nothing.
  screens().openLibrary(&owner);
  afterFirstFrame();
  EXPECT_EQ(activeTour(), std::nullopt);
}

TEST_F(TourWiringTest, EachSignInReadsTheAccountsMacroDictationCountsAfresh) {
  MilestoneCounts& counts = world.registry.get<MilestoneCounts>();
  secure->write("tarvik_account_id", "7");
  world.registry.get<OnboardingMilestoneStore>().setMilestone(kMacroDictationsMilestone, 4);
  world.registry.get<OnboardingMilestoneStore>().setMilestone(kEhrAutofillMilestone, 2);
  counts.markEhrAutofillAchieved();

  signIn(false, kNoMacros, 7);
  EXPECT_EQ(counts.macroDictations(), 4);
  EXPECT_EQ(counts.ehrAutofillDictations(), 2);
  EXPECT_FALSE(counts.autofillOffered()) << "the offer outlived the sign-in";
  shell->invalidateUserScopedProviders();
  closeScreens();
  shell.reset();

  signIn(false, kNoMacros, 8);
  EXPECT_EQ(counts.macroDictations(), 0) << "another account's count";
  EXPECT_EQ(counts.ehrAutofillDictations(), 0);
}

}  // namespace
}  // namespace app::test
