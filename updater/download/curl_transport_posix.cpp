/*
 * Performs one HTTP GET through libcurl and hands the response to the caller's sinks. While
 * curl_easy_perform runs, the callbacks share a Transfer on the stack: header lines fill its head,
 * the first body chunk sends that head on, and the progress callback watches the stop flag. A
 * sink's refusal is kept in the Transfer and outranks curl's own result code.
 */
#include <curl/curl.h>

#include <chrono>
#include <thread>

#include "updater/download/curl_transport.h"

namespace ovelin::updater::posix {
namespace {

struct Transfer {
  const HttpTransport::HeadSink* on_head = nullptr;
  const HttpTransport::BodySink* on_body = nullptr;
  const std::atomic<bool>* stop = nullptr;
  HttpResponseHead head;
  bool head_sent = false;
  // Set by a sink that refuses the head or a chunk; curl itself reports only a generic write
  // error.
  std::optional<TransferError> failure;

  // Hands the head over at most once and before any body byte. False means the sink refused it and
  // the transfer has to end.
  bool SendHead() {
    if (head_sent) return true;
    head_sent = true;
    failure = (*on_head)(head);
    return !failure;
  }
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The name has to be given in lower case, since only the line is lowered. The size check comes
// first so that the colon is not looked up past the end.
bool NameIs(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = line[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != name[i]) return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // An interim response such as 100 Continue brings its own status line, so each one starts a
    // fresh head and drops the earlier fields.
    transfer.head = HttpResponseHead{};
    const auto blank = line.find(' ');
    // "HTTP/1.1 206 Partial Content" yields the three characters after the first blank, 206.
    if (blank != std::string_view::npos) transfer.head.status = std::atol(std::string(line.substr(blank + 1, 3)).c_str());
  } else if (NameIs(line, "content-length")) {
    // 15 skips the 14 letters and hyphen of the name and its colon; content-range below is one
    // shorter.
    transfer.head.content_length = ParseContentLength(Trim(line.substr(15)));
  } else if (NameIs(line, "content-range")) {
    transfer.head.content_range = std::string(Trim(line.substr(14)));
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.SendHead()) return 0;
  transfer.failure = (*transfer.on_body)(std::string_view(data, size * count));
  // Returning fewer bytes than were offered makes curl end the transfer.
  return transfer.failure ? 0 : size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  return transfer.stop != nullptr && transfer.stop->load() ? 1 : 0;
}

}  // namespace

std::optional<std::uint64_t> ParseContentLength(std::string_view text) {
  // Nineteen nines are still below 2^64, so the sum below cannot overflow.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<TransferError> CurlTransport::Get(const std::string& url, std::uint64_t offset, const HeadSink& on_head,
                                                const BodySink& on_body) {
  // Initialised once per process, on the first call; a failure is remembered and fails later calls
  // too.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  CURL* curl = initialised ? curl_easy_init() : nullptr;
  if (curl == nullptr) return TransferError{2, "download_failed", "curl_easy_init", false};
  Transfer transfer;
  transfer.on_head = &on_head;
  transfer.on_body = &on_body;
  transfer.stop = stop_;
  // An offset of 500 asks for "500-", from byte 500 to the end.
  const std::string range = std::to_string(offset) + "-";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (ca_file_) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_->c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // Keeps curl from using signals for timeouts, which is needed in a program with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "OvelinDareduzivUpdater/1");
  if (offset > 0) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Curl calls the progress function only with this set to 0; without it the stop flag would go
  // unseen.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // Checked before the curl code, which would otherwise hide the sink's error behind a write
  // error.
  if (transfer.failure) return transfer.failure;
  if (code == CURLE_ABORTED_BY_CALLBACK && stop_ != nullptr && stop_->load()) {
    return TransferError{2, "interrupted", {}, false};
  }
  // A body that ends before its announced length is the body as it came;
  // the downloader compares the length (a truncated download, resumed).
  if (code != CURLE_OK && code != CURLE_PARTIAL_FILE) return CurlFailure(static_cast<int>(code));
  // A response without a body never reaches OnBody, so its head is delivered here.
  if (!transfer.SendHead()) return transfer.failure;
  return std::nullopt;
}

void ThreadRetrySleeper::Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ovelin::updater::posix
