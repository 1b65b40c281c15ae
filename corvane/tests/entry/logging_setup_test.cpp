/*
 * Checks how log lines are laid out, which levels get through and how log files are named and
 * rotated. The format and file name tests pass in fixed local times and compare exact text. The
 * sink tests work end to end: a sink is installed in the process-wide logging, ordinary loggers
 * write to it, the sink is removed, and the output is read back and reduced to its messages. Since
 * the threshold and the list of sinks are shared by the whole process, each of these tests
 * confines its sink to an inner block.
 */
#include "corvane/entry/logging_setup.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <fstream>
#include <iterator>

#include "base/log.h"
#include "base/log_sinks.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using base::log::Level;
using platform::testing::TempDir;
namespace fs = std::filesystem;

// A point in time given as local wall-clock fields plus milliseconds, so
// that the expected text does not depend on the machine's time zone.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute, int second,
                                                 int millis) {
  // The fields not set below must be zero, because mktime reads the whole structure.
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so March 2025 is stored as 125 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies on that date; a
  // fixed 0 or 1 could shift the hour in some time zones.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(millis);
}

// Binary mode keeps the bytes as written. A file that can't be opened gives an empty string, so a
// missing log shows up as a failed comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The level is padded to 7 characters and the logger name to 30. Both are minimum widths, so
// longer text pushes the rest of the line to the right and nothing is lost.
TEST(LogLineFormat, ConsoleAndFileLinesAreByteExact) {
  const auto t = local_time(2025, 3, 7, 14, 3, 27, 42);
  struct Case {
    LineStyle style;
    Level level;
    std::string logger;
    std::string expected;
  };
  const std::array cases{
      Case{LineStyle::console, Level::info, "corvane.main",
           "14:03:27 [INFO   ] corvane.main                   \u2502 Interrupted by user\n"},
      Case{LineStyle::file, Level::info, "corvane.main",
           "2025-03-07 14:03:27.042 [INFO   ] corvane.main                   \u2502 Interrupted by user\n"},
      Case{LineStyle::console, Level::debug, "x",
           "14:03:27 [DEBUG  ] x                              \u2502 Interrupted by user\n"},
      Case{LineStyle::console, Level::warning, "corvane.main",
           "14:03:27 [WARNING] corvane.main                   \u2502 Interrupted by user\n"},
      Case{LineStyle::console, Level::error, "corvane.main",
           "14:03:27 [ERROR  ] corvane.main                   \u2502 Interrupted by user\n"},
      // A longer level name is not cut.
      Case{LineStyle::console, Level::critical, "corvane.main",
           "14:03:27 [CRITICAL] corvane.main                   \u2502 Interrupted by user\n"},
      // 31 characters: written in full, the separator moves one place.
      Case{LineStyle::console, Level::info, "corvane.audio.stream_validation",
           "14:03:27 [INFO   ] corvane.audio.stream_validation \u2502 Interrupted by user\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(c.style, t, c.level, c.logger, "Interrupted by user"), c.expected);
  }
}

TEST(LogLineFormat, MillisecondsAreTruncatedAndPaddedToThreeDigits) {
  // Rounding 999.999 ms would give 1000 and carry into the next year; cutting it off keeps .999.
  const auto t = local_time(2024, 12, 31, 23, 59, 59, 0) + std::chrono::microseconds(999'999);
  EXPECT_EQ(format_log_line(LineStyle::file, t, Level::info, "a", "m").substr(0, 23), "2024-12-31 23:59:59.999");
  const auto t0 = local_time(2024, 1, 2, 3, 4, 5, 7);
  EXPECT_EQ(format_log_line(LineStyle::file, t0, Level::info, "a", "m").substr(0, 23), "2024-01-02 03:04:05.007");
}

// Only the first line gets the time, level and logger prefix; a line feed inside the message is
// neither escaped nor indented.
TEST(LogLineFormat, MessageWithFailureLinesIsWrittenAsItIs) {
  const auto t = local_time(2025, 3, 7, 14, 3, 27, 0);
  EXPECT_EQ(format_log_line(LineStyle::console, t, Level::error, "corvane.main",
                            "Engine stopped after a failure\nstd::runtime_error: boom"),
            "14:03:27 [ERROR  ] corvane.main                   \u2502 Engine stopped after a failure\n"
            "std::runtime_error: boom\n");
}

TEST(LogFileName, IsBuiltFromTheLocalTime) {
  // The 999 ms must not round the name up to second 28.
  EXPECT_EQ(log_file_name(local_time(2025, 3, 7, 14, 3, 27, 999)), "engine_2025-03-07_140327.log");
  EXPECT_EQ(log_file_name(local_time(2026, 11, 30, 0, 0, 1, 0)), "engine_2026-11-30_000001.log");
}

// Unset and empty differ: without a value file logging is on, while an empty string counts as a
// value that is not accepted and turns it off.
TEST(FileLoggingSwitch, IsOnForOneTrueOrYesInAnyCaseWithBlanks) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  const std::array cases{
      Case{std::nullopt, true}, Case{"1", true},    Case{" TRUE ", true}, Case{"Yes", true}, Case{"0", false},
      Case{"false", false},     Case{"off", false}, Case{"", false},      Case{"on", false}, Case{"y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(file_logging_enabled(c.value), c.on) << c.value.value_or("<unset>");
}

TEST(LibraryLoggers, AreHeldToTheirOwnLevels) {
  EXPECT_EQ(library_min_level(HTTP_CLIENT_LOGGER), Level::warning);
  EXPECT_EQ(library_min_level(HTTP_CONNECTION_LOGGER), Level::warning);
  EXPECT_EQ(library_min_level(WEBSOCKET_LOGGER), Level::info);
  EXPECT_EQ(library_min_level(ONNXRUNTIME_LOGGER), Level::warning);
  // A level also covers names below the logger, but only across a dot: "http.client.pool" is held
  // to warning, while "http.clientele" merely starts with the same letters and has no level of its
  // own.
  EXPECT_EQ(library_min_level("http.client.pool"), Level::warning);
  EXPECT_EQ(library_min_level("http.clientele"), std::nullopt);
  EXPECT_EQ(library_min_level("corvane.main"), std::nullopt);
}

// Installs a sink for the duration of a test, with every logger at DEBUG.
class InstalledSink {
 public:
  explicit InstalledSink(std::shared_ptr<spdlog::sinks::sink> sink) : sink_(std::move(sink)) {
    // The threshold is lowered so that what the sink lets through is decided by the sink's level
    // and the library levels, not by the global one.
    base::log::set_threshold(Level::debug);
    base::log::add_sink(sink_);
  }
  ~InstalledSink() {
    base::log::remove_sink(sink_);
    // Sets info outright, not the level found on construction, so two instances should not
    // overlap.
    base::log::set_threshold(Level::info);
  }

 private:
  // Kept so that the destructor removes the same sink object that was added.
  std::shared_ptr<spdlog::sinks::sink> sink_;
};

// The messages of the lines of a log text, in order.
std::vector<std::string> messages_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    std::size_t sep = line.find(" \u2502 ");
    // The separator is 5 bytes long: a space, three bytes of UTF-8 for the bar, and a space. A
    // line without it, such as plain text already in the file, is returned whole.
    out.push_back(sep == std::string::npos ? line : line.substr(sep + 5));
    // A last line without a line feed ends the loop; substr above has already cut its length to
    // the end of the text.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// Even with the sink at debug, "http info" and "websocket debug" must be missing, since the
// library levels apply on top of the sink's own.
TEST(ConsoleSink, WritesFromItsLevelAndRespectsLibraryLevels) {
  struct Case {
    Level level;
    std::vector<std::string> expected;
  };
  const std::array cases{
      Case{Level::info, {"info", "warning", "http warning", "websocket info"}},
      Case{Level::debug, {"debug", "info", "warning", "http warning", "websocket info"}},
  };
  for (const auto& c : cases) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
      InstalledSink installed(make_console_sink(stream, c.level));
      const base::log::Logger engine("corvane.logging_setup_test");
      const base::log::Logger http{HTTP_CLIENT_LOGGER};
      const base::log::Logger websocket{WEBSOCKET_LOGGER};
      engine.debug("debug");
      engine.info("info");
      engine.warning("warning");
      http.info("http info");
      http.warning("http warning");
      websocket.debug("websocket debug");
      websocket.info("websocket info");
    }
    // The same stream is written and then read, and C requires a repositioning call between the
    // two. The sink must leave the stream open for this.
    std::rewind(stream);
    std::string text;
    // ch is an int so that EOF stays distinct from every byte value.
    for (int ch; (ch = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(ch));
    std::fclose(stream);
    EXPECT_EQ(messages_of(text), c.expected);
  }
}

TEST(RotatingFileSink, AppendsToAnExistingFile) {
  TempDir dir;
  const fs::path path = dir.write("engine.log", "earlier start\n");
  {
    InstalledSink installed(make_rotating_file_sink(path, LOG_FILE_MAX_BYTES, LOG_FILE_BACKUP_COUNT, Level::debug));
    base::log::Logger("corvane.logging_setup_test").debug("second start");
  }
  EXPECT_EQ(messages_of(read_file(path)), (std::vector<std::string>{"earlier start", "second start"}));
  // No numbered copy may appear: opening an existing file appends to it without rotating.
  EXPECT_FALSE(fs::exists(dir.path() / "engine.log.1"));
}

TEST(RotatingFileSink, RotatesBeforeTheLineThatWouldReachTheSize) {
  TempDir dir;
  const fs::path path = dir.path() / "engine.log";
  const auto t = std::chrono::system_clock::now();
  // Every field before the message has a fixed width and "line-0" to "line-7" are equally long, so
  // one measured line stands for all, whatever the time. Here it is 76 bytes: 23 for the time, 11
  // for the level with its blanks, 30 for the name, 5 for the separator, 6 for the message and the
  // line feed.
  const std::size_t line_size = format_log_line(LineStyle::file, t, Level::info, "r", "line-0").size();
  {
    // Room for two lines: the third would reach the size exactly.
    InstalledSink installed(make_rotating_file_sink(path, 3 * line_size, 5, Level::debug));
    const base::log::Logger log("r");
    for (int i = 0; i < 3; ++i) log.info("line-{}", i);
  }
  EXPECT_EQ(messages_of(read_file(path)), (std::vector<std::string>{"line-2"}));
  EXPECT_EQ(messages_of(read_file(dir.path() / "engine.log.1")), (std::vector<std::string>{"line-0", "line-1"}));
  EXPECT_FALSE(fs::exists(dir.path() / "engine.log.2"));
}

TEST(RotatingFileSink, KeepsFiveCopiesAndDropsTheOldest) {
  TempDir dir;
  const fs::path path = dir.path() / "engine.log";
  const auto t = std::chrono::system_clock::now();
  const std::size_t line_size = format_log_line(LineStyle::file, t, Level::info, "r", "line-0").size();
  {
    // One line a file.
    InstalledSink installed(make_rotating_file_sink(path, line_size + 1, 5, Level::debug));
    const base::log::Logger log("r");
    for (int i = 0; i < 8; ++i) log.info("line-{}", i);
  }
  EXPECT_EQ(messages_of(read_file(path)), (std::vector<std::string>{"line-7"}));
  for (int n = 1; n <= 5; ++n) {
    const fs::path copy = dir.path() / ("engine.log." + std::to_string(n));
    // Copy 1 is the newest: after eight lines it holds line-6 and copy 5 holds line-2, while
    // line-0 and line-1 have been dropped.
    EXPECT_EQ(messages_of(read_file(copy)), (std::vector<std::string>{"line-" + std::to_string(7 - n)})) << n;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "engine.log.6"));
}

TEST(RotatingFileSink, FailsToOpenAMissingFolder) {
  TempDir dir;
  // The failure comes from creating the sink, before anything is logged, and the missing folder is
  // not created on the way.
  EXPECT_THROW(make_rotating_file_sink(dir.path() / "missing" / "engine.log", 100, 5, Level::debug), std::system_error);
}

}  // namespace
}  // namespace corvane
