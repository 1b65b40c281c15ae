/*
 * Kills child processes on purpose and checks what the fault handler leaves behind: the report on
 * standard error, the signal the child dies of and the crash record file. The fatal statements run
 * inside EXPECT_EXIT, so the test process survives to look at the results. The last test ends
 * without a fault and checks that the record file goes away again.
 */
#include "platform/fault_handler/fault_handler.h"
#include "platform/tests/fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// The report text serves as the expected start of the report and as the test name, so it must stay
// free of blanks and punctuation.
struct FaultCase {
  int signal;
  const char* report;  // start of the report line
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.report; }

class FaultHandlerDeathTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(FaultHandlerDeathTest, WritesTheStackThenDiesOfTheSameSignal) {
  const auto& c = GetParam();
  // KilledBySignal needs the child to be ended by the signal itself; a handler that wrote its
  // report and then called exit would fail here.
  EXPECT_EXIT(
      {
        enable_fault_handler();
        enable_fault_handler();  // a second call is harmless
        ::raise(c.signal);
      },
      ::testing::KilledBySignal(c.signal), std::string("Fatal fault: ") + c.report + ".*most recent call first");
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultHandlerDeathTest,
                         ::testing::Values(FaultCase{SIGSEGV, "SIGSEGV"}, FaultCase{SIGILL, "SIGILL"},
                                           FaultCase{SIGABRT, "SIGABRT"}, FaultCase{SIGBUS, "SIGBUS"},
                                           FaultCase{SIGFPE, "SIGFPE"}),
                         [](const auto& info) { return std::string(info.param.report); });

// Blocks a helper thread until the process dies.
void die_with_a_second_thread_alive() {
  enable_fault_handler();
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  // The helper holds the mutex from setting `started` until cv.wait releases it. The main thread
  // can therefore see `started` only once the helper is waiting, and the always-false condition
  // keeps it there through any wakeup.
  std::thread helper([&] {
    std::unique_lock lock(mu);
    started = true;
    cv.notify_all();
    cv.wait(lock, [] { return false; });
  });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return started; });
  }
  // Does not return, so the destructor of the still joinable thread, which would call
  // std::terminate, is never reached.
  std::abort();
}

TEST(FaultHandlerThreadsDeathTest, ReportsEveryThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The thread heading must appear twice, once for the aborting thread and once for the helper.
  EXPECT_EXIT(die_with_a_second_thread_alive(), ::testing::KilledBySignal(SIGABRT),
              "Fatal fault: SIGABRT.*Thread [0-9]+ \\(most recent call first\\).*Thread [0-9]+ \\(most recent "
              "call first\\)");
}

TEST(FaultHandlerAccessDeathTest, RealAccessViolationIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The signal comes from a faulting instruction here, not from raise. The volatile access keeps
  // the compiler from dropping the store.
  EXPECT_EXIT(
      {
        enable_fault_handler();
        // A page that may not be touched: a genuine access violation.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "Fatal fault: SIGSEGV");
}

TEST(FaultHandlerCrashRecordDeathTest, AFatalSignalLeavesAWholeRecordForTheNextRun) {
  // Forked without a new start, so the dying child writes where this test
  // reads.
  GTEST_FLAG_SET(death_test_style, "fast");
  const testing::TempDir dir;
  const std::filesystem::path record = dir.path() / "engine-1.crash";
  // Exit code 3 makes a record that could not be set up fail the signal check. The child ends
  // without running destructors, so the folder outlives it and can be read below.
  EXPECT_EXIT(
      {
        enable_fault_handler();
        if (!set_crash_record(record, R"({"app":"ovelin-corvane"})")) std::_Exit(3);
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "Fatal fault: SIGSEGV");
  std::ifstream in(record);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string head = std::string(kCrashRecordMagic) + "\nsignal 11\nthread ";
  // rfind with position 0 tests whether the text starts with `head`. Signal 11 is SIGSEGV on
  // Linux.
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_NE(text.find("\nbuild " + program_build_id() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ntags {\"app\":\"ovelin-corvane\"}\nframe "), std::string::npos) << text;
  EXPECT_NE(text.find("\nframe +0x"), std::string::npos) << text;  // a frame of the program itself
  // The closing line shows that the record was written to its end.
  EXPECT_EQ(text.substr(text.size() - 4), "end\n");
}

TEST(FaultHandlerCrashRecord, ACleanEndRemovesTheRecordFile) {
  const testing::TempDir dir;
  const std::filesystem::path record = dir.path() / "engine-2.crash";
  ASSERT_TRUE(set_crash_record(record, "{}"));
  EXPECT_TRUE(std::filesystem::exists(record));
  // The file is created when the record is set and stays empty while nothing has crashed.
  EXPECT_EQ(std::filesystem::file_size(record), 0u);
  clear_crash_record();
  EXPECT_FALSE(std::filesystem::exists(record));
  // The parent folder does not exist and is not created, so the call reports failure.
  EXPECT_FALSE(set_crash_record(dir.path() / "missing" / "engine-3.crash", "{}"));
  EXPECT_NE(program_build_id(), "unknown");
}

}  // namespace
}  // namespace platform
