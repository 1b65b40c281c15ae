#pragma once
// The development proxy's loopback HTTPS listener for the engine's
// diagnostics: signed-URL PUTs of session recordings (any path; the query is
// the signature and is never printed) and crash envelopes (POST
// /api/<project>/envelope/). Each request gets 200 and one receipt line.
// Given the app's endpoints, it is also the identity provider's HTTPS page
// (GET /sso/login: a 302 back to the app's loopback callback, under the
// faults scripted for that path) and an IP echo (GET /ip). Given the release
// storage, its buckets' paths are the updater's HTTPS release storage.
// Its certificate (127.0.0.1 and localhost) is issued by a certificate
// authority made for this run, whose PEM file the engine trusts through
// SSL_CERT_FILE. Serves on a thread of its own.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::tools {

class AppEndpoints;
class ReleaseStorage;
class ScriptedFaults;

struct DiagnosticsReceipt {
  std::string kind;    // "upload", "crash" or "sign-on"
  std::string method;
  std::string path;    // without the query
  std::size_t bytes = 0;
  std::string line;    // as printed
  std::string event;   // a crash envelope's event, as JSON text; empty otherwise
};

struct DiagnosticsReceiverOptions {
  std::uint16_t port = 0;  // any free port when 0
  // Where the run's CA certificate (PEM) is written.
  std::filesystem::path ca_file = {};
  // Where uploaded bodies are kept, under their path's last component;
  // nothing is kept when empty.
  std::filesystem::path upload_dir = {};
  std::function<void(const std::string&)> print = {};
  // The identity provider's page and the IP echo answer when given.
  std::shared_ptr<AppEndpoints> app = {};
  std::shared_ptr<ScriptedFaults> faults = {};
  // The release storage answers its buckets' paths here too when given.
  std::shared_ptr<ReleaseStorage> storage = {};
};

class DiagnosticsReceiver {
 public:
  // Makes the CA and the certificate, writes the CA file and binds; throws
  // when any of that fails.
  explicit DiagnosticsReceiver(DiagnosticsReceiverOptions options);
  ~DiagnosticsReceiver();
  DiagnosticsReceiver(const DiagnosticsReceiver&) = delete;
  DiagnosticsReceiver& operator=(const DiagnosticsReceiver&) = delete;

  std::uint16_t port() const;
  // "https://127.0.0.1:<port>"
  std::string url() const;
  std::vector<DiagnosticsReceipt> receipts() const;
  bool wait_receipts(std::size_t count, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The receipt line of one request: "upload PUT <path> (<n> bytes)" or
// "crash envelope <event_id> level=<level> logger=<logger>: <message>".
DiagnosticsReceipt describe_diagnostics_request(const std::string& method, const std::string& target,
                                                const std::string& body);

}  // namespace corvane::tools
