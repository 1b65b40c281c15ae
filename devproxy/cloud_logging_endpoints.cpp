/*
 * Issues bearer tokens for signed assertions and keeps the log entries posted with those tokens.
 * The two routes meet in the token set: token() adds to it and write_entries() looks bearers up in
 * it. set_audiences must have run before a token request can succeed, because the audience list
 * starts empty and then no "aud" matches. One mutex guards the audiences, tokens and entries,
 * while the credential is fixed at construction and read without it.
 */
#include "devproxy/cloud_logging_endpoints.h"

#include <openssl/rand.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/jwt_rs256.h"
#include "base/text_forms.h"
#include "devproxy/app_endpoints.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kJwtBearerGrant = "urn:ietf:params:oauth:grant-type:jwt-bearer";
// A key file is a few kilobytes.
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

ProxyHttpReply reply(int status, base::Json body, std::string log) {
  return {status, body.dump(), std::chrono::milliseconds(0), std::move(log), false, {}, {}};
}

// The client gets only the error code; the reason goes to the log, as in "cloud logging token: no
// assertion (400)".
ProxyHttpReply oauth_error(int status, std::string_view error, std::string log) {
  base::Json body = base::Json::object();
  body["error"] = std::string(error);
  return reply(status, std::move(body), "cloud logging token: " + log + " (" + std::to_string(status) + ")");
}

// Sixteen random bytes become 32 hex digits, high half first, so 0x4F gives "4f". A failing
// generator throws instead of yielding a predictable token.
std::string random_token() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a token");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token = "devproxy-logging-";
  for (const unsigned char byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 0xF];
  }
  return token;
}

// A member of another type counts as missing: an "aud" given as an array reads as empty.
std::string text_member(const base::Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

LoggingCredential logging_credential_of(const base::Json& key_file) {
  if (!key_file.is_object()) throw std::runtime_error("the logging credential is not a JSON object");
  LoggingCredential credential{text_member(key_file, "client_email"),
                               base::Secret(text_member(key_file, "private_key"))};
  if (credential.client_email.empty()) throw std::runtime_error("the logging credential has no client_email");
  if (credential.private_key.empty()) throw std::runtime_error("the logging credential has no private_key");
  return credential;
}

// The limit is inclusive and checked once the file has been read: 65536 bytes pass, one more
// throws.
LoggingCredential load_logging_credential(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the logging credential " + path);
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > kMaxKeyFileBytes) throw std::runtime_error("the logging credential is larger than 64 KiB");
  base::JsonParseError error;
  return logging_credential_of(base::parse_outside_json(text.str(), error));
}

CloudLoggingEndpoints::CloudLoggingEndpoints(LoggingCredential credential) : credential_(std::move(credential)) {}

// Replaces the whole list; tokens issued under the earlier audiences stay valid.
void CloudLoggingEndpoints::set_audiences(std::vector<std::string> audiences) {
  std::lock_guard lock(mutex_);
  audiences_ = std::move(audiences);
}

std::optional<ProxyHttpReply> CloudLoggingEndpoints::answer(std::string_view method, std::string_view path,
                                                            std::string_view authorization, std::string_view body) {
  // The path is compared before the method, so a GET for some other path yields none and not a
  // 405.
  if (path != kCloudTokenPath && path != kCloudEntriesPath) return std::nullopt;
  if (method != "POST") {
    return reply(405, {{"error", "method_not_allowed"}}, "cloud logging refused " + std::string(method) + " " +
                                                             std::string(path));
  }
  return path == kCloudTokenPath ? token(body) : write_entries(authorization, body);
}

ProxyHttpReply CloudLoggingEndpoints::token(std::string_view body) {
  const std::optional<std::string> grant = form_value(body, "grant_type");
  const std::optional<std::string> assertion = form_value(body, "assertion");
  if (!grant || *grant != kJwtBearerGrant) return oauth_error(400, "unsupported_grant_type", "not the JWT-bearer grant");
  if (!assertion || assertion->empty()) return oauth_error(400, "invalid_request", "no assertion");
  // The signature is checked before any claim is looked at, and before the lock is taken, so this
  // slower step does not hold up the other route's state or a reading test.
  const std::optional<base::Json> claims = base::verify_rs256_jwt(*assertion, credential_.private_key.reveal());
  if (!claims) return oauth_error(401, "invalid_grant", "the assertion's signature does not verify");
  std::lock_guard lock(mutex_);
  const std::string audience = text_member(*claims, "aud");
  if (text_member(*claims, "iss") != credential_.client_email) {
    return oauth_error(401, "invalid_grant", "the assertion's iss is not the credential's client_email");
  }
  // An exact string match: another host name for the same port, or a trailing slash, is refused.
  if (std::find(audiences_.begin(), audiences_.end(), audience) == audiences_.end()) {
    return oauth_error(401, "invalid_grant", "the assertion's aud is not this proxy's token address");
  }
  // Also exact, so a list of several scopes is refused even when it includes this one.
  if (text_member(*claims, "scope") != kCloudLoggingScope) {
    return oauth_error(401, "invalid_grant", "the assertion's scope is not logging.write");
  }
  const std::string issued = random_token();
  // tokens_issued() reports the size of this set, so dropping a token from it would lower that
  // count too.
  tokens_.insert(issued);
  base::Json answer = base::Json::object();
  answer["access_token"] = issued;
  answer["expires_in"] = 3600;
  answer["token_type"] = "Bearer";
  return reply(200, std::move(answer), "cloud logging token issued for " + credential_.client_email);
}

ProxyHttpReply CloudLoggingEndpoints::write_entries(std::string_view authorization, std::string_view body) {
  constexpr std::string_view kBearer = "Bearer ";
  std::lock_guard lock(mutex_);
  // The prefix test must come first: substr throws when its start lies past the end, as it would
  // for an empty header. The match is case-sensitive, so "bearer x" is refused.
  const bool known = authorization.starts_with(kBearer) &&
                     tokens_.count(std::string(authorization.substr(kBearer.size()))) > 0;
  // Refused before the body is parsed, so a bad bearer with a malformed body gets 401, not 400.
  if (!known) {
    return reply(401, {{"error", {{"code", 401}, {"status", "UNAUTHENTICATED"}}}},
                 "cloud logging entries refused: not a bearer the token route issued (401)");
  }
  base::JsonParseError error;
  const base::Json request = base::parse_outside_json(body, error);
  // The request is const, so operator[] may only be used on a key known to be there; contains has
  // to stay ahead of it.
  if (!request.is_object() || !request.contains("entries") || !request["entries"].is_array()) {
    return reply(400, {{"error", {{"code", 400}, {"status", "INVALID_ARGUMENT"}}}},
                 "cloud logging entries refused: no entries list (400)");
  }
  // Becomes one log line such as "INFO started | ERROR lost", with "?" for an entry without a
  // severity.
  std::string summary;
  for (const base::Json& entry : request["entries"]) {
    entries_.push_back(entry);
    if (!summary.empty()) summary += " | ";
    summary += entry.value("severity", std::string("?")) + " " +
               base::log_clip(entry.contains("jsonPayload") ? entry["jsonPayload"].value("message", std::string())
                                                            : std::string());
  }
  // The first number is this request's, the total covers all requests so far: two entries and then
  // three log "3 entries (total 5)". An empty list is accepted and adds nothing.
  return reply(200, base::Json::object(),
               "cloud logging kept " + std::to_string(request["entries"].size()) + " entries (total " +
                   std::to_string(entries_.size()) + "): " + summary);
}

// Returns a copy made under the lock, so a test can walk it while further requests append.
std::vector<base::Json> CloudLoggingEndpoints::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::size_t CloudLoggingEndpoints::tokens_issued() const {
  std::lock_guard lock(mutex_);
  return tokens_.size();
}

}  // namespace corvane::tools
