/*
 * Checks how the test-mode arguments turn into a port and a token. The port test feeds in argument
 * lists and expects the default, 9876, when none holds a usable number. The token tests write real
 * files with chosen permissions, since the file's mode decides whether it is accepted, and pass
 * the environment's value in as a parameter. Each token case also states which warning, if any,
 * must come with the result.
 */
#include "app/shell/test_mode/test_mode_args.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An unusable value is passed over and the search goes on: "abc" fails, so 9900 from the next
// argument wins. 0, 65536 and -1 are out of range, and "80x" is refused whole instead of being
// read as 80. In "a=7000" the number after the second equals sign counts. Of two good values the
// first is kept, so 7000 beats 7001.
TEST(TestModeArgsTest, ThePortIsTheFirstThatParses) {
  struct Case {
    std::vector<std::string> args;
    std::uint16_t port;
  };
  const std::array cases{
      Case{{"--test-mode"}, 9876},
      Case{{"--test-mode-port=abc", "--test-mode-port=9900"}, 9900},
      Case{{"--test-mode-port=0"}, 9876},
      Case{{"--test-mode-port=65536"}, 9876},
      Case{{"--test-mode-port=-1", "--test-mode-port=80x"}, 9876},
      Case{{"--test-mode-port=a=7000"}, 7000},
      Case{{"--test-mode-port=7000", "--test-mode-port=7001"}, 7000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::TestModeArgs::parse(c.args).port, c.port) << ::testing::PrintToString(c.args);
  }
}

// Gives each test a folder of its own for token files.
class TokenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs at the same time out of each other's folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("test_mode_token_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // Read-only files go too, because deleting a file takes write permission on its folder, not on
  // the file.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes a new file with exactly the given mode and returns its path. The counter keeps names
  // apart, so one test can hold several files.
  std::string file(const std::string& content, mode_t mode) {
    const auto path = folder_ / ("token" + std::to_string(files_++));
    // The temporary stream closes at the end of this statement, so the content is written before
    // the mode is set; a mode of 0400 set earlier could block the write. Setting the mode
    // separately also keeps the umask out of it.
    std::ofstream(path) << content;
    ::chmod(path.c_str(), mode);
    return path.string();
  }

  std::filesystem::path folder_;
  int files_ = 0;
};

// The sources rank as file, environment, command line. A file that is refused for its mode ends
// the search: that case also offers "env" and "arg" and still gets no token.
TEST_F(TokenFileTest, TheTokenComesFromAnOwnerOnlyFileTheEnvironmentOrWithAWarningTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> environment;
    std::optional<std::string> token;
    // The start of the one warning, or none.
    const char* warning;
  };
  const std::string owner_only = "--test-mode-token-file=" + file("s3cret\n", 0600);
  // Spaces in front and the newline behind must both go, leaving "r0".
  const std::string read_only = "--test-mode-token-file=" + file("  r0\n", 0400);
  // Mode 0640 lets the group read the file, which is enough for a refusal although the content is
  // a usable token.
  const std::string group_readable = "--test-mode-token-file=" + file("s3cret", 0640);
  const std::string empty = "--test-mode-token-file=" + file("\n", 0600);
  // Only the path is built; nothing creates this file.
  const std::string missing = "--test-mode-token-file=" + (folder_ / "absent").string();
  const std::array cases{
      Case{"an owner-only file", {owner_only}, std::nullopt, "s3cret", nullptr},
      Case{"a read-only file, trimmed", {read_only}, std::nullopt, "r0", nullptr},
      Case{"the file wins over the rest", {owner_only, "--test-mode-token=arg"}, "env", "s3cret", nullptr},
      Case{"a file others may read is refused",
           {group_readable, "--test-mode-token=arg"},
           "env",
           std::nullopt,
           "[Main] test-mode token file refused: it may be read or written by other users"},
      Case{"a missing file is refused",
           {missing},
           std::nullopt,
           std::nullopt,
           "[Main] test-mode token file refused: it cannot be opened"},
      Case{"an empty file is no token", {empty}, std::nullopt, std::nullopt, nullptr},
      Case{"the environment", {"--test-mode-token=arg"}, "env", "env", nullptr},
      Case{"an empty environment value is none", {}, "", std::nullopt, nullptr},
      Case{"the command line warns",
           {"--test-mode-token=arg"},
           std::nullopt,
           "arg",
           "[Main] WARNING: --test-mode-token= shows the token to every local user"},
      Case{"an empty argument is no token", {"--test-mode-token="}, std::nullopt, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    const app::TestModeArgs parsed = app::TestModeArgs::parse(c.args, c.environment);
    EXPECT_EQ(parsed.token, c.token) << c.name;
    // A null warning means there must be none at all; otherwise exactly one is expected.
    if (c.warning == nullptr) {
      EXPECT_TRUE(parsed.warnings.empty()) << c.name;
    } else {
      ASSERT_EQ(parsed.warnings.size(), 1u) << c.name;
      // Only the beginning is compared, so the rest of the warning may change without breaking the
      // test.
      EXPECT_TRUE(parsed.warnings[0].starts_with(c.warning)) << c.name << ": " << parsed.warnings[0];
    }
  }
}

}  // namespace
