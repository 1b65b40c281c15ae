// The EHR tours' cards as the program's tour world builds them, over
// scripted sources and a recording tour card window: each step of the EHR
// tour reaches the window once as its card, the dictation, the macro and
// the scratchpad move the tour or change the card, the window's buttons
// come back as tour moves and main-window requests, "Guide complete"
// follows the completed tour, and the card goes with the world. Without a
// window no card shows. The main window carries out the cards' requests.
#include "app/onboarding/ehr_tour_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/onboarding/tour_app_seams.h"
#include "app/onboarding/tour_controller.h"
#include "app/onboarding/tour_host.h"
#include "app/tests/onboarding/tour_world_rig.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class EhrTourCardsWorldTest : public ::testing::Test {
 protected:
  TourWorldDeps deps(bool withWindow) {
    EhrTourCardsSources sources;
    sources.dictation = [this] { return std::optional(EhrTourDictation{.status = status, .flowActive = false}); };
    sources.listenDictation = dictationChanges.listen();
    sources.trackedMacro = [this] { return macro; };
    sources.listenTrackedMacro = macroChanges.listen();
    sources.scratchpadPhase = [this] { return phase; };
    sources.listenScratchpad = scratchpadChanges.listen();
    TourWorldDeps out = rig.deps();
    out.siteEhrSupportsTours = [] { return true; };
    out.logger = &logger;
    out.ehrCards = std::move(sources);
    out.navigate = [this](EhrTourNavigation n) { requests.push_back(std::string(memberName(n))); };
    if (withWindow) {
      out.cardWindow = TourCardWindowHost{
          .show = [this](std::optional<RecordingBarTourCard> card) -> QCoro::Task<> {
            shown.push_back(card ? toUtf8((*card)->title) + ((*card)->warning.empty() ? "" : " ! " + toUtf8((*card)->warning))
                                 : std::string("hidden"));
            co_return;
          },
          .setActionHandler = [this](std::function<void(const std::string&)> handler) { slot = std::move(handler); },
          .clearActionHandler = [this] { slot = nullptr; }};
    }
    return out;
  }
  std::string step() const {
    const TourControllerState& state = world->controller().state();
    const std::optional<WalkthroughStep> current = currentStep(state);
    return current ? toUtf8((*current)->id) : std::string();
  }
  // Until the window was last given `title` (a card's title and warning).
  bool showing(const std::string& title) {
    return waitUntil([&] {
      drainEvents();
      return !shown.empty() && shown.back() == title;
    });
  }

  TourWorldRig rig;
  CapturingLogger logger;
  DareduzivStatus status = DareduzivStatus::idle;
  std::optional<EhrTrackedMacro> macro;
  ScratchpadPhase phase = ScratchpadPhase::idle;
  Listened dictationChanges;
  Listened macroChanges;
  Listened scratchpadChanges;
  std::vector<std::string> shown;
  std::function<void(const std::string&)> slot;
  std::vector<std::string> requests;
  std::unique_ptr<TourWorld> world;
};

TEST_F(EhrTourCardsWorldTest, TheEhrTourRunsThroughTheCardWindowToGuideComplete) {
  world = std::make_unique<TourWorld>(deps(true));
  ASSERT_NE(world->ehrCards(), nullptr);
  ASSERT_TRUE(slot) << "the window's buttons reach no one";
  world->controller().beginTour(U"ehr_try");
  drainEvents();
  // The start dialog is the main window's: no card.
  EXPECT_EQ(step(), "ehr_try_start");
  EXPECT_TRUE(shown.empty());
  world->controller().next();
  ASSERT_TRUE(showing("Starting a Dareduziv"));

  // The user's dictation in the EHR moves the tour on.
  status = DareduzivStatus::active;
  dictationChanges.tell();
  ASSERT_TRUE(showing("Macros"));
  EXPECT_EQ(step(), "ehr_try_macro");
  // Words going to the scratchpad show on the card.
  phase = ScratchpadPhase::open;
  scratchpadChanges.tell();
  ASSERT_TRUE(showing(
      "Macros ! Your words went to the scratchpad because no text field was selected. Click into a text field in "
      "your EHR, then try again."));
  phase = ScratchpadPhase::idle;
  scratchpadChanges.tell();
  ASSERT_TRUE(showing("Macros"));
  // A macro inserted after the step opened moves it on.
  macro = EhrTrackedMacro{.sequence = 3};
  macroChanges.tell();
  ASSERT_TRUE(showing("Fields & Voice Commands"));
  const std::size_t cards = shown.size();
  drainEvents();
  EXPECT_EQ(shown.size(), cards) << "an equal card was sent again";

  // "View All Voice Commands" asks the main window; unknown names do
  // nothing.
  slot("tourCardSecondary");
  slot("tourCardSomething");
  drainEvents();
  EXPECT_EQ(requests, std::vector<std::string>{"openVoiceCommands"});
  EXPECT_EQ(step(), "ehr_try_fields");
  // Finish completes the tour, and the banner follows; its button opens
  // the guides.
  slot("tourCardPrimary");
  ASSERT_TRUE(showing("Guide complete"));
  EXPECT_EQ(rig.progress.statusOf(U"ehr_try", 1), TourStatus::completed);
  slot("tourCardPrimary");
  drainEvents();
  EXPECT_EQ(requests, (std::vector<std::string>{"openVoiceCommands", "openGuides"}));
  ASSERT_TRUE(showing("hidden"));

  world.reset();
  EXPECT_FALSE(slot) << "the buttons stayed hooked after the world went";
  EXPECT_TRUE(dictationChanges.listeners.empty());
  EXPECT_TRUE(scratchpadChanges.listeners.empty());
  EXPECT_TRUE(macroChanges.listeners.empty());
  EXPECT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
}

// The voice command list is the main window's: the EHR card's request and
// the welcome tour's own "View All Voice Commands" ask the window for it,
// and the tour stays on its step; another step's secondary button still
// moves the tour.
TEST_F(EhrTourCardsWorldTest, TheVoiceCommandListIsAskedOfTheWindowAndTheTourStaysOnItsStep) {
  world = std::make_unique<TourWorld>(deps(true));
  TourHost& host = world->host();
  int asked = 0;
  QObject::connect(&host, &TourHost::voiceCommandsRequested, [&asked] { ++asked; });
  world->controller().beginTour(U"welcome");
  world->controller().next();
  ASSERT_EQ(step(), "microphone");
  host.secondary();
  EXPECT_EQ(step(), "start_dareduziv") << "\"Use default mic for now\" moves on";
  EXPECT_EQ(asked, 0);
  while (step() != "fields_voice_commands" && !step().empty()) world->controller().next();
  ASSERT_EQ(step(), "fields_voice_commands");
  host.secondary();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(step(), "fields_voice_commands");
  host.openVoiceCommands();
  EXPECT_EQ(asked, 2);
}

// What the main window does for a card's request: it comes forward first,
// then opens what was asked for over it.
TEST(MainWindowTourRequestsTest, EachRequestBringsTheWindowForwardThenOpensWhatItAsksFor) {
  const struct {
    EhrTourNavigation navigation;
    std::vector<std::string> done;
  } rows[] = {
      {EhrTourNavigation::bringMainWindowForward, {"forward"}},
      {EhrTourNavigation::openVoiceCommands, {"forward", "voice commands"}},
      {EhrTourNavigation::openGuides, {"forward", "/account?tab=setup"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(memberName(row.navigation));
    std::vector<std::string> done;
    carryOutTourNavigation(row.navigation,
                           MainWindowTourRequests{
                               .bringForward = [&] { done.push_back("forward"); },
                               .openVoiceCommands = [&] { done.push_back("voice commands"); },
                               .navigate = [&](std::string_view route) { done.push_back(std::string(route)); },
                           });
    EXPECT_EQ(done, row.done);
  }
  // A window without those parts does nothing.
  carryOutTourNavigation(EhrTourNavigation::openGuides, MainWindowTourRequests{});
}

TEST_F(EhrTourCardsWorldTest, WithoutAWindowNoCardShowsAndItIsSaid) {
  world = std::make_unique<TourWorld>(deps(false));
  EXPECT_EQ(world->ehrCards(), nullptr);
  const std::vector<std::string> lines = rig.logging.messages("EhrTourCards", LogLevel::info);
  EXPECT_EQ(lines, std::vector<std::string>{"No tour card window: the EHR tours' cards are not shown"});
  world->controller().beginTour(U"ehr_try");
  world->controller().next();
  drainEvents();
  EXPECT_EQ(step(), "ehr_try_dareduziv");
  world.reset();
  EXPECT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
}

}  // namespace
}  // namespace app::test
