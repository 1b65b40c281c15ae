/*
 * Builds OpenSSL client contexts that demand a valid server certificate, and sets up the name
 * check of a connection. create_client_ssl_context makes the context, turns verification on, loads
 * the default locations and then adds the host's extra certificates. prepare_connection must run
 * on each SSL object before its handshake, because the context's own settings cover the chain but
 * not the name. Failures go through throw_openssl, which empties the thread's error queue into an
 * exception message.
 */
#include "corvane/config/tls.h"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "corvane/config/host_platform.h"
#include "corvane/config/install_paths.h"
#include "base/carried_roots.h"

namespace corvane {
namespace {

// The error OpenSSL queued last, as text, and the queue emptied.
std::string openssl_error_text(std::string_view what) {
  std::string text(what);
  // The whole queue is drained, since an entry left behind could be taken for the failure of a
  // later OpenSSL call on this thread.
  unsigned long code = 0;
  unsigned long last = 0;
  while ((code = ERR_get_error()) != 0) last = code;
  if (last != 0) {
    char buf[256];
    ERR_error_string_n(last, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  return text;
}

[[noreturn]] void throw_openssl(std::string_view what) { throw std::runtime_error(openssl_error_text(what)); }

bool is_ip_address(const std::string& host) {
  ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
  if (!ip) return false;
  ASN1_OCTET_STRING_free(ip);
  return true;
}

}  // namespace

ClientTlsContext::ClientTlsContext(ssl_ctx_st* ctx) : ctx_(ctx) {}

ClientTlsContext::~ClientTlsContext() { SSL_CTX_free(ctx_); }

bool ClientTlsContext::certificate_required() const { return (SSL_CTX_get_verify_mode(ctx_) & SSL_VERIFY_PEER) != 0; }

std::size_t ClientTlsContext::ca_certificate_count() const {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx_);
  if (!store) return 0;
  std::size_t count = 0;
  // The lock keeps the object list still while it is walked, as a handshake on another thread may
  // add to it. Certificates in a lookup folder are loaded on demand, so they are not counted
  // before their first use.
  if (X509_STORE_lock(store) != 1) return 0;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
    if (X509_OBJECT_get_type(object) != X509_LU_X509) continue;
    if (X509_check_ca(X509_OBJECT_get0_X509(object)) != 0) ++count;
  }
  X509_STORE_unlock(store);
  return count;
}

void ClientTlsContext::prepare_connection(ssl_st* ssl, const std::string& hostname) const {
  if (is_ip_address(hostname)) {
    // An address is matched against the certificate's IP entries, not its DNS names, so it needs a
    // call of its own.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), hostname.c_str()) != 1) {
      throw_openssl("cannot check the server address " + hostname);
    }
    return;
  }
  if (SSL_set_tlsext_host_name(ssl, hostname.c_str()) != 1) throw_openssl("cannot send the server name " + hostname);
  // A wildcard must then stand for a whole label: "*" can match "api", "a*" cannot.
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (SSL_set1_host(ssl, hostname.c_str()) != 1) throw_openssl("cannot check the server name " + hostname);
}

void ClientTlsContext::add_trusted_pem(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) throw_openssl("cannot read the carried root certificates");
  X509_STORE* store = SSL_CTX_get_cert_store(ctx_);
  int added = 0;
  for (;;) {
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (!cert) break;
    const int ok = X509_STORE_add_cert(store, cert);
    // The store holds its own reference, so this one is released whether or not the add worked.
    X509_free(cert);
    if (ok != 1) {
      const unsigned long err = ERR_peek_last_error();
      if (ERR_GET_REASON(err) != X509_R_CERT_ALREADY_IN_HASH_TABLE) {
        BIO_free(bio);
        throw_openssl("cannot add a carried root certificate");
      }
    }
    ERR_clear_error();
    // A duplicate counts too, so a text whose certificates are all in the store already does not
    // end as an error.
    ++added;
  }
  // The loop ends on "no more PEM blocks"; anything else is a broken block.
  const unsigned long err = ERR_peek_last_error();
  // Running out of text leaves PEM_R_NO_START_LINE in the queue, which is the normal end and is
  // cleared below. Certificates added before a broken block stay in the store when this throws.
  const bool clean_end = err == 0 || ERR_GET_REASON(err) == PEM_R_NO_START_LINE;
  BIO_free(bio);
  if (!clean_end || added == 0) throw_openssl("cannot read the carried root certificates");
  ERR_clear_error();
}

void ClientTlsContext::add_trusted_file(const std::filesystem::path& pem_file) {
  if (SSL_CTX_load_verify_locations(ctx_, pem_file.c_str(), nullptr) != 1) {
    throw_openssl("cannot load the CA bundle " + pem_file.string());
  }
}

HostTrust host_trust() {
  if (is_windows()) return HostTrust::carried_roots;
  // The compiled engine always runs as a packaged program.
  if (is_macos()) return HostTrust::bundled_ca_file;
  return HostTrust::platform_defaults;
}

std::filesystem::path macos_ca_bundle_path() { return engine_base_dir() / "certs" / "cacert.pem"; }

std::unique_ptr<ClientTlsContext> create_client_ssl_context() {
  const HostTrust trust = host_trust();
  return create_client_ssl_context(
      trust, trust == HostTrust::bundled_ca_file ? macos_ca_bundle_path() : std::filesystem::path());
}

std::unique_ptr<ClientTlsContext> create_client_ssl_context(HostTrust trust, const std::filesystem::path& bundle_file) {
  SSL_CTX* raw = SSL_CTX_new(TLS_client_method());
  if (!raw) throw_openssl("cannot create a TLS context");
  // Ownership moves to `context` at once, so a throw from the certificate loading below still
  // frees the SSL_CTX.
  auto context = std::make_unique<ClientTlsContext>(raw);
  SSL_CTX_set_verify(raw, SSL_VERIFY_PEER, nullptr);
  // The library's default file and folder, which SSL_CERT_FILE and
  // SSL_CERT_DIR override. Locations that do not exist load nothing.
  SSL_CTX_set_default_verify_paths(raw);
  // A failure to load the defaults is tolerated, so its errors are dropped here and not left for
  // later calls to find.
  ERR_clear_error();
  switch (trust) {
    case HostTrust::platform_defaults: break;
    case HostTrust::carried_roots: context->add_trusted_pem(base::LETS_ENCRYPT_ROOTS_PEM); break;
    case HostTrust::bundled_ca_file: context->add_trusted_file(bundle_file); break;
  }
  return context;
}

}  // namespace corvane
