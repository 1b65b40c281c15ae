#include "runner/text_automation/foreground/process_executables.h"

#include <unistd.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

using runner::text_automation::ExecutableOfProcess;
using runner::text_automation::GetSelfExeName;
using runner::text_automation::RunningExeNames;

// A /proc of the test's own: process folders whose exe links name programs,
// one whose process ended (no link any more) and a folder that is no
// process.
class ProcessExecutables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    process(101, "/usr/bin/gedit");
    process(102, "/opt/browser/chromium (deleted)");
    process(103, "/usr/bin/gedit");
    std::filesystem::create_directories(root_ / "104");
    std::filesystem::create_directories(root_ / "self");
    std::filesystem::create_symlink("/usr/bin/nope", root_ / "self" / "exe");
  }
  void process(int pid, const char* program, const std::string& environment = {}) {
    std::filesystem::create_directories(root_ / std::to_string(pid));
    std::filesystem::create_symlink(program, root_ / std::to_string(pid) / "exe");
    if (!environment.empty()) std::ofstream(root_ / std::to_string(pid) / "environ") << environment;
  }

  QTemporaryDir dir_;
  std::filesystem::path root_;
};

TEST_F(ProcessExecutables, NamesAProcessByItsProgramFileAndAnEndedOneNotAtAll) {
  EXPECT_EQ(ExecutableOfProcess(101, root_).filename(), "gedit");
  EXPECT_EQ(ExecutableOfProcess(102, root_).filename(), "chromium");
  EXPECT_EQ(ExecutableOfProcess(104, root_).filename(), "");
  EXPECT_EQ(ExecutableOfProcess(105, root_).filename(), "");
  EXPECT_EQ(ExecutableOfProcess(0, root_).filename(), "");
  EXPECT_EQ(ExecutableOfProcess(-1, root_).filename(), "");
}

TEST(SelfExeName, IsTheFileNameOfTheRunningProgramFromAnyThread) {
  const std::string expected = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (std::string& name : seen) threads.emplace_back([&name] { name = GetSelfExeName(); });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& name : seen) EXPECT_EQ(name, expected);
  EXPECT_EQ(GetSelfExeName(), "text_automation_tests");
}

TEST_F(ProcessExecutables, ListsEveryReadableProcessOnce) {
  std::vector<std::string> names = RunningExeNames(root_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"chromium", "gedit", "gedit"}));
  EXPECT_TRUE(RunningExeNames(root_ / "missing").empty());
}

// A program of another desktop of the user's (another X display) is not
// running on this one; one whose display cannot be told is.
TEST_F(ProcessExecutables, LeavesOutTheProgramsOfAnotherDisplay) {
  using namespace std::string_literals;
  process(110, "/opt/ehr/eclinicalworks", "HOME=/home/a\0DISPLAY=:7\0LANG=C\0"s);
  process(111, "/usr/bin/gedit", "DISPLAY=:3\0"s);
  process(112, "/usr/bin/xterm", "HOME=/home/a\0"s);
  std::vector<std::string> names = RunningExeNames(root_, ":3");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"chromium", "gedit", "gedit", "gedit", "xterm"}));
  names = RunningExeNames(root_, ":7");
  EXPECT_NE(std::find(names.begin(), names.end(), "eclinicalworks"), names.end());
  EXPECT_EQ(std::count(names.begin(), names.end(), "gedit"), 2);
  // No display of its own: every one counts.
  EXPECT_EQ(RunningExeNames(root_, "").size(), 6u);
}

TEST(ProcessExecutablesOfThisSystem, NameThisProcess) {
  const std::string self = ExecutableOfProcess(::getpid()).filename().string();
  EXPECT_FALSE(self.empty());
  const std::vector<std::string> running = RunningExeNames();
  EXPECT_NE(std::find(running.begin(), running.end(), self), running.end());
}

}  // namespace
