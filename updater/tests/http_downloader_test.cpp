/*
 * Tests the download logic with no network and no waiting. ScriptedTransport plays prepared
 * replies in order and records each request, while ScriptedSleeper adds up the waits that were
 * asked for. HttpDownloader sits between them, so a test sets the replies, runs one download, and
 * compares the result, the requested offsets, the total wait and the files left behind. The
 * enterprise tests put EnterpriseReleaseDownloader on top, where a manifest is fetched first and
 * names the package and its digest. Since the script is indexed by the number of recorded calls, a
 * second scripted run needs the calls cleared as well as new replies.
 */
#include <linux/ioprio.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "updater/download/enterprise_release_downloader.h"
#include "updater/download/http_downloader.h"
#include "updater/service/staging_factory.h"
#include "updater/tests/support/test_settings.h"
#include "updater/verify/package_verification.h"
#include "updater/tests/support/temp_folder.h"

namespace ovelin::updater {
namespace {

using testing::ReadWhole;
using testing::WriteWhole;

// One answer of the transport. The head may announce more than the body delivers: with cut_after
// set, content_length keeps the full size, and that difference is how the downloader can recognise
// a cut.
struct ScriptedReply {
  std::optional<int> curl_code;  // fails before any head
  HttpResponseHead head{200, std::nullopt, ""};
  std::string body;
  // The body ends after this many bytes, cleanly or with `cut_code`.
  std::optional<std::size_t> cut_after;
  std::optional<int> cut_code;
};

ScriptedReply Ok(std::string body) {
  ScriptedReply reply;
  // The length has to be taken before the body is moved away on the next line.
  reply.head.content_length = body.size();
  reply.body = std::move(body);
  return reply;
}

// Such a reply has no body and announces no length.
ScriptedReply Status(long status) {
  ScriptedReply reply;
  reply.head.status = status;
  return reply;
}

// Replies in order; the signature's fetch gets 64 bytes unless scripted.
struct ScriptedTransport final : HttpTransport {
  std::vector<ScriptedReply> replies;
  std::vector<std::pair<std::string, std::uint64_t>> calls;
  std::vector<int> io_priorities;  // the calling thread's, at each call
  int body_chunks = 0;

  std::optional<TransferError> Get(const std::string& url, std::uint64_t offset, const HeadSink& on_head,
                                   const BodySink& on_body) override {
    calls.emplace_back(url, offset);
    io_priorities.push_back(ThreadIoPriority());
    // Requests beyond the script succeed with 64 bytes, so a test that scripts only the package
    // still gets its signature file.
    ScriptedReply reply = Ok(std::string(64, 's'));
    const std::size_t index = calls.size() - 1;
    if (index < replies.size()) reply = replies[index];
    // A curl code ends the call before the head sink runs, as when no connection was made;
    // cut_code below fails only after part of the body was delivered.
    if (reply.curl_code) return CurlFailure(*reply.curl_code);
    if (auto failure = on_head(reply.head)) return failure;
    const std::string body = reply.cut_after ? reply.body.substr(0, *reply.cut_after) : reply.body;
    // Passing the body on in pieces of 4096 bytes lets a sink stop the transfer partway, as it can
    // with a real connection. A 10000-byte body makes three pieces.
    for (std::size_t at = 0; at < body.size(); at += 4096) {
      ++body_chunks;
      if (auto failure = on_body(std::string_view(body).substr(at, 4096))) return failure;
    }
    if (reply.cut_code) return CurlFailure(*reply.cut_code);
    return std::nullopt;
  }
};

struct ScriptedSleeper final : DownloadRetrySleeper {
  int slept_ms = 0;
  int sleeps = 0;
  std::atomic<bool>* stop = nullptr;
  int stop_after_ms = -1;
  void Sleep(int milliseconds) override {
    slept_ms += milliseconds;
    ++sleeps;
    // Raises the flag from inside a sleep, which stands for a stop arriving while the downloader
    // waits between attempts.
    if (stop != nullptr && slept_ms >= stop_after_ms) *stop = true;
  }
};

constexpr const char* kUrl = "https://storage.example.test/enterprise/dareduziv/enterprise/1.2.3/p.tar.gz";

class DownloaderTest : public ::testing::Test {
 protected:
  // Each call builds a new HttpDownloader, so nothing but the files on disk, the stop flag and the
  // two scripted objects carries over from one call to the next.
  StepResult Download(std::uint64_t largest = 1 << 30, bool background = false) {
    DownloaderOptions options{largest, &stop_, "", background};
    HttpDownloader downloader(options, transport_, sleeper_);
    return downloader.Download(kUrl, path_);
  }

  testing::TempFolder dir_;
  std::string path_ = dir_ / "package.tar.gz";
  ScriptedTransport transport_;
  ScriptedSleeper sleeper_;
  std::atomic<bool> stop_{false};
};

TEST_F(DownloaderTest, ResumesAPartialFileWithAMatchingRange) {
  WriteWhole(path_ + ".partial", std::string(10000, 'a'));
  // A 206 announces only the remaining 10000 bytes; the full size of 20000 appears in the
  // Content-Range alone.
  ScriptedReply resumed = Ok(std::string(10000, 'b'));
  resumed.head.status = 206;
  resumed.head.content_range = "bytes 10000-19999/20000";
  transport_.replies = {resumed};
  const auto result = Download();
  ASSERT_EQ(result.status, 0) << result.failure_code << " " << result.detail;
  EXPECT_EQ(ReadWhole(path_), std::string(10000, 'a') + std::string(10000, 'b'));
  EXPECT_EQ(ReadWhole(path_ + ".sig"), std::string(64, 's'));
  EXPECT_FALSE(std::filesystem::exists(path_ + ".partial"));
  ASSERT_EQ(transport_.calls.size(), 2u);
  // The offset comes from the size of the partial file, and the finished file must hold the old
  // bytes followed by the new ones.
  EXPECT_EQ(transport_.calls[0].second, 10000u);
  EXPECT_EQ(transport_.calls[1].first, std::string(kUrl) + ".sig");
}

// A background download (an eager service target, the user stage) moves
// package and signature at idle disk priority and gives the thread its own
// priority back; a required target downloads at the thread's priority.
TEST_F(DownloaderTest, ABackgroundDownloadRunsAtIdleDiskPriorityAndGivesItBack) {
  const int own = ThreadIoPriority();
  ASSERT_GE(own, 0);
  // With a thread already at idle priority, neither the change nor its undoing could be told from
  // doing nothing.
  ASSERT_NE(own, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0)) << "the test thread already runs at idle priority";
  for (const bool background : {true, false}) {
    SCOPED_TRACE(background ? "background" : "normal");
    // Clearing the calls sets the script back to its first reply for the second round.
    transport_.calls.clear();
    transport_.io_priorities.clear();
    transport_.replies = {Ok("package")};
    const auto result = Download(1 << 30, background);
    ASSERT_EQ(result.status, 0) << result.failure_code << " " << result.detail;
    const int during = background ? IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0) : own;
    // Two entries are expected because the signature is fetched at the same priority as the
    // package.
    EXPECT_EQ(transport_.io_priorities, (std::vector<int>{during, during}));
    EXPECT_EQ(ThreadIoPriority(), own);
  }
  for (const auto& [urgency, background] :
       {std::pair{TargetUrgency::Eager, true}, std::pair{TargetUrgency::Required, false}}) {
    const auto options = posix::StagingDownloaderOptions(urgency, &stop_, "https://storage.example.test/");
    EXPECT_EQ(options.background, background) << UrgencyName(urgency);
    EXPECT_EQ(options.stop, &stop_);
    // This is 2 GiB, and it applies to both urgencies.
    EXPECT_EQ(options.largest, 2147483648ULL);
  }
}

TEST_F(DownloaderTest, OutcomesTable) {
  // The server answers 206 but starts at byte 0 where 10000 was asked for. Appending that would
  // corrupt the package, so the row expects a failure at once, with no wait and no second request.
  ScriptedReply wrong_range = Ok(std::string(20000, 'b'));
  wrong_range.head.status = 206;
  wrong_range.head.content_range = "bytes 0-19999/20000";
  ScriptedReply huge = Ok("x");
  huge.head.content_length = 3ULL << 30;
  // With no announced length the limit can act only while bytes arrive: 100 bytes against a
  // largest size of 99.
  ScriptedReply unannounced = Ok(std::string(100, 'x'));
  unannounced.head.content_length.reset();
  // Announces 20000 bytes and delivers 10000. Followed by the next reply it makes one whole
  // package: the first attempt leaves 10000 bytes, the second asks from there, and the contents
  // join up.
  ScriptedReply half = Ok(std::string(20000, 'c'));
  half.cut_after = 10000;
  ScriptedReply rest = Ok(std::string(10000, 'c'));
  rest.head.status = 206;
  rest.head.content_range = "bytes 10000-19999/20000";
  ScriptedReply broken = half;
  // The same cut reported as curl's receive error 56 instead of a clean end; the downloader must
  // resume in both cases.
  broken.cut_code = 56;
  ScriptedReply unresolved;
  // 6 is an unresolved host and 60, below, an untrusted certificate. Both are tried three times
  // and end with status 1, while code 3, a malformed URL, fails at once with status 2.
  unresolved.curl_code = 6;
  ScriptedReply refused_tls;
  refused_tls.curl_code = 60;
  ScriptedReply other_error;
  other_error.curl_code = 3;
  struct Case {
    std::string name;
    std::string partial;  // empty: none
    std::vector<ScriptedReply> replies;
    std::uint64_t largest;
    int status;
    std::string code, detail;
    std::vector<std::uint64_t> offsets;  // of the package's requests
    int slept_ms;
    std::string content;  // the package on success
  };
  const std::uint64_t two_gib = 2ULL << 30;
  // The waits are 2000 ms after the first attempt and 10000 ms after the second, so three attempts
  // add up to 12000. In "every attempt cut" the offsets are 0, 10000, 10000 and not 20000: each
  // retry asks from 10000, but the reply is a 200, which restarts the file and is cut at 10000
  // again.
  const std::vector<Case> cases = {
      {"206 of another start", std::string(10000, 'a'), {wrong_range}, two_gib, 2, "download_failed", "http_206",
       {10000}, 0, ""},
      {"200 restarts the partial file", std::string(10000, 'a'), {Ok("whole")}, two_gib, 0, "", "", {10000}, 0,
       "whole"},
      {"416 deletes the partial file, then from zero", std::string(10000, 'a'), {Status(416), Ok("fresh")}, two_gib, 0,
       "", "", {10000, 0}, 2000, "fresh"},
      {"503 three times", "", {Status(503), Status(503), Status(503)}, two_gib, 2, "download_failed", "http_503",
       {0, 0, 0}, 12000, ""},
      {"403 at once", "", {Status(403)}, two_gib, 1, "download_blocked", "http_403", {0}, 0, ""},
      {"302 not followed", "", {Status(302)}, two_gib, 2, "download_failed", "http_302", {0}, 0, ""},
      {"407", "", {Status(407)}, two_gib, 1, "download_unreachable", "http_407", {0}, 0, ""},
      {"3 GiB announced", "", {huge}, two_gib, 2, "package_too_large", "", {0}, 0, ""},
      {"no length, too much sent", "", {unannounced}, 99, 2, "package_too_large", "", {0}, 0, ""},
      {"a cut resumed by Range", "", {half, rest}, two_gib, 0, "", "", {0, 10000}, 2000, std::string(20000, 'c')},
      {"a broken connection resumed", "", {broken, rest}, two_gib, 0, "", "", {0, 10000}, 2000,
       std::string(20000, 'c')},
      {"every attempt cut", "", {half, half, half}, two_gib, 2, "download_truncated", "", {0, 10000, 10000}, 12000,
       ""},
      {"name not resolved", "", {unresolved, unresolved, unresolved}, two_gib, 1, "download_unreachable",
       "curl_easy_perform:6", {0, 0, 0}, 12000, ""},
      {"certificate not trusted", "", {refused_tls, refused_tls, refused_tls}, two_gib, 1, "download_unreachable",
       "curl_easy_perform:60", {0, 0, 0}, 12000, ""},
      {"another curl error", "", {other_error}, two_gib, 2, "download_failed", "curl_easy_perform:3", {0}, 0, ""},
  };
  for (const auto& c : cases) {
    // The cases share one folder and one fixture, so calls, waits, the package and a partial file
    // left by a failed case must go first, or the next one would try to resume from them.
    transport_ = ScriptedTransport{};
    sleeper_ = ScriptedSleeper{};
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + ".partial");
    if (!c.partial.empty()) WriteWhole(path_ + ".partial", c.partial);
    transport_.replies = c.replies;
    const auto result = Download(c.largest);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.failure_code, c.code) << c.name;
    EXPECT_EQ(result.detail, c.detail) << c.name;
    std::vector<std::uint64_t> offsets;
    for (const auto& call : transport_.calls) {
      // Successful cases also request the signature, which the expected offsets leave out.
      if (call.first == kUrl) offsets.push_back(call.second);
    }
    EXPECT_EQ(offsets, c.offsets) << c.name;
    EXPECT_EQ(sleeper_.slept_ms, c.slept_ms) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(ReadWhole(path_), c.content) << c.name;
    } else {
      // A failure may leave a partial file but nothing under the final name, where it could be
      // taken for a complete package.
      EXPECT_FALSE(std::filesystem::exists(path_)) << c.name;
    }
  }
}

TEST_F(DownloaderTest, AnAnnouncedOversizeReadsNoBody) {
  ScriptedReply huge = Ok(std::string(10, 'x'));
  huge.head.content_length = 3ULL << 30;
  transport_.replies = {huge};
  EXPECT_EQ(Download(2ULL << 30).failure_code, "package_too_large");
  // The announced length is judged in the head, so a package that is too large costs no body
  // traffic.
  EXPECT_EQ(transport_.body_chunks, 0);
}

TEST_F(DownloaderTest, AStopDuringTheLongWaitEndsWithinOneSleep) {
  transport_.replies = {Status(503), Status(503), Status(503)};
  sleeper_.stop = &stop_;
  // The stop comes 3000 ms into the second wait of 10000. A total of exactly 5000 shows that the
  // wait is slept in slices and that the flag is looked at after each; two calls show that no
  // third attempt follows.
  sleeper_.stop_after_ms = 2000 + 3000;
  const auto result = Download();
  EXPECT_EQ(result.failure_code, "interrupted");
  EXPECT_EQ(sleeper_.slept_ms, 5000);
  EXPECT_EQ(transport_.calls.size(), 2u);
}

TEST_F(DownloaderTest, OnlyHttpsOrTheRunsLoopbackBase) {
  DownloaderOptions options{1 << 20, nullptr, ""};
  HttpDownloader https_only(options, transport_, sleeper_);
  EXPECT_EQ(https_only.Download("http://storage.example.test/enterprise/x", path_).failure_code,
            "download_url_invalid");
  // The scheme is right but the host is empty, which is refused too.
  EXPECT_EQ(https_only.FetchText("https:///x", 10).error, "download_url_invalid");
  // Both addresses were turned down before the transport was asked.
  EXPECT_TRUE(transport_.calls.empty());
  options.http_base = "http://127.0.0.1:8123/";
  HttpDownloader loopback(options, transport_, sleeper_);
  transport_.replies = {Ok("text")};
  EXPECT_EQ(loopback.FetchText("http://127.0.0.1:8123/enterprise/x", 10).body, "text");
  EXPECT_EQ(loopback.FetchText("http://127.0.0.2:8123/enterprise/x", 10).error, "download_url_invalid");
}

TEST_F(DownloaderTest, TextFetchLimits) {
  DownloaderOptions options{1 << 20, nullptr, ""};
  HttpDownloader downloader(options, transport_, sleeper_);
  // Each fetch uses one reply: 65536 bytes just fit, 65537 are one too many, and the 404 is not
  // retried.
  transport_.replies = {Ok(std::string(65536, 'm')), Ok(std::string(65537, 'm')), Status(404)};
  EXPECT_EQ(downloader.FetchText(kUrl, 65536).body.size(), 65536u);
  EXPECT_EQ(downloader.FetchText(kUrl, 65536).error, "manifest_too_large");
  const auto missing = downloader.FetchText(kUrl, 65536);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.error, "download_failed http_404");
  // The suffix belongs to the path, so it goes before the query string.
  EXPECT_EQ(SignatureUrl("https://h/b/p.tar.gz?x=1"), "https://h/b/p.tar.gz.sig?x=1");
  EXPECT_TRUE(ContentRangeStartsAt("bytes 10000-19999/20000", 10000));
  // "100000" begins with the digits 10000, so a bare prefix comparison would wrongly match; the
  // number must end there.
  EXPECT_FALSE(ContentRangeStartsAt("bytes 100000-19999/20000", 10000));
}


class EnterpriseDownloadTest : public DownloaderTest {
 protected:
  // size_bytes is 7, the length of "package", the body the tests serve; the digest is a parameter
  // so that a test can make it disagree.
  std::string Manifest(const std::string& sha) const {
    return R"({"schema_version":1,"product":"ovelin-dareduziv","install_type":"enterprise","version":"1.2.3",
      "msi":{"upgrade_code":"6F1D3A52-9C4E-4B7A-8E21-5D0C7B3F9A64"},
      "artifacts":{"msi":{"url":")" + std::string(kUrl) + R"(","sha256":")" + sha + R"(","size_bytes":7}}})";
  }
  StepResult Run(const std::string& url) {
    DownloaderOptions options{2ULL << 30, &stop_, ""};
    HttpDownloader http(options, transport_, sleeper_);
    // The same HttpDownloader fills two roles, fetching the manifest's text and downloading the
    // package, so all requests go through one script in order.
    EnterpriseReleaseDownloader release({1, 2, 3}, settings_, testing::kTestStorageBase, http, http, hasher_);
    return release.Download(url, path_);
  }
  InstallationSettings settings_ = testing::TestSettings();
  posix::PosixFileHasher hasher_;
  const std::string manifest_url_ =
      std::string(testing::kTestStorageBase) + "enterprise/dareduziv/enterprise/1.2.3/manifest.json";
};

TEST_F(EnterpriseDownloadTest, TheManifestThenItsPackage) {
  // The digest is computed from the very bytes served next, so the check after the download can
  // pass. The third request, for the signature, falls past the script and gets the default 64
  // bytes.
  transport_.replies = {Ok(Manifest(Sha256Hex("package"))), Ok("package")};
  const auto result = Run(manifest_url_);
  EXPECT_EQ(result.status, 0) << result.failure_code;
  EXPECT_EQ(ReadWhole(path_), "package");
  ASSERT_EQ(transport_.calls.size(), 3u);
  EXPECT_EQ(transport_.calls[1].first, kUrl);
  EXPECT_EQ(transport_.calls[2].first, std::string(kUrl) + ".sig");
}

TEST_F(EnterpriseDownloadTest, FailuresTable) {
  ScriptedReply unreachable;
  unreachable.curl_code = 7;
  struct Case {
    std::string name;
    std::vector<ScriptedReply> replies;
    int status;
    std::string code, detail;
  };
  // A reply that is no manifest counts as blocked, status 1, while a readable one with the wrong
  // version or digest is a failure, status 2. When the fetch itself fails, its error text becomes
  // the detail under a manifest code; a failed package download keeps its own code. Replacing the
  // first "1.2.3" changes the version field and leaves the one in the package address.
  const std::vector<Case> cases = {
      {"a web page for a manifest", {Ok("<html>sign in</html>")}, 1, "manifest_blocked", "manifest_malformed"},
      {"another digest", {Ok(Manifest(std::string(64, 'a'))), Ok("package")}, 2, "sha256_mismatch", ""},
      {"manifest for another version", {Ok(Manifest("x").replace(Manifest("x").find("1.2.3"), 5, "1.2.4"))}, 2,
       "manifest_version_mismatch", ""},
      {"manifest unreachable", {unreachable, unreachable, unreachable}, 1, "manifest_unreachable",
       "download_unreachable curl_easy_perform:7"},
      {"manifest missing", {Status(404)}, 2, "manifest_fetch_failed", "download_failed http_404"},
      {"package blocked", {Ok(Manifest(Sha256Hex("package"))), Status(403)}, 1, "download_blocked", "http_403"},
  };
  for (const auto& c : cases) {
    transport_ = ScriptedTransport{};
    transport_.replies = c.replies;
    const auto result = Run(manifest_url_);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.failure_code, c.code) << c.name;
    EXPECT_EQ(result.detail, c.detail) << c.name;
    // The digest case has already stored the package and its signature when the mismatch shows, so
    // both must be removed again.
    EXPECT_FALSE(std::filesystem::exists(path_)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path_ + ".sig")) << c.name;
  }
  // The address must equal the one derived from the storage base and version; an added query is
  // enough to refuse it.
  EXPECT_EQ(Run(manifest_url_ + "?x").failure_code, "manifest_url_mismatch");
}

}  // namespace
}  // namespace ovelin::updater
