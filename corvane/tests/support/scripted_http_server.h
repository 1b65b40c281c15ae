#pragma once
// An HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests, plain or TLS,
// one thread per connection, kept-alive connections. Each request is
// answered by the script: a status and body, optionally late, trickled a
// byte at a time, cut short, held until released, or followed by the
// server closing the connection while it advertised keep-alive. Every
// request and every connection's end is recorded; waits are bounded.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

struct ServedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::size_t connection = 0;  // 1-based, in accept order
};

struct ScriptedReply {
  int status = 200;
  std::string body = {};
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers = {};
  // Written this long after the request was read.
  std::chrono::milliseconds delay{0};
  // Each byte of the body follows the last by this much.
  std::chrono::milliseconds trickle{0};
  // Only so many body bytes are written, then the connection closes.
  std::optional<std::size_t> cut_after = {};
  // The reply waits until release_held().
  bool hold = false;
  // The server closes the connection after the reply, without saying so.
  bool close_after = false;
};

struct ServerTls {
  std::string cert_pem;  // the chain, leaf first
  std::string key_pem;
};

class ScriptedHttpServer {
 public:
  using Script = std::function<ScriptedReply(const ServedRequest&)>;

  explicit ScriptedHttpServer(Script script, std::optional<ServerTls> tls = std::nullopt);
  // Ends every connection and joins the threads.
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::uint16_t port() const;
  // "http(s)://<host>:<port><path>".
  std::string url(const std::string& path = "", const std::string& host = "127.0.0.1") const;

  std::vector<ServedRequest> requests() const;
  std::size_t connections() const;
  std::size_t closed_connections() const;
  // Waits until `done` holds (checked on every recorded change).
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  void release_held();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace corvane::test
