// The development proxy's HTTPS listener for diagnostics: a recording and
// its sidecar PUT over verified TLS land byte for byte with one receipt
// each and no signature printed, and a crash envelope posted over TLS
// prints its event.
#include "devproxy/diagnostics_receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/config/tls.h"
#include "corvane/diagnostics/crash_reporter.h"
#include "corvane/diagnostics/recording_upload.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Runs the uploader and the crash reporter against a DiagnosticsReceiver over TLS, then checks
// what it wrote, printed and recorded. The rig gives the receiver a temporary directory and a
// callback that collects printed lines, and gives the clients a TLS factory that loads the CA from
// the path the receiver was told. The tests wait for receipts before they look at files or lines,
// as the receiver works apart from the test's own thread. The last test calls the describing
// function directly and needs no listener. Files are read back in binary, so the comparison sees
// the exact bytes.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Member order matters: receiver comes last and so is destroyed first, while the mutex, the
// printed lines and the directory it uses still exist. The print callback holds a pointer to the
// rig, so the rig must stay where it was built.
struct ReceiverRig {
  ReceiverRig() {
    std::filesystem::create_directories(dir.path() / "received");
    tools::DiagnosticsReceiverOptions options;
    options.ca_file = dir.path() / "ca.pem";
    options.upload_dir = dir.path() / "received";
    options.print = [this](const std::string& line) {
      std::lock_guard lock(mutex);
      printed.push_back(line);
    };
    receiver = std::make_unique<tools::DiagnosticsReceiver>(options);
  }
  // Trusts the run's CA only.
  std::function<std::unique_ptr<ClientTlsContext>()> trust() const {
    // The path is captured by value and the CA is loaded when the factory is called, so each call
    // yields a fresh context and the returned function does not depend on the rig object.
    return [ca = dir.path() / "ca.pem"] {
      auto context = create_client_ssl_context();
      context->add_trusted_file(ca);
      return context;
    };
  }

  platform::testing::TempDir dir;
  std::mutex mutex;
  std::vector<std::string> printed;
  std::unique_ptr<tools::DiagnosticsReceiver> receiver;
};

TEST(DiagnosticsReceiver, TakesARecordingOverVerifiedTlsWithAReceiptEach) {
  ReceiverRig rig;
  // Four bytes of RIFF and 4000 of value 1 make the 4004 bytes that the printed line must report.
  const std::string wav_bytes = "RIFF" + std::string(4000, '\x01');
  const auto wav = rig.dir.write("s_9.wav", wav_bytes);
  const auto meta = rig.dir.write("s_9.json", R"({"session_id": "s_9"})");
  HttpUploaderOptions options;
  options.base_backoff_s = 0.0;
  options.tls_factory = rig.trust();
  HttpSignedUrlUploader uploader(options);
  UploadRequest request;
  request.wav_path = wav;
  request.wav_signed_url = base::Secret(rig.receiver->url() + "/bucket/s_9.wav?X-Sig=secret1");
  request.meta_path = meta;
  request.meta_signed_url = base::Secret(rig.receiver->url() + "/bucket/s_9.json?X-Sig=secret2");
  request.session_id = "s_9";

  const UploadResult result = uploader.upload_sync(request);
  ASSERT_TRUE(result.success) << result.error;
  // The reported URI is the signed URL without its query, so the signature is not carried into the
  // result.
  EXPECT_EQ(result.gcs_uri, rig.receiver->url() + "/bucket/s_9.wav");
  ASSERT_TRUE(rig.receiver->wait_receipts(2, 20s));
  EXPECT_EQ(read_all(rig.dir.path() / "received" / "s_9.wav"), wav_bytes);
  EXPECT_EQ(read_all(rig.dir.path() / "received" / "s_9.json"), R"({"session_id": "s_9"})");
  // The callback appends under this mutex, so the comparison takes it too. Declared after the rig,
  // the lock is released before the receiver is torn down.
  std::lock_guard lock(rig.mutex);
  EXPECT_EQ(rig.printed, (std::vector<std::string>{"upload PUT /bucket/s_9.wav (4004 bytes)",
                                                   "upload PUT /bucket/s_9.json (21 bytes)"}));
}

TEST(DiagnosticsReceiver, PrintsACrashEnvelopesEvent) {
  ReceiverRig rig;
  // The project number 5 at the end of the DSN becomes the path /api/5/envelope/ that the receipt
  // is checked for.
  std::optional<base::CrashDsn> dsn = base::parse_dsn("https://k3y@127.0.0.1:" + std::to_string(rig.receiver->port()) + "/5");
  ASSERT_TRUE(dsn);
  HttpClientOptions client;
  client.tls_factory = rig.trust();
  CrashReporter reporter(CrashScope{}, http_envelope_sender(std::move(*dsn), client));
  // Atomic because the callback may run on another thread; it is read only after flush has
  // succeeded.
  std::atomic<bool> delivered{false};
  // Carries both a template and its formatted text. The receipt must show the formatted one, with
  // 1006 in place of the braces.
  reporter.capture_event(base::Json{{"event_id", "e1"},
                                    {"level", "error"},
                                    {"logger", "corvane.stt"},
                                    {"logentry", {{"message", "Socket closed with code {}"},
                                                  {"formatted", "Socket closed with code 1006"}}}},
                         [&](bool ok) { delivered = ok; });
  ASSERT_TRUE(reporter.flush(20s));
  EXPECT_TRUE(delivered.load());
  ASSERT_TRUE(rig.receiver->wait_receipts(1, 20s));
  const auto receipts = rig.receiver->receipts();
  EXPECT_EQ(receipts[0].kind, "crash");
  EXPECT_EQ(receipts[0].path, "/api/5/envelope/");
  EXPECT_EQ(receipts[0].line, "crash envelope e1 level=error logger=corvane.stt: Socket closed with code 1006");
}

TEST(DiagnosticsReceiver, AReceiptShowsNoQueryAndNamesTheFailureOfAnUnloggedEvent) {
  const auto upload = tools::describe_diagnostics_request("PUT", "/b/o.wav?X-Goog-Signature=abc", "1234");
  EXPECT_EQ(upload.line, "upload PUT /b/o.wav (4 bytes)");
  // An envelope is newline-separated: its header, an item header giving the type, then the event.
  // The innermost braces make one object inside the values array; with one pair fewer, nlohmann's
  // initialiser would build an array of two pairs.
  const std::string envelope = "{}\n{\"type\":\"event\"}\n" +
                               base::Json{{"event_id", "e2"},
                                          {"level", "fatal"},
                                          {"exception", {{"values", base::Json::array({{{"type", "SIGSEGV"},
                                                                                         {"value", "Fatal signal 11"}}})}}}}
                                   .dump();
  // With no logger the line shows a dash, and with no logentry it falls back to the exception's
  // type and value.
  EXPECT_EQ(tools::describe_diagnostics_request("POST", "/api/5/envelope/", envelope).line,
            "crash envelope e2 level=fatal logger=-: SIGSEGV: Fatal signal 11");
}

}  // namespace
}  // namespace corvane
