#include "platform/process/process_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

#include "platform/process/current_process.h"

namespace platform::process {
namespace {

TEST(ProcessWatch, WaitReturnsOnceTheWatchedProcessHasEnded) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  auto watch = make_process_watch();
  ASSERT_TRUE(watch->open(child));
  ::kill(child, SIGKILL);
  watch->wait();  // returns: the child is gone (a zombie until reaped)
  watch->close();
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(ProcessWatch, IdsThatNameNoLiveProcessCannotBeOpened) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // reaped: the id names nothing now
  auto watch = make_process_watch();
  for (std::int64_t pid : std::initializer_list<std::int64_t>{0, -1, std::numeric_limits<std::int64_t>::max(),
                                                              static_cast<std::int64_t>(child)}) {
    EXPECT_FALSE(watch->open(pid)) << pid;
  }
  watch->wait();  // nothing open: returns at once
  watch->close();
}

TEST(CurrentProcess, KnowsItsProgramAndParent) {
  EXPECT_EQ(executable_path().filename(), "platform_tests");
  EXPECT_EQ(process_id(), static_cast<int>(::getpid()));
  EXPECT_EQ(parent_process_id(), static_cast<int>(::getppid()));
}

}  // namespace
}  // namespace platform::process
