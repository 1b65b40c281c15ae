#include "runner/log/native_log.h"

#include <sys/stat.h>
#include <time.h>

#include <array>
#include <chrono>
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

using runner::NativeLog;

// Where secrets.json lies relative to the program's folder.
enum class Place { None, Beside, OneUp, FiveUp };

struct SwitchCase {
  const char* name;
  const char* built;
  Place place;
  std::string secrets;
  bool enabled;
};

TEST(NativeLogSwitch, TheBuildValueDecidesWhenClearElseSecretsJsonMaySwitchItOff) {
  const std::string no = R"({"ENABLE_FILE_LOGGING": "No"})";
  const std::array cases{
      SwitchCase{"shipped value, secrets not read", "false", Place::Beside, R"({"ENABLE_FILE_LOGGING": "true"})",
                 false},
      SwitchCase{"0", "0", Place::None, "", false},
      SwitchCase{"NO in capitals", "NO", Place::None, "", false},
      SwitchCase{"empty is on", "", Place::Beside, no, true},
      SwitchCase{"TRUE is on", "TRUE", Place::Beside, no, true},
      SwitchCase{"1", "1", Place::Beside, no, true},
      SwitchCase{"yes", "yes", Place::Beside, no, true},
      SwitchCase{"unclear, no file", "maybe", Place::None, "", true},
      SwitchCase{"unclear, No beside the program", "maybe", Place::Beside, no, false},
      SwitchCase{"unclear, No one folder up", "maybe", Place::OneUp, no, false},
      SwitchCase{"unclear, false five folders up", "maybe", Place::FiveUp, R"({"ENABLE_FILE_LOGGING": "FALSE"})",
                 false},
      SwitchCase{"unclear, 0", "maybe", Place::Beside, R"({"ENABLE_FILE_LOGGING": "0"})", false},
      SwitchCase{"off is not an off value", "maybe", Place::Beside, R"({"ENABLE_FILE_LOGGING": "off"})", true},
      SwitchCase{"a JSON false is no string", "maybe", Place::Beside, R"({"ENABLE_FILE_LOGGING": false})", true},
      SwitchCase{"the name is case-sensitive", "maybe", Place::Beside, R"({"enable_file_logging": "no"})", true},
      SwitchCase{"empty file", "maybe", Place::Beside, "", true},
      SwitchCase{"broken JSON", "maybe", Place::Beside, R"({"ENABLE_FILE_LOGGING": "no")", true},
      SwitchCase{"not an object", "maybe", Place::Beside, R"(["ENABLE_FILE_LOGGING", "no"])", true},
      SwitchCase{"over 1 MiB", "maybe", Place::Beside, no + std::string(1048576, ' '), true},
  };
  for (const auto& c : cases) {
    platform::testing::TempDir dir;
    const auto folder = dir.path() / "a" / "b" / "c" / "d" / "e" / "f";
    std::filesystem::create_directories(folder);
    std::optional<std::filesystem::path> file;
    if (c.place == Place::Beside) file = folder / "secrets.json";
    if (c.place == Place::OneUp) file = dir.path() / "a" / "b" / "c" / "d" / "e" / "secrets.json";
    if (c.place == Place::FiveUp) file = dir.path() / "a" / "secrets.json";
    if (file) std::ofstream(*file, std::ios::binary) << c.secrets;
    EXPECT_EQ(runner::IsNativeFileLoggingEnabled(c.built, folder / "ovelin_dareduziv"), c.enabled) << c.name;
  }
}

TEST(NativeLogSwitch, TheFirstFileThatOpensIsTheOneUsed) {
  platform::testing::TempDir dir;
  const auto folder = dir.path() / "a" / "b" / "c" / "d" / "e" / "f";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "secrets.json") << R"({"ENABLE_FILE_LOGGING": "yes"})";
  std::ofstream(dir.path() / "a" / "b" / "c" / "d" / "e" / "secrets.json") << R"({"ENABLE_FILE_LOGGING": "no"})";
  EXPECT_TRUE(runner::IsNativeFileLoggingEnabled("maybe", folder / "ovelin_dareduziv"));
  EXPECT_TRUE(runner::IsNativeFileLoggingEnabled("maybe", ""));
}

// Local time is UTC here; the log starts at 2024-05-01 08:30:05.
class NativeLogFile : public ::testing::Test {
 protected:
  NativeLogFile() : tz_{{"TZ", "UTC"}} { tzset(); }
  ~NativeLogFile() override { tzset(); }

  NativeLog::Settings settings(bool enabled) {
    NativeLog::Settings settings;
    settings.file_logging_enabled = [enabled] { return enabled; };
    settings.logs_folder = dir_.path() / "state" / "Ovelin" / "Ovelin Dareduziv" / "logs";
    settings.temp_folder = dir_.path() / "tmp";
    settings.current_folder = dir_.path() / "cwd";
    settings.clock = [] { return std::chrono::system_clock::from_time_t(1714552205); };
    settings.debug_output = [this](std::string_view line) { debug_.emplace_back(line); };
    std::filesystem::create_directories(settings.temp_folder);
    std::filesystem::create_directories(settings.current_folder);
    return settings;
  }

  static std::vector<std::string> fileLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  platform::env::ScopedEnv tz_;
  platform::testing::TempDir dir_;
  std::vector<std::string> debug_;
};

TEST_F(NativeLogFile, EveryLineGoesToTheDebugOutputAndTheFile) {
  NativeLog log(settings(true));
  log.StartNativeLog();
  log.NativeLogPrintf("[Session] Session %s", "locked");
  const auto path = dir_.path() / "state" / "Ovelin" / "Ovelin Dareduziv" / "logs" / "native_2024-05-01T08-30-05.log";
  EXPECT_EQ(log.filePath(), path);
  EXPECT_EQ(fileLines(path), (std::vector<std::string>{"=== Native log started at 2024-05-01T08-30-05 ===",
                                                      "Log file: " + path.string(),
                                                      "[08:30:05] [NativeLog] Logging initialized from main()",
                                                      "[08:30:05] [Session] Session locked"}));
  EXPECT_EQ(debug_, (std::vector<std::string>{"[NativeLog] Logging initialized from main()", "[Session] Session locked"}));
}

TEST_F(NativeLogFile, ALongMessageIsCutTo1023Bytes) {
  NativeLog log(settings(true));
  const std::string long_text(2000, 'x');
  log.NativeLogPrintf("%s", long_text.c_str());
  ASSERT_EQ(debug_.size(), 1u);
  EXPECT_EQ(debug_[0], std::string(1023, 'x'));
  EXPECT_EQ(fileLines(log.filePath()).back(), "[08:30:05] " + std::string(1023, 'x'));
}

TEST_F(NativeLogFile, TheFileFallsBackToTheTemporaryThenTheCurrentFolder) {
  auto blocked = settings(true);
  // A file where the log folder would go.
  std::ofstream(dir_.path() / "state") << "x";
  NativeLog in_temp(blocked);
  in_temp.InitNativeLog();
  EXPECT_EQ(in_temp.filePath(), dir_.path() / "tmp" / "ovelin_native_2024-05-01T08-30-05.log");

  blocked.temp_folder = dir_.path() / "no" / "such" / "folder";
  NativeLog in_current(blocked);
  in_current.InitNativeLog();
  EXPECT_EQ(in_current.filePath(), dir_.path() / "cwd" / "ovelin_native_2024-05-01T08-30-05.log");
  EXPECT_EQ(fileLines(in_current.filePath()).front(), "=== Native log started at 2024-05-01T08-30-05 ===");
}

// Other accounts of the machine may look into the user's folders and into
// the shared temporary one.
TEST_F(NativeLogFile, TheLogIsTheUsersAloneWhereverItLands) {
  const mode_t umask_before = ::umask(022);
  auto in_logs = settings(true);
  std::filesystem::create_directories(in_logs.logs_folder);
  std::filesystem::permissions(in_logs.logs_folder, std::filesystem::perms(0755));
  NativeLog log(in_logs);
  log.InitNativeLog();
  ASSERT_FALSE(log.filePath().empty());
  EXPECT_EQ(std::filesystem::status(in_logs.logs_folder).permissions(), std::filesystem::perms(0700));
  EXPECT_EQ(std::filesystem::status(log.filePath()).permissions(), std::filesystem::perms(0600));

  // In the temporary folder the name is taken by a link to another file:
  // the log goes on to the next place and the link's target is untouched.
  auto blocked = settings(true);
  std::ofstream(dir_.path() / "state-blocked") << "x";
  blocked.logs_folder = dir_.path() / "state-blocked" / "logs";
  const std::filesystem::path target = dir_.path() / "someone-elses.txt";
  std::ofstream(target) << "theirs";
  std::filesystem::create_symlink(target, dir_.path() / "tmp" / "ovelin_native_2024-05-01T08-30-05.log");
  NativeLog fallen(blocked);
  fallen.InitNativeLog();
  EXPECT_EQ(fallen.filePath(), dir_.path() / "cwd" / "ovelin_native_2024-05-01T08-30-05.log");
  EXPECT_EQ(std::filesystem::status(fallen.filePath()).permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(fileLines(target), std::vector<std::string>{"theirs"});
  ::umask(umask_before);
}

TEST_F(NativeLogFile, WithFileLoggingOffNothingIsWritten) {
  bool asked = false;
  auto off = settings(false);
  off.file_logging_enabled = [&asked] {
    asked = true;
    return false;
  };
  NativeLog log(off);
  log.NativeLogPrintf("[UiTask] %d", 1);
  log.StartNativeLog();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(log.filePath().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "state"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "tmp"));
  EXPECT_EQ(debug_, (std::vector<std::string>{"[UiTask] 1", "[NativeLog] Logging initialized from main()"}));
}

}  // namespace
