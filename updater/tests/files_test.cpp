/*
 * Exercises the file helpers on real files, links, FIFOs and folders inside a TempFolder. Most
 * cases pair a call with two checks: what the named file holds afterwards, and that a link's
 * target or the old content was left alone. Failures are compared as "step:errno" texts, so the
 * expected numbers are Linux errno values.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "updater/files/updater_files.h"
#include "updater/tests/support/temp_folder.h"

namespace ovelin::updater::posix {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

TEST(UpdaterFiles, DetailTexts) {
  EXPECT_EQ(ErrorDetail("rename", 18), "rename:18");
  EXPECT_EQ(ErrorDetail("open", 13), "open:13");
  EXPECT_EQ(DecimalText(4294967295u), "4294967295");
  EXPECT_EQ(DecimalText(0), "0");
}

TEST(UpdaterFiles, FreshFileReplacesLinksAndLeavesTheirTargetsAlone) {
  TempFolder dir;
  WriteWhole(dir / "target", "keep");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "sym").c_str()), 0);
  ASSERT_EQ(::link((dir / "target").c_str(), (dir / "hard").c_str()), 0);
  for (const char* name : {"sym", "hard"}) {
    // A plain open with truncation would empty the target through either name. The name must be
    // removed and made anew, which is why "target" still reads "keep" afterwards.
    auto fd = CreateFreshFile(dir / name);
    ASSERT_TRUE(fd) << name;
    ASSERT_EQ(::write(fd->get(), "new", 3), 3);
    struct stat info {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(ReadWhole(dir / "target"), "keep");
  EXPECT_EQ(ReadWhole(dir / "sym"), "new");
}

TEST(UpdaterFiles, FreshFileRefusesAFolder) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "folder");
  std::string detail;
  EXPECT_FALSE(CreateFreshFile(dir / "folder", &detail));
  // 17 is EEXIST: the folder keeps its name, so the exclusive creation fails.
  EXPECT_EQ(detail, "open:17");
}

TEST(UpdaterFiles, AtomicWriteReplacesAndCleansTheTemporary) {
  TempFolder dir;
  const std::string path = dir / "status.json";
  // A temporary left by an interrupted write is replaced, not appended to;
  // a link planted there does not lead the write elsewhere.
  WriteWhole(dir / "elsewhere", "untouched");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (path + ".tmp").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "{\"a\":1}\n"));
  EXPECT_EQ(ReadWhole(path), "{\"a\":1}\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_EQ(ReadWhole(dir / "elsewhere"), "untouched");
  // Empty content is a valid write and leaves an empty file, not a missing one.
  ASSERT_TRUE(WriteFileAtomically(path, ""));
  EXPECT_EQ(ReadWhole(path), "");
  std::string detail;
  EXPECT_FALSE(WriteFileAtomically(dir / "missing/status.json", "x", &detail));
  EXPECT_EQ(detail, "open:2");
  // A move that fails (a folder holds the name) leaves the target as it
  // was and the temporary file behind, for the next write to make anew.
  const std::string blocked = dir / "blocked.json";
  std::filesystem::create_directories(blocked + "/inside");
  // A file cannot be renamed over a folder, so the failure comes after the temporary file is
  // complete.
  EXPECT_FALSE(WriteFileAtomically(blocked, "new", &detail));
  EXPECT_EQ(ReadWhole(blocked + ".tmp"), "new");
  EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
  EXPECT_FALSE(WriteFileAtomically(blocked, "newer", &detail));
  EXPECT_EQ(ReadWhole(blocked + ".tmp"), "newer");
}

// A write past RLIMIT_FSIZE fails with EFBIG instead of killing the process
// (SIGXFSZ ignored), and the old content stays.
TEST(UpdaterFiles, AtomicWritePastTheFileSizeLimitKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir / "status.json";
  WriteWhole(path, "old");
  // The size limit and the ignored signal last for the life of a process, so they are set in a
  // child and the tests that follow keep their own. The child reports through its exit code, since
  // its gtest results would not reach the parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Of the 64 bytes, 16 fit. The kernel first reports a short write and only the next write
    // fails with 27, EFBIG, so the writer must carry on after a short write to see the error.
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string detail;
    const bool ok = WriteFileAtomically(path, std::string(64, 'x'), &detail);
    ::_exit(!ok && detail == "write:27" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWhole(path), "old");
  // A failed write removes the temporary file, unlike a failed move, which leaves it behind.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(UpdaterFiles, SmallFileLimitsAndLinks) {
  TempFolder dir;
  WriteWhole(dir / "64", std::string(64, 'a'));
  WriteWhole(dir / "65", std::string(65, 'a'));
  WriteWhole(dir / "empty", "");
  ASSERT_EQ(::symlink((dir / "64").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The limit is inclusive: 64 bytes pass and 65 do not. An empty file gives an empty string,
  // which callers can tell from the nullopt of a refused or missing one.
  EXPECT_EQ(ReadSmallFile(dir / "64", 64), std::string(64, 'a'));
  EXPECT_EQ(ReadSmallFile(dir / "65", 64), std::nullopt);
  EXPECT_EQ(ReadSmallFile(dir / "empty", 64), std::string());
  EXPECT_EQ(ReadSmallFile(dir / "link", 64), std::nullopt);
  // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test here.
  EXPECT_EQ(ReadSmallFile(dir / "fifo", 64), std::nullopt);
  EXPECT_EQ(ReadSmallFile(dir / "none", 64), std::nullopt);
  EXPECT_TRUE(IsRegularFile(dir / "64"));
  EXPECT_FALSE(IsRegularFile(dir.path()));
  EXPECT_FALSE(IsRegularFile(dir / "none"));
}

TEST(UpdaterFiles, CopyRefusesMoreThanTheLargestSize) {
  TempFolder dir;
  WriteWhole(dir / "source", std::string(3 << 20, 's'));
  UniqueFd source(::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(source.valid());
  EXPECT_TRUE(CopyToFreshFile(source.get(), dir / "copy", 3 << 20));
  EXPECT_EQ(ReadWhole(dir / "copy"), std::string(3 << 20, 's'));
  // Rewinds so that the second copy has the whole 3 MiB to read, whatever offset the first one
  // left.
  ASSERT_EQ(::lseek(source.get(), 0, SEEK_SET), 0);
  // One byte below the file's 3145728 is enough to refuse it, and no part of the copy may remain.
  EXPECT_FALSE(CopyToFreshFile(source.get(), dir / "refused", (3 << 20) - 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "refused"));
}

}  // namespace
}  // namespace ovelin::updater::posix
