// What dictation reads of the macro list: the usable macros and their
// trigger phrases, following every list the view model publishes.
#include "app/macros/macro_voice_feed.h"

#include "app/macros/tour_demo_macro.h"

#include <gtest/gtest.h>

#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/macros/fakes/scripted_macro_remote.h"

namespace app::test {
namespace {

TEST(MacroVoiceFeed, PhrasesOfTheMacrosThatAnswerByVoice) {
  ScriptedMacroRemote remote;
  MacroStack stack(remote);
  const MacroControllerFeeds feeds = macroControllerFeeds(stack.viewModel);
  EXPECT_TRUE(feeds.macroPhrases().empty()) << "no list loaded";
  EXPECT_TRUE(feeds.macros().empty());

  base::Json blank = macroJson(6, "", "x", "GPT", "on");
  blank["macro_name"] = "";
  // Without an audio trigger of its own: its name is the phrase.
  base::Json nameOnly = macroJson(7, "Left knee exam", "f", "GPT", "on");
  nameOnly["audio_trigger"] = "";
  remote.sections = {{"S",
                      {macroJson(1, "Knee exam", "a", "DAREDUZIV", "on"),
                       macroJson(2, "Shoulder exam", "b", "GPT", "off_duplicate"),
                       macroJson(3, "shoulder exam", "c", "GPT", "on"),
                       macroJson(4, "Old neuro", "d", "GPT", "off_by_user", false),
                       macroJson(5, "  knee   EXAM ", "e", "DAREDUZIV", "on"), blank, nameOnly}}};
  int heard = 0;
  const std::function<void()> stop = feeds.listenMacros([&] { ++heard; });
  ASSERT_TRUE(runTask(stack.viewModel.loadCacheFirst()).ok());
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(feeds.macroPhrases(), (std::vector<std::string>{"knee exam", "shoulder exam", "left knee exam"}))
      << "the off macros give none, a trigger said twice is told once (lower-cased), a blank one never";
  const List<Macro> matched = feeds.macros();
  EXPECT_EQ(macroSummary(std::vector<Macro>(matched.begin(), matched.end())),
            "6:on 1:on 5:on 3:on 4:off_by_user 7:on")
      << "the macro turned off as a duplicate is not matched";

  // A macro just created answers to its trigger in the running session.
  const Text trigger = U"Hip exam";
  const Text body = U"Hip";
  const Text type = U"STATIC_TEXT";
  ASSERT_TRUE(runTask(stack.viewModel.createMacro(trigger, {}, body, type, {})));
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(feeds.macroPhrases().back(), "hip exam");

  stop();
  stack.viewModel.reset();
  EXPECT_EQ(heard, 2) << "stopped";
  EXPECT_TRUE(feeds.macroPhrases().empty()) << "signed out";
}

Macro lentMacro(const char32_t* name, const char32_t* trigger) {
  return Macro({.id = -1, .name = name, .text = U"Vital signs", .audioTrigger = trigger, .isActive = true});
}

TEST(MacroVoiceFeed, ALentMacroJoinsTheListWhileLentUnlessOneOfTheUsersAnswersToItsTrigger) {
  const Macro demo = lentMacro(U"Demo Exam", U"insert Demo Exam");
  const List<Macro> mine(std::vector<Macro>{lentMacro(U"Normal exam", U"normal exam")});
  EXPECT_EQ(withLentMacro(mine, std::nullopt).size(), 1u);
  const List<Macro> lent = withLentMacro(mine, demo);
  ASSERT_EQ(lent.size(), 2u);
  EXPECT_EQ(lent[1]->name, U"Demo Exam");
  // The same trigger in another letter case, or as the name of a macro
  // without a trigger, keeps the user's macro alone.
  EXPECT_EQ(withLentMacro(List<Macro>(std::vector<Macro>{lentMacro(U"x", U"  INSERT demo exam ")}), demo).size(), 1u);
  EXPECT_EQ(withLentMacro(List<Macro>(std::vector<Macro>{lentMacro(U"insert demo exam", U"")}), demo).size(), 1u);

  // Through the feeds: matched and told of while lent, and each lending
  // and taking back heard as a change of the list.
  ScriptedMacroRemote remote;
  MacroStack stack(remote);
  TourDemoMacro tour;
  const MacroControllerFeeds feeds = macroControllerFeeds(stack.viewModel, &tour);
  remote.sections = {{"S", {macroJson(1, "Knee exam", "a", "DAREDUZIV", "on")}}};
  int heard = 0;
  const std::function<void()> stop = feeds.listenMacros([&] { ++heard; });
  tour.publish(demo);
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(feeds.macros().empty()) << "no list loaded: nothing is matched, the lent macro neither";
  ASSERT_TRUE(runTask(stack.viewModel.loadCacheFirst()).ok());
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(feeds.macroPhrases(), (std::vector<std::string>{"knee exam", "insert demo exam"}));
  ASSERT_EQ(feeds.macros().size(), 2u);
  EXPECT_EQ(feeds.macros()[1]->name, U"Demo Exam");
  tour.publish(std::nullopt);
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(feeds.macroPhrases(), std::vector<std::string>{"knee exam"});
  stop();
  tour.publish(demo);
  EXPECT_EQ(heard, 3) << "stopped";
}

}  // namespace
}  // namespace app::test
