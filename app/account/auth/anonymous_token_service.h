#pragma once
// The anonymous token: a JWT signed with HS256 that the few endpoints
// called before or outside a sign-in (single-sign-on check, password
// reset, tracking) accept instead of a user token. Its claims name the
// machine (first IPv4 address, public address, host name) and carry a
// fresh identifier and the "uuid" digest keyed with the installation's
// signing key. One token is cached until the backend rejects it or the
// user signs out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "base/json.h"

class QNetworkAccessManager;

namespace app {

class LoggingService;

// What a token is made from; the program's forms read the machine, tests
// give fixed ones.
struct AnonymousTokenInputs {
  std::function<std::optional<std::string>()> internalIp;
  std::function<QCoro::Task<std::optional<std::string>>()> externalIp;
  std::function<std::string()> hostName;
  std::function<std::string()> newUuid;
  std::function<std::int64_t()> nowSeconds;
};

// The program's inputs: QNetworkInterface, the echo service at `echoUrl`
// (5 s of silence, connecting included), QHostInfo's host name, random version-4 UUIDs and the
// system clock.
AnonymousTokenInputs machineTokenInputs(QNetworkAccessManager& network, std::string echoUrl, LoggingService& logging);

// The first IPv4 address, not loopback, of the interfaces that are neither
// loopback nor link-local, in listing order.
std::optional<std::string> lookUpInternalIp(LoggingService& logging);

// The claims before "uuid", in their order; a lookup that gave nothing is
// null.
base::Json anonymousClaims(const std::optional<std::string>& internalIp, const std::optional<std::string>& externalIp,
                           std::string_view identifier, std::string_view deviceName);
// The first 30 lower-case hexadecimal digits of HMAC-SHA256 over the
// claims' compact JSON, keyed with the key text's bytes.
std::string anonymousUserHash(const base::Json& claims, std::string_view key);
// The JWS compact form (HS256) of `claims` with "iat" added last.
std::string signHs256(base::Json claims, std::string_view key, std::int64_t issuedAt);

class AnonymousTokenService {
 public:
  AnonymousTokenService(LoggingService& logging, std::string signingKey, AnonymousTokenInputs inputs);

  // The cached token, or a new one (cached); AnonymousTokenFailure when
  // none could be made.
  QCoro::Task<Outcome<std::string>> getToken();
  void clearCache() { cached_.reset(); }

 private:
  QCoro::Task<std::string> createToken();

  LoggingService& logging_;
  std::string key_;
  AnonymousTokenInputs inputs_;
  std::optional<std::string> cached_;
};

}  // namespace app
