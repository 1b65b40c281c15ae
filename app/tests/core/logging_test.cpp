/*
 * Checks where a log call ends up and how a console line is written. The fixture joins a
 * LoggerRoute to a service registry and a console logger: calls go to the console until a logging
 * service is registered, and to that service afterwards. Console text is caught in a vector and
 * service records in a recording fake, so both ends can be compared exactly. The formatter and the
 * production console are tested without the route. Expected times hold only because the clock is
 * passed in and the time zone is set to UTC first.
 */
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/logging/console_logger.h"
#include "app/core/logging/logger_route.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace {

using app::ConsoleLevel;
using app::LogLevel;

// The zero point of the system clock, 1970-01-01 00:00 UTC, used as a fixed time so that whole
// lines can be compared.
const auto kEpoch = std::chrono::system_clock::time_point{};

struct ConsoleLines {
  std::vector<std::string> lines;
  app::ConsoleLogger::Output output() {
    // The callback keeps a pointer to this object, so the object must stay in place and outlive
    // the logger that holds the callback. The line is copied into a string because the view need
    // not outlive the call.
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

class LoggerRouteTest : public ::testing::Test {
 protected:
  // Without tzset the C library may go on using a zone it read earlier.
  void SetUp() override { setenv("TZ", "UTC", 1), tzset(); }
  // Builds an aliasing shared_ptr: it points at the service inside the fake but shares ownership
  // of the whole fake, so the registry cannot be left with a service whose owner is gone.
  void registerService() { registry.registerService(std::shared_ptr<app::LoggingService>(logging, &logging->service)); }

  ConsoleLines console_lines;
  // Members are built in the order they are declared, so console_lines has to come before console,
  // and registry and console before route, which is built from both.
  app::ConsoleLogger console{false, console_lines.output(), [] { return kEpoch; }};
  app::ServiceRegistry registry;
  app::LoggerRoute route{registry, console};
  std::shared_ptr<app::test::RecordedLogging> logging = std::make_shared<app::test::RecordedLogging>();
};

TEST_F(LoggerRouteTest, ATaggedLoggerWritesToTheConsoleUntilTheServiceIsRegistered) {
  const app::TaggedLogger router(route, "Router");
  router.info("hello");
  ASSERT_EQ(console_lines.lines, std::vector<std::string>{"\U0001F4A1 [00:00:00.000] [Router]: hello"});

  registerService();
  router.info("hello");
  // Still one line: after registration the message goes to the service instead of the console, not
  // to both. The logger built before registration is used again, so the route must look for the
  // service at each call.
  EXPECT_EQ(console_lines.lines.size(), 1u);
  ASSERT_EQ(logging->records().size(), 1u);
  EXPECT_EQ(logging->records()[0].level, LogLevel::info);
  EXPECT_EQ(logging->records()[0].loggerName, "Router");
  EXPECT_EQ(logging->records()[0].message, "hello");
  EXPECT_FALSE(logging->records()[0].object);
}

TEST_F(LoggerRouteTest, LevelsReachTheServiceWithWhatEachCarries) {
  registerService();
  const auto error = std::make_exception_ptr(std::runtime_error("disk"));
  // Debug is given an error and a stack as well, yet the record must come out with neither, unlike
  // the warning below.
  route.log(app::TaggedLevel::debug, "Store", "quiet", error, "frame 1");
  route.log(app::TaggedLevel::warning, "Store", "careful", error, "frame 1");
  route.log(app::TaggedLevel::error, "Store", "broken", error, std::nullopt, {{"stage", "open"}}, "store_failed");
  route.log(app::TaggedLevel::critical, "Store", "fatal", error, std::nullopt, {}, "store_lost");
  const auto& records = logging->records();
  ASSERT_EQ(records.size(), 4u);

  EXPECT_EQ(records[0].level, LogLevel::fine);
  EXPECT_FALSE(records[0].error);
  EXPECT_FALSE(records[0].stackTrace);

  EXPECT_EQ(records[1].level, LogLevel::warning);
  // The warning was given no context, data or code, but still carries an object, with those parts
  // left empty. The info record in the test above has none.
  ASSERT_TRUE(records[1].object);
  EXPECT_TRUE(records[1].object->context.empty());
  EXPECT_TRUE(records[1].object->data.empty());
  EXPECT_FALSE(records[1].object->code);
  EXPECT_TRUE(records[1].error);
  EXPECT_EQ(records[1].stackTrace, "frame 1");

  EXPECT_EQ(records[2].level, LogLevel::severe);
  EXPECT_EQ(records[2].object->code, "store_failed");
  EXPECT_EQ(records[2].object->context, (app::LogData{{"stage", "open"}}));

  EXPECT_EQ(records[3].level, LogLevel::shout);
  EXPECT_EQ(records[3].object->code, "store_lost");
  EXPECT_EQ(static_cast<int>(records[3].level), 1200);
}

TEST(ConsoleLoggerTest, FormatsMarkersErrorAndEightStackLines) {
  setenv("TZ", "UTC", 1), tzset();
  std::string stack;
  // Builds twenty lines, #1 to #20, with no line break after the last.
  for (int i = 1; i <= 20; ++i) stack += "#" + std::to_string(i) + (i < 20 ? "\n" : "");
  // 3,600,000 + 120,000 + 3,000 + 4 milliseconds: 1 h 2 min 3 s 4 ms, printed as 01:02:03.004.
  const auto at = kEpoch + std::chrono::milliseconds(3723004);
  const auto lines = app::formatLogRecord(
      {.level = ConsoleLevel::warning, .message = "m", .error = "bad", .stackTrace = stack, .time = at}, false);
  // One message line, one error line, one stack heading and the first eight of the twenty stack
  // lines make eleven.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "\u26A0\uFE0F [01:02:03.004] m");
  EXPECT_EQ(lines[1], "   \u274C Error: bad");
  EXPECT_EQ(lines[2], "   \U0001F4DA Stack:");
  EXPECT_EQ(lines[3], "      #1");
  EXPECT_EQ(lines[10], "      #8");

  struct Case {
    ConsoleLevel level;
    std::string_view first;
  };
  // Trace has no marker, so its line begins with the space that follows the marker at other
  // levels.
  const std::array cases{Case{ConsoleLevel::trace, " ["}, Case{ConsoleLevel::debug, "\U0001F41B ["},
                         Case{ConsoleLevel::error, "\u26D4 ["}, Case{ConsoleLevel::fatal, "\U0001F47E ["}};
  for (const Case& c : cases) {
    EXPECT_TRUE(app::formatLogRecord({.level = c.level, .message = "m", .error = {}, .stackTrace = {}, .time = at}, false)[0].starts_with(c.first));
  }
}

TEST(ConsoleLoggerTest, ProductionDropsDebugAndStampsIsoTime) {
  setenv("TZ", "UTC", 1), tzset();
  ConsoleLines out;
  app::ConsoleLogger console(true, out.output(), [] { return kEpoch + std::chrono::milliseconds(1500); });
  console.log(ConsoleLevel::debug, "hidden");
  console.log(ConsoleLevel::info, "shown");
  // Comparing the whole vector also proves that the debug line was dropped. The clock's 1500 ms
  // show as 00:00:01.500, now with the date in front.
  EXPECT_EQ(out.lines, std::vector<std::string>{"\U0001F4A1 [1970-01-01T00:00:01.500] shown"});
}

}  // namespace
