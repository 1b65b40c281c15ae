#pragma once
// The HTTP transport over libcurl: GET only, no redirects, TLS 1.2 or later
// with the peer verified (the CA file from SSL_CERT_FILE when set), connect
// within 30 s, 60 s without a byte ends the transfer, a set stop flag ends
// it at once.
#include <atomic>
#include <optional>
#include <string>

#include "updater/download/http_downloader.h"

namespace ovelin::updater::posix {

// A Content-Length counts only as 1 to 19 decimal digits.
std::optional<std::uint64_t> ParseContentLength(std::string_view text);

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(const std::atomic<bool>* stop, std::optional<std::string> ca_file)
      : stop_(stop), ca_file_(std::move(ca_file)) {}
  std::optional<TransferError> Get(const std::string& url, std::uint64_t offset, const HeadSink& on_head,
                                   const BodySink& on_body) override;

 private:
  const std::atomic<bool>* stop_;
  std::optional<std::string> ca_file_;
};

class ThreadRetrySleeper final : public DownloadRetrySleeper {
 public:
  void Sleep(int milliseconds) override;
};

}  // namespace ovelin::updater::posix
