/*
 * Checks how a storage folder is worked out from an environment, a platform token and a home path,
 * which are passed in so that one Linux run also covers the Windows and macOS layouts. The order
 * under test is the override variable, then the platform layout, then a fallback folder. A table
 * drives the layouts, and single tests cover tilde expansion, injected against process
 * environment, and the default log and recordings folders.
 */
#include "corvane/config/user_paths.h"

#include <gtest/gtest.h>

#include <array>

#include "corvane/config/host_platform.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using Env = std::map<std::string, std::string>;

struct PathCase {
  // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string subdirectory;
  // The whole environment the resolver sees: a variable missing here counts as unset.
  Env environ;
  std::string platform;
  // Compared as text, so separators count: a Windows layout has backslashes even behind a POSIX
  // home, as in /home/ana\AppData.
  std::string expected;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class UserStorageDir : public ::testing::TestWithParam<PathCase> {};

TEST_P(UserStorageDir, BuildsTheLayoutOfThePlatform) {
  const auto& c = GetParam();
  UserPathInputs inputs{c.environ, c.platform, std::filesystem::path("/home/ana")};
  std::string env_var = c.subdirectory == "logs" ? "LOG_DIR" : "RECORDINGS_DIR";
  EXPECT_EQ(resolve_user_storage_dir(c.subdirectory, env_var, "/src/tree/out", inputs).string(), c.expected);
}

// An override is trimmed at its ends and then used as given, with no product folders added and no
// step to an absolute path. One made of blanks counts as unset, so the platform layout applies; a
// relative XDG value is passed over in the same way. On macOS the exact name logs gets no last
// folder of its own, while Logs does.
INSTANTIATE_TEST_SUITE_P(
    Layouts, UserStorageDir,
    ::testing::Values(
        PathCase{"OverrideTrimmedNoLeaf", "logs", {{"LOG_DIR", "  /data/engine logs \t"}}, "nt", "/data/engine logs"},
        PathCase{"OverrideBlanksIgnored", "logs", {{"LOG_DIR", "   "}, {"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}},
                 "nt", "C:\\Users\\ana\\AppData\\Local\\Ovelin\\Ovelin Dareduziv\\logs"},
        PathCase{"OverrideNotMadeAbsolute", "recordings", {{"RECORDINGS_DIR", "rel/dir"}}, "darwin", "rel/dir"},
        PathCase{"WindowsLocalAppData", "recordings", {{"LOCALAPPDATA", " C:\\Users\\ana\\AppData\\Local "}}, "nt",
                 "C:\\Users\\ana\\AppData\\Local\\Ovelin\\Ovelin Dareduziv\\recordings"},
        PathCase{"WindowsWithoutLocalAppDataUsesHome", "logs", {}, "nt",
                 "/home/ana\\AppData\\Local\\Ovelin\\Ovelin Dareduziv\\logs"},
        PathCase{"WindowsTrailingSeparator", "logs", {{"LOCALAPPDATA", "D:\\Local\\"}}, "nt",
                 "D:\\Local\\Ovelin\\Ovelin Dareduziv\\logs"},
        PathCase{"MacLogs", "logs", {}, "darwin", "/home/ana/Library/Logs/Ovelin/Ovelin Dareduziv"},
        PathCase{"MacRecordings", "recordings", {}, "darwin",
                 "/home/ana/Library/Application Support/Ovelin/Ovelin Dareduziv/recordings"},
        PathCase{"MacLogsOtherCaseIsALeaf", "Logs", {}, "darwin",
                 "/home/ana/Library/Application Support/Ovelin/Ovelin Dareduziv/Logs"},
        PathCase{"LinuxLogsDefaultState", "logs", {}, "linux", "/home/ana/.local/state/Ovelin/Ovelin Dareduziv/logs"},
        PathCase{"LinuxLogsXdgState", "logs", {{"XDG_STATE_HOME", "/xdg/state"}}, "linux",
                 "/xdg/state/Ovelin/Ovelin Dareduziv/logs"},
        PathCase{"LinuxRecordingsXdgData", "recordings", {{"XDG_DATA_HOME", "/xdg/data"}}, "linux",
                 "/xdg/data/Ovelin/Ovelin Dareduziv/recordings"},
        PathCase{"LinuxRelativeXdgIgnored", "recordings", {{"XDG_DATA_HOME", "rel"}}, "linux",
                 "/home/ana/.local/share/Ovelin/Ovelin Dareduziv/recordings"},
        PathCase{"PosixIsTheSourceTree", "logs", {}, "posix", "/src/tree/out"},
        PathCase{"UnknownTokenIsTheSourceTree", "recordings", {}, "java", "/src/tree/out"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tilde stands for HOME of the process, not for the injected home; the two differ here so that
// a mix-up shows. The leading blank proves that trimming comes before the tilde is looked for.
TEST(UserStorageDirOverride, LeadingTildeIsTheUsersHome) {
  platform::env::ScopedEnv env;
  env.put("HOME", "/home/real-user");
  UserPathInputs inputs{Env{{"LOG_DIR", " ~/engine-logs"}}, "darwin", std::filesystem::path("/not/used")};
  EXPECT_EQ(resolve_user_storage_dir("logs", "LOG_DIR", "/src", inputs), "/home/real-user/engine-logs");
  inputs.environ = Env{{"LOG_DIR", "~"}};
  EXPECT_EQ(resolve_user_storage_dir("logs", "LOG_DIR", "/src", inputs), "/home/real-user");
}

// An injected environment replaces that of the process even when it is empty. Either process value
// would change the result if it leaked through.
TEST(UserStorageDirOverride, InjectedEnvironmentHidesTheProcessEnvironment) {
  platform::env::ScopedEnv env;
  env.put("LOG_DIR", "/process/logs");
  env.put("LOCALAPPDATA", "C:\\process");
  UserPathInputs inputs{Env{}, "nt", std::filesystem::path("C:\\Users\\ana")};
  EXPECT_EQ(resolve_user_storage_dir("logs", "LOG_DIR", "/src", inputs).string(),
            "C:\\Users\\ana\\AppData\\Local\\Ovelin\\Ovelin Dareduziv\\logs");
}

// The override is found before any platform layout is tried, so this result does not depend on the
// host.
TEST(UserStorageDirOverride, ProcessEnvironmentIsUsedWithoutInjection) {
  platform::env::ScopedEnv env;
  env.put("RECORDINGS_DIR", "/process/recordings");
  EXPECT_EQ(resolve_user_storage_dir("recordings", "RECORDINGS_DIR", "/src"), "/process/recordings");
}

// The fallback here is the engine folder with logs added, whereas resolve_user_storage_dir returns
// its fallback unchanged.
TEST(DefaultLogDir, UsesLogDirThenThePlatformLayoutThenTheEngineFolder) {
  EXPECT_EQ(default_log_dir(UserPathInputs{Env{{"LOG_DIR", "/app/logs"}}, "nt", std::nullopt}, "/engine"),
            "/app/logs");
  EXPECT_EQ(default_log_dir(UserPathInputs{Env{}, "darwin", std::filesystem::path("/Users/ana")}, "/engine"),
            "/Users/ana/Library/Logs/Ovelin/Ovelin Dareduziv");
  EXPECT_EQ(default_log_dir(UserPathInputs{Env{}, "posix", std::nullopt}, "/engine"), "/engine/logs");
}

TEST(DefaultRecordingsDir, UsesRecordingsDirThenThePlatformLayoutThenTheEngineFolder) {
  EXPECT_EQ(default_recordings_dir(UserPathInputs{Env{{"RECORDINGS_DIR", "/app/recs"}}, "nt", std::nullopt}, "/engine"),
            "/app/recs");
  EXPECT_EQ(default_recordings_dir(UserPathInputs{Env{}, "darwin", std::filesystem::path("/Users/ana")}, "/engine"),
            "/Users/ana/Library/Application Support/Ovelin/Ovelin Dareduziv/recordings");
  EXPECT_EQ(default_recordings_dir(UserPathInputs{Env{}, "posix", std::nullopt}, "/engine"), "/engine/recordings");
}

// Tied to a Linux host. The token is spelt as in the table rows that use the XDG folders.
TEST(HostPlatform, LinuxBuildReportsLinux) {
  EXPECT_FALSE(is_windows());
  EXPECT_FALSE(is_macos());
  EXPECT_TRUE(is_linux());
  EXPECT_EQ(operating_system(), "linux");
  EXPECT_EQ(host_platform_token(), "linux");
}

}  // namespace
}  // namespace corvane
