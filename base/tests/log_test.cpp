#include "base/log.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <system_error>

#include "base/tests/support/handled_failure_sink.h"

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

// A failure kept past its handler is logged as if inside it, so that a sink
// can tell the line carries the failure's text; without a failure the line
// is an ordinary one, and nothing is left being handled afterwards.
TEST(Log, ALineAboutAKeptFailureIsWrittenWhileThatFailureIsHandled) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    const char* handled;
  };
  const Case cases[] = {
      {"runtime error", std::make_exception_ptr(std::runtime_error("no casing entry for 'Metoprolol'")),
       "std::runtime_error"},
      {"system error", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::timed_out))),
       "std::system_error"},
      {"no failure", nullptr, ""},
  };
  const base::log::Logger log("corvane.log_failure_test");
  for (const Case& c : cases) {
    base::test::ScopedHandledFailureSink sink;
    log.log_failure(base::log::Level::error, c.failure, "step failed: {}", c.name);
    EXPECT_EQ(std::current_exception(), nullptr) << c.name;
    const auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].message, std::string("step failed: ") + c.name);
    EXPECT_EQ(lines[0].failure_type, c.handled) << c.name;
  }
}

}  // namespace
