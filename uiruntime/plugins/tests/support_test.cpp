// The listener lists and scripted failures every plug-in and fake uses.
#include <gtest/gtest.h>

#include "uiruntime/plugins/listeners.h"
#include "uiruntime/plugins/plugin_error.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {
namespace {

TEST(Listeners, CallInTheOrderAddedAndStopAfterRemoval) {
  Listeners<int> listeners;
  std::vector<std::string> calls;
  const ListenerId a = listeners.add([&](int v) { calls.push_back("a" + std::to_string(v)); });
  listeners.add([&](int v) { calls.push_back("b" + std::to_string(v)); });
  listeners.notify(1);
  EXPECT_TRUE(listeners.remove(a));
  EXPECT_FALSE(listeners.remove(a));
  listeners.notify(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "b2"}));
}

TEST(Listeners, ChangesDuringANotificationApplyToWhatIsStillToBeCalled) {
  Listeners<> listeners;
  std::vector<std::string> calls;
  ListenerId second = 0;
  listeners.add([&] {
    calls.push_back("first");
    listeners.remove(second);
    listeners.add([&] { calls.push_back("added"); });
  });
  second = listeners.add([&] { calls.push_back("second"); });
  listeners.notify();
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  listeners.notify();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(Listeners, AListenerMayRemoveItselfWhileRunning) {
  Listeners<> listeners;
  int runs = 0;
  ListenerId self = 0;
  self = listeners.add([&] {
    ++runs;
    listeners.remove(self);
  });
  listeners.notify();
  listeners.notify();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(listeners.empty());
}

TEST(ScriptedFailures, FailTheScriptedNumberOfCallsThenPass) {
  ScriptedFailures script;
  script.fail("open", "locked", 2);
  for (int i = 0; i < 2; ++i) {
    try {
      script.enter("open");
      ADD_FAILURE() << "call " << i << " passed";
    } catch (const PluginError& e) {
      EXPECT_EQ(e.message(), "locked");
    }
  }
  EXPECT_NO_THROW(script.enter("open"));
  EXPECT_NO_THROW(script.enter("close"));
  EXPECT_EQ(script.count("open"), 3);
  EXPECT_EQ(script.calls(), (std::vector<std::string>{"open", "open", "open", "close"}));
}

TEST(ScriptedFailures, FailEveryCallUntilCleared) {
  ScriptedFailures script;
  script.fail("check", "down");
  for (int i = 0; i < 3; ++i) EXPECT_THROW(script.enter("check"), PluginError);
  script.clear("check");
  EXPECT_NO_THROW(script.enter("check"));
}

}  // namespace
}  // namespace uiruntime
