/*
 * Drives HttpSignedUrlUploader against a loopback HTTP server, and RecordingUploads on top of it
 * or of a scripted uploader, checking the requests on the wire, the reported events, the log lines
 * and which files are left. Tests that call upload_sync or upload_async see the uploader's result
 * alone. Those that go through RecordingUploads also see its event, its hold on the files and the
 * deletion that follows a success. The fixture's io_context runs in the test's own thread, so
 * uploads started on it progress only while a helper runs the loop. The last test checks URL
 * parsing without any network.
 */
#include "corvane/diagnostics/recording_upload.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/log.h"
#include "corvane/link/event_bus.h"
#include "corvane/tests/fakes/stop_fakes.h"
#include "corvane/tests/support/loopback_http_server.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using test::LoopbackHttpServer;

// Whether `logger` logged a line starting with `prefix`: the uploader's own
// lines by default, the engine's for the task around it.
bool logged(const base::log::Capture& capture, std::string_view prefix,
            std::string_view logger = "corvane.uploader") {
  for (const auto& message : capture.messages(std::string(logger))) {
    // rfind with position 0 can match only at the start of the message, so this is a prefix test
    // that does not search the rest of a long line.
    if (message.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Runs the loop until `done` holds, for at most `bound` of loop time.
bool run_until(asio::io_context& io, const std::function<bool()>& done,
               std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  // The deadline is on the steady clock, so a change of the wall clock cannot shorten or stretch
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < deadline) test::run_for(io, std::chrono::milliseconds(5));
  // Asked once more, so a condition that came true in the last slice before the deadline still
  // counts.
  return done();
}

// Options under which the uploader accepts the plain-HTTP test server and goes from one failed
// attempt to the next without a pause. The three attempts of a failing case would otherwise spend
// their backoff in real time.
HttpUploaderOptions test_options() {
  HttpUploaderOptions options;
  options.allow_loopback_http = true;
  options.base_backoff_s = 0.0;
  options.network_timeout = std::chrono::milliseconds(5000);
  return options;
}

// Gives each test a fresh folder with one WAV and one sidecar, a loop, and a task group on that
// loop whose log lines go to "corvane.engine".
class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The body is 14 bytes long, and the success test expects that number in the uploader's log
    // line.
    wav = dir.write("s_1.wav", "RIFF-wav-bytes");
    meta = dir.write("s_1.json", "{\"session_id\": \"s_1\"}");
  }

  // Builds a request whose two URLs carry an X-Sig query. Tests look for that marker in the log to
  // prove that the signed part of a URL is not written there.
  UploadRequest request(const LoopbackHttpServer& server, bool with_sidecar = true) {
    UploadRequest r;
    r.wav_path = wav;
    r.wav_signed_url = base::Secret(server.url("/bucket/s_1.wav?X-Sig=abc"));
    // Without a sidecar both its path and its URL stay unset. The file itself remains in the
    // folder, so a test can check that it was not touched.
    if (with_sidecar) {
      r.meta_path = meta;
      r.meta_signed_url = base::Secret(server.url("/bucket/s_1.json?X-Sig=def"));
    }
    r.session_id = "s_1";
    return r;
  }

  // Both files, no URLs: for the scripted uploader.
  UploadRequest local_request() const {
    UploadRequest r;
    r.wav_path = wav;
    r.meta_path = meta;
    r.session_id = "s_1";
    return r;
  }

  // Runs one upload task through RecordingUploads to its end.
  void upload(SignedUrlUploader& uploader, UploadRequest r) {
    // RecordingUploads is local here, so the task must have ended before this method returns; the
    // wait below ensures it.
    RecordingUploads uploads(group, &uploader, [this](const RecordingUploadedEvent& e) { uploaded.push_back(e); });
    const base::TaskHandle task = uploads.start(std::move(r));
    // The handle is a parameter and not a capture, so the coroutine frame holds its own copy and
    // does not depend on the lambda object.
    test::run_to_end(io, [](base::TaskHandle t) -> asio::awaitable<void> { co_await t.wait(); }(task));
  }

  // Declared before the group, which takes its executor. Members are destroyed in reverse order,
  // so the group goes while the loop still exists.
  asio::io_context io;
  base::TaskGroup group{io.get_executor(), "signed_url_upload", "corvane.engine"};
  platform::testing::TempDir dir;
  std::filesystem::path wav;
  std::filesystem::path meta;
  // Events in the order the callback received them. Tests that loop over cases must clear it
  // between them.
  std::vector<RecordingUploadedEvent> uploaded;
};

TEST_F(UploadTest, ASuccessfulUploadReportsTheLocationAndDeletesTheFiles) {
  LoopbackHttpServer server({200});
  HttpSignedUrlUploader uploader(test_options());
  base::log::Capture capture;

  upload(uploader, request(server));

  const auto requests = server.requests();
  // An ASSERT, because the lines below index both entries.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/bucket/s_1.wav?X-Sig=abc");
  EXPECT_EQ(requests[0].content_type, "audio/wav");
  EXPECT_EQ(requests[0].body, "RIFF-wav-bytes");
  EXPECT_EQ(requests[1].target, "/bucket/s_1.json?X-Sig=def");
  EXPECT_EQ(requests[1].content_type, "application/json");
  ASSERT_EQ(uploaded.size(), 1u);
  // The reported location is the WAV's URL without its query, so the signature does not reach
  // whoever receives the event.
  EXPECT_EQ(uploaded[0], (RecordingUploadedEvent{"s_1", true, server.url("/bucket/s_1.wav"), ""}));
  EXPECT_FALSE(std::filesystem::exists(wav));
  EXPECT_FALSE(std::filesystem::exists(meta));
  EXPECT_TRUE(logged(capture, "Signed-URL upload OK: s_1.wav (14 bytes, HTTP 200)"));
  EXPECT_TRUE(logged(capture, "Signed-URL upload complete for s_1 ("));
  EXPECT_TRUE(logged(capture, "Local recording files deleted after successful upload for s_1", "corvane.engine"));
  // The transfer lines belong to the uploader's logger; the engine's logger must not repeat them.
  EXPECT_FALSE(logged(capture, "Signed-URL upload", "corvane.engine"));
  for (const auto& message : capture.messages()) EXPECT_EQ(message.find("X-Sig"), std::string::npos) << message;
}

// A failing status costs three attempts, then one event with the error of the WAV, and the files
// stay on disk for lack of a stored copy.
TEST_F(UploadTest, AFailedUploadIsRetriedReportedWithoutTheSignatureAndKeepsTheFiles) {
  struct Case {
    unsigned status;
    const char* wording;
  };
  // A redirect counts as a failure too: the 307 is reported with its own wording and not followed.
  const std::array<Case, 4> cases = {{
      {307, "307 Unexpected Status: Temporary Redirect for url: "},
      {403, "403 Client Error: Forbidden for url: "},
      {500, "500 Server Error: Internal Server Error for url: "},
      {503, "503 Server Error: Service Unavailable for url: "},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    uploaded.clear();
    // The single status answers all three attempts, just as the single 200 answers both files in
    // the success test.
    LoopbackHttpServer server({c.status});
    HttpSignedUrlUploader uploader(test_options());
    base::log::Capture capture;

    upload(uploader, request(server));

    const std::string error = c.wording + server.url("/bucket/s_1.wav");
    // A request for the sidecar would raise this count, so it also shows that the sidecar is not
    // tried once the WAV has failed.
    EXPECT_EQ(server.requests().size(), 3u);  // three attempts at the WAV
    ASSERT_EQ(uploaded.size(), 1u);
    EXPECT_EQ(uploaded[0], (RecordingUploadedEvent{"s_1", false, "", error}));
    EXPECT_TRUE(std::filesystem::exists(wav));
    EXPECT_TRUE(std::filesystem::exists(meta));
    EXPECT_TRUE(logged(capture, "Signed-URL upload attempt 1/3 failed for s_1: " + error));
    EXPECT_TRUE(logged(capture, "Signed-URL upload attempt 3/3 failed for s_1: " + error));
    EXPECT_TRUE(logged(capture, "Signed-URL upload failed after 3 attempts for s_1: " + error));
    for (const auto& message : capture.messages()) EXPECT_EQ(message.find("X-Sig"), std::string::npos) << message;
  }
}

TEST_F(UploadTest, ALongRecordingIsStreamedByteForByte) {
  // Three MiB plus 17 bytes, so the length is not a multiple of a power-of-two block and the last
  // piece is a short one.
  std::string audio(3 * 1024 * 1024 + 17, '\0');
  // The byte is bits 13 to 20 of the product, a pattern that repeats only after 2 MiB. A block
  // sent twice or out of place would therefore show in the comparison.
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>((i * 2654435761u) >> 13);
  wav = dir.write("s_1.wav", audio);
  LoopbackHttpServer server({200});
  HttpSignedUrlUploader uploader(test_options());
  base::log::Capture capture;
  const UploadResult result = uploader.upload_sync(request(server, /*with_sidecar=*/false));
  EXPECT_TRUE(result.success);
  ASSERT_EQ(server.requests().size(), 1u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of three megabytes.
  EXPECT_TRUE(server.requests()[0].body == audio);
  EXPECT_TRUE(logged(capture, "Signed-URL upload OK: s_1.wav (" + std::to_string(audio.size()) + " bytes, HTTP 200)"));
}

TEST_F(UploadTest, AMissingRecordingFailsEachAttemptBeforeAnyRequest) {
  LoopbackHttpServer server({200});
  HttpSignedUrlUploader uploader(test_options());
  // Removed after SetUp wrote it, so the request still names a plausible path and the failure
  // comes from opening the file.
  std::filesystem::remove(wav);
  const UploadResult result = uploader.upload_sync(request(server));
  EXPECT_FALSE(result.success);
  // Only the beginning is compared. The message gives the file's name without its folder.
  EXPECT_EQ(result.error.rfind("cannot read s_1.wav", 0), 0u) << result.error;
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UploadTest, ARetrySucceedsAfterAFailedAttempt) {
  // Statuses are served in order: the first attempt gets 503 and the second 200, which makes two
  // requests in all.
  LoopbackHttpServer server({503, 200});
  HttpSignedUrlUploader uploader(test_options());
  const UploadResult result = uploader.upload_sync(request(server, /*with_sidecar=*/false));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UploadTest, WithoutASidecarOnlyTheWavIsSentAndDeleted) {
  LoopbackHttpServer server({200});
  HttpSignedUrlUploader uploader(test_options());
  upload(uploader, request(server, /*with_sidecar=*/false));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(wav));
  // The sidecar was not part of the request, so deleting it would lose data that nobody stored.
  EXPECT_TRUE(std::filesystem::exists(meta));
}

TEST_F(UploadTest, RecordingsAreNeverSentInClearAcrossANetwork) {
  LoopbackHttpServer server({200});
  HttpUploaderOptions strict = test_options();
  // Only this flag differs from the other options, so the second case shows that plain HTTP to
  // loopback needs it.
  strict.allow_loopback_http = false;
  struct Case {
    std::string url;
    const HttpUploaderOptions options;
    const char* error;
  };
  // The first case keeps the loopback permission on and still fails, because the host is not a
  // loopback one. The last two are refused as malformed: one for its scheme, one for the user name
  // before the host.
  const std::array<Case, 4> cases = {{
      {"http://storage.example/b/s_1.wav?sig=1", test_options(), "signed URL must use https"},
      {server.url("/b/s_1.wav?sig=1"), strict, "signed URL must use https"},
      {"ftp://storage.example/b/s_1.wav", test_options(), "signed URL is not an absolute http(s) URL"},
      {"https://user@storage.example/b/s_1.wav", test_options(), "signed URL is not an absolute http(s) URL"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpSignedUrlUploader uploader(c.options);
    UploadRequest r = request(server, false);
    r.wav_signed_url = base::Secret(c.url);
    base::log::Capture capture;
    const UploadResult result = uploader.upload_sync(r);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, c.error);
    // Refused like any failure: three attempts, then the give-up line.
    EXPECT_TRUE(logged(capture, std::string("Signed-URL upload attempt 3/3 failed for s_1: ") + c.error));
    EXPECT_TRUE(logged(capture, std::string("Signed-URL upload failed after 3 attempts for s_1: ") + c.error));
  }
  // One server serves all the cases, so this proves that each URL was refused before a connection
  // carried any request.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UploadTest, ShutdownAbortsATransferThatNeverAnswers) {
  // The server takes the request but does not answer, so the transfer stays open until something
  // ends it.
  LoopbackHttpServer server({200}, /*answer=*/false);
  HttpSignedUrlUploader uploader(test_options());
  std::optional<UploadResult> result;
  // co_spawn is given the lambda and not its awaitable, so it keeps the closure, and with it the
  // captures, while the coroutine runs.
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await uploader.upload_async(request(server)); },
      [](std::exception_ptr) {});
  // The request must have arrived before the shutdown, otherwise the test would abort an upload
  // that had not begun its transfer.
  ASSERT_TRUE(run_until(io, [&] { return !server.requests().empty(); }));
  uploader.shutdown();
  ASSERT_TRUE(run_until(io, [&] { return result.has_value(); }));
  EXPECT_FALSE(result->success);
  // The wording tells an abort from a network timeout, which test_options sets to five seconds.
  EXPECT_EQ(result->error, "upload aborted");
  EXPECT_TRUE(std::filesystem::exists(wav));
}

TEST_F(UploadTest, TheShutdownDrainCancelsAHungUploadWithoutReportingIt) {
  LoopbackHttpServer server({200}, /*answer=*/false);
  HttpSignedUrlUploader uploader(test_options());
  RecordingUploads uploads(group, &uploader, [this](const RecordingUploadedEvent& e) { uploaded.push_back(e); });
  const base::TaskHandle task = uploads.start(request(server));
  ASSERT_TRUE(run_until(io, [&] { return !server.requests().empty(); }));
  base::log::Capture capture;
  // The upload hangs past the 20 ms, so the drain has to cancel it; the log line checked below
  // counts that one task.
  test::run_to_end(io, group.drain(std::chrono::milliseconds(20), std::chrono::milliseconds(2000)));
  EXPECT_TRUE(task.cancelled());
  EXPECT_EQ(group.size(), 0u);
  // A cancelled upload gives no event at all, unlike a failed one, which is reported with its
  // error.
  EXPECT_TRUE(uploaded.empty());
  EXPECT_TRUE(std::filesystem::exists(wav));
  // Cancellation must release the files as well, or their names would stay blocked.
  EXPECT_FALSE(uploads.holds(wav));
  EXPECT_TRUE(logged(capture, "1 signed_url_upload task(s) still running at shutdown \u2014 cancelling", "corvane.engine"));
  EXPECT_FALSE(logged(capture, "signed_url_upload task failed", "corvane.engine"));
}

// Scripted outcomes, for the task's own branches.
class FakeUploader : public SignedUrlUploader {
 public:
  asio::awaitable<UploadResult> upload_async(UploadRequest request, base::CancelToken) override {
    requests.push_back(request.session_id);
    co_return result;
  }
  void shutdown() override {}
  // A success by default, and no test changes it, so tests with this uploader follow the path
  // after a successful transfer.
  UploadResult result{true, "s_1", "https://storage.example/b/s_1.wav", "", 0.1};
  std::vector<std::string> requests;
};

TEST_F(UploadTest, AFileThatCannotBeDeletedIsLoggedAndTheOtherIsStillDeleted) {
  FakeUploader uploader;
  std::vector<std::filesystem::path> removed;
  // The fourth argument replaces the deletion, so the test can make one path fail and record the
  // others.
  RecordingUploads uploads(
      group, &uploader, [this](const RecordingUploadedEvent& e) { uploaded.push_back(e); },
      [&](const std::filesystem::path& path) {
        if (path == wav) throw std::runtime_error("file is locked");
        removed.push_back(path);
      });
  UploadRequest r;
  r.wav_path = wav;
  r.meta_path = meta;
  // The URL marks the sidecar as sent. Without it the sidecar would be kept, as the next test
  // shows, and there would be no second deletion to observe.
  r.meta_signed_url = base::Secret("https://storage.example/b/s_1.json?sig");
  r.session_id = "s_1";
  base::log::Capture capture;
  test::run_to_end(io, uploads.upload_recording_signed(r));
  EXPECT_EQ(removed, std::vector<std::filesystem::path>{meta});
  EXPECT_TRUE(logged(capture, "Failed to delete local file " + wav.string() + " after upload", "corvane.engine"));
  // The closing line is logged although the WAV could not be deleted.
  EXPECT_TRUE(logged(capture, "Local recording files deleted after successful upload for s_1", "corvane.engine"));
}

TEST_F(UploadTest, ASidecarWithoutAUrlWasNotSentAndStays) {
  FakeUploader uploader;
  RecordingUploads uploads(group, &uploader, [this](const RecordingUploadedEvent& e) { uploaded.push_back(e); });
  const UploadRequest r = local_request();
  test::run_to_end(io, uploads.upload_recording_signed(r));
  ASSERT_EQ(uploaded.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(wav));
  EXPECT_TRUE(std::filesystem::exists(meta));
}

TEST_F(UploadTest, AnUploadHoldsItsFilesUntilItsTaskEnds) {
  FakeUploader uploader;
  RecordingUploads uploads(group, &uploader, [this](const RecordingUploadedEvent& e) { uploaded.push_back(e); });
  const UploadRequest r = local_request();
  const base::TaskHandle task = uploads.start(r);
  // The loop has not run yet, so the hold must be taken inside start() and not when the coroutine
  // first runs.
  EXPECT_TRUE(uploads.holds(wav));
  EXPECT_TRUE(uploads.holds(meta));
  EXPECT_FALSE(uploads.holds(dir.path() / "s_2.wav"));
  test::run_to_end(io, [](base::TaskHandle t) -> asio::awaitable<void> { co_await t.wait(); }(task));
  EXPECT_FALSE(uploads.holds(wav));
  EXPECT_FALSE(uploads.holds(meta));
}

TEST_F(UploadTest, AFailingReportKeepsTheFiles) {
  FakeUploader uploader;
  // The callback throws after a successful transfer. The files survive because the report comes
  // before the deletion.
  RecordingUploads uploads(group, &uploader, [](const RecordingUploadedEvent&) { throw std::runtime_error("send"); });
  UploadRequest r;
  r.wav_path = wav;
  r.meta_path = meta;
  r.session_id = "s_1";
  base::log::Capture capture;
  test::run_to_end(io, uploads.upload_recording_signed(r));
  EXPECT_TRUE(logged(capture, "Signed-URL upload failed for s_1", "corvane.engine"));
  EXPECT_TRUE(std::filesystem::exists(wav));
  EXPECT_TRUE(std::filesystem::exists(meta));
}

TEST_F(UploadTest, WithoutAnUploaderNothingIsSent) {
  // A null uploader is a valid setting: the upload then ends without an event and leaves the file.
  RecordingUploads uploads(group, nullptr, [this](const RecordingUploadedEvent& e) { uploaded.push_back(e); });
  EXPECT_FALSE(uploads.has_uploader());
  UploadRequest r;
  r.wav_path = wav;
  test::run_to_end(io, uploads.upload_recording_signed(r));
  EXPECT_TRUE(uploaded.empty());
  EXPECT_TRUE(std::filesystem::exists(wav));
}

TEST(UploadUrl, ParsesAbsoluteHttpUrls) {
  struct Case {
    const char* url;
    std::optional<UploadTarget> expected;
  };
  const std::array<Case, 10> cases = {{
      {"https://storage.example/b/o.wav?X-Sig=1", UploadTarget{true, "storage.example", 443, "/b/o.wav?X-Sig=1"}},
      {"HTTPS://storage.example:8443/o", UploadTarget{true, "storage.example", 8443, "/o"}},
      {"http://127.0.0.1:9000?q=1", UploadTarget{false, "127.0.0.1", 9000, "/?q=1"}},
      {"https://[::1]:8443/o#frag", UploadTarget{true, "::1", 8443, "/o"}},
      {"https://storage.example", UploadTarget{true, "storage.example", 443, "/"}},
      {"https://storage.example:0/o", std::nullopt},
      {"https://storage.example:99999/o", std::nullopt},
      {"https:///o", std::nullopt},
      {"https://storage.example/o\r\nX: y", std::nullopt},
      {"storage.example/o", std::nullopt},
  }};
  for (const Case& c : cases) EXPECT_EQ(parse_upload_url(c.url), c.expected) << c.url;
  EXPECT_TRUE(base::is_loopback_host("localhost"));
  EXPECT_TRUE(base::is_loopback_host("127.0.0.1"));
  EXPECT_TRUE(base::is_loopback_host("::1"));
  EXPECT_FALSE(base::is_loopback_host("10.0.0.1"));
  EXPECT_FALSE(base::is_loopback_host("storage.example"));
  // The cut is at the first question mark, so a second one inside the query does not leave part of
  // the signature behind.
  EXPECT_EQ(storage_location("https://s.example/b/o.wav?sig=1?x"), "https://s.example/b/o.wav");
}

}  // namespace
}  // namespace corvane
