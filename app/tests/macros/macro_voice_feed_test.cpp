// What dictation reads of the macro list: the usable macros and their
// trigger phrases, following every list the view model publishes.
#include "app/macros/macro_voice_feed.h"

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
  remote.sections = {{"S",
                      {macroJson(1, "Knee exam", "a", "DAREDUZIV", "on"),
                       macroJson(2, "Shoulder exam", "b", "GPT", "off_duplicate"),
                       macroJson(3, "shoulder exam", "c", "GPT", "on"),
                       macroJson(4, "Old neuro", "d", "GPT", "off_by_user", false),
                       macroJson(5, "  knee   EXAM ", "e", "DAREDUZIV", "on"), blank}}};
  int heard = 0;
  const std::function<void()> stop = feeds.listenMacros([&] { ++heard; });
  ASSERT_TRUE(runTask(stack.viewModel.loadCacheFirst()).ok());
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(feeds.macroPhrases(), (std::vector<std::string>{"Knee exam", "shoulder exam"}))
      << "the off macros give none, a trigger said twice is told once, a blank one never";
  const List<Macro> matched = feeds.macros();
  EXPECT_EQ(macroSummary(std::vector<Macro>(matched.begin(), matched.end())),
            "6:on 1:on 5:on 3:on 4:off_by_user")
      << "the macro turned off as a duplicate is not matched";

  // A macro just created answers to its trigger in the running session.
  const Text trigger = U"Hip exam";
  const Text body = U"Hip";
  const Text type = U"STATIC_TEXT";
  ASSERT_TRUE(runTask(stack.viewModel.createMacro(trigger, {}, body, type, {})));
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(feeds.macroPhrases().back(), "Hip exam");

  stop();
  stack.viewModel.reset();
  EXPECT_EQ(heard, 2) << "stopped";
  EXPECT_TRUE(feeds.macroPhrases().empty()) << "signed out";
}

}  // namespace
}  // namespace app::test
