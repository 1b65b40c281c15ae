#pragma once
// A plain-HTTP server on 127.0.0.1 for upload and crash-report tests, run on
// its own thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace corvane::test {

// A plain-HTTP server on 127.0.0.1 that records each request and answers
// with the next scripted status (the last one repeats), or never answers.
class LoopbackHttpServer {
  using tcp = boost::asio::ip::tcp;
  using Body = boost::beast::http::string_body;

 public:
  // Listens at once but serves from `start()`: a test that forks must do so
  // while no server thread runs, or the child may inherit a lock that thread
  // held (an allocator's, say) and hang. Connections wait in the backlog.
  struct StartLater {};
  struct Request {
    std::string method;
    std::string target;
    std::string content_type;
    std::string body;
    std::string sentry_auth;  // X-Sentry-Auth
  };

  explicit LoopbackHttpServer(std::vector<unsigned> statuses, bool answer = true)
      : LoopbackHttpServer(std::move(statuses), answer, StartLater{}) {
    start();
  }
  LoopbackHttpServer(std::vector<unsigned> statuses, StartLater later)
      : LoopbackHttpServer(std::move(statuses), true, later) {}
  ~LoopbackHttpServer() {
    stopping_ = true;
    release_answers();
    if (!thread_.joinable()) return;
    boost::system::error_code ignored;
    tcp::socket wake(io_);
    wake.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port_), ignored);
    thread_.join();
  }

  void start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // From now on each request is recorded at once and answered only after
  // release_answers(): a slow upload.
  void hold_answers() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release_answers() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  // Waits until `n` requests have arrived; false after `limit`.
  bool wait_for_requests(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(20)) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
  }

 private:
  LoopbackHttpServer(std::vector<unsigned> statuses, bool answer, StartLater)
      : statuses_(std::move(statuses)),
        answer_(answer),
        acceptor_(io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
    port_ = acceptor_.local_endpoint().port();
  }

  void serve() {
    while (!stopping_) {
      tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) return;
      boost::beast::flat_buffer buffer;
      boost::beast::http::request_parser<Body> parser;
      parser.body_limit(64 * 1024 * 1024);
      boost::beast::http::read(socket, buffer, parser, ec);
      if (ec) continue;
      const auto& request = parser.get();
      unsigned status = 0;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back({std::string(request.method_string()), std::string(request.target()),
                             std::string(request[boost::beast::http::field::content_type]), request.body(),
                             std::string(request["X-Sentry-Auth"])});
        status = statuses_[std::min(requests_.size(), statuses_.size()) - 1];
      }
      arrived_.notify_all();
      if (!answer_) {
        while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
      }
      {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return !held_ || stopping_; });
      }
      boost::beast::http::response<Body> response{static_cast<boost::beast::http::status>(status), 11};
      response.body() = "ok";
      response.prepare_payload();
      boost::beast::http::write(socket, response, ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  std::vector<unsigned> statuses_;
  bool answer_;
  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace corvane::test
