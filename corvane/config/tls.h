#pragma once
// Client TLS contexts for the engine's connections to the backend.
//
// Every context verifies the server's certificate chain and its host name:
// there is no way to turn either off. The trust store is the platform's
// default trust (which honours SSL_CERT_FILE and SSL_CERT_DIR), extended on
// Windows by the carried roots of base/carried_roots.h and on a packaged
// macOS build by the CA bundle file that ships inside the app; it is never
// replaced.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct ssl_ctx_st;  // OpenSSL's SSL_CTX
struct ssl_st;      // OpenSSL's SSL

namespace corvane {

class ClientTlsContext {
 public:
  // Takes ownership of `ctx`.
  explicit ClientTlsContext(ssl_ctx_st* ctx);
  ~ClientTlsContext();
  ClientTlsContext(const ClientTlsContext&) = delete;
  ClientTlsContext& operator=(const ClientTlsContext&) = delete;

  // For the TLS streams built on it (asio::ssl::context takes its own
  // reference; see SSL_CTX_up_ref).
  ssl_ctx_st* native_handle() const { return ctx_; }

  // The server must present a certificate that verifies.
  bool certificate_required() const;
  // Connections prepared by prepare_connection check the host name.
  bool check_hostname() const { return true; }
  // Number of CA certificates loaded in the trust store.
  std::size_t ca_certificate_count() const;

  // Readies one connection made from this context for `hostname`: the name
  // goes out as SNI (an IP address does not) and the certificate must match
  // it. Throws std::runtime_error when OpenSSL refuses the name.
  void prepare_connection(ssl_st* ssl, const std::string& hostname) const;

  // Adds every certificate of a PEM text to the trust store; one the store
  // already holds is no error. Throws std::runtime_error when the text holds
  // no certificate or one that cannot be read.
  void add_trusted_pem(std::string_view pem);
  // Adds the certificates of a PEM file. Throws std::runtime_error when the
  // file is missing or unreadable.
  void add_trusted_file(const std::filesystem::path& pem_file);

 private:
  ssl_ctx_st* ctx_;
};

// Which trust the context adds to the platform's defaults.
enum class HostTrust {
  platform_defaults,  // neither Windows nor packaged macOS
  carried_roots,      // Windows: the carried roots, from memory
  bundled_ca_file,    // packaged macOS: the app's CA bundle file
};

// The trust of the host the engine was built for.
HostTrust host_trust();

// The public CA bundle that a packaged macOS build ships inside the engine
// folder.
std::filesystem::path macos_ca_bundle_path();

// A new client context for the host this engine runs on; the caller owns it.
// Nothing is cached or shared between calls. OpenSSL's failures reach the
// caller as std::runtime_error.
std::unique_ptr<ClientTlsContext> create_client_ssl_context();
// The same, for an explicit trust (`bundle_file` is read for
// HostTrust::bundled_ca_file only).
std::unique_ptr<ClientTlsContext> create_client_ssl_context(HostTrust trust,
                                                            const std::filesystem::path& bundle_file = {});

}  // namespace corvane
