/*
 * Checks the client side of TLS: which roots a context trusts, when the trust policy refuses a
 * context, and how real handshakes end. Certificates are issued on the spot, and a small server on
 * the loopback interface presents them from its own thread. Tests that need a known set of roots
 * first redirect the TLS library's default locations through environment variables, and only then
 * create a context, because the locations are read at that point. The carried roots are also
 * compared field by field with their expected identity.
 */
#include "corvane/config/tls.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "base/json.h"
#include "base/carried_roots.h"
#include "corvane/entry/bundle_self_test.h"
#include "corvane/tests/support/test_certificates.h"
#include "platform/env/environment.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using platform::testing::TempDir;
using test::CertPtr;
using test::issue;
using test::Issued;
using test::pem_of;
namespace fs = std::filesystem;
using base::ISRG_ROOT_X1_PEM;
using base::ISRG_ROOT_X2_PEM;
using base::LETS_ENCRYPT_ROOTS_PEM;
using namespace std::chrono_literals;

// ---- Certificates -------------------------------------------------------

CertPtr read_pem(std::string_view pem) {
  // The buffer object reads the caller's bytes in place, and the explicit length is needed because
  // a string_view need not end in a zero byte. Text without a certificate yields an empty pointer,
  // which callers must check.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  CertPtr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}

// Hashes the certificate's DER encoding and writes upper-case digits, high half of each byte
// first, so a byte 0x96 becomes "96". The case matters because the result is compared as text.
std::string sha256_hex(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(cert, EVP_sha256(), digest, &n);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

std::string subject_of(X509* cert) {
  char buf[256];
  X509_NAME_oneline(X509_get_subject_name(cert), buf, sizeof buf);
  return buf;
}

// The conversion yields UTC and strftime applies no time zone, so the text does not depend on
// where the test runs.
std::string asn1_time_text(const ASN1_TIME* time) {
  std::tm tm{};
  ASN1_TIME_to_tm(time, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// ---- A loopback TLS server ----------------------------------------------

// Accepts connections on 127.0.0.1 and runs the server side of each TLS
// handshake with the given certificate; with `speak` false it accepts TCP
// connections but never answers.
class TlsServer {
 public:
  // The certificate may be null only when speak is false, because that path returns before it is
  // used.
  TlsServer(const Issued* leaf, bool speak = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one. Tests running side by side
    // therefore do not compete for a fixed port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    // Reads back the port the system chose, which is the only way the test can learn where to
    // connect.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The socket is already listening, so the system completes TCP connections by itself although
    // nothing calls accept. That is what makes this server silent rather than unreachable.
    if (!speak) return;
    // The client closes right after its handshake: no session tickets to
    // send, and a write to the closed socket must not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_num_tickets(ctx_, 0);
    SSL_CTX_use_certificate(ctx_, leaf->cert.get());
    SSL_CTX_use_PrivateKey(ctx_, leaf->key.get());
    // Started last, since the thread uses the socket and the context as soon as it runs.
    thread_ = std::thread([this] { serve(); });
  }
  // The thread is told to stop and joined before the socket is closed and the context freed,
  // because it uses both until it ends. A silent server has no thread and no context, hence the
  // two checks.
  ~TlsServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    if (ctx_) SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 20 ms at a time so that the stop flag is looked at regularly. A blocking
      // accept would leave the destructor waiting in join when no client comes.
      if (::poll(&p, 1, 20) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      // Limits each receive to two seconds, so a client that connects and then says nothing cannot
      // hold up the thread, and with it the destructor, for good.
      timeval tv{2, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      SSL* ssl = SSL_new(ctx_);
      // The TLS object does not take ownership of the descriptor given this way, so the socket is
      // closed separately after the object is freed.
      SSL_set_fd(ssl, client);
      SSL_accept(ssl);  // the client may refuse us; that is the test's business
      SSL_free(ssl);
      ::close(client);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  SSL_CTX* ctx_ = nullptr;
  // Written by the thread that destroys the server and read by the serving thread, so it must be
  // atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Points the TLS library's default locations somewhere else for one test.
class DefaultTrust {
 public:
  // The old values are captured in the initialisers, before the body overwrites them. The
  // variables belong to the whole process, so contexts created while this object lives see the new
  // locations.
  DefaultTrust(const fs::path& file, const fs::path& dir)
      : file_(platform::env::get("SSL_CERT_FILE")), dir_(platform::env::get("SSL_CERT_DIR")) {
    platform::env::set("SSL_CERT_FILE", file.string());
    platform::env::set("SSL_CERT_DIR", dir.string());
  }
  ~DefaultTrust() {
    restore("SSL_CERT_FILE", file_);
    restore("SSL_CERT_DIR", dir_);
  }

 private:
  // A variable that was not set before must be removed again. Setting it to an empty string would
  // leave it present, which is a different state.
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      platform::env::set(name, *value);
    } else {
      platform::env::unset(name);
    }
  }
  std::optional<std::string> file_, dir_;
};

// ---- The carried roots --------------------------------------------------

TEST(CarriedRoots, AreTheIsrgRootsWithTheirPublishedFingerprints) {
  struct Case {
    std::string_view pem;
    std::string subject;
    std::string fingerprint;
    std::string not_before;
    std::string not_after;
    int key_type;
    int key_bits;
  };
  // The key type and size are part of the identity: X1 carries a 4096-bit RSA key and X2 a 384-bit
  // elliptic-curve key.
  const Case cases[] = {
      {ISRG_ROOT_X1_PEM, "/C=US/O=Internet Security Research Group/CN=ISRG Root X1",
       "96BCEC06264976F37460779ACF28C5A7CFE8A3C0AAE11A8FFCEE05C0BDDF08C6", "2015-06-04 11:04:38", "2035-06-04 11:04:38",
       EVP_PKEY_RSA, 4096},
      {ISRG_ROOT_X2_PEM, "/C=US/O=Internet Security Research Group/CN=ISRG Root X2",
       "69729B8E15A86EFC177A57AFB7171DFC64ADD28C2FCA8CF1507E34453CCB1470", "2020-09-04 00:00:00", "2040-09-17 16:00:00",
       EVP_PKEY_EC, 384},
  };
  for (const auto& c : cases) {
    CertPtr cert = read_pem(c.pem);
    // Stops the test on text that does not parse, since the checks below use the certificate.
    ASSERT_TRUE(cert) << c.subject;
    EXPECT_EQ(subject_of(cert.get()), c.subject);
    EXPECT_EQ(sha256_hex(cert.get()), c.fingerprint);
    EXPECT_EQ(asn1_time_text(X509_get0_notBefore(cert.get())), c.not_before);
    EXPECT_EQ(asn1_time_text(X509_get0_notAfter(cert.get())), c.not_after);
    // Exactly 1 means a version 3 certificate whose basic constraints mark it as a CA. Other
    // non-zero results stand for weaker signs, so a plain truth test would accept too much.
    EXPECT_EQ(X509_check_ca(cert.get()), 1);
    // Borrowed from the certificate, so it is not freed here and must not outlive it.
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    EXPECT_EQ(EVP_PKEY_get_base_id(key), c.key_type);
    EXPECT_EQ(EVP_PKEY_get_bits(key), c.key_bits);
    // PEM armour with Base64 in lines of 64 characters (the last may be shorter).
    EXPECT_TRUE(c.pem.starts_with("-----BEGIN CERTIFICATE-----\n"));
    // The final line break matters for the joined text checked below: without it, the end line of
    // the first root would run into the begin line of the second.
    EXPECT_TRUE(c.pem.ends_with("-----END CERTIFICATE-----\n"));
  }
  EXPECT_EQ(LETS_ENCRYPT_ROOTS_PEM, std::string(ISRG_ROOT_X1_PEM) + std::string(ISRG_ROOT_X2_PEM));
}

// ---- Contexts -----------------------------------------------------------

TEST(ClientTlsContext, AlwaysRequiresACertificateAndChecksTheHostName) {
  for (HostTrust trust : {HostTrust::platform_defaults, HostTrust::carried_roots}) {
    auto context = create_client_ssl_context(trust);
    EXPECT_TRUE(context->certificate_required());
    EXPECT_TRUE(context->check_hostname());
    // Asks the library itself, so the context's own answer above is not taken on its word.
    EXPECT_EQ(SSL_CTX_get_verify_mode(context->native_handle()), SSL_VERIFY_PEER);
  }
  EXPECT_EQ(host_trust(), HostTrust::platform_defaults);               // a Linux build adds nothing
  EXPECT_GT(create_client_ssl_context()->ca_certificate_count(), 0u);  // the system bundle
}

TEST(ClientTlsContext, CarriedRootsExtendAnEmptyPlatformTrust) {
  TempDir dir;
  // The file is not created and the folder holds no certificates, so the platform defaults
  // contribute nothing and the counts below come from the added roots alone.
  DefaultTrust empty(dir.path() / "none.pem", dir.path());
  EXPECT_EQ(create_client_ssl_context(HostTrust::platform_defaults)->ca_certificate_count(), 0u);
  EXPECT_EQ(create_client_ssl_context(HostTrust::carried_roots)->ca_certificate_count(), 2u);
}

TEST(ClientTlsContext, CarriedRootsAlreadyTrustedAreNoError) {
  TempDir dir;
  // One of the two carried roots is already in the default file. Adding both must give two
  // certificates and not three, and adding them a second time must still leave two.
  const fs::path roots = dir.write("roots.pem", ISRG_ROOT_X1_PEM);
  DefaultTrust only_x1(roots, dir.path());
  auto context = create_client_ssl_context(HostTrust::carried_roots);
  EXPECT_EQ(context->ca_certificate_count(), 2u);
  context->add_trusted_pem(LETS_ENCRYPT_ROOTS_PEM);
  EXPECT_EQ(context->ca_certificate_count(), 2u);
}

TEST(ClientTlsContext, BundleFileIsAddedAndAMissingOneFails) {
  TempDir dir;
  DefaultTrust empty(dir.path() / "none.pem", dir.path());
  Issued ca = issue("Bundle Test CA", nullptr, true);
  // One fresh CA and one carried root make the two certificates counted below, so the whole bundle
  // has to be read and not just its first entry.
  const fs::path bundle = dir.write("bundle.pem", pem_of(ca.cert.get()) + std::string(ISRG_ROOT_X2_PEM));
  EXPECT_EQ(create_client_ssl_context(HostTrust::bundled_ca_file, bundle)->ca_certificate_count(), 2u);
  EXPECT_THROW(create_client_ssl_context(HostTrust::bundled_ca_file, dir.path() / "missing.pem"), std::runtime_error);
}

TEST(ClientTlsContext, EachCallGivesAnIndependentContext) {
  TempDir dir;
  DefaultTrust empty(dir.path() / "none.pem", dir.path());
  auto a = create_client_ssl_context(HostTrust::platform_defaults);
  auto b = create_client_ssl_context(HostTrust::platform_defaults);
  EXPECT_NE(a->native_handle(), b->native_handle());
  // A root added to one context must not show up in the other, which a shared certificate store
  // would cause.
  a->add_trusted_pem(ISRG_ROOT_X1_PEM);
  EXPECT_EQ(a->ca_certificate_count(), 1u);
  EXPECT_EQ(b->ca_certificate_count(), 0u);
}

TEST(ClientTlsContext, TextWithoutACertificateIsRefused) {
  auto context = create_client_ssl_context(HostTrust::platform_defaults);
  EXPECT_THROW(context->add_trusted_pem("no certificate here"), std::runtime_error);
  std::string broken(ISRG_ROOT_X2_PEM);
  // Position 100 lies beyond the 28 characters of the begin line, so the damage falls in the
  // Base64 body while the armour stays intact. The text still looks like a certificate but cannot
  // be decoded, and that must be an error rather than a silent skip.
  broken.replace(100, 8, "!!!!!!!!");
  EXPECT_THROW(context->add_trusted_pem(broken), std::runtime_error);
}

// ---- The trust policy ---------------------------------------------------

TEST(TlsTrustPolicy, RefusesContextsThatDoNotVerifyOrTrustNothing) {
  TempDir dir;
  DefaultTrust empty(dir.path() / "none.pem", dir.path());
  // Each bad context breaks a single rule: this one has roots but verification is switched off,
  // while the empty one verifies but has no roots. The message therefore shows which check refused
  // it.
  auto unverified = create_client_ssl_context(HostTrust::carried_roots);
  SSL_CTX_set_verify(unverified->native_handle(), SSL_VERIFY_NONE, nullptr);
  auto empty_store = create_client_ssl_context(HostTrust::platform_defaults);
  auto good = create_client_ssl_context(HostTrust::carried_roots);
  struct Case {
    const ClientTlsContext* context;
    std::string error;
  };
  const Case cases[] = {
      {unverified.get(), "TLS certificate and hostname verification must be enabled"},
      {empty_store.get(), "The packaged TLS client has no trusted CA certificates"},
      {good.get(), ""},
  };
  for (const auto& c : cases) {
    // Stays empty when nothing is thrown, which is what the row for the good context expects.
    std::string error;
    try {
      check_tls_trust_policy(*c.context, false, {}, {});
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
  }
}

TEST(TlsTrustPolicy, PackagedMacosBundleMustLieInsideTheEngineFolder) {
  TempDir app;
  TempDir elsewhere;
  fs::create_directories(app.path() / "certs");
  const fs::path inside = app.write("certs/cacert.pem", ISRG_ROOT_X1_PEM);
  const fs::path outside = elsewhere.write("cacert.pem", ISRG_ROOT_X1_PEM);
  // The link lies inside the app folder but its target does not. Comparing the path as written
  // would accept it, so the link has to be resolved first.
  fs::create_symlink(outside, app.path() / "certs" / "link.pem");
  auto context = create_client_ssl_context(HostTrust::carried_roots);

  EXPECT_NO_THROW(check_tls_trust_policy(*context, true, inside, app.path()));
  // Only macOS checks the place of the file.
  EXPECT_NO_THROW(check_tls_trust_policy(*context, false, outside, app.path()));
  for (const fs::path& bundle : {outside, app.path() / "certs" / "link.pem"}) {
    try {
      check_tls_trust_policy(*context, true, bundle, app.path());
      ADD_FAILURE() << bundle;
    } catch (const FileNotFoundError&) {
      // Both bundles in this loop exist, so a report of a missing file would mean that the check
      // failed for the wrong reason.
      ADD_FAILURE() << "wrong failure for " << bundle;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "The frozen macOS CA bundle must be inside the app");
    }
  }
  // The path is inside the folder but nothing is there, which must be reported by its own
  // exception type and not as a misplaced bundle.
  EXPECT_THROW(check_tls_trust_policy(*context, true, app.path() / "certs" / "missing.pem", app.path()),
               FileNotFoundError);
}

// ---- Handshakes ---------------------------------------------------------

class TlsHandshake : public ::testing::Test {
 protected:
  // Makes the test root the only certificate in the default locations. The connection check is
  // given no roots by the tests below, so it has to find this one through those locations.
  TlsHandshake()
      : ca_(issue("Corvane Test Root", nullptr, true)),
        trust_(dir_.write("ca.pem", pem_of(ca_.cert.get())), dir_.path()) {}

  // Members are initialised in the order declared here, and the trust redirection needs both the
  // folder and the root, so it must come last. On destruction the order reverses, and the
  // variables are restored before the folder object goes away.
  TempDir dir_;
  Issued ca_;
  DefaultTrust trust_;
};

TEST_F(TlsHandshake, ChainToATrustedRootPassesAndReportsTheConnection) {
  // Both entries are needed, because the loop connects once by name and once by address, and an
  // address is matched against IP entries, not DNS ones.
  Issued leaf = issue("localhost", &ca_, false, "DNS:localhost,IP:127.0.0.1");
  TlsServer server(&leaf);
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    const base::Json result = check_tls_connection(host, server.port(), 5s);
    EXPECT_EQ(result["status"], "passed");
    EXPECT_EQ(result["tls_handshake"], "passed");
    EXPECT_EQ(result["tls_hostname"], host);
    EXPECT_EQ(result["tls_version"], "TLSv1.3");
    EXPECT_EQ(result["tls_ca_certificates"], 1);
    // Fixes the report at exactly the five fields checked above, so an added field fails here
    // until the test is extended.
    EXPECT_EQ(result.size(), 5u);
  }
}

TEST_F(TlsHandshake, WrongNameUntrustedOrSelfSignedServersFail) {
  // Each server is wrong in its own way: the first chains to the trusted root but carries another
  // name, the second has the right name but vouches for itself, and the third has the right name
  // under a root that is not trusted. Accepting any one of them would mean that a separate check
  // is not working.
  Issued other_name = issue("elsewhere.test", &ca_, false, "DNS:elsewhere.test");
  Issued self_signed = issue("localhost", nullptr, false, "DNS:localhost");
  Issued stranger_ca = issue("Stranger Root", nullptr, true);
  Issued stranger_leaf = issue("localhost", &stranger_ca, false, "DNS:localhost");
  for (const Issued* leaf : {&other_name, &self_signed, &stranger_leaf}) {
    TlsServer server(leaf);
    EXPECT_THROW(check_tls_connection("localhost", server.port(), 5s), boost::system::system_error)
        << subject_of(leaf->cert.get());
  }
}

TEST_F(TlsHandshake, RefusedOrSilentServersFailWithinTheTimeOut) {
  int port = 0;
  {
    // The server lives only inside this block. Once it is destroyed its port has no listener, so
    // the connection attempt that follows is refused instead of waiting.
    TlsServer closed(nullptr, false);
    port = closed.port();
  }
  EXPECT_THROW(check_tls_connection("127.0.0.1", port, 5s), boost::system::system_error);

  TlsServer silent(nullptr, false);
  try {
    // The TCP connection succeeds and the client's first handshake message gets no reply, so only
    // the time-out can end the call. The code checked below tells this from a refused connection,
    // which would raise the same exception type.
    check_tls_connection("127.0.0.1", silent.port(), 200ms);
    ADD_FAILURE() << "a server that never answers passed";
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), boost::asio::error::timed_out);
  }
}

}  // namespace
}  // namespace corvane
