#pragma once
// Certificates made at test time: a root CA and leaves it signs, for the
// TLS tests and the loopback servers that speak TLS; and an RSA key.
#include <memory>
#include <string>

struct x509_st;      // OpenSSL's X509
struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace corvane::test {

struct X509Deleter {
  void operator()(x509_st* cert) const;
};
struct KeyDeleter {
  void operator()(evp_pkey_st* key) const;
};
using CertPtr = std::unique_ptr<x509_st, X509Deleter>;
using KeyPtr = std::unique_ptr<evp_pkey_st, KeyDeleter>;

struct Issued {
  KeyPtr key;
  CertPtr cert;
};

// A P-256 certificate for `cn`, valid from an hour ago for a day, signed by
// `issuer` (self-signed when null); `san` is an OpenSSL subjectAltName value
// ("DNS:localhost,IP:127.0.0.1"), none when empty. Throws
// std::runtime_error when OpenSSL refuses an extension.
Issued issue(const std::string& cn, const Issued* issuer, bool ca, const std::string& san = "");

std::string pem_of(x509_st* cert);
std::string key_pem_of(evp_pkey_st* key);

// A new 2048-bit RSA private key in PKCS #8 PEM form (a service-account
// credential's key for the token tests).
std::string new_rsa_key_pem();
// One such key, made once per process.
const std::string& test_rsa_key_pem();

}  // namespace corvane::test
