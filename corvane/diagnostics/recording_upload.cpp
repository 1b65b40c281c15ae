#include "corvane/diagnostics/recording_upload.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <fmt/format.h>

#include "base/failure.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/config/engine_log.h"
#include "corvane/config/tls.h"
#include "corvane/link/event_bus.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;

using engine_log::logger;

// A URL the uploader will not send to.
class UploadRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The transfer was aborted by a shut-down or a stop request.
class UploadAborted : public std::runtime_error {
 public:
  UploadAborted() : std::runtime_error("upload aborted") {}
};

// The uploader's own logger: it handles recordings, so nothing it logs is
// reportable text.
const base::log::Logger& uploader_logger() {
  static const base::log::Logger log(std::string_view("corvane.uploader"));
  return log;
}

// The file as a request body read from disk while it is sent, so a long
// recording is never held in memory whole.
http::file_body::value_type open_body(const std::filesystem::path& path) {
  http::file_body::value_type body;
  beast::error_code ec;
  body.open(path.c_str(), beast::file_mode::read, ec);
  if (ec) throw std::runtime_error("cannot read " + path.filename().string() + ": " + ec.message());
  return body;
}

// A status error as the HTTP client words it: code, class, reason phrase and
// the URL without its query, so no signature reaches a log or the app. A
// status below 400 is no error to the HTTP client: its class is our own.
std::string status_error(unsigned status, std::string_view reason, std::string_view url) {
  std::string phrase(reason);
  if (phrase.empty()) phrase = std::string(http::obsolete_reason(static_cast<http::status>(status)));
  const char* kind = status < 400 ? " Unexpected Status: " : status < 500 ? " Client Error: " : " Server Error: ";
  return std::to_string(status) + kind + phrase + " for url: " + storage_location(url);
}

// The final status of one PUT and its reason phrase.
struct PutStatus {
  unsigned code = 0;
  std::string reason = {};
};

std::string host_header(const UploadTarget& target) {
  const bool ipv6 = target.host.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + target.host + "]" : target.host;
  const bool default_port = target.tls ? target.port == 443 : target.port == 80;
  if (!default_port) host += ":" + std::to_string(target.port);
  return host;
}

// One PUT on the worker's private io_context. Every socket operation has
// its own network time-out; the body is written piece by piece so that a
// slow but moving transfer does not time out.
template <class Stream>
awaitable<PutStatus> send_request(Stream& stream, const UploadTarget& target, http::file_body::value_type body,
                                  std::string content_type, std::chrono::milliseconds timeout) {
  http::request<http::file_body> request{http::verb::put, target.target, 11};
  request.set(http::field::host, host_header(target));
  request.set(http::field::content_type, content_type);
  request.set(http::field::user_agent, "corvane");
  request.body() = std::move(body);
  request.prepare_payload();

  http::request_serializer<http::file_body> serializer{request};
  do {
    beast::get_lowest_layer(stream).expires_after(timeout);
    co_await http::async_write_some(stream, serializer, use_awaitable);
  } while (!serializer.is_done());

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(1024 * 1024);
  beast::get_lowest_layer(stream).expires_after(timeout);
  co_await http::async_read(stream, buffer, parser, use_awaitable);
  co_return PutStatus{parser.get().result_int(), std::string(parser.get().reason())};
}

awaitable<PutStatus> put_once(UploadTarget target, http::file_body::value_type body, std::string content_type,
                             ClientTlsContext* tls, std::chrono::milliseconds timeout) {
  const auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  // The resolver has no time-out of its own.
  asio::steady_timer resolve_deadline(executor, timeout);
  resolve_deadline.async_wait([&resolver](const boost::system::error_code& ec) {
    if (!ec) resolver.cancel();
  });
  const auto endpoints = co_await resolver.async_resolve(target.host, std::to_string(target.port), use_awaitable);
  resolve_deadline.cancel();

  if (!target.tls) {
    beast::tcp_stream stream(executor);
    stream.expires_after(timeout);
    co_await stream.async_connect(endpoints, use_awaitable);
    const PutStatus status = co_await send_request(stream, target, std::move(body), content_type, timeout);
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return status;
  }

  // asio's context shares the SSL_CTX: it takes a reference of its own.
  SSL_CTX_up_ref(tls->native_handle());
  asio::ssl::context ssl_context(tls->native_handle());
  beast::ssl_stream<beast::tcp_stream> stream(executor, ssl_context);
  tls->prepare_connection(stream.native_handle(), target.host);
  beast::get_lowest_layer(stream).expires_after(timeout);
  co_await beast::get_lowest_layer(stream).async_connect(endpoints, use_awaitable);
  beast::get_lowest_layer(stream).expires_after(timeout);
  co_await stream.async_handshake(asio::ssl::stream_base::client, use_awaitable);
  const PutStatus status = co_await send_request(stream, target, std::move(body), content_type, timeout);
  beast::get_lowest_layer(stream).close();
  co_return status;
}

}  // namespace

// ---------------------------------------------------------------------------
// URLs

std::optional<UploadTarget> parse_upload_url(std::string_view url) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  const auto parts = base::parse_url_parts(url);
  if (!parts || (parts->scheme != "https" && parts->scheme != "http")) return std::nullopt;
  UploadTarget target;
  target.tls = parts->scheme == "https";
  target.host = parts->host;
  target.port = parts->port.value_or(target.tls ? 443 : 80);
  target.target = parts->target;
  return target;
}

std::string storage_location(std::string_view signed_url) {
  return std::string(signed_url.substr(0, signed_url.find('?')));
}

// ---------------------------------------------------------------------------
// HttpSignedUrlUploader

// One upload call's abort switch and the io_context of its current PUT.
struct UploadControl {
  bool aborted = false;  // guarded by Shared::mutex
  asio::io_context* current = nullptr;
};

struct HttpSignedUrlUploader::Shared {
  explicit Shared(HttpUploaderOptions opts) : options(std::move(opts)) {}

  HttpUploaderOptions options;
  std::mutex mutex;
  std::condition_variable changed;
  bool shutting_down = false;
  // Set when the uploader is destroyed: workers still running then must not
  // touch the event loop.
  bool detached = false;
  std::size_t active_threads = 0;
  std::set<UploadControl*> controls;
  std::unique_ptr<ClientTlsContext> tls;  // made on first https use

  void abort(UploadControl& control) {
    std::lock_guard lock(mutex);
    control.aborted = true;
    if (control.current) control.current->stop();
    changed.notify_all();
  }

  ClientTlsContext* tls_context() {
    std::lock_guard lock(mutex);
    if (!tls) tls = options.tls_factory ? options.tls_factory() : create_client_ssl_context();
    return tls.get();
  }

  // Sleeps `seconds` unless aborted first; false when aborted.
  bool pause(UploadControl& control, double seconds) {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return shutting_down || control.aborted; });
  }

  void put_file(UploadControl& control, const std::filesystem::path& path, const base::Secret& url,
                const std::string& content_type) {
    const auto target = parse_upload_url(url.reveal());
    if (!target) throw UploadRefused("signed URL is not an absolute http(s) URL");
    if (!target->tls && !(options.allow_loopback_http && base::is_loopback_host(target->host))) {
      throw UploadRefused("signed URL must use https");
    }
    http::file_body::value_type body = open_body(path);
    const std::uint64_t size = body.size();
    ClientTlsContext* tls_ctx = target->tls ? tls_context() : nullptr;

    asio::io_context io(1);
    {
      std::lock_guard lock(mutex);
      if (shutting_down || control.aborted) throw UploadAborted();
      control.current = &io;
    }
    std::exception_ptr error;
    PutStatus status;
    bool completed = false;
    asio::co_spawn(io, put_once(*target, std::move(body), content_type, tls_ctx, options.network_timeout),
                   [&](std::exception_ptr e, PutStatus result) {
                     error = e;
                     status = std::move(result);
                     completed = true;
                   });
    // No bound on the whole transfer: each wait for the server has its own,
    // so a long recording on a slow line still goes through.
    io.run();
    {
      std::lock_guard lock(mutex);
      control.current = nullptr;
      if (control.aborted || shutting_down || !completed) throw UploadAborted();
    }
    if (error) std::rethrow_exception(error);
    // Only a 2xx says the object was written. The recording is deleted
    // after a success, so a redirect or an interim answer taken for one
    // would lose it.
    if (status.code < 200 || status.code > 299) throw std::runtime_error(status_error(status.code, status.reason, url.reveal()));
    uploader_logger().info("Signed-URL upload OK: {} ({} bytes, HTTP {})", path.filename().string(), size,
                           status.code);
  }

  UploadResult run(const UploadRequest& request, UploadControl& control) {
    const auto started = std::chrono::steady_clock::now();
    UploadResult result;
    result.session_id = request.session_id;
    const int attempts = std::max(1, options.max_attempts);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
      try {
        put_file(control, request.wav_path, request.wav_signed_url, "audio/wav");
        std::error_code ec;
        if (request.meta_path && std::filesystem::exists(*request.meta_path, ec) && request.meta_signed_url &&
            !request.meta_signed_url->empty()) {
          put_file(control, *request.meta_path, *request.meta_signed_url, "application/json");
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        uploader_logger().info("Signed-URL upload complete for {} ({:.1f}s, attempt {})", request.session_id, elapsed,
                      attempt);
        result.success = true;
        result.gcs_uri = storage_location(request.wav_signed_url.reveal());
        result.duration_s = base::round_half_even(elapsed, 2);
        return result;
      } catch (const UploadAborted& e) {
        uploader_logger().warning("Signed-URL upload aborted for {}", request.session_id);
        result.error = e.what();
        return result;
      } catch (const std::exception& e) {
        result.error = e.what();
        uploader_logger().warning("Signed-URL upload attempt {}/{} failed for {}: {}", attempt, attempts, request.session_id,
                         result.error);
      }
      if (attempt < attempts && !pause(control, options.base_backoff_s * std::pow(2.0, attempt - 1))) {
        uploader_logger().warning("Signed-URL upload aborted for {}", request.session_id);
        result.error = UploadAborted().what();
        return result;
      }
    }
    uploader_logger().error("Signed-URL upload failed after {} attempts for {}: {}", attempts, request.session_id,
                   result.error);
    return result;
  }
};

HttpSignedUrlUploader::HttpSignedUrlUploader(HttpUploaderOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))) {}

HttpSignedUrlUploader::~HttpSignedUrlUploader() {
  shutdown();
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, shared_->options.shutdown_wait, [&] { return shared_->active_threads == 0; });
  shared_->detached = true;
}

void HttpSignedUrlUploader::shutdown() {
  std::lock_guard lock(shared_->mutex);
  shared_->shutting_down = true;
  for (UploadControl* control : shared_->controls) {
    control->aborted = true;
    if (control->current) control->current->stop();
  }
  shared_->changed.notify_all();
}

UploadResult HttpSignedUrlUploader::upload_sync(const UploadRequest& request) {
  UploadControl control;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->controls.insert(&control);
  }
  UploadResult result = shared_->run(request, control);
  std::lock_guard lock(shared_->mutex);
  shared_->controls.erase(&control);
  return result;
}

namespace {

// The loop side of one upload call: where the worker's result lands. Only
// the loop owns it (the worker holds a weak reference), so its timer is
// never destroyed on the worker thread or after the loop has gone.
struct PendingUpload {
  explicit PendingUpload(const asio::any_io_executor& ex) : wake(ex) {}
  asio::steady_timer wake;
  std::optional<UploadResult> result;
};

}  // namespace

awaitable<UploadResult> HttpSignedUrlUploader::upload_async(UploadRequest request, base::CancelToken waiter) {
  waiter.throw_if_cancelled();
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto pending = std::make_shared<PendingUpload>(executor);
  auto control = std::make_shared<UploadControl>();
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->shutting_down) {
      UploadResult refused;
      refused.session_id = request.session_id;
      refused.error = "uploader is shut down";
      co_return refused;
    }
    ++shared_->active_threads;
    shared_->controls.insert(control.get());
  }
  // The worker holds the shared state, so it may outlive the uploader. Once
  // the uploader is gone the loop may be gone too, so a late worker posts
  // nothing.
  std::thread([shared = shared_, control, weak = std::weak_ptr<PendingUpload>(pending), executor,
               request = std::move(request)] {
    UploadResult result = shared->run(request, *control);
    std::lock_guard lock(shared->mutex);
    if (!shared->detached) {
      asio::post(executor, [weak, result = std::move(result)]() mutable {
        if (auto p = weak.lock()) {
          p->result = std::move(result);
          p->wake.cancel();
        }
      });
    }
    shared->controls.erase(control.get());
    --shared->active_threads;
    shared->changed.notify_all();
  }).detach();

  const auto registration = waiter.on_cancel([shared = shared_, control, weak = std::weak_ptr<PendingUpload>(pending)] {
    shared->abort(*control);
    if (auto p = weak.lock()) p->wake.cancel();
  });
  while (!pending->result) {
    waiter.throw_if_cancelled();
    pending->wake.expires_at(asio::steady_timer::time_point::max());
    boost::system::error_code ec;
    co_await pending->wake.async_wait(asio::redirect_error(use_awaitable, ec));
  }
  co_return *pending->result;
}

// ---------------------------------------------------------------------------
// RecordingUploads

RecordingUploads::RecordingUploads(base::TaskGroup& tasks, SignedUrlUploader* uploader, EmitUploaded emit,
                                   RemoveFile remove_file)
    : tasks_(tasks), uploader_(uploader), emit_(std::move(emit)), remove_file_(std::move(remove_file)) {
  if (!remove_file_) {
    remove_file_ = [](const std::filesystem::path& path) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (ec) throw std::filesystem::filesystem_error("cannot remove file", path, ec);
    };
  }
}

namespace {

// The files of one upload, held while anything of its task is alive.
class HeldFiles {
 public:
  HeldFiles(std::shared_ptr<std::multiset<std::filesystem::path>> held, const UploadRequest& request)
      : held_(std::move(held)) {
    files_.push_back(request.wav_path);
    if (request.meta_path) files_.push_back(*request.meta_path);
    for (const auto& file : files_) held_->insert(file);
  }
  ~HeldFiles() {
    for (const auto& file : files_) {
      if (auto it = held_->find(file); it != held_->end()) held_->erase(it);
    }
  }
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

 private:
  std::shared_ptr<std::multiset<std::filesystem::path>> held_;
  std::vector<std::filesystem::path> files_;
};

}  // namespace

base::TaskHandle RecordingUploads::start(UploadRequest request) {
  auto shared_request = std::make_shared<UploadRequest>(std::move(request));
  auto hold = std::make_shared<HeldFiles>(held_, *shared_request);
  return tasks_.spawn("signed_url_upload", [this, shared_request, hold](base::CancelToken self) {
    return [](RecordingUploads& uploads, UploadRequest request, std::shared_ptr<HeldFiles>,
              base::CancelToken token) -> awaitable<void> {
      co_await uploads.upload_recording_signed(std::move(request), std::move(token));
    }(*this, *shared_request, hold, std::move(self));
  });
}

bool RecordingUploads::holds(const std::filesystem::path& path) const { return held_->contains(path); }

awaitable<void> RecordingUploads::upload_recording_signed(UploadRequest request, base::CancelToken self) {
  if (!uploader_) co_return;
  const std::string session_id = request.session_id;
  const std::filesystem::path wav_path = request.wav_path;
  // An unsent sidecar stays: only what was PUT is removed.
  const std::optional<std::filesystem::path> meta_path =
      request.meta_signed_url ? request.meta_path : std::optional<std::filesystem::path>();
  try {
    const UploadResult result = co_await uploader_->upload_async(std::move(request), self);
    RecordingUploadedEvent event;
    event.session_id = session_id;
    event.success = result.success;
    event.gcs_uri = result.gcs_uri;
    event.error = result.error;
    if (emit_) emit_(event);
    if (result.success) {
      std::vector<std::filesystem::path> files{wav_path};
      if (meta_path) files.push_back(*meta_path);
      for (const auto& file : files) {
        try {
          remove_file_(file);
        } catch (...) {
          logger().error("Failed to delete local file {} after upload\n{}", file.string(),
                         base::describe_failure(std::current_exception()));
        }
      }
      logger().info("Local recording files deleted after successful upload for {}", session_id);
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (self.cancelled() && base::is_cancellation(error)) throw;
    logger().error("Signed-URL upload failed for {}\n{}", session_id, base::describe_failure(error));
  }
}

}  // namespace corvane
