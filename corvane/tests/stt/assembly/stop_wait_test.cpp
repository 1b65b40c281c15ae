#include "corvane/stt/assembly/stop_wait.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane {
namespace {

using assembly::SttStopDurations;

TEST(StopWait, CoversTheSendDrainTheLongerResponseWaitAndTheClose) {
  struct Case {
    const char* name;
    SttStopDurations durations;
    double wait_s;
  };
  const std::array cases{
      // 1.0 + max(2.8 + 4.0, 6.0) + 0.5: a cold stop outlasts the warm wait.
      Case{"defaults", SttStopDurations{}, 8.3},
      Case{"warm wait longest", SttStopDurations{1.0, 2.8, 2.0, 15.0, 0.5}, 16.5},
      Case{"no pad", SttStopDurations{1.0, 0.0, 4.0, 6.0, 0.5}, 7.5},
      Case{"floor", SttStopDurations{0.0, 0.0, 2.0, 1.0, 0.5}, 4.0},
      Case{"upper bounds", SttStopDurations{5.0, 10.0, 15.0, 15.0, 0.5}, 30.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(assembly::stop_task_wait_s(c.durations), c.wait_s) << c.name;
}

}  // namespace
}  // namespace corvane
