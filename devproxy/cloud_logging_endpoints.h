#pragma once
// The cloud-logging stand-in, for one service-account credential (the key
// file the app reads, given with --logging-credential):
//   POST /token              form grant_type (the JWT-bearer grant) and assertion: an RS256 assertion
//                            that verifies with the credential's key and whose "iss" is its
//                            client_email, "aud" this proxy's /token and "scope" the logging.write
//                            scope gets {"access_token", "expires_in": 3600, "token_type": "Bearer"};
//                            400 for a malformed request, 401 for an assertion that does not verify
//   POST /v2/entries:write   {"entries": [...]} with a bearer the token route issued: 200 {}, the
//                            entries kept in order; 401 for any other bearer, 400 without an entries list
// Faults come from the proxy's ScriptedFaults per path, as for every route.
// Thread-safe: the proxy answers on its own thread, tests read from theirs.
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/secret.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {

inline constexpr std::string_view kCloudTokenPath = "/token";
inline constexpr std::string_view kCloudEntriesPath = "/v2/entries:write";
inline constexpr std::string_view kCloudLoggingScope = "https://www.googleapis.com/auth/logging.write";

struct LoggingCredential {
  std::string client_email;
  base::Secret private_key;
};

// The client_email and private_key of a service-account key file; throws
// std::runtime_error naming what is missing (never quoting the file).
LoggingCredential load_logging_credential(const std::string& path);
LoggingCredential logging_credential_of(const base::Json& key_file);

class CloudLoggingEndpoints {
 public:
  explicit CloudLoggingEndpoints(LoggingCredential credential);

  // The "aud" values the token route takes: the proxy's own /token
  // addresses, set by the proxy once its port is known.
  void set_audiences(std::vector<std::string> audiences);

  // The reply when `path` is one of the two routes, else none.
  std::optional<ProxyHttpReply> answer(std::string_view method, std::string_view path,
                                       std::string_view authorization, std::string_view body);

  const std::string& client_email() const { return credential_.client_email; }
  // Every entry the entries route took, in order.
  std::vector<base::Json> entries() const;
  // How many tokens the token route issued.
  std::size_t tokens_issued() const;

 private:
  ProxyHttpReply token(std::string_view body);
  ProxyHttpReply write_entries(std::string_view authorization, std::string_view body);

  LoggingCredential credential_;
  mutable std::mutex mutex_;
  std::vector<std::string> audiences_;
  std::set<std::string> tokens_;
  std::vector<base::Json> entries_;
};

}  // namespace corvane::tools
