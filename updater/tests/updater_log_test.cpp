#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "updater/status/updater_log.h"
#include "updater/tests/support/temp_folder.h"

namespace ovelin::updater {
namespace {

using testing::ReadWhole;
using testing::WriteWhole;

TEST(UpdaterLog, LinePrefix) {
  // 2025-03-05 14:07:09 UTC.
  EXPECT_EQ(LogLinePrefix(1741183629, 4242), "2025-03-05T14:07:09Z [4242] ");
}

TEST(UpdaterLog, RotatesPastOneMebibyteOnly) {
  testing::TempFolder dir;
  UpdaterLog log(dir.path());
  WriteWhole(dir / "updater.log", std::string(kLogRotateBytes, 'a'));
  WriteWhole(dir / "updater.log.1", "older");
  const std::size_t line = LogLinePrefix(0, ::getpid()).size() + std::string_view("at the limit\r\n").size();
  log.Write("at the limit");
  EXPECT_EQ(std::filesystem::file_size(dir / "updater.log"), kLogRotateBytes + line);
  EXPECT_EQ(ReadWhole(dir / "updater.log.1"), "older");
  log.Write("past it");
  EXPECT_EQ(std::filesystem::file_size(dir / "updater.log.1"), kLogRotateBytes + line);
  const std::string fresh = ReadWhole(dir / "updater.log");
  EXPECT_TRUE(fresh.ends_with("] past it\r\n")) << fresh;
  EXPECT_EQ(fresh.find('\n'), fresh.size() - 1);
}

TEST(UpdaterLog, ALinkedLogIsReplacedAndItsTargetLeftAlone) {
  testing::TempFolder dir;
  WriteWhole(dir / "other", "other");
  ASSERT_EQ(::link((dir / "other").c_str(), (dir / "updater.log").c_str()), 0);
  UpdaterLog log(dir.path());
  log.Write("one");
  EXPECT_EQ(ReadWhole(dir / "other"), "other");
  std::filesystem::remove(dir / "updater.log");
  ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "updater.log").c_str()), 0);
  log.Write("two");
  EXPECT_EQ(ReadWhole(dir / "other"), "other");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "updater.log"));
  EXPECT_TRUE(ReadWhole(dir / "updater.log").ends_with("] two\r\n"));
  UpdaterLog nowhere(dir / "missing");
  nowhere.Write("lost");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace ovelin::updater
