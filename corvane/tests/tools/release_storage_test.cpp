// The development proxy's release storage, which the updater's tests and
// runs download from.
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "devproxy/release_storage.h"

namespace corvane::tools {
namespace {

// Release storage is asked directly through answer, without a socket, and its reply fields are
// compared with what was put, scripted or loaded. The two names given to storage_ are the first
// path segments that it serves. GoogleTest builds a new fixture for each test, so objects, faults
// and the request record start empty. A fault belongs to one path and stays until it is cleared or
// its count runs out.
class ReleaseStorageTest : public ::testing::Test {
 protected:
  ReleaseStorage storage_{"updates", "enterprise"};
  const std::string path_ = "/enterprise/dareduziv/enterprise/1.2.3/p.tar.gz";
};

TEST_F(ReleaseStorageTest, ObjectsAndRanges) {
  storage_.put(path_, "0123456789");
  EXPECT_TRUE(storage_.serves(path_));
  // Nothing was put at this path: serves looks only at the first segment, which must match as a
  // whole, so "updatesx" fails.
  EXPECT_TRUE(storage_.serves("/updates/x"));
  EXPECT_FALSE(storage_.serves("/updatesx/x"));
  EXPECT_FALSE(storage_.serves("/v1/other"));
  auto whole = storage_.answer("GET", path_, "");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "0123456789");
  EXPECT_TRUE(whole.send_length);
  // An open range from index 4 of ten bytes gives bytes 4 to 9, six in all.
  auto part = storage_.answer("GET", path_, "bytes=4-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "456789");
  EXPECT_EQ(part.headers.back(), (std::pair<std::string, std::string>{"Content-Range", "bytes 4-9/10"}));
  // Index 10 is one past the last byte, so no byte is left to send.
  EXPECT_EQ(storage_.answer("GET", path_, "bytes=10-").status, 416);
  EXPECT_EQ(storage_.answer("GET", "/enterprise/none", "").status, 404);
  EXPECT_EQ(storage_.answer("PUT", path_, "").status, 405);
  // Five calls to answer so far, refusals included; the calls to serves are not recorded.
  EXPECT_EQ(storage_.requests().size(), 5u);
  EXPECT_EQ(storage_.requests()[1], "GET " + path_ + " range=bytes=4-");
  EXPECT_EQ(parse_range_start("bytes=12-"), 12u);
  // Only the open form with a start is read; a range with an end gives no value.
  EXPECT_EQ(parse_range_start("bytes=1-5"), std::nullopt);
  EXPECT_EQ(parse_range_start("bytes=-"), std::nullopt);
}

TEST_F(ReleaseStorageTest, FaultsTable) {
  storage_.put(path_, "0123456789");
  // Sets one fault, takes one answer and clears the fault again, so the lines below do not affect
  // each other.
  const auto with = [&](const std::function<void(StorageFault&)>& script) {
    StorageFault fault;
    script(fault);
    storage_.set_fault(path_, fault);
    auto reply = storage_.answer("GET", path_, "");
    storage_.clear_fault(path_);
    return reply;
  };
  EXPECT_EQ(with([](StorageFault& f) { f.status = 503; }).status, 503);
  EXPECT_EQ(with([](StorageFault& f) { f.cut_after = 4; }).cut_after, 4u);
  EXPECT_FALSE(with([](StorageFault& f) { f.no_length = true; }).send_length);
  const auto redirect = with([](StorageFault& f) { f.redirect = "https://elsewhere.test/p"; });
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.headers.front().second, "https://elsewhere.test/p");
  EXPECT_TRUE(with([](StorageFault& f) { f.stall = true; }).stall);
  // The byte at index 5 changes from '5' to '4' and the length stays 10, so a size check would not
  // notice.
  EXPECT_EQ(with([](StorageFault& f) { f.flip_byte = true; }).body, "0123446789");
  EXPECT_NE(with([](StorageFault& f) { f.html = true; }).body.find("<html>"), std::string::npos);
  // A status for the next two requests only.
  StorageFault twice;
  twice.status = 403;
  twice.status_count = 2;
  storage_.set_fault(path_, twice);
  EXPECT_EQ(storage_.answer("GET", path_, "").status, 403);
  EXPECT_EQ(storage_.answer("GET", path_, "").status, 403);
  // The count is used up after two answers, so the object is served again without clear_fault.
  EXPECT_EQ(storage_.answer("GET", path_, "").status, 200);
}

TEST_F(ReleaseStorageTest, ALoadedReleaseFolder) {
  // The process id keeps runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("release-storage-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "enterprise/dareduziv/enterprise/1.2.3");
  std::filesystem::create_directories(dir / "other");
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // folder is loaded.
  std::ofstream(dir / "enterprise/dareduziv/enterprise/1.2.3/manifest.json") << "{}";
  std::ofstream(dir / "other/x") << "x";
  storage_.load_release_dir(dir);
  // Removing the folder before asking shows that loading took the contents into memory.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(storage_.answer("GET", "/enterprise/dareduziv/enterprise/1.2.3/manifest.json", "").body, "{}");
  EXPECT_EQ(storage_.answer("GET", "/other/x", "").status, 404);
}

}  // namespace
}  // namespace corvane::tools
