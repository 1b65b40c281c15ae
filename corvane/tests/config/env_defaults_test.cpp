/*
 * Checks how a defaults file is merged into the environment an app hands over. Tests write a small
 * file into a temporary folder, seed a fake environment with the app's values, apply the file and
 * compare what is left. For preserved keys a non-empty app value wins, and for other keys the file
 * wins whenever it assigns one. The file shipped with the package is checked against the same list
 * of preserved keys, and the helpers that locate the program's folder and read optional values are
 * covered at the end.
 */
#include "corvane/config/env_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/env/dotenv.h"
#include "platform/tests/fakes/fake_environment.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using platform::env::FakeEnvironment;
using platform::env::Snapshot;
using platform::testing::TempDir;

// An empty string and nullopt are different inputs here: the first is a variable that is set to
// nothing, the second is one that is not there at all.
struct PrecedenceCase {
  const char* name;
  std::string key;
  std::optional<std::string> app_value;   // nullopt: the app leaves it unset
  std::optional<std::string> file_value;  // nullopt: the file does not assign it
  std::optional<std::string> expected;    // nullopt: unset afterwards
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.name; }

class DefaultsPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(DefaultsPrecedence, GivesTheWinnerOfAppAndFile) {
  const auto& c = GetParam();
  TempDir dir;
  // This assignment is in the file for each case, so the test can tell that the file was applied
  // even when it says nothing about the key under test.
  std::string file = "OTHER=1\n";
  if (c.file_value) file += c.key + "=" + *c.file_value + "\n";
  auto path = dir.write(".env.production", file);
  FakeEnvironment env;
  // The app's value must be in place before the file is applied, because the merge decides by what
  // it finds already set.
  if (c.app_value) env.set(c.key, *c.app_value);
  EXPECT_TRUE(apply_defaults_file(path, env));
  EXPECT_EQ(env.get(c.key), c.expected);
  EXPECT_EQ(env.get("OTHER"), "1");
}

// Preserved keys treat empty like unset: an app value "" gives way to the file's "1", but three
// blanks count as a value and stay. For a key that is not preserved, the file's 400 replaces the
// app's 250, and the app's value survives only when the file does not assign the key.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultsPrecedence,
    ::testing::Values(
        PrecedenceCase{"PreservedAppValueBeatsFile", "WS_PORT", "9001", "8765", "9001"},
        PrecedenceCase{"PreservedAppValueWithoutFileValue", "WS_PORT", "9001", std::nullopt, "9001"},
        PrecedenceCase{"PreservedEmptyTakesFileValue", "KRISP_NC_ENABLED", "", "1", "1"},
        PrecedenceCase{"PreservedEmptyWithoutFileValueStaysEmpty", "KRISP_NC_ENABLED", "", std::nullopt, ""},
        PrecedenceCase{"PreservedUnsetTakesFileValue", "RECORD_SESSIONS", std::nullopt, "true", "true"},
        PrecedenceCase{"PreservedUnsetWithoutFileValueStaysUnset", "RECORD_SESSIONS", std::nullopt, std::nullopt,
                       std::nullopt},
        PrecedenceCase{"PreservedBlanksAreAValue", "LOG_DIR", "   ", "/var/log/x", "   "},
        PrecedenceCase{"ShortPauseIsPreserved", "VAD_SHORT_PAUSE_MS", "120", "200", "120"},
        PrecedenceCase{"OtherKeyTakesFileValue", "VAD_SOFT_PAUSE_MS", "250", "400", "400"},
        PrecedenceCase{"HardPauseIsNotPreserved", "VAD_HARD_PAUSE_MS", "500", "665", "665"},
        PrecedenceCase{"OtherKeyWithoutFileValueKeepsApp", "SOME_KNOB", "x", std::nullopt, "x"},
        PrecedenceCase{"OtherKeyUnsetStaysUnset", "SOME_KNOB", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs through the real list, so a key added to it is covered without a new case.
TEST(DefaultsFile, EveryPreservedKeyKeepsTheAppsValue) {
  TempDir dir;
  std::string file;
  FakeEnvironment env;
  for (std::string_view key : kPreserveEnvKeys) {
    file += std::string(key) + "=from-file\n";
    env.set(key, "from-app");
  }
  apply_defaults_file(dir.write(".env.production", file), env);
  for (std::string_view key : kPreserveEnvKeys) EXPECT_EQ(env.get(key), "from-app") << key;

  // Sorting a copy brings equal names next to each other, which adjacent_find needs, since it
  // compares neighbours only.
  std::vector<std::string_view> sorted(kPreserveEnvKeys.begin(), kPreserveEnvKeys.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "duplicate preserved key";
}

TEST(DefaultsFile, SkipSwitchIsExactlyOneAfterTrimming) {
  struct Case {
    std::optional<std::string> skip;
    bool skipped;
  };
  const std::array cases{Case{std::nullopt, false}, Case{"1", true},   Case{" 1\t", true},
                         Case{"true", false},       Case{"yes", false}, Case{"0", false},
                         Case{"11", false},         Case{"", false}};
  for (const auto& c : cases) {
    TempDir dir;
    auto path = dir.write(".env.production", "VAD_SOFT_PAUSE_MS=400\nWS_PORT=8765\n");
    // The key is not a preserved one and its value differs from the file's, so both outcomes show:
    // 400 when the file is applied, 250 when it is skipped.
    FakeEnvironment env(Snapshot{{"VAD_SOFT_PAUSE_MS", "250"}});
    if (c.skip) env.set("CORVANE_SKIP_DOTENV", *c.skip);
    // Taken after the switch is set, so the comparison below covers the switch itself too.
    Snapshot before = env.snapshot();
    // The result is false only for a skip. A missing file also gives true, so true does not prove
    // that a file was read.
    EXPECT_EQ(apply_defaults_file(path, env), !c.skipped) << c.skip.value_or("<unset>");
    if (c.skipped) {
      EXPECT_EQ(env.snapshot(), before);
    } else {
      EXPECT_EQ(env.get("VAD_SOFT_PAUSE_MS"), "400");
      EXPECT_EQ(env.get("WS_PORT"), "8765");
    }
  }
}

TEST(DefaultsFile, MissingFileLeavesTheEnvironmentAlone) {
  TempDir dir;
  FakeEnvironment env(Snapshot{{"WS_PORT", ""}, {"A", "1"}});
  EXPECT_TRUE(apply_defaults_file(dir.path() / ".env.production", env));
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(env.snapshot(), (Snapshot{{"WS_PORT", ""}, {"A", "1"}}));
}

TEST(DefaultsFile, CommentsAndNotesAssignNothing) {
  TempDir dir;
  auto path = dir.write(".env.production", "# STT_MODE=MISTRAL\n\nU3PRO_DEBUG_PARTIALS=0   # keep quiet\n");
  FakeEnvironment env;
  apply_defaults_file(path, env);
  EXPECT_EQ(env.snapshot(), (Snapshot{{"U3PRO_DEBUG_PARTIALS", "0"}}));
}

// The file the package installs beside the engine: it only fills in what
// the app did not pass, and carries no secret and no address.
TEST(DefaultsFile, TheShippedFileAssignsOnlyPreservedKeysAndNoSecret) {
  // Binary mode hands the parser the file's line endings unchanged.
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/../packaging/engine/.env.production", std::ios::binary);
  ASSERT_TRUE(in) << "no shipped defaults file";
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const platform::env::DotenvParse parsed = platform::env::parse_dotenv(text);
  EXPECT_TRUE(parsed.bad_lines.empty());
  // Without this an empty file would pass, as the loop below would check nothing.
  ASSERT_FALSE(parsed.assignments.empty());
  for (const platform::env::DotenvAssignment& assignment : parsed.assignments) {
    SCOPED_TRACE(assignment.name);
    // A key outside the list would override what the app passed instead of only filling a gap.
    EXPECT_NE(std::find(kPreserveEnvKeys.begin(), kPreserveEnvKeys.end(), assignment.name), kPreserveEnvKeys.end());
    for (const char* passed_by_the_app : {"VESTREL_AUTH_TOKEN", "SENTRY_DSN", "VESTREL_API_URL", "VESTREL_STT_WS_URL"}) {
      EXPECT_NE(assignment.name, passed_by_the_app);
    }
  }
}

TEST(EngineDirs, AreTheProgramsFolder) {
  EngineDirs dirs = engine_dirs_for("/opt/ovelin/engine/corvane");
  EXPECT_EQ(dirs.engine_dir, "/opt/ovelin/engine");
  EXPECT_EQ(dirs.internal_dir, "/opt/ovelin/engine");
  EXPECT_EQ(dirs.defaults_path, "/opt/ovelin/engine/.env.production");
}

// Only the empty string counts as absent. Blanks are returned untrimmed, in line with the rule for
// preserved keys.
TEST(EnvOrNone, TreatsEmptyAsNoneButKeepsBlanks) {
  FakeEnvironment env(Snapshot{{"E", ""}, {"B", "  "}, {"V", "x"}});
  EXPECT_EQ(env_or_none(env, "E"), std::nullopt);
  EXPECT_EQ(env_or_none(env, "U"), std::nullopt);
  EXPECT_EQ(env_or_none(env, "B"), "  ");
  EXPECT_EQ(env_or_none(env, "V"), "x");
}

}  // namespace
}  // namespace corvane
