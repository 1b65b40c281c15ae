// The app log: one record's text by level, tag, error and stack; the file's
// name; the texts waiting while no file is open (and the retried set-up
// with its INIT_ERROR note); the file's header, order and close.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/logging/app_log_record.h"
#include "app/core/logging/log_file_writer.h"
#include "app/core/logging/logging_service.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

// 2026-12-17 03:13:34.567 UTC; the tests run in UTC.
const auto kAt = std::chrono::system_clock::time_point{} + 1797477214567ms;

class AppLogTest : public ::testing::Test {
 protected:
  // Log times are local, so the zone is set for the process, and tzset() makes the C library read
  // it again. Without both, 03:13:34 would shift with the machine's zone.
  void SetUp() override { setenv("TZ", "UTC", 1), tzset(); }
};

// Collects the console lines. The mutex lets the writer print from another thread while a test
// takes its snapshot. The function from print() points back here, so the tests declare their
// Printed before the writer or service that uses it.
struct Printed {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::function<void(std::string_view)> print() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    };
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// Gives an empty string when the file cannot be opened.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The level comes as a plain number and is cast; the time is fixed to kAt so the expected texts
// can spell it out.
LogRecord recordOf(int level, std::string tag, std::string message) {
  LogRecord record;
  record.level = static_cast<LogLevel>(level);
  record.loggerName = std::move(tag);
  record.message = std::move(message);
  record.time = kAt;
  return record;
}

// Waits up to 30 s for the writer to have no work left. A failed ASSERT_TRUE leaves only this
// helper: the test is marked failed but goes on.
void settle(LogFileWriter& writer) { ASSERT_TRUE(writer.waitIdle(std::chrono::steady_clock::now() + 30s)); }

TEST_F(AppLogTest, ARecordsTextShowsItsLevelTimeTagMessageErrorAndEightStackLines) {
  struct Case {
    int level;
    const char* tag;
    const char* text;
  };
  // Levels 1200 and 1000 share the ERROR text. Names are padded to seven characters and followed
  // by a blank, so the times line up: "INFO" gets four blanks, "WARNING" one.
  const std::array cases{
      Case{1200, "Auth", "\U0001F534 ERROR   03:13:34.567 [Auth]\n   m\n"},
      Case{1000, "Auth", "\U0001F534 ERROR   03:13:34.567 [Auth]\n   m\n"},
      Case{900, "Auth", "\U0001F7E1 WARNING 03:13:34.567 [Auth]\n   m\n"},
      Case{800, "Auth", "\U0001F535 INFO    03:13:34.567 [Auth]\n   m\n"},
      Case{700, "Auth", "\u2699\uFE0F CONFIG  03:13:34.567 [Auth]\n   m\n"},
      Case{500, "Auth", "\u26AA DEBUG   03:13:34.567 [Auth]\n   m\n"},
      // No tag: the first line ends in the blank after the time.
      Case{800, "", "\U0001F535 INFO    03:13:34.567 \n   m\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(appLogRecordText(recordOf(c.level, c.tag, "m")), c.text) << c.level;

  LogRecord failed = recordOf(1000, "Store", "open failed");
  failed.error = std::make_exception_ptr(std::runtime_error("disk full"));
  std::string stack;
  // Twenty stack lines go in and the text stops after #8; the error's own line stands between the
  // message and the stack.
  for (int i = 1; i <= 20; ++i) stack += "#" + std::to_string(i) + "\n";
  failed.stackTrace = stack;
  std::string expected = "\U0001F534 ERROR   03:13:34.567 [Store]\n   open failed\n   \u274C Error: disk full\n"
                         "   \U0001F4DA Stack trace:\n";
  for (int i = 1; i <= 8; ++i) expected += "      #" + std::to_string(i) + "\n";
  EXPECT_EQ(appLogRecordText(failed), expected);
}

TEST_F(AppLogTest, TheFileIsNamedByTheLocalTimeWithoutColonsOrFraction) {
  // The fraction .567 is dropped, so one prefix gives the same name for the whole second. The
  // tests below use this to know the path in advance and to block it.
  EXPECT_EQ(timestampedLogName("app_", kAt), "app_2026-12-17T03-13-34.log");
}

TEST_F(AppLogTest, WithFileLoggingOffOnlyTheNewestTextsWaitAndNoFileIsMade) {
  QTemporaryDir root;
  const std::filesystem::path logs = std::filesystem::path(root.path().toStdString()) / "logs";
  Printed printed;
  LogFileWriter writer({.enabled = false, .folder = logs, .folderIsFallback = false, .now = [] { return kAt; },
                        .print = printed.print()});
  const QFuture<void> init = writer.initialize();
  // More texts than there is room for: the oldest are dropped, and "text 300" as the first one
  // left means 500 - 300 = 200 are kept.
  for (int i = 0; i < 500; ++i) writer.append("text " + std::to_string(i) + "\n");
  settle(writer);
  const std::vector<std::string> pending = writer.pendingLines();
  // An assert, since front() and back() on an empty vector are undefined.
  ASSERT_EQ(pending.size(), LogFileWriter::kPendingLines);
  EXPECT_EQ(pending.front(), "text 300\n");
  EXPECT_EQ(pending.back(), "text 499\n");
  EXPECT_FALSE(std::filesystem::exists(logs));
  EXPECT_EQ(printed.snapshot(),
            std::vector<std::string>{"[LoggingService] File logging disabled via ENABLE_FILE_LOGGING"});
}

TEST_F(AppLogTest, TheFileStartsWithItsHeaderThenTheWaitingTextsThenEachRecordInOrder) {
  QTemporaryDir root;
  const std::filesystem::path logs = std::filesystem::path(root.path().toStdString()) / "Ovelin" / "logs";
  Printed printed;
  LogFacility facility([] { return kAt; });
  LoggingService logging(facility, {.enabled = true, .folder = logs, .folderIsFallback = true,
                                    .now = [] { return kAt; }, .print = printed.print()});
  // Logged before the set-up is asked for: the record itself starts it.
  logging.info("first", "Boot");
  // The first record has already started the set-up, so this call must not start another; the
  // expected text holds a single header.
  logging.startFileLogging();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return logging.fileLoggingOpen(); }));
  for (int i = 0; i < 50; ++i) logging.debug("line " + std::to_string(i), "Order");
  settle(logging.fileWriter());

  const std::filesystem::path file = logs / "app_2026-12-17T03-13-34.log";
  const std::string text = readFile(file);
  // The header shows kAt's 567 ms with six digits, .567000, and a record with three. A record's
  // text ends in a newline and the file adds one more, which leaves a blank line between records.
  std::string expected = "=== Log started at 2026-12-17 03:13:34.567000 ===\nLog file: " + file.string() + "\n" +
                         "\U0001F535 INFO    03:13:34.567 [Boot]\n   first\n\n";
  for (int i = 0; i < 50; ++i) expected += "\u26AA DEBUG   03:13:34.567 [Order]\n   line " + std::to_string(i) + "\n\n";
  EXPECT_EQ(text, expected);
  const std::vector<std::string> lines = printed.snapshot();
  ASSERT_GE(lines.size(), 4u);
  // On the console the text comes without its last newline. The record is printed before the
  // set-up's own lines because logging it is what starts the set-up.
  EXPECT_EQ(lines[0], "\U0001F535 INFO    03:13:34.567 [Boot]\n   first");
  EXPECT_EQ(lines[1], "[LoggingService] XDG_STATE_HOME not found, using fallback");
  EXPECT_EQ(lines[2], "[LoggingService] Initializing file logging at: " + logs.string());
  EXPECT_EQ(lines[3], "[LoggingService] File logging initialized: " + file.string());

  QCoro::Task<> closed = logging.close();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return closed.isReady(); }));
  EXPECT_FALSE(logging.fileLoggingOpen());
  // After close() a record must not open the file again, unlike after a failed set-up, where the
  // next record tries again.
  logging.info("after the close", "Boot");
  settle(logging.fileWriter());
  EXPECT_EQ(readFile(file), expected);
}

// A console without the debug lines (a shipped build unless its switch asks)
// prints the other records as ever; the file still takes every record.
TEST_F(AppLogTest, AConsoleWithoutDebugLinesStillPrintsTheRestAndTheFileKeepsAll) {
  QTemporaryDir root;
  const std::filesystem::path logs = std::filesystem::path(root.path().toStdString()) / "logs";
  Printed printed;
  LogFacility facility([] { return kAt; });
  LoggingService logging(facility, {.enabled = true, .folder = logs, .folderIsFallback = false,
                                    .now = [] { return kAt; }, .print = printed.print(), .printDebug = false});
  logging.startFileLogging();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return logging.fileLoggingOpen(); }));
  logging.debug("Using datasource: LocalTargetDatasource", "TextAutomation");
  logging.info("Engine is ready", "EngineProcess");
  logging.warning("Stale client", "Corvane", LogDetails{});
  settle(logging.fileWriter());
  std::vector<std::string> records;
  // Drops the set-up's own lines; rfind with position 0 matches only at the start of the string.
  for (const std::string& line : printed.snapshot()) {
    if (line.rfind("[LoggingService]", 0) != 0) records.push_back(line);
  }
  EXPECT_EQ(records, (std::vector<std::string>{"\U0001F535 INFO    03:13:34.567 [EngineProcess]\n   Engine is ready",
                                               "\U0001F7E1 WARNING 03:13:34.567 [Corvane]\n   Stale client"}));
  const std::string file = readFile(logs / "app_2026-12-17T03-13-34.log");
  EXPECT_NE(file.find("Using datasource: LocalTargetDatasource"), std::string::npos);
  EXPECT_NE(file.find("Engine is ready"), std::string::npos);
  QCoro::Task<> closed = logging.close();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return closed.isReady(); }));
}

// The log holds what the user did; other accounts of the machine may look
// into the user's folders, and a folder left by an older version may be
// open to them.
TEST_F(AppLogTest, TheLogFilesAndTheirFolderAreTheUsersAlone) {
  // With 022 an ordinary new file would get 0644 and a new folder 0755, so the 0600 and 0700 below
  // have to come from the logging code. The mask belongs to the whole process, which is why the
  // old value is kept.
  const mode_t before = ::umask(022);
  QTemporaryDir root;
  const std::filesystem::path logs = std::filesystem::path(root.path().toStdString()) / "Ovelin" / "logs";
  std::filesystem::create_directories(logs);
  // Opened on purpose: a folder that exists already has to be tightened to 0700, not just created
  // that way.
  std::filesystem::permissions(logs, std::filesystem::perms(0755));
  // The app log's own name taken by a folder: the set-up fails and notes it.
  std::filesystem::create_directory(logs / "app_2026-12-17T03-13-34.log");
  {
    // This writer cannot open its file and leaves app_logging_INIT_ERROR.log, one of the three
    // files checked below.
    LogFileWriter writer({.enabled = true, .folder = logs, .folderIsFallback = false, .now = [] { return kAt; },
                          .print = {}});
    const QFuture<void> init = writer.initialize();
    settle(writer);
  }
  std::filesystem::remove(logs / "app_2026-12-17T03-13-34.log");
  {
    LogFileWriter writer({.enabled = true, .folder = logs, .folderIsFallback = false, .now = [] { return kAt; },
                          .print = {}});
    const QFuture<void> init = writer.initialize();
    settle(writer);
    ASSERT_TRUE(writer.fileOpen());
  }
  // A third route to a log file, with the same time part in its name but without a LogFileWriter.
  const std::unique_ptr<std::ofstream> boot = openTimestampedLog(logs, "boot_diag_", kAt);
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(std::filesystem::status(logs).permissions(), std::filesystem::perms(0700));
  for (const char* name : {"app_2026-12-17T03-13-34.log", "app_logging_INIT_ERROR.log",
                           "boot_diag_2026-12-17T03-13-34.log"}) {
    ASSERT_TRUE(std::filesystem::exists(logs / name)) << name;
    EXPECT_EQ(std::filesystem::status(logs / name).permissions(), std::filesystem::perms(0600)) << name;
  }
  ::umask(before);
}

TEST_F(AppLogTest, AFailedSetUpIsNotedAndTheNextRecordTriesAgainUntilTheFileOpens) {
  QTemporaryDir root;
  const std::filesystem::path logs = root.path().toStdString();
  // The file's own name taken by a folder: the folder is there, the file
  // cannot be opened.
  const std::filesystem::path blocked = logs / "app_2026-12-17T03-13-34.log";
  std::filesystem::create_directory(blocked);
  Printed printed;
  LogFileWriter writer({.enabled = true, .folder = logs, .folderIsFallback = false, .now = [] { return kAt; },
                        .print = printed.print()});
  const QFuture<void> init = writer.initialize();
  settle(writer);
  EXPECT_FALSE(writer.fileOpen());
  const std::vector<std::string> lines = printed.snapshot();
  // Three lines: the announcement of the set-up, the failure and its stack.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].starts_with("[LoggingService] Failed to initialize file logging: ")) << lines[1];
  // The stack where the failure was caught, innermost frame first.
  EXPECT_TRUE(lines[2].starts_with("[LoggingService] Stack trace: #0 ")) << lines[2];
  const std::string note = readFile(logs / LogFileWriter::kInitErrorFile);
  EXPECT_TRUE(note.starts_with("2026-12-17 03:13:34.567000 FAILED: ")) << note;
  // Cut free of its prefix, the printed stack must close the note as well, so console and file
  // tell of the same failure.
  const std::string stack = lines[2].substr(std::string("[LoggingService] Stack trace: ").size());
  EXPECT_TRUE(note.ends_with("\n" + stack + "\n")) << note;

  // The path is still blocked, so this record's retry fails too: the text stays waiting and the
  // failure adds a second note.
  writer.append("kept\n");
  settle(writer);
  EXPECT_EQ(writer.pendingLines(), std::vector<std::string>{"kept\n"});
  // One more note, after the first.
  const std::string notes = readFile(logs / LogFileWriter::kInitErrorFile);
  // Notes are appended: the old text is still the beginning of the file.
  EXPECT_TRUE(notes.starts_with(note));
  EXPECT_TRUE(notes.substr(note.size()).starts_with("2026-12-17 03:13:34.567000 FAILED: ")) << notes;

  // The way cleared: the next record opens the file and the waiting text
  // goes first.
  std::filesystem::remove(blocked);
  writer.append("then\n");
  settle(writer);
  ASSERT_TRUE(writer.fileOpen());
  const std::string text = readFile(blocked);
  // Each text brings one newline and the file adds the second. "kept" comes first because waiting
  // texts are written before the record that opened the file.
  EXPECT_NE(text.find("kept\n\nthen\n\n"), std::string::npos) << text;
  EXPECT_TRUE(writer.pendingLines().empty());
}

// Without XDG_STATE_HOME the set-up's failure is printed, and no note is
// left in the fallback folder.
TEST_F(AppLogTest, AFailedSetUpInTheFallbackFolderLeavesNoNote) {
  QTemporaryDir root;
  const std::filesystem::path logs = root.path().toStdString();
  std::filesystem::create_directory(logs / "app_2026-12-17T03-13-34.log");
  Printed printed;
  LogFileWriter writer({.enabled = true, .folder = logs, .folderIsFallback = true, .now = [] { return kAt; },
                        .print = printed.print()});
  const QFuture<void> init = writer.initialize();
  settle(writer);
  EXPECT_FALSE(writer.fileOpen());
  const std::vector<std::string> lines = printed.snapshot();
  // One more than the three in the test above, since the fallback line comes first; the failure
  // therefore moves from index 1 to 2.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[LoggingService] XDG_STATE_HOME not found, using fallback");
  EXPECT_TRUE(lines[2].starts_with("[LoggingService] Failed to initialize file logging: ")) << lines[2];
  EXPECT_FALSE(std::filesystem::exists(logs / LogFileWriter::kInitErrorFile));
}

}  // namespace
}  // namespace app::test
