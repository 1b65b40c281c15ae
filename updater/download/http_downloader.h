#pragma once
// The updater's only network client: fetches the release manifest as a small
// text and downloads packages (and their ".sig") of up to a few gigabytes,
// resuming a partial file and retrying transient failures three times in
// all. It runs on the caller's thread and stops between steps when its stop
// flag is set. Every failure is a StepResult with a stable code.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/status/status_record.h"

namespace ovelin::updater {

struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::string content_range;
};

// What a sink says to the transfer: go on, or stop with this failure.
struct TransferError {
  int status = 2;
  std::string failure_code;
  std::string detail;
  bool retryable = false;
};

// One GET over HTTPS (or the run's loopback http base): no redirects
// followed, TLS 1.2 or later verified, the given Range start. The head goes
// to `on_head` before any body byte; the body in chunks to `on_body`. Either
// sink may end the transfer with its failure; a network failure comes back
// as "curl_easy_perform:N".
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  using HeadSink = std::function<std::optional<TransferError>(const HttpResponseHead&)>;
  using BodySink = std::function<std::optional<TransferError>(std::string_view)>;
  virtual std::optional<TransferError> Get(const std::string& url, std::uint64_t offset, const HeadSink& on_head,
                                           const BodySink& on_body) = 0;
};

class DownloadRetrySleeper {
 public:
  virtual ~DownloadRetrySleeper() = default;
  virtual void Sleep(int milliseconds) = 0;
};

struct TextFetchResult {
  int status = 0;
  std::string body;
  // The failure code, a blank and the detail when there is one.
  std::string error;
};

class TextFetcher {
 public:
  virtual ~TextFetcher() = default;
  virtual TextFetchResult FetchText(const std::string& url, std::uint64_t largest) = 0;
};

struct DownloaderOptions {
  std::uint64_t largest = 0;
  const std::atomic<bool>* stop = nullptr;
  // The one origin plain http is allowed for (a loopback storage base for
  // the run); empty: https only.
  std::string http_base;
  // The calling thread downloads at idle disk priority, so the download
  // does not slow the clinician's work; its own priority comes back after.
  bool background = false;
};

// The calling thread's I/O priority (ioprio_get's value), or -1 when it
// cannot be read.
int ThreadIoPriority();

// Network failures of curl that mean "cannot reach the server from here".
bool IsUnreachableCurlCode(int code);
TransferError CurlFailure(int code);
TransferError HttpStatusFailure(long status);
bool ContentRangeStartsAt(std::string_view content_range, std::uint64_t offset);
// "<url>.sig" with ".sig" put before any query.
std::string SignatureUrl(std::string_view url);

class HttpDownloader final : public PackageDownloader, public TextFetcher {
 public:
  HttpDownloader(DownloaderOptions options, HttpTransport& transport, DownloadRetrySleeper& sleeper)
      : options_(std::move(options)), transport_(transport), sleeper_(sleeper) {}

  // The package into `path` (through path + ".partial") and its signature
  // into path + ".sig".
  StepResult Download(const std::string& url, const std::string& path) override;
  TextFetchResult FetchText(const std::string& url, std::uint64_t largest) override;

 private:
  bool UrlAllowed(std::string_view url) const;
  bool Stopped() const { return options_.stop != nullptr && options_.stop->load(); }
  // The wait before attempt `attempt` (1 or 2), in 250 ms sleeps; false when
  // the stop flag was found set.
  bool WaitBeforeAttempt(int attempt);
  std::optional<TransferError> TransferToPartialFile(const std::string& url, const std::string& partial);

  DownloaderOptions options_;
  HttpTransport& transport_;
  DownloadRetrySleeper& sleeper_;
};

}  // namespace ovelin::updater
