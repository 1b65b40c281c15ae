#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"

namespace {

using Messages = std::vector<std::string>;

// Nested captures each see the lines written while they are alive; a capture
// that has ended sees nothing more, and clear() forgets only its own lines.
TEST(LogCapture, NestedCapturesAndClear) {
  base::log::set_threshold(base::log::Level::info);
  base::log::Logger log("corvane.capture_test");
  base::log::Capture outer;
  log.info("one");
  {
    base::log::Capture inner;
    log.info("two");
    EXPECT_EQ(inner.messages(), Messages{"two"});
    inner.clear();
    log.info("three");
    EXPECT_EQ(inner.messages(), Messages{"three"});
  }
  log.info("four");
  EXPECT_EQ(outer.messages(), (Messages{"one", "two", "three", "four"}));
  outer.clear();
  EXPECT_TRUE(outer.records().empty());
}

TEST(LogCapture, DebugLinesOnlyBelowALoweredThreshold) {
  base::log::Logger log("corvane.capture_test");
  base::log::Capture capture;
  base::log::set_threshold(base::log::Level::debug);
  log.debug("seen {}", true);
  base::log::set_threshold(base::log::Level::info);
  log.debug("unseen");
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, base::log::Level::debug);
  EXPECT_EQ(capture.messages("corvane.capture_test"), Messages{"seen true"});
  EXPECT_TRUE(capture.messages("corvane.other").empty());
}

}  // namespace
