// The lifecycle journal and the crash bookkeeping: prior-session reports,
// torn and mistyped files, and the reported mark racing a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/engine_link/engine_crash_reporter.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_engine_process.h"
#include "base/json.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/plugins/crash_reporting/fake_crash_reporting.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::testing::awaitTask;

// Shared setup for the journal and bookkeeper tests: one journal file in a temporary directory,
// recorded logs, a sender whose reports stay pending until a test releases them, and a clock the
// test moves by hand. Members are built in declaration order and each leans on earlier ones: the
// path on the directory, the journal on the path, the bookkeeper on the journal, sender and logs.
// Keep that order when adding fields.
class EngineBookkeepingTest : public ::testing::Test {
 protected:
  // Puts raw text where the journal lives, bypassing its own writer, so a test can plant broken
  // content. The data folder has to be created first, since a stream does not create directories.
  // The temporary stream closes at the end of the statement, so the full text is on disk before
  // anything reads it, and earlier content is replaced.
  void writeJournal(std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // Matches on the code alone and does not look at the record's level. Records without an object
  // are skipped.
  int warnings(std::string_view code) const {
    int n = 0;
    for (const LogRecord& r : logs.sink->records) {
      if (r.object && r.object->code == std::string(code)) ++n;
    }
    return n;
  }

  platform::testing::TempDir dir;
  std::filesystem::path file = dir.path() / "data/engine_lifecycle.json";
  test::RecordedLogging logs;
  test::HeldCrashSender sender;
  // Both clock lambdas read this at call time through the captured fixture, so changing it moves
  // the time for the journal and the bookkeeper together.
  std::int64_t now = 10'000'000;
  EngineLifecycleJournal journal{file, "0.6.82", [this] { return TimePoint::local(now); }};
  EngineCrashBookkeeper bookkeeper{journal, sender, logs.service, "0.6.82", [this] { return TimePoint::local(now); }};
};

TEST_F(EngineBookkeepingTest, PriorSessionRecordsAreReportedOnceAndCleared) {
  struct Case {
    std::string journalText;
    std::optional<EnginePriorSessionCause> cause;
  };
  // The cause follows from state and version. A running record from the same version means app and
  // engine ended together, while one from 0.6.70 read by 0.6.82 means an update came between. An
  // unexpected exit with reported false is an unsent report, and a clean stop yields no cause.
  // Several rows leave out pid, spawn time and exit fields, so a record must be accepted without
  // them. The last row pads valid JSON with 71,680 spaces.
  const std::vector<Case> cases = {
      {R"({"state":"running","app_version":"0.6.82","updated_at":"2026-01-01T10:00:05.000","pid":9,
           "spawned_at":"2026-01-01T10:00:00.000","exit_code":null,"exit_class":null,"reported":false})",
       EnginePriorSessionCause::appAndEngineTerminated},
      {R"({"state":"running","app_version":"0.6.70","updated_at":"2026-01-01T10:00:05.000"})",
       EnginePriorSessionCause::updateInstall},
      {R"({"state":"exitedUnexpectedly","app_version":"0.6.82","updated_at":"2026-01-01T10:00:05.000",
           "exit_code":139,"exit_class":"nativeCrash","reported":false})",
       EnginePriorSessionCause::engineExitUnreported},
      {R"({"state":"stopped","app_version":"0.6.82","updated_at":"2026-01-01T10:00:05.000"})", std::nullopt},
      // A file of any length is read.
      {R"({"state":"running","app_version":"0.6.82","updated_at":"2026-01-01T10:00:05.000"})" +
           std::string(70 * 1024, ' '),
       EnginePriorSessionCause::appAndEngineTerminated},
  };
  for (const Case& c : cases) {
    test::HeldCrashSender held;
    // A bookkeeper checks the prior session once in its life, so each case needs its own, with its
    // own sender to keep the report counts apart.
    EngineCrashBookkeeper fresh(journal, held, logs.service, "0.6.82", [this] { return TimePoint::local(now); });
    writeJournal(c.journalText);
    auto checking = fresh.checkPriorSession();
    // The task has not been awaited and the report is still held, so this shows that the file is
    // removed without waiting for the send to finish. It goes even for the stopped record, which
    // reports nothing.
    EXPECT_FALSE(std::filesystem::exists(file)) << c.journalText;
    ASSERT_EQ(held.reports.size(), c.cause ? 1u : 0u) << c.journalText;
    if (c.cause) {
      EXPECT_EQ(held.reports[0]->likelyCause, c.cause);
      // Lets the held send complete, which the await below depends on.
      held.releases[0].set(true);
    }
    EXPECT_TRUE(awaitTask(std::move(checking))->ok());
    // Once per app run.
    writeJournal(c.journalText);
    // The second check on the same bookkeeper succeeds but leaves the newly written file in place,
    // which shows it was not consumed again. The next case overwrites that leftover.
    EXPECT_TRUE(awaitTask(fresh.checkPriorSession())->ok());
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  // The loop used only its own senders, so the fixture's bookkeeper must not have sent anything by
  // itself.
  ASSERT_EQ(sender.reports.size(), 0u);
}

TEST_F(EngineBookkeepingTest, AnUnreadableJournalStaysAndReportsNothing) {
  // Three ways to be unreadable: JSON cut off in the middle of a key, a state name that does not
  // exist along with a bad time, and a version given as a number instead of a string.
  const std::array<std::string, 3> texts = {R"({"state":"running","app_ver)",
                                            R"({"state":"sleeping","app_version":"0.6.82","updated_at":"x"})",
                                            R"({"state":"running","app_version":7,"updated_at":"2026-01-01T10:00:05"})"};
  for (const std::string& text : texts) {
    EngineCrashBookkeeper fresh(journal, sender, logs.service, "0.6.82", [this] { return TimePoint::local(now); });
    writeJournal(text);
    const auto result = awaitTask(fresh.checkPriorSession());
    // Unlike a readable record, which is cleared, a bad one makes the check fail and stays on
    // disk.
    EXPECT_FALSE(result->ok()) << text;
    EXPECT_TRUE(std::filesystem::exists(file)) << text;
  }
  EXPECT_TRUE(sender.reports.empty());
}

TEST_F(EngineBookkeepingTest, TheReportedMarkNeverLandsOnANewerSpawn) {
  ASSERT_TRUE(bookkeeper.recordSpawn(100).ok());
  bookkeeper.captureOutputLine("stderr", "10:00:00 [ERROR] corvane.engine: user a.b@example.org failed", true);
  // This line is an error too, yet it must not reach the report, because it carries dictated text.
  // The tail size of one below proves that only the engine line got through.
  bookkeeper.captureOutputLine("stderr", "10:00:00 [ERROR] corvane.post_edit: dictated words", true);
  // The returned task stays pending while the sender holds the report, which leaves room for a
  // restart in between.
  auto exiting = bookkeeper.recordUnexpectedExit(139, 0, true);
  ASSERT_EQ(sender.reports.size(), 1u);
  EXPECT_EQ(sender.reports[0]->exitClass, EngineExitClass::nativeCrash);
  ASSERT_EQ(sender.reports[0]->outputTail.size(), 1u);
  // The stream name is put in front of the line, and the mail address is replaced before the text
  // leaves in a report.
  EXPECT_EQ(toUtf8(sender.reports[0]->outputTail[0]), "stderr 10:00:00 [ERROR] corvane.engine: user [email] failed");
  // The restart spawns before the slow report comes back.
  now += 3'000'000;
  // Replaces the journal's record for pid 100 with one for pid 200 while the first exit's report
  // is still on its way.
  ASSERT_TRUE(bookkeeper.recordSpawn(200).ok());
  sender.releases[0].set(true);
  EXPECT_TRUE(awaitTask(std::move(exiting))->ok());
  const auto record = journal.read().value();
  EXPECT_EQ((*record)->pid, std::optional<std::int64_t>(200));
  EXPECT_EQ((*record)->state, EngineLifecycleState::running);
  // Had the finished send marked whatever record it found, the running engine would carry reported
  // as true, and a later crash of it could be taken as already sent.
  EXPECT_FALSE((*record)->reported);
}

TEST_F(EngineBookkeepingTest, ASentReportMarksItsOwnExit) {
  ASSERT_TRUE(bookkeeper.recordSpawn(100).ok());
  auto exiting = bookkeeper.recordUnexpectedExit(0, 2, true);
  // The log record is written when the exit is recorded, before the report is released.
  EXPECT_EQ(warnings("engine_crashed_unexpected"), 1);
  sender.releases[0].set(true);
  EXPECT_TRUE(awaitTask(std::move(exiting))->ok());
  const auto record = journal.read().value();
  EXPECT_EQ((*record)->exitClass, std::optional<EngineExitClass>(EngineExitClass::selfInitiatedExit));
  EXPECT_TRUE((*record)->reported);
  // No partial file is left beside it, and only the user may read it.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));
  // The comparison is exact, so any group or other bit fails the test.
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The class travels by its name: in the journal, the report and its log
// line's summary and reason.
TEST_F(EngineBookkeepingTest, AnUncaughtExceptionIsWrittenAsUnhandledException) {
  ASSERT_TRUE(bookkeeper.recordSpawn(100).ok());
  bookkeeper.captureOutputLine("stderr", "terminate called after throwing an instance of 'std::bad_alloc'", true);
  auto exiting = bookkeeper.recordUnexpectedExit(3, 0, true);
  ASSERT_EQ(sender.reports.size(), 1u);
  EXPECT_EQ(toJson(sender.reports[0]).at("exit_class"), "unhandledException");
  sender.releases[0].set(true);
  EXPECT_TRUE(awaitTask(std::move(exiting))->ok());
  // Reads the raw file instead of going through the journal, so the spelling on disk is what gets
  // checked.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(R"("exit_class":"unhandledException")"), std::string::npos) << text;
  bool logged = false;
  for (const LogRecord& r : logs.sink->records) {
    if (r.message == "Engine exited unexpectedly (unhandledException, code=3)") {
      // The whole context must equal this single pair, so an added key fails too. A record without
      // an object leaves the flag false.
      logged = r.object && r.object->context == LogData{{"reason", "unhandledException"}};
    }
  }
  EXPECT_TRUE(logged);
}

TEST_F(EngineBookkeepingTest, TheTailKeepsTheLastFortyWarningLines) {
  for (int i = 0; i < 41; ++i) {
    bookkeeper.captureOutputLine("stderr", "10:00:00 [WARNING] corvane.vad: " + std::to_string(i), false);
  }
  bookkeeper.captureOutputLine("stdout", "10:00:00 [INFO] corvane.vad: fine", false);
  ASSERT_EQ(bookkeeper.tail().size(), 40u);
  EXPECT_EQ(bookkeeper.tail().front(), "stderr 10:00:00 [WARNING] corvane.vad: 1");
}

EngineCrashReport crashReport(EngineCrashKind kind, EngineExitClass exitClass, std::optional<std::int64_t> code,
                              std::optional<EnginePriorSessionCause> cause) {
  EngineCrashReportFields f;
  f.kind = kind;
  f.exitClass = exitClass;
  f.exitCode = code;
  f.likelyCause = cause;
  return EngineCrashReport(std::move(f));
}

// What an engine exit is reported as: "error" only for an end worth looking
// into, the kind and class in the fingerprint and tags, the code and cause
// as tags only when known, and the report's JSON form as its context.
TEST(EngineCrashEvent, CarriesTheSummaryLevelFingerprintTagsAndTheReportsForm) {
  using Kind = EngineCrashKind;
  using Class = EngineExitClass;
  // Among these rows only nativeCrash gives the error level. The prior-session summary leaves the
  // code out even when it is known, as in the 139 row, where it appears only as a tag. Tags are
  // compared as whole maps, so a tag for an unknown code or cause would fail the row.
  const struct {
    EngineCrashReport report;
    QString level;
    QString message;
    QMap<QString, QString> tags;
  } cases[] = {
      {crashReport(Kind::unexpectedExit, Class::nativeCrash, 139, std::nullopt), "error",
       "Engine exited unexpectedly (nativeCrash, code=139)",
       {{"engine_crash_kind", "unexpectedExit"}, {"engine_exit_class", "nativeCrash"}, {"engine_exit_code", "139"}}},
      {crashReport(Kind::unexpectedExit, Class::externalTermination, 1, std::nullopt), "warning",
       "Engine exited unexpectedly (externalTermination, code=1)",
       {{"engine_crash_kind", "unexpectedExit"}, {"engine_exit_class", "externalTermination"}, {"engine_exit_code", "1"}}},
      {crashReport(Kind::unexpectedExit, Class::selfInitiatedExit, 0, std::nullopt), "warning",
       "Engine exited unexpectedly (selfInitiatedExit, code=0)",
       {{"engine_crash_kind", "unexpectedExit"}, {"engine_exit_class", "selfInitiatedExit"}, {"engine_exit_code", "0"}}},
      {crashReport(Kind::priorSessionUncleanExit, Class::unknown, std::nullopt,
                   EnginePriorSessionCause::appAndEngineTerminated),
       "warning", "Engine did not stop cleanly in previous session (unknown)",
       {{"engine_crash_kind", "priorSessionUncleanExit"}, {"engine_exit_class", "unknown"},
        {"engine_likely_cause", "app_and_engine_terminated"}}},
      {crashReport(Kind::priorSessionUncleanExit, Class::nativeCrash, 139, EnginePriorSessionCause::engineExitUnreported),
       "error", "Engine did not stop cleanly in previous session (nativeCrash)",
       {{"engine_crash_kind", "priorSessionUncleanExit"}, {"engine_exit_class", "nativeCrash"},
        {"engine_exit_code", "139"}, {"engine_likely_cause", "engine_exit_unreported"}}},
  };
  for (const auto& row : cases) {
    const uiruntime::CrashEvent event = engineCrashEvent(row.report);
    EXPECT_EQ(event.message, row.message);
    EXPECT_EQ(event.level, row.level) << row.message.toStdString();
    EXPECT_EQ(event.tags, row.tags) << row.message.toStdString();
    // The exit code is not part of the fingerprint, so ends of the same kind and class share one
    // whatever their code.
    EXPECT_EQ(event.fingerprint, QStringList({"engine_exit", row.tags["engine_crash_kind"],
                                              row.tags["engine_exit_class"]}));
    ASSERT_EQ(event.contexts.size(), 1);
    const QVariantMap form = event.contexts.value("engine_exit").toMap();
    const base::Json json = toJson(row.report);
    // Equal key counts catch a field lost or added on the way from JSON to the Qt map, beyond the
    // values checked below.
    EXPECT_EQ(static_cast<std::size_t>(form.size()), json.size());
    EXPECT_EQ(form.value("kind").toString().toStdString(), json["kind"].get<std::string>());
    if (row.report->exitCode) {
      EXPECT_EQ(form.value("exit_code").toLongLong(), *row.report->exitCode);
    }
  }
}

// A report counts as sent only when a client that sends took it: without
// one (or before its start, or without a DSN) the exit stays unreported, to
// be picked up by the next run.
TEST(CrashClientEngineCrashSender, SucceedsOnlyWhenAClientThatSendsTookTheEvent) {
  const EngineCrashReport report = crashReport(EngineCrashKind::unexpectedExit, EngineExitClass::nativeCrash, 139,
                                               std::nullopt);
  enum class Client { none, notStarted, noDsn, sending, refusing };
  const struct {
    Client client;
    std::string failure;
  } cases[] = {
      {Client::none, "Engine crash report failed: crash reporting is off (no crash-report DSN)"},
      {Client::notStarted, "Engine crash report failed: crash reporting is off (no crash-report DSN)"},
      {Client::noDsn, "Engine crash report failed: crash reporting is off (no crash-report DSN)"},
      {Client::sending, ""},
      {Client::refusing, "Engine crash report failed: the queue is full"},
  };
  for (const auto& row : cases) {
    std::shared_ptr<uiruntime::FakeCrashReporting> fake;
    // For the none row the pointer stays null and is handed to the sender as it is.
    if (row.client != Client::none) fake = std::make_shared<uiruntime::FakeCrashReporting>();
    if (row.client == Client::noDsn) fake->start({});
    if (row.client == Client::sending || row.client == Client::refusing) {
      uiruntime::CrashReportOptions options;
      options.dsn = "https://key@reports.example/7";
      fake->start(options);
    }
    // Makes the started client turn the event down, and its reason must come through behind the
    // sender's own prefix.
    if (row.client == Client::refusing) fake->script().fail("capture", "the queue is full");
    CrashClientEngineCrashSender sender(fake);
    const Outcome<Unit> sent = *awaitTask(sender.send(report));
    // An empty failure text marks the row that is expected to succeed.
    if (row.failure.empty()) {
      EXPECT_TRUE(sent.ok());
      ASSERT_EQ(fake->sent().size(), 1u);
      EXPECT_EQ(fake->sent()[0].event, engineCrashEvent(report));
    } else {
      ASSERT_FALSE(sent.ok()) << row.failure;
      EXPECT_EQ(toUtf8(sent.failure().message()), row.failure);
      // The none row has no client to ask, hence the guard.
      if (fake) {
        EXPECT_TRUE(fake->sent().empty());
      }
    }
  }
}

}  // namespace
}  // namespace app
