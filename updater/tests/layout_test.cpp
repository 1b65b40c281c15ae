/*
 * Checks how version numbers are read, compared and written, and how the paths of an installation
 * are built from them and taken apart again. Versions come from three sources with their own
 * rules: plain text, the "current" file and a stamp inside a program's bytes. Tables list accepted
 * and refused inputs side by side, with an empty optional for a refusal.
 */
#include <gtest/gtest.h>

#include "updater/layout/install_layout.h"
#include "updater/layout/program_version.h"

namespace ovelin::updater {
namespace {

TEST(VersionText, GrammarTable) {
  struct Case {
    std::string_view text;
    std::optional<AppVersion> expected;
  };
  // Exactly three groups of digits, each at most 99999, with nothing around them. Leading zeros
  // are dropped by value, so 00001.02.3 equals 1.2.3.
  const Case cases[] = {
      {"1.2.3", AppVersion{1, 2, 3}},
      {"99999.0.0", AppVersion{99999, 0, 0}},
      {"00001.02.3", AppVersion{1, 2, 3}},
      {"100000.0.0", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1..3", std::nullopt},
      {".1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {"", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.2.\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseVersionUtf8(c.text), c.expected) << c.text;
    // Both parsers must agree on every row, so a rule changed in one has to change in the other.
    EXPECT_EQ(ParseVersionName(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(FormatVersion(*ParseVersionUtf8("00001.02.3")), "1.2.3");
  // The folder name is formatted from the numbers, not copied from the text, so differently padded
  // spellings lead to one folder.
  EXPECT_EQ(VersionFolderPath("/opt/o", *ParseVersionUtf8("00001.02.3")), "/opt/o/app/1.2.3");
}

TEST(VersionText, PointerFileTable) {
  struct Case {
    std::string_view bytes;
    std::optional<AppVersion> expected;
  };
  // A byte-order mark is dropped only at the very start, then blanks and line ends are trimmed on
  // both sides and the rest must be a version. The literals are split after \xBF because the "2"
  // would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"\xEF\xBB\xBF" "2.0.1\r\n", AppVersion{2, 0, 1}},
      {"2.0.1\n", AppVersion{2, 0, 1}},
      {"\t 2.0.1 \t", AppVersion{2, 0, 1}},
      {" \r\n\n ", std::nullopt},
      {"", std::nullopt},
      {"2.0.1 and more", std::nullopt},
      // A byte-order mark after a blank is not a byte-order mark.
      {" \xEF\xBB\xBF" "2.0.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCurrentFileText(c.bytes), c.expected) << c.bytes;
}

TEST(VersionText, ProgramVersionInALibraryTable) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::optional<AppVersion> expected;
  };
  // A stamp counts only when a NUL closes it, so the same text running to the end of the bytes is
  // refused. The s suffix keeps the embedded NULs; a plain literal would be cut at the first one.
  const Case cases[] = {
      {"\x7f" "ELF...OVELIN-PROGRAM-VERSION=0.6.82\0..."s, AppVersion{0, 6, 82}},
      {"OVELIN-PROGRAM-VERSION=0.6.82\0"s, AppVersion{0, 6, 82}},
      {"no tag here\0"s, std::nullopt},
      // Two stamps leave the version unknown.
      {"OVELIN-PROGRAM-VERSION=1.0.0\0OVELIN-PROGRAM-VERSION=2.0.0\0"s, std::nullopt},
      {"OVELIN-PROGRAM-VERSION=0.6.82"s, std::nullopt},
      {"OVELIN-PROGRAM-VERSION=0.6.82-beta\0"s, std::nullopt},
      {"OVELIN-PROGRAM-VERSION=\0"s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramVersionIn(c.bytes), c.expected) << c.bytes;
}

TEST(VersionText, Ordering) {
  // Compares numbers from the left, so 10 beats 9 where a text comparison would put "1.10.0"
  // first.
  EXPECT_EQ(CompareVersions({1, 10, 0}, {1, 9, 99}), 1);
  EXPECT_EQ(CompareVersions({1, 9, 99}, {1, 10, 0}), -1);
  EXPECT_EQ(CompareVersions({2, 0, 0}, {2, 0, 0}), 0);
  EXPECT_EQ(CompareVersions({0, 0, 1}, {0, 1, 0}), -1);
}

TEST(InstallLayout, PathsReadEitherSeparatorAndWriteSlash) {
  EXPECT_EQ(JoinPath("/root//", "/app"), "/root/app");
  // Separators at the joint collapse into one slash, while those inside the left part stay as
  // written.
  EXPECT_EQ(JoinPath("C:\\Root\\\\", "\\app"), "C:\\Root/app");
  EXPECT_EQ(JoinPath("", "app"), "app");
  EXPECT_EQ(JoinPath("/root", ""), "/root");
  EXPECT_EQ(ParentPath("/opt/tool/run"), "/opt/tool");
  EXPECT_EQ(ParentPath("C:\\run.exe"), "C:");
  EXPECT_EQ(ParentPath("run"), "");
  // Trailing separators go first, then the leaf "tool", then the doubled slash before it.
  EXPECT_EQ(ParentPath("/opt//tool//"), "/opt");
  EXPECT_EQ(PathLeafName("/opt/tool/"), "tool");
  EXPECT_EQ(PathLeafName("run"), "run");
  const AppVersion v{1, 4, 2};
  EXPECT_EQ(CompleteMarkerPath("/r", v), "/r/app/1.4.2/.complete");
  EXPECT_EQ(CurrentPointerPath("/r/"), "/r/current");
  EXPECT_EQ(SetupLockPath("/r"), "/r/setup.lock");
  EXPECT_EQ(LegacyExePath("/r", "ovelin_dareduziv"), "/r/legacy-ovelin_dareduziv");
  EXPECT_EQ(LegacyRuntimeDllPath("/r"), "/r/libuiruntime.so");
}

TEST(InstallLayout, InstallRootFromVersionFolderTable) {
  struct Case {
    std::string_view path;
    std::optional<std::string> root;
  };
  // The path must end in app, a version and a file name, and something must remain in front as the
  // root. "/opt/p/App/1.2.3/x" gives "/opt/p", with "app" matched in either case, but
  // "/app/1.2.3/x" leaves nothing and is refused.
  const Case cases[] = {
      {"/opt/p/app/1.2.3/ovelin_dareduziv_updater", "/opt/p"},
      {"/opt/p/App/1.2.3/ovelin_dareduziv_updater", "/opt/p"},
      {"C:\\P\\app\\1.2.3\\updater.exe", "C:\\P"},
      {"/opt/p/apps/1.2.3/updater", std::nullopt},
      {"/opt/p/app/1.2/updater", std::nullopt},
      {"app/1.2.3/updater", std::nullopt},
      {"/app/1.2.3/updater", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallRootFromVersionFolder(c.path), c.root) << c.path;
}

}  // namespace
}  // namespace ovelin::updater
