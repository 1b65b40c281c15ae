/*
 * Downloads a package into a partial file, moves it to its final name, then fetches the signature
 * and writes it beside the package. Download and FetchText share one shape: check the URL, then
 * make up to three attempts, going on to the next only while the failure is marked retryable.
 * TransferToPartialFile is one attempt, and the partial file carries progress from one attempt to
 * the next. Errors travel as TransferError inside and leave as StepResult or TextFetchResult.
 */
#include <fcntl.h>
#include <linux/ioprio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "updater/download/http_downloader.h"
#include "updater/files/updater_files.h"

namespace ovelin::updater {
namespace {

constexpr int kAttempts = 3;
// One wait for each attempt after the first, hence kAttempts - 1 entries; raising kAttempts alone
// would make WaitBeforeAttempt index past the end. Keep them multiples of kSleepStepMs, as the
// division there drops a remainder.
constexpr std::array<int, 2> kWaitsMs = {2000, 10000};
constexpr int kSleepStepMs = 250;
constexpr std::uint64_t kLargestSignature = 4096;

TransferError WriteFailure(std::string_view step, int error) {
  return {2, "download_write_failed", ErrorDetail(step, static_cast<std::uint32_t>(error)), false};
}

TransferError Interrupted() { return {2, "interrupted", {}, false}; }

std::string ErrorText(const TransferError& error) {
  return error.detail.empty() ? error.failure_code : error.failure_code + " " + error.detail;
}

// Idle I/O class for the calling thread for as long as it lives; the
// thread's earlier priority is set back on every way out.
class BackgroundIo {
 public:
  explicit BackgroundIo(bool wanted) {
    if (!wanted) return;
    const int before = ThreadIoPriority();
    if (before < 0) return;
    if (::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0)) == 0) {
      restore_ = before;
    }
  }
  ~BackgroundIo() {
    if (restore_ >= 0) ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, restore_);
  }
  BackgroundIo(const BackgroundIo&) = delete;
  BackgroundIo& operator=(const BackgroundIo&) = delete;

 private:
  int restore_ = -1;
};

}  // namespace

int ThreadIoPriority() { return static_cast<int>(::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, 0)); }

bool IsUnreachableCurlCode(int code) {
  switch (code) {
    case 5: case 6: case 7: case 28: case 35: case 52: case 55: case 56: case 60:
      return true;
    default:
      return false;
  }
}

TransferError CurlFailure(int code) {
  const std::string detail = ErrorDetail("curl_easy_perform", static_cast<std::uint32_t>(code));
  if (IsUnreachableCurlCode(code)) return {1, "download_unreachable", detail, true};
  return {2, "download_failed", detail, false};
}

// Only statuses from 500 up are worth another attempt: 503 gives a retryable "http_503", 404 a
// final one. Redirects are not followed, so a 302 also ends here as download_failed.
TransferError HttpStatusFailure(long status) {
  const std::string detail = "http_" + std::to_string(status);
  if (status == 407) return {1, "download_unreachable", detail, false};
  if (status == 401 || status == 403 || status == 451) return {1, "download_blocked", detail, false};
  if (status >= 500) return {2, "download_failed", detail, true};
  return {2, "download_failed", detail, false};
}

bool ContentRangeStartsAt(std::string_view content_range, std::uint64_t offset) {
  // The dash closes the number: for offset 10 the prefix "bytes 10-" does not match "bytes
  // 100-199/200".
  const std::string prefix = "bytes " + std::to_string(offset) + "-";
  return content_range.starts_with(prefix);
}

std::string SignatureUrl(std::string_view url) {
  const auto query = url.find('?');
  std::string signature(url.substr(0, query));
  signature += ".sig";
  if (query != std::string_view::npos) signature += url.substr(query);
  return signature;
}

bool HttpDownloader::UrlAllowed(std::string_view url) const {
  const auto host_of = [](std::string_view rest) { return !rest.empty() && rest.front() != '/'; };
  if (url.starts_with("https://")) return host_of(url.substr(8));
  return !options_.http_base.empty() && options_.http_base.starts_with("http://") &&
         url.starts_with(options_.http_base);
}

bool HttpDownloader::WaitBeforeAttempt(int attempt) {
  // Attempt 1 sleeps 2000 / 250 = 8 times, attempt 2 sleeps 40 times; the flag is read before each
  // sleep, so a stop is noticed within about one step.
  const int steps = kWaitsMs[static_cast<std::size_t>(attempt - 1)] / kSleepStepMs;
  for (int i = 0; i < steps; ++i) {
    if (Stopped()) return false;
    sleeper_.Sleep(kSleepStepMs);
  }
  return !Stopped();
}

std::optional<TransferError> HttpDownloader::TransferToPartialFile(const std::string& url, const std::string& partial) {
  posix::UniqueFd file(::open(partial.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  std::uint64_t offset = 0;
  struct stat info {};
  // Resumes only a plain file with a single link, since writing through a second hard link would
  // change a file under another name. lseek puts the position at the end for the appending writes.
  // Whatever fails this test is replaced by an empty file, with offset 0.
  if (file.valid() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
      ::lseek(file.get(), 0, SEEK_END) >= 0) {
    offset = static_cast<std::uint64_t>(info.st_size);
  } else {
    file.reset();
    std::string detail;
    auto fresh = posix::CreateFreshFile(partial, &detail);
    if (!fresh) return TransferError{2, "download_write_failed", detail, false};
    file = std::move(*fresh);
  }
  std::uint64_t total = offset;
  bool range_refused = false;
  std::optional<std::uint64_t> announced;
  const auto on_head = [&](const HttpResponseHead& head) -> std::optional<TransferError> {
    // The server has nothing to send from this offset, for example because the partial file is
    // already as long as the package. The flag has the file removed after Get, so the retry finds
    // none and starts at 0.
    if (head.status == 416) {
      range_refused = true;
      return TransferError{2, "download_failed", "http_416", true};
    }
    if (head.status == 206 && offset > 0 && ContentRangeStartsAt(head.content_range, offset)) {
      // Appending where the partial file ends.
    } else if (head.status != 200) {
      return HttpStatusFailure(head.status);
    } else {
      // A 200 carries the whole package even when a range was asked for, so the old bytes must go;
      // kept, they would stand in front of a second copy of the start.
      offset = 0;
      total = 0;
      if (::ftruncate(file.get(), 0) != 0 || ::lseek(file.get(), 0, SEEK_SET) != 0) {
        return WriteFailure("ftruncate", errno);
      }
    }
    announced = head.content_length;
    // After a 206 the announced length is just the remainder: offset 600 and length 400 make a
    // package of 1000 bytes. After a 200 the offset is 0 and the length is the whole.
    if (announced && offset + *announced > options_.largest) return TransferError{2, "package_too_large", {}, false};
    return std::nullopt;
  };
  const auto on_body = [&](std::string_view chunk) -> std::optional<TransferError> {
    if (Stopped()) return Interrupted();
    total += chunk.size();
    // total started at the resumed offset, so the limit holds for the whole file, also when the
    // server announced no length.
    if (total > options_.largest) return TransferError{2, "package_too_large", {}, false};
    while (!chunk.empty()) {
      const ssize_t written = ::write(file.get(), chunk.data(), chunk.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return WriteFailure("write", written < 0 ? errno : EIO);
      chunk.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
  };
  auto failure = transport_.Get(url, offset, on_head, on_body);
  if (range_refused) {
    file.reset();
    ::unlink(partial.c_str());
  }
  if (failure) return failure;
  // A short file stays on disk, so the retry resumes it instead of starting over. When no length
  // was announced there is nothing to compare with.
  if (announced && offset + *announced != total) return TransferError{2, "download_truncated", {}, true};
  if (::fsync(file.get()) != 0) return WriteFailure("fsync", errno);
  return std::nullopt;
}

StepResult HttpDownloader::Download(const std::string& url, const std::string& path) {
  // Lives to the end of the method, so the retries and the signature fetch run at idle priority
  // too.
  const BackgroundIo background(options_.background);
  if (!UrlAllowed(url)) return {2, "download_url_invalid", {}};
  const std::string partial = path + ".partial";
  std::optional<TransferError> failure;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0 && !WaitBeforeAttempt(attempt)) return {2, "interrupted", {}};
    if (Stopped()) return {2, "interrupted", {}};
    failure = TransferToPartialFile(url, partial);
    if (!failure || !failure->retryable) break;
  }
  if (failure) return {failure->status, failure->failure_code, failure->detail};
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    return {2, "download_write_failed", ErrorDetail("rename", static_cast<std::uint32_t>(errno))};
  }
  posix::SyncParentFolder(path);
  // The package already has its final name here, so only status 0 tells that its signature was
  // written as well.
  TextFetchResult signature = FetchText(SignatureUrl(url), kLargestSignature);
  if (signature.status != 0) {
    // Undoes ErrorText: "download_failed http_404" splits into code and detail at the first blank,
    // so a failure code must not contain one.
    const auto blank = signature.error.find(' ');
    return {signature.status, signature.error.substr(0, blank),
            blank == std::string::npos ? std::string() : signature.error.substr(blank + 1)};
  }
  std::string detail;
  if (!posix::WriteFileAtomically(path + ".sig", signature.body, &detail)) {
    return {2, "download_write_failed", detail};
  }
  return {0, {}, {}};
}

TextFetchResult HttpDownloader::FetchText(const std::string& url, std::uint64_t largest) {
  if (!UrlAllowed(url)) return {2, {}, "download_url_invalid"};
  std::optional<TransferError> failure;
  std::string body;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0 && !WaitBeforeAttempt(attempt)) return {2, {}, "interrupted"};
    if (Stopped()) return {2, {}, "interrupted"};
    // Each attempt asks from offset 0, so text left by a broken one must not stay in front.
    body.clear();
    const auto on_head = [&](const HttpResponseHead& head) -> std::optional<TransferError> {
      if (head.status != 200) return HttpStatusFailure(head.status);
      return std::nullopt;
    };
    const auto on_body = [&](std::string_view chunk) -> std::optional<TransferError> {
      if (Stopped()) return Interrupted();
      if (body.size() + chunk.size() > largest) return TransferError{2, "manifest_too_large", {}, false};
      body += chunk;
      return std::nullopt;
    };
    failure = transport_.Get(url, 0, on_head, on_body);
    if (!failure || !failure->retryable) break;
  }
  if (failure) return {failure->status, {}, ErrorText(*failure)};
  return {0, std::move(body), {}};
}

}  // namespace ovelin::updater
