// The logout's wipe runs every step, whichever fail, and logs each failure.
#include "app/account/user_data_cleaner.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/tests/core/fakes/recording_sink.h"

namespace app::test {
namespace {

TEST(StepwiseUserDataCleanerTest, AFailingStepNeitherStopsTheWipeNorGoesUnlogged) {
  struct Case {
    const char* name;
    // One flag per step, in the order of `names` below; the loop indexes it without a bounds
    // check, so each row needs three.
    std::vector<bool> failing;
  };
  const std::vector<Case> cases{
      {"none fails", {false, false, false}},
      {"the first fails", {true, false, false}},
      {"the middle fails", {false, true, false}},
      {"all fail", {true, true, true}},
  };
  for (const Case& c : cases) {
    RecordedLogging logging;
    std::vector<std::string> ran;
    std::vector<UserDataCleanupStep> steps;
    std::vector<std::string> expectedFailed;
    std::vector<std::string> expectedLines;
    const std::vector<std::string> names{"stored chats", "device preferences", "crash report identity"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool fails = c.failing[i];
      // The step holds its own copies of the name and the flag but writes to `ran` by reference,
      // so `ran` must outlive the cleaner. It records itself before throwing, so a failing step
      // still counts as run.
      steps.push_back({.name = names[i], .run = [&ran, name = names[i], fails] {
                         ran.push_back(name);
                         if (fails) throw std::runtime_error("store closed");
                       }});
      if (fails) {
        expectedFailed.push_back(names[i]);
        expectedLines.push_back("Logout data cleanup failed: " + names[i] + ": store closed");
      }
    }
    StepwiseUserDataCleaner cleaner(std::move(steps), logging.service);
    // The exceptions must not leave clearAll; it returns the failed names in step order. For "the
    // middle fails" that is "device preferences" alone, with the one severe line "Logout data
    // cleanup failed: device preferences: store closed".
    EXPECT_EQ(cleaner.clearAll(), expectedFailed) << c.name;
    EXPECT_EQ(ran, names) << c.name;
    EXPECT_EQ(logging.messages("UserDataCleaner", LogLevel::severe), expectedLines) << c.name;
  }
}

}  // namespace
}  // namespace app::test
