#include "platform/fault_handler/fault_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {
namespace {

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
  std::abort();
}

TEST(FaultHandlerThreadsDeathTest, ReportsEveryThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(die_with_a_second_thread_alive(), ::testing::KilledBySignal(SIGABRT),
              "Fatal fault: SIGABRT.*Thread [0-9]+ \\(most recent call first\\).*Thread [0-9]+ \\(most recent "
              "call first\\)");
}

TEST(FaultHandlerAccessDeathTest, RealAccessViolationIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        enable_fault_handler();
        // A page that may not be touched: a genuine access violation.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "Fatal fault: SIGSEGV");
}

}  // namespace
}  // namespace platform
