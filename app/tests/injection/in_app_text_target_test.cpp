// The registry of the program's own text field that takes dictation: what
// its handler receives, when it counts as taking the dictation, and who
// hears of a field coming and going.
#include "app/injection/in_app_text_target.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(InAppTextTargetTest, ACommitLosesItsTrailingPunctuationOnTheWayToTheField) {
  const struct {
    const char* text;
    const char* delivered;
  } rows[] = {
      {"Hello world. ", "Hello world"},
      {"Hello world;,:", "Hello world"},
      {"Hello world ; ", "Hello world"},
      {"Hello world", "Hello world"},
      {"Hello world ", "Hello world "},
      {"Dr. Smith, see you", "Dr. Smith, see you"},
      {"Mark; then, . ", "Mark; then,"},
      {"...", ""},
      {"", ""},
  };
  InAppTextTargetRegistry target([] { return true; });
  std::vector<std::string> received;
  target.registerHandler([&received](const std::string& text) { received.push_back(text); });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    received.clear();
    EXPECT_TRUE(target.deliverCommit(row.text, 1700));
    EXPECT_EQ(received, std::vector<std::string>{row.delivered});
  }
  EXPECT_EQ(target.lastCommitStamp(), 1700);
}

TEST(InAppTextTargetTest, WithoutARegisteredFieldNothingIsDelivered) {
  InAppTextTargetRegistry target([] { return true; });
  int calls = 0;
  EXPECT_FALSE(target.deliverCommit("Hello world.", 5));
  target.clearHandler(target.registerHandler([&calls](const std::string&) { ++calls; }));
  EXPECT_FALSE(target.deliverCommit("Hello world.", 5));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(target.lastCommitStamp(), 0);
}

// Only a registered field while the program's own field holds the focus
// takes the dictation from the pad; a panel without a field of its own
// takes it while the program's window holds the focus.
TEST(InAppTextTargetTest, ItTakesTheDictationOnlyWhenRegisteredAndActive) {
  using Needs = InAppTextTargetRegistry::Needs;
  const struct {
    const char* name;
    bool registered;
    Needs needs;
    bool fieldFocused;
    bool windowFocused;
    bool takes;
  } rows[] = {
      {"registered and focused", true, Needs::focusedField, true, true, true},
      {"registered, the focus elsewhere", true, Needs::focusedField, false, false, false},
      {"registered, only the window focused", true, Needs::focusedField, false, true, false},
      {"focused, no field registered", false, Needs::focusedField, true, true, false},
      {"neither", false, Needs::focusedField, false, false, false},
      {"a panel, the window focused", true, Needs::focusedWindow, false, true, true},
      {"a panel, the window in the background", true, Needs::focusedWindow, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    InAppTextTargetRegistry target([&row] { return row.fieldFocused; }, [&row] { return row.windowFocused; });
    if (row.registered) target.registerHandler([](const std::string&) {}, row.needs);
    EXPECT_EQ(target.hasHandler(), row.registered);
    EXPECT_EQ(inAppTargetTakesDictation(target), row.takes);
  }
  EXPECT_FALSE(InAppTextTargetRegistry({}).active());

  // A field registered after a panel left needs its own focus again.
  InAppTextTargetRegistry target([] { return false; }, [] { return true; });
  target.clearHandler(target.registerHandler([](const std::string&) {}, Needs::focusedWindow));
  EXPECT_FALSE(target.active());
  target.registerHandler([](const std::string&) {});
  EXPECT_FALSE(inAppTargetTakesDictation(target));
  // A panel with the window focus but no window probe never takes it.
  InAppTextTargetRegistry unprobed([] { return false; });
  unprobed.registerHandler([](const std::string&) {}, Needs::focusedWindow);
  EXPECT_FALSE(inAppTargetTakesDictation(unprobed));
}

TEST(InAppTextTargetTest, ListenersHearAFieldComeAndGoAndTheArmTimeIsTheCutOff) {
  InAppTextTargetRegistry target([] { return true; });
  std::vector<bool> heard;
  const uiruntime::ListenerId id = target.listen([&target, &heard] { heard.push_back(target.hasHandler()); });
  const auto first = target.registerHandler([](const std::string&) {});
  // The field registered last wins, and the first one leaving takes
  // nothing from it.
  std::optional<std::string> second;
  const auto secondId = target.registerHandler([&second](const std::string& text) { second = text; });
  target.clearHandler(first);
  EXPECT_EQ(target.currentHandler(), secondId);
  EXPECT_TRUE(target.deliverCommit("next", 1));
  EXPECT_EQ(second, "next");
  target.clearHandler(secondId);
  // Clearing again changes nothing, so no one is told.
  target.clearHandler(secondId);
  EXPECT_EQ(target.currentHandler(), 0u);
  EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));
  target.cancelListener(id);
  target.registerHandler([](const std::string&) {});
  EXPECT_EQ(heard.size(), 3u);

  EXPECT_EQ(target.cutoffMs(), 0);
  target.arm(42'000);
  EXPECT_EQ(target.cutoffMs(), 42'000);
  EXPECT_FALSE(target.enabled());
  target.setEnabled(true);
  EXPECT_TRUE(target.enabled());
}

}  // namespace
}  // namespace app
