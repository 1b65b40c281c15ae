#pragma once
// Session recordings leave the machine here: the upload of a WAV recording
// and its JSON sidecar to the signed storage URLs the app supplied, the
// `recording.uploaded` report, and the removal of the local files after a
// successful upload.
//
// A signed URL must use https; plain http is accepted only towards a
// loopback address and only when the uploader is built to allow it (tests),
// so a recording is never sent in clear across a network. The URLs are
// secrets: they never reach a log line (the storage location `gcs_uri`, the
// URL without its query, is not secret).
//
// The HTTP transfer blocks a worker thread of the uploader, never the event
// loop; a shut-down aborts every transfer and backoff pause at once, so no
// upload wait is unbounded.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "base/task_group.h"
#include "base/url_parts.h"

namespace corvane {

struct RecordingUploadedEvent;
class ClientTlsContext;

struct UploadResult {
  bool success = false;
  std::string session_id = {};
  std::string gcs_uri = {};  // the WAV's URL without its query; "" on failure
  std::string error = {};    // "" on success
  double duration_s = 0.0;

  bool operator==(const UploadResult&) const = default;
};

// One recording to upload.
struct UploadRequest {
  std::filesystem::path wav_path = {};
  base::Secret wav_signed_url = {};
  std::optional<std::filesystem::path> meta_path = {};
  std::optional<base::Secret> meta_signed_url = {};
  std::string session_id = {};
};

// Where a signed URL points.
struct UploadTarget {
  bool tls = true;
  std::string host = {};  // without IPv6 brackets
  std::uint16_t port = 443;
  std::string target = "/";  // path and query

  bool operator==(const UploadTarget&) const = default;
};

// Reads an absolute http(s) URL; absent when it is not one (no host, user
// information, a bad port, another scheme).
std::optional<UploadTarget> parse_upload_url(std::string_view url);
// The URL up to its first "?".
std::string storage_location(std::string_view signed_url);

class SignedUrlUploader {
 public:
  virtual ~SignedUrlUploader() = default;
  // Uploads the recording (and its sidecar, when `meta_path` names a file
  // that exists and `meta_signed_url` is given) and completes on the
  // caller's executor with the outcome; an upload failure is a result, never
  // an exception. A cancellation of `waiter` aborts the transfer and ends the
  // wait with the cancellation error.
  virtual boost::asio::awaitable<UploadResult> upload_async(UploadRequest request,
                                                            base::CancelToken waiter = {}) = 0;
  // Aborts every transfer and pause in progress; later uploads fail at once.
  virtual void shutdown() = 0;
};

struct HttpUploaderOptions {
  int max_attempts = 3;
  double base_backoff_s = 1.0;  // pauses of 1 s, then 2 s
  // Each connection step and each wait for the server.
  std::chrono::milliseconds network_timeout{120'000};
  // Accept plain http towards a loopback address (tests).
  bool allow_loopback_http = false;
  // How long the destructor waits for aborted transfers to return.
  std::chrono::milliseconds shutdown_wait{1'000};
  // The TLS context, made at the first https upload;
  // create_client_ssl_context when empty.
  std::function<std::unique_ptr<ClientTlsContext>()> tls_factory = {};
};

// PUTs over Boost.Beast, with TLS from create_client_ssl_context. Each file
// is streamed from disk. Logs as "corvane.uploader"; a refused status reads
// "403 Client Error: Forbidden for url: <the URL without its query>".
class HttpSignedUrlUploader final : public SignedUrlUploader {
 public:
  explicit HttpSignedUrlUploader(HttpUploaderOptions options = {});
  ~HttpSignedUrlUploader() override;
  HttpSignedUrlUploader(const HttpSignedUrlUploader&) = delete;
  HttpSignedUrlUploader& operator=(const HttpSignedUrlUploader&) = delete;

  boost::asio::awaitable<UploadResult> upload_async(UploadRequest request,
                                                    base::CancelToken waiter = {}) override;
  void shutdown() override;

  // The blocking upload with its attempts; for a worker thread.
  UploadResult upload_sync(const UploadRequest& request);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The engine's detached recording uploads: each runs as a task named
// "signed_url_upload" in the engine's upload task group.
class RecordingUploads {
 public:
  using EmitUploaded = std::function<void(const RecordingUploadedEvent&)>;
  // Removes one file; raises when it cannot. A file already gone is no
  // error. std::filesystem::remove when empty.
  using RemoveFile = std::function<void(const std::filesystem::path&)>;

  // `uploader` may be null (recording without upload). `tasks` and
  // `uploader` outlive this.
  RecordingUploads(base::TaskGroup& tasks, SignedUrlUploader* uploader, EmitUploaded emit,
                   RemoveFile remove_file = {});

  bool has_uploader() const { return uploader_ != nullptr; }
  // The upload holds its files from here until its task ends (or is
  // dropped unrun).
  base::TaskHandle start(UploadRequest request);
  // Whether an upload started here still holds `path`. Loop thread.
  bool holds(const std::filesystem::path& path) const;

  // The body of one upload task: upload, report `recording.uploaded`, and on
  // success delete the local files that were sent (the sidecar only when it
  // had a URL). Reports no failure to its caller; a cancellation of `self`
  // aborts the transfer and ends it.
  boost::asio::awaitable<void> upload_recording_signed(UploadRequest request, base::CancelToken self = {});

 private:
  base::TaskGroup& tasks_;
  SignedUrlUploader* uploader_;
  EmitUploaded emit_;
  RemoveFile remove_file_;
  std::shared_ptr<std::multiset<std::filesystem::path>> held_ =
      std::make_shared<std::multiset<std::filesystem::path>>();
};

}  // namespace corvane
