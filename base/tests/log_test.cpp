#include "base/log.h"

#include <gtest/gtest.h>

namespace {

TEST(Log, CaptureSeesLinesAtOrAboveThresholdOfEveryLogger) {
  base::log::set_threshold(base::log::Level::info);
  base::log::Capture capture;
  base::log::Logger a("corvane.a");
  base::log::Logger b("corvane.b");
  a.debug("hidden {}", 1);
  a.info("shown {} of {}", 1, 2);
  b.warning("warned");
  auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (base::log::Record{"corvane.a", base::log::Level::info, "shown 1 of 2"}));
  EXPECT_EQ(records[1].logger, "corvane.b");
  EXPECT_EQ(capture.messages("corvane.b"), std::vector<std::string>{"warned"});
}

TEST(Log, ThresholdAppliesToLoggersMadeBeforeAndAfter) {
  base::log::Logger before("corvane.before");
  base::log::set_threshold(base::log::Level::debug);
  base::log::Logger after("corvane.after");
  EXPECT_TRUE(before.enabled(base::log::Level::debug));
  EXPECT_TRUE(after.enabled(base::log::Level::debug));
  base::log::set_threshold(base::log::Level::info);
  EXPECT_FALSE(before.enabled(base::log::Level::debug));
  EXPECT_FALSE(after.enabled(base::log::Level::debug));
}

}  // namespace
