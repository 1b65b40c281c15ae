#include "app/account/auth/anonymous_token_service.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <stdexcept>

#include "app/core/logging/logging_service.h"
#include "app/store/records/text.h"
#include "base/failure.h"
#include "base/jwt_rs256.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AnonymousTokenService";

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
           data.size(), digest, &length) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}


std::string lowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    out += kDigits[(static_cast<unsigned char>(c) >> 4) & 15];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Strict UTF-8: the body as it came, or none when it is not UTF-8.
std::optional<std::string> strictUtf8(const QByteArray& body) {
  const std::string bytes = body.toStdString();
  if (base::u32_to_utf8(base::utf8_to_u32(bytes)) != bytes) return std::nullopt;
  return bytes;
}

QCoro::Task<std::optional<std::string>> fetchExternalIp(QNetworkAccessManager* network, std::string echoUrl,
                                                        LoggingService* logging) {
  std::exception_ptr failure;
  try {
    if (echoUrl.empty()) throw std::runtime_error("IP_ECHO_URL not configured");
    QNetworkRequest request(QUrl(QString::fromStdString(echoUrl)));
    // Five seconds of silence, connecting included, end the lookup.
    request.setTransferTimeout(5000);
    QPointer<QNetworkReply> reply = network->get(request);
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (status == 200 && error == QNetworkReply::NoError) {
      if (auto text = strictUtf8(body)) co_return text;
      throw std::runtime_error("reply is not UTF-8");
    }
    if (status != 0) co_return std::nullopt;
    throw std::runtime_error(errorText.toStdString());
  } catch (...) {
    failure = std::current_exception();
  }
  logging->warning("Failed to get external IP: " + base::failure_message(failure), kTag, {});
  co_return std::nullopt;
}

}  // namespace

std::optional<std::string> lookUpInternalIp(LoggingService& logging) {
  try {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
      const auto flags = interface.flags();
      if (flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
      for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
        const QHostAddress address = entry.ip();
        if (address.protocol() != QAbstractSocket::IPv4Protocol) continue;
        if (address.isLoopback() || address.isLinkLocal()) continue;
        return address.toString().toStdString();
      }
    }
  } catch (...) {
    logging.warning("Failed to get internal IP: " + base::failure_message(std::current_exception()), kTag, {});
  }
  return std::nullopt;
}

AnonymousTokenInputs machineTokenInputs(QNetworkAccessManager& network, std::string echoUrl, LoggingService& logging) {
  QNetworkAccessManager* net = &network;
  LoggingService* log = &logging;
  return AnonymousTokenInputs{
      .internalIp = [log] { return lookUpInternalIp(*log); },
      .externalIp = [net, echoUrl = std::move(echoUrl), log] { return fetchExternalIp(net, echoUrl, log); },
      .hostName = [] { return QHostInfo::localHostName().toStdString(); },
      .newUuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); },
      .nowSeconds =
          [] {
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
          },
  };
}

base::Json anonymousClaims(const std::optional<std::string>& internalIp, const std::optional<std::string>& externalIp,
                           std::string_view identifier, std::string_view deviceName) {
  base::Json claims = base::Json::object();
  claims["internal_ip"] = internalIp ? base::Json(*internalIp) : base::Json(nullptr);
  claims["external_ip"] = externalIp ? base::Json(*externalIp) : base::Json(nullptr);
  claims["identifier"] = std::string(identifier);
  claims["platform"] = "windows";
  claims["device_name"] = std::string(deviceName);
  return claims;
}

std::string anonymousUserHash(const base::Json& claims, std::string_view key) {
  return lowerHex(hmacSha256(key, claims.dump())).substr(0, 30);
}

std::string signHs256(base::Json claims, std::string_view key, std::int64_t issuedAt) {
  claims["iat"] = issuedAt;
  base::Json header = base::Json::object();
  header["alg"] = "HS256";
  header["typ"] = "JWT";
  const std::string signingInput = base::base64url_encode(header.dump()) + "." + base::base64url_encode(claims.dump());
  return signingInput + "." + base::base64url_encode(hmacSha256(key, signingInput));
}

AnonymousTokenService::AnonymousTokenService(LoggingService& logging, std::string signingKey,
                                             AnonymousTokenInputs inputs)
    : logging_(logging), key_(std::move(signingKey)), inputs_(std::move(inputs)) {}

QCoro::Task<Outcome<std::string>> AnonymousTokenService::getToken() {
  if (cached_) {
    logging_.debug("Using cached anonymous token", kTag);
    // A copy: QCoro moves an lvalue it is handed, which would empty the cache.
    co_return std::string(*cached_);
  }
  logging_.info("Creating new anonymous token", kTag);
  std::exception_ptr failure;
  try {
    std::string token = co_await createToken();
    cached_ = token;
    co_return token;
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to create anonymous token", kTag,
                 LogDetails{.code = "anonymous_token_create_failed", .context = {}, .data = {}, .error = failure,
                            .stackTrace = {}});
  co_return makeFailure<AnonymousTokenFailure>("Failed to create anonymous token: " + base::failure_message(failure));
}

QCoro::Task<std::string> AnonymousTokenService::createToken() {
  const std::optional<std::string> internalIp = inputs_.internalIp();
  const std::optional<std::string> externalIp = co_await inputs_.externalIp();
  base::Json claims = anonymousClaims(internalIp, externalIp, inputs_.newUuid(), inputs_.hostName());
  if (key_.empty()) {
    logging_.warning("ANON_USER_HASH_KEY not set - token will fail authentication", kTag, {});
    throw std::runtime_error("ANON_USER_HASH_KEY not configured");
  }
  claims["uuid"] = anonymousUserHash(claims, key_);
  co_return signHs256(std::move(claims), key_, inputs_.nowSeconds());
}

}  // namespace app
