/*
 * Runs an HTTPS server on the loopback address, on one thread, with a certificate chain made
 * afresh at start-up whose CA is written to a file for clients to trust. Each connection carries
 * one request, which is offered to the release storage, then to the sign-on and IP echo paths, and
 * otherwise taken as a crash envelope or an upload. The last two groups leave a receipt under the
 * mutex and wake wait_receipts; storage replies are only printed. The constructor returns once the
 * port is listening, and the destructor stops and joins the thread.
 */
#include "devproxy/diagnostics_receiver.h"
#include "devproxy/release_storage.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/json.h"
#include "devproxy/app_endpoints.h"
#include "devproxy/scripted_faults.h"

namespace corvane::tools {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Beast's default limit for a request body is 1 MiB, so larger uploads would fail without this.
// The ull suffix matters: 2 * 1024 * 1024 * 1024 overflows a 32-bit int.
constexpr std::size_t kBodyLimit = 2ull * 1024 * 1024 * 1024;

// With these deleters a key or certificate is freed even when check() throws halfway through
// building the chain.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("diagnostics receiver: ") + what);
}

// The context carries both certificates because some values are computed from them: "hash" is
// derived from the subject's public key, so the key must already be set on the certificate.
// X509_add_ext stores a copy, which is why the extension is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(extension != nullptr, "certificate extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Null for both issuer and issuer_key makes a self-signed certificate; for any other, the two must
// belong together or the signature will not verify against the issuer.
Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  // The version field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, which tolerates a client clock running slightly behind, until seven
  // days after creation. A receiver that runs longer needs a restart to get a new certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  // For a self-signed certificate the signer is the certificate itself, so its subject name has to
  // be filled in before it is copied as the issuer name.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers every field and extension; a later change
  // would invalidate it. X509_sign returns the signature's size, or 0 on failure.
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing");
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // data points into the BIO's own buffer, so the string must be copied out before BIO_free.
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // The null cipher writes the key unencrypted; the text stays in memory and goes to the TLS
  // context only.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

// "/files/a.zip" gives "a.zip". The slash has to go: joined to upload_dir, a name starting with
// one would count as absolute and replace the directory.
std::string last_component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DiagnosticsReceipt describe_diagnostics_request(const std::string& method, const std::string& target,
                                                const std::string& body) {
  DiagnosticsReceipt receipt;
  receipt.method = method;
  receipt.path = target.substr(0, target.find('?'));
  receipt.bytes = body.size();
  // "/envelope/" is 10 characters, and the size test wants something before it: "/api/7/envelope/"
  // is a crash, a bare "/envelope/" an upload.
  const bool envelope = method == "POST" && receipt.path.size() > 10 &&
                        receipt.path.compare(receipt.path.size() - 10, 10, "/envelope/") == 0;
  if (!envelope) {
    receipt.kind = "upload";
    receipt.line = "upload " + method + " " + receipt.path + " (" + std::to_string(receipt.bytes) + " bytes)";
    return receipt;
  }
  receipt.kind = "crash";
  // Header line, item header, then the event.
  const std::size_t first = body.find('\n');
  // A missing first newline is passed on as npos, since npos + 1 would wrap to 0 and search from
  // the start again.
  const std::size_t second = first == std::string::npos ? first : body.find('\n', first + 1);
  // Parsing with exceptions off turns bad JSON into a discarded value, which is not an object. The
  // receipt is then still made, with an empty event and "-" in its line.
  const base::Json event = second == std::string::npos
                               ? base::Json()
                               : base::Json::parse(body.substr(second + 1), nullptr, false);
  std::string message;
  if (event.is_object()) {
    receipt.event = event.dump();
    // The message is the log entry's "formatted" text, else its "message"; the first exception is
    // used only if both leave it empty, as "Type: value".
    if (const auto entry = event.find("logentry"); entry != event.end() && entry->is_object()) {
      message = entry->value("formatted", entry->value("message", std::string()));
    }
    if (const auto exception = event.find("exception"); message.empty() && exception != event.end()) {
      const base::Json values = exception->value("values", base::Json::array());
      if (!values.empty() && values[0].is_object()) {
        message = values[0].value("type", std::string()) + ": " + values[0].value("value", std::string());
      }
    }
  }
  const auto text = [&](const char* key) {
    return event.is_object() ? event.value(key, std::string("-")) : std::string("-");
  };
  // Cut at the first newline so that a multi-line message, such as a stack trace, stays one
  // printed line.
  receipt.line = "crash envelope " + text("event_id") + " level=" + text("level") + " logger=" + text("logger") +
                 ": " + message.substr(0, message.find('\n'));
  return receipt;
}

struct DiagnosticsReceiver::Impl {
  // The thread starts last because serve() uses the TLS context, the acceptor and the port. The
  // CA's private key is gone when this constructor ends, so no further certificate can be signed
  // under that CA.
  explicit Impl(DiagnosticsReceiverOptions opts) : options(std::move(opts)), ssl(asio::ssl::context::tls_server) {
    Key ca_key(EVP_EC_gen("P-256"));
    Key leaf_key(EVP_EC_gen("P-256"));
    check(ca_key && leaf_key, "key generation");
    const Cert ca = make_cert(ca_key.get(), "corvane development CA", nullptr, nullptr, true, 1);
    const Cert leaf = make_cert(leaf_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false, 2);
    std::ofstream out(options.ca_file, std::ios::binary | std::ios::trunc);
    out << pem_of(ca.get());
    // Closed before the check, so that a write failing only at the flush is noticed too. The file
    // is complete before the port listens, so a client that can connect can already read the CA.
    out.close();
    check(static_cast<bool>(out), "writing the CA file");
    const std::string cert_pem = pem_of(leaf.get());
    const std::string key_pem = pem_of(leaf_key.get());
    ssl.use_certificate_chain(asio::buffer(cert_pem));
    ssl.use_private_key(asio::buffer(key_pem), asio::ssl::context::pem);
    acceptor.open(tcp::v4());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), options.port));
    acceptor.listen();
    // Read back from the socket because options.port may be 0, which lets the system choose a free
    // port.
    port = acceptor.local_endpoint().port();
    thread = std::thread([this] { serve(); });
  }

  ~Impl() {
    // The thread is usually blocked in accept, so the flag alone would not end it. The flag is set
    // first, then a connection to the own port wakes accept, and serve() sees the flag and leaves.
    // The join also waits for an exchange still being handled.
    stopping = true;
    boost::system::error_code ignored;
    tcp::socket wake(io);
    wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ignored);
    thread.join();
  }

  void serve() {
    while (!stopping) {
      tcp::socket socket(io);
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      if (ec || stopping) continue;
      handle(std::move(socket));
    }
  }

  // Runs to its end before the next accept, so connections are answered one at a time. A failed
  // handshake or read drops the connection without a receipt.
  void handle(tcp::socket socket) {
    boost::system::error_code ec;
    asio::ssl::stream<tcp::socket> stream(std::move(socket), ssl);
    stream.handshake(asio::ssl::stream_base::server, ec);
    if (ec) return;
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    http::read(stream, buffer, parser, ec);
    if (ec) return;
    const auto& request = parser.get();
    // These two must come before the diagnostics branch, which accepts any method and path and
    // would answer their requests with "{}".
    if (answer_storage(stream, request)) return;
    if (answer_app(stream, request)) return;
    DiagnosticsReceipt receipt = describe_diagnostics_request(std::string(request.method_string()),
                                                              std::string(request.target()), request.body());
    // A second upload of the same name replaces the first. The file is closed at the end of this
    // block, before the receipt is added, so a test woken by wait_receipts can read it whole.
    if (receipt.kind == "upload" && !options.upload_dir.empty()) {
      std::ofstream file(options.upload_dir / last_component(receipt.path), std::ios::binary | std::ios::trunc);
      file.write(request.body().data(), static_cast<std::streamsize>(request.body().size()));
    }
    // 11 is Beast's notation for HTTP/1.1.
    http::response<http::string_body> response{http::status::ok, 11};
    response.set(http::field::content_type, "application/json");
    response.body() = "{}";
    response.prepare_payload();
    response.keep_alive(false);
    http::write(stream, response, ec);
    // No TLS close handshake: a client keeping the connection would hold
    // this thread; closing the socket ends the exchange.
    beast::get_lowest_layer(stream).close(ec);
    // Printed before the lock is taken, so a print callback may call receipts() without
    // deadlocking. The result of the write is not looked at: a client that hung up early still
    // leaves its receipt.
    if (options.print) options.print(receipt.line);
    std::lock_guard lock(mutex);
    receipts.push_back(std::move(receipt));
    arrived.notify_all();
  }

  // The release storage's paths; false for every other request.
  bool answer_storage(asio::ssl::stream<tcp::socket>& stream, const http::request<http::string_body>& request) {
    const std::string target(request.target());
    const std::string path = target.substr(0, target.find('?'));
    if (!options.storage || !options.storage->serves(path)) return false;
    const StorageReply reply =
        options.storage->answer(std::string(request.method_string()), path, std::string(request[http::field::range]));
    boost::system::error_code ec;
    asio::write(stream, asio::buffer(storage_reply_bytes(reply)), ec);
    // A stalled reply keeps the connection open until the client sends a byte or goes away. The
    // server's only thread waits here meanwhile, so no other request is answered.
    if (!ec && reply.stall) {
      char ignored;
      stream.read_some(asio::buffer(&ignored, 1), ec);
    }
    beast::get_lowest_layer(stream).close(ec);
    if (options.print) options.print(reply.log);
    return true;
  }

  // The identity provider's page and the IP echo; false for every other
  // request. The redirect's token is never printed.
  bool answer_app(asio::ssl::stream<tcp::socket>& stream, const http::request<http::string_body>& request) {
    if (!options.app) return false;
    const std::string target(request.target());
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
    const std::string method(request.method_string());
    ProxyHttpReply reply;
    if (path == kIdentityProviderPath) {
      const std::optional<ScriptedFault> fault =
          options.faults ? options.faults->find(path) : std::optional<ScriptedFault>();
      // A scripted status replaces the page altogether. A fault that only drops the token needs
      // the real page first, which without_token then alters.
      if (fault && fault->status) {
        reply = {*fault->status, scripted_body(*fault), {}, "scripted " + std::to_string(*fault->status) + " for " + path};
      } else {
        reply = options.app->identity_provider_page(method, query);
        if (fault && fault->without_token) reply = without_token(std::move(reply));
      }
    } else if (path == kIpEchoPath) {
      boost::system::error_code ec;
      const std::string peer = beast::get_lowest_layer(stream).remote_endpoint(ec).address().to_string();
      std::optional<ProxyHttpReply> echo = options.app->answer(method, path, {}, {}, query, peer);
      // Falling through makes the request an ordinary diagnostics receipt.
      if (!echo) return false;
      reply = std::move(*echo);
    } else {
      return false;
    }
    http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version()};
    response.set(http::field::content_type, reply.content_type.empty() ? "application/json" : reply.content_type);
    if (!reply.location.empty()) response.set(http::field::location, reply.location);
    response.body() = reply.body;
    response.prepare_payload();
    response.keep_alive(false);
    boost::system::error_code ec;
    http::write(stream, response, ec);
    beast::get_lowest_layer(stream).close(ec);
    DiagnosticsReceipt receipt;
    // IP echo requests get this kind too, and both count towards wait_receipts.
    receipt.kind = "sign-on";
    receipt.method = method;
    receipt.path = path;
    receipt.line = reply.log;
    if (options.print) options.print(receipt.line);
    std::lock_guard lock(mutex);
    receipts.push_back(std::move(receipt));
    arrived.notify_all();
    return true;
  }

  // Order matters: the acceptor is built from io, and members are destroyed in reverse, so io and
  // ssl must stay above whatever uses them.
  DiagnosticsReceiverOptions options;
  asio::io_context io;
  asio::ssl::context ssl;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  // Atomic because the destructor's thread writes it while the server thread reads it.
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<DiagnosticsReceipt> receipts;
  std::thread thread;
};

// Impl's constructor does all the start-up work, so port() and url() are usable as soon as this
// returns, and a failed start throws from here.
DiagnosticsReceiver::DiagnosticsReceiver(DiagnosticsReceiverOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

DiagnosticsReceiver::~DiagnosticsReceiver() = default;

std::uint16_t DiagnosticsReceiver::port() const { return impl_->port; }

std::string DiagnosticsReceiver::url() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<DiagnosticsReceipt> DiagnosticsReceiver::receipts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->receipts;
}

// Counts all receipts since start-up, not new ones: after one has come, waiting for the next takes
// a count of 2. Returns true at once if enough are already there, and false if the timeout passes
// first.
bool DiagnosticsReceiver::wait_receipts(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->receipts.size() >= count; });
}

}  // namespace corvane::tools
