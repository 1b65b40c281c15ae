// Crash records of earlier runs: what a whole record is, the fatal event of
// this build and of another, and the start-up pass that sends at most five,
// removes empty and malformed ones, and deletes a record only once the
// service took it.
#include "corvane/diagnostics/crash_records.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "base/log.h"
#include "corvane/diagnostics/crash_reporter.h"
#include "corvane/tests/support/scripted_envelope_sender.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using base::Json;
using namespace std::chrono_literals;

// Builds a record in the order the parser expects: format line, signal, thread, build, tags,
// frames, then the end line. frames must bring its own trailing newline, or be empty, because
// "end" follows it directly.
std::string record_text(int signal = 11, const char* build = "abc123", const char* tags = R"({"app":"ovelin-corvane"})",
                        const char* frames = "frame +0x1a2b\nframe 0x7f0011223344\n") {
  return "corvane-crash-record 1\nsignal " + std::to_string(signal) + "\nthread 4242\nbuild " + build + "\ntags " +
         tags + "\n" + frames + "end\n";
}

TEST(CrashRecord, OnlyAWholeRecordIsRead) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // A record without frames is still whole. The one cut at 60 characters breaks off inside the
  // tags line: the four lines before it take 23 + 10 + 12 + 13 = 58 characters, so just "ta" is
  // left of it. Signal 0 counts as no signal.
  const std::array<Case, 7> cases = {{
      {"whole", record_text(), true},
      {"no frames", record_text(6, "abc123", "{}", ""), true},
      {"cut short", record_text().substr(0, 60), false},
      {"another format", "crash v2\n" + record_text().substr(record_text().find('\n') + 1), false},
      {"tags not an object", record_text(11, "abc123", "[1]"), false},
      {"a frame that is no address", record_text(11, "abc123", "{}", "frame main+12\n"), false},
      {"no signal", record_text(0), false},
  }};
  for (const Case& c : cases) EXPECT_EQ(parse_crash_record(c.text).has_value(), c.valid) << c.name;
  const CrashRecord record = *parse_crash_record(record_text());
  EXPECT_EQ(record.signal, 11);
  EXPECT_EQ(record.thread, 4242);
  EXPECT_EQ(record.build_id, "abc123");
  // The "frame " prefix is removed, while the plus sign stays to tell an offset within the program
  // from an absolute address.
  EXPECT_EQ(record.frames, (std::vector<std::string>{"+0x1a2b", "0x7f0011223344"}));
}

TEST(CrashRecord, TheEventIsFatalAndAnotherBuildsRecordCarriesAddressesOnly) {
  const CrashRecord record = *parse_crash_record(record_text());
  const Json same = crash_record_event(record, "abc123");
  EXPECT_EQ(same["level"], "fatal");
  // The record's own tags are kept and two are added. The exit code follows the shell's convention
  // of 128 plus the signal, here 128 + 11 = 139.
  EXPECT_EQ(same["tags"], Json::parse(R"({"app":"ovelin-corvane","engine.fatal":"true","engine.exit_code":"139"})"));
  const Json& entry = same["exception"]["values"][0];
  EXPECT_EQ(entry["type"], "SIGSEGV");
  // The frames come out in the reverse of the record's order. An offset is tied by rel:0 to the
  // first image in debug_meta, whose code_id is the build that wrote the record.
  EXPECT_EQ(entry["stacktrace"]["frames"],
            Json::parse(R"([{"instruction_addr":"0x7f0011223344"},
                            {"instruction_addr":"0x1a2b","addr_mode":"rel:0","package":"corvane"}])"));
  EXPECT_EQ(same["debug_meta"]["images"][0]["code_id"], "abc123");

  // For a record of another build the image and the addr_mode are left out, so the offset is not
  // resolved against the wrong program.
  const Json other = crash_record_event(record, "ffff00");
  EXPECT_FALSE(other.contains("debug_meta"));
  EXPECT_EQ(other["exception"]["values"][0]["stacktrace"]["frames"],
            Json::parse(R"([{"instruction_addr":"0x7f0011223344"},{"instruction_addr":"0x1a2b"}])"));
}

// The records these tests write are named after made-up engines, none of
// which runs.
bool none_runs(std::int64_t) { return false; }

// The reporter is declared last and so is destroyed first, while the sender's shared state and the
// directory still exist. Tests call start_reporter themselves, after they have set up replies and
// files.
class EarlierRecords : public ::testing::Test {
 protected:
  void start_reporter() {
    reporter = std::make_unique<CrashReporter>(CrashScope{}, std::make_unique<test::ScriptedSender>(shared));
  }
  std::size_t sent() {
    std::lock_guard lock(shared->mutex);
    return shared->envelopes.size();
  }

  platform::testing::TempDir dir;
  std::shared_ptr<test::ScriptedSender::Shared> shared = std::make_shared<test::ScriptedSender::Shared>();
  std::unique_ptr<CrashReporter> reporter;
};

TEST_F(EarlierRecords, AreSentOnceAndDeletedAfterTheServiceTookThem) {
  // The running engine's own record is empty at this point, like engine-2.crash, and is told apart
  // by its path alone.
  const auto own = own_crash_record_path(dir.path());
  const auto record = dir.write("engine-1.crash", record_text());
  const auto empty = dir.write("engine-2.crash", "");
  const auto broken = dir.write("engine-3.crash", "corvane-crash-record 1\nsignal 11\n");
  // One byte over the limit is enough for a file to be treated as malformed.
  const auto huge = dir.write("engine-4.crash", std::string(MAX_CRASH_RECORD_BYTES + 1, 'x'));
  const auto mine = dir.write(own.filename().string(), "");
  const auto unrelated = dir.write("notes.txt", "keep");
  start_reporter();
  base::log::Capture capture;
  send_earlier_crash_records(*reporter, dir.path(), own, "abc123", none_runs);
  // Deletion waits for the service's answer, so the files can be checked only after the flush.
  ASSERT_TRUE(reporter->flush(20s));

  EXPECT_EQ(sent(), 1u);
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_FALSE(std::filesystem::exists(empty));
  EXPECT_FALSE(std::filesystem::exists(broken));
  EXPECT_FALSE(std::filesystem::exists(huge));
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(unrelated));
  const auto lines = capture.messages("corvane.crash_reporting");
  // The two messages belong to the broken and the oversized file; the empty one is removed without
  // such a message.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("Removed a malformed crash record", 0) == 0; }),
            2);
}

TEST_F(EarlierRecords, ARecordTheServiceRefusedStaysAndOnlyTheNewestFiveGo) {
  shared->replies = {HttpResponse{500}};
  for (int i = 0; i < 7; ++i) {
    // The temporary string behind c_str() lives until the end of this statement, and record_text
    // copies it before then.
    const auto path = dir.write("engine-" + std::to_string(10 + i) + ".crash", record_text(11, "abc123", "{}",
                                                                                        ("frame +0x" + std::to_string(i + 1) + "\n").c_str()));
    // Ages run from 7 hours for engine-10 down to 1 hour for engine-16, which makes 12 to 16 the
    // newest five.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(7 - i));
  }
  start_reporter();
  send_earlier_crash_records(*reporter, dir.path(), own_crash_record_path(dir.path()), "abc123", none_runs);
  ASSERT_TRUE(reporter->flush(20s));
  // The limit counts records sent, not records accepted: the refusals do not let the older two
  // move up.
  EXPECT_EQ(sent(), 5u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "engine-10.crash"));  // the oldest two are dropped
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "engine-11.crash"));
  // A refused record stays on disk, so a later start can send it again.
  for (int i = 12; i < 17; ++i) EXPECT_TRUE(std::filesystem::exists(dir.path() / ("engine-" + std::to_string(i) + ".crash")));
}

// A second engine's start leaves the records of engines still running
// alone, the empty one each keeps open as much as a full one; only those of
// ended engines are sent or removed.
TEST_F(EarlierRecords, AnotherRunningEnginesRecordIsLeftAlone) {
  struct Case {
    const char* file;
    bool full;
    bool lives;
    bool kept;
    std::size_t sent;
  };
  // Rows 21 and 22 belong to living engines, one empty and one full, and neither is touched. For
  // ended engines the empty record is removed unsent and the full one is sent, then deleted.
  const Case cases[] = {
      {"engine-21.crash", false, true, true, 0},
      {"engine-22.crash", true, true, true, 0},
      {"engine-23.crash", false, false, false, 0},
      {"engine-24.crash", true, false, false, 1},
      {"engine-x.crash", false, true, false, 0},  // no engine named: an empty record is removed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    shared->envelopes.clear();
    const auto path = dir.write(c.file, c.full ? record_text() : "");
    start_reporter();
    // The process number comes from the file name. In the last row lives is true, but "x" gives no
    // number to ask about.
    const auto running = [&](std::int64_t pid) { return c.lives && pid >= 21 && pid <= 24; };
    send_earlier_crash_records(*reporter, dir.path(), own_crash_record_path(dir.path()), "abc123", running);
    ASSERT_TRUE(reporter->flush(20s));
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(std::filesystem::exists(path), c.kept);
    // The reporter is destroyed before the next round clears the envelopes, and the file is
    // removed so that a kept record does not count in the next case.
    reporter.reset();
    std::filesystem::remove(path);
  }
}

// The operating system's answer: this test's own process runs, so its
// empty record stays.
TEST_F(EarlierRecords, ARecordOfThisRunningProcessStaysWhenItIsNotOurOwn) {
  const auto live = dir.write("engine-" + std::to_string(::getpid()) + ".crash", "");
  start_reporter();
  // engine-0.crash is named as the own record, so this process's file is not skipped for being
  // ours. With no check passed in, the default one decides.
  send_earlier_crash_records(*reporter, dir.path(), dir.path() / "engine-0.crash", "abc123");
  ASSERT_TRUE(reporter->flush(20s));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(process_is_running(::getpid()));
  // POSIX kill takes 0 and negative numbers to mean process groups, so a check built on it could
  // report them as running; neither names a single process.
  EXPECT_FALSE(process_is_running(0));
  EXPECT_FALSE(process_is_running(-5));
}

}  // namespace
}  // namespace corvane
