#include "runner/log/crash_log.h"

#include <signal.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

TEST(CrashLog, TheLineCarriesTimeCodeAndAddress) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 1;
  local.tm_hour = 8;
  local.tm_min = 30;
  local.tm_sec = 5;
  EXPECT_EQ(runner::crashLine(SIGSEGV, reinterpret_cast<const void*>(0x7f12ab), local),
            "[2024-05-01 08:30:05] ExceptionCode=0x0000000B ExceptionAddress=0x7f12ab\n");
  EXPECT_EQ(runner::crashLine(SIGABRT, nullptr, local),
            "[2024-05-01 08:30:05] ExceptionCode=0x00000006 ExceptionAddress=(nil)\n");
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The lines of the crash log; each must have the crash line's shape.
std::vector<std::string> crashLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);) {
    // "[YYYY-MM-DD HH:MM:SS]", " ExceptionCode=0x", 8 digits, " ExceptionAddress=".
    const bool shaped = line.size() > 64 && line[0] == '[' && line[20] == ']' &&
                        line.compare(21, 17, " ExceptionCode=0x") == 0 &&
                        line.compare(46, 18, " ExceptionAddress=") == 0;
    EXPECT_TRUE(shaped) << line;
    lines.push_back(line);
  }
  return lines;
}

struct CrashCase {
  int signal_number;
  const char* code;
};

// A threadsafe death test runs its test again in a new process: the folder
// is the first run's, handed down in the environment.
class CrashLogTest : public ::testing::Test {
 protected:
  static constexpr const char* kFolderVariable = "RUNNER_CRASH_LOG_TEST_FOLDER";

  CrashLogTest() : folder_(inheritedOrOwnFolder(own_)), handed_down_(Vars{{kFolderVariable, folder_.string()}}) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  // True in the test's first process, false in a death test's re-run.
  bool firstRun() const { return own_.has_value(); }

  std::optional<platform::testing::TempDir> own_;
  std::filesystem::path folder_;

 private:
  using Vars = platform::env::ScopedEnv::Vars;

  static std::filesystem::path inheritedOrOwnFolder(std::optional<platform::testing::TempDir>& own) {
    if (const char* inherited = std::getenv(kFolderVariable)) return inherited;
    return own.emplace().path();
  }

  platform::env::ScopedEnv handed_down_;
};

TEST_F(CrashLogTest, AFatalSignalAppendsOneLineAndTheProcessStillDiesOfIt) {
  const std::array cases{CrashCase{SIGSEGV, "0000000B"}, CrashCase{SIGABRT, "00000006"}, CrashCase{SIGFPE, "00000008"}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          runner::installCrashLog(folder_);
          ::raise(c.signal_number);
        },
        ::testing::KilledBySignal(c.signal_number), "")
        << c.code;
  }
  // Checked once all have died: a death test's process runs the code
  // before its own statement too.
  const std::vector<std::string> lines = crashLines(readAll(folder_ / runner::kCrashLogName));
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i].substr(38, 8), cases[i].code) << lines[i];
}

TEST_F(CrashLogTest, ALinkPlantedUnderTheLogsNameIsNotFollowed) {
  if (firstRun()) {
    std::ofstream(folder_ / "victim") << "kept\n";
    std::filesystem::create_symlink(folder_ / "victim", folder_ / runner::kCrashLogName);
  }
  EXPECT_EXIT(
      {
        runner::installCrashLog(folder_);
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(readAll(folder_ / "victim"), "kept\n");
}

}  // namespace
