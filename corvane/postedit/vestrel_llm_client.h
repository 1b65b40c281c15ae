#pragma once
// VestrelLlmClient: the engine's one client for the proxy's HTTPS
// language-model, pre-inject and spellcheck endpoints. It owns the base URL
// (trailing "/" removed), the bearer token (swapped as a whole value, so a
// reader sees the old or the new one), the evaluation settings, one
// asynchronous session used on the event loop (`complete`, `spellcheck`,
// `track_spellcheck`) and one pooled blocking client shared by worker
// threads (`spellcheck_sync`, `pre_inject_sync`), so that a starved loop
// cannot push the commit-time requests into their limits.
//
// Every request is a POST of a JSON body to the base URL followed directly
// by its path, with "Content-Type: application/json" and, only with a
// non-empty token, "Authorization: Bearer <token>". Each request holds the
// client it runs on by shared ownership, so closing under requests in
// flight is safe. `close` and `close_sync` are not final: a later request
// opens a new session or client; after `finish` (the engine's shut-down)
// every request fails at once.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "base/secret.h"
#include "corvane/http/http_client.h"
#include "corvane/postedit/bpe_settings.h"
#include "corvane/postedit/llm_proxy_client.h"
#include "corvane/postedit/pre_inject_client.h"

namespace boost::asio {
class io_context;
}

namespace corvane {

// The result of `complete`.
struct LlmProxyResult {
  std::string content = {};
  std::optional<base::Json> usage = {};  // the proxy's token counts, an object
  std::optional<std::int64_t> server_latency_ms = {};
  std::optional<std::int64_t> provider_latency_ms = {};

  bool operator==(const LlmProxyResult&) const = default;
};

// The named options of `complete`.
struct CompleteOptions {
  std::optional<base::Json> json_schema = {};
  double timeout_s = 30.0;
  std::string endpoint = "/v1/tarvik/dareduziv/llm/post_edit_correction";
  std::optional<std::string> user_hints = {};
  std::optional<base::Json> structure_hints = {};
  std::optional<std::string> system_prompt = {};
};

using LlmMessages = std::vector<std::map<std::string, std::string>>;

inline constexpr std::size_t kCompleteReplyBodyLimit = 1024 * 1024;

struct VestrelClientOptions {
  // The environment the settings are read from; the process's when empty.
  EnvLookup getenv = {};
  // The loop's session and the blocking client; the blocking one keeps
  // idle connections for 5 s.
  HttpClientOptions session_http = {};
  HttpClientOptions sync_http = {};
};

class VestrelLlmClient final : public LlmProxyClient, public PreInjectClient {
 public:
  static constexpr std::string_view ENDPOINT_POST_EDIT = "/v1/tarvik/dareduziv/llm/post_edit_correction";
  static constexpr std::string_view ENDPOINT_PRE_INJECT = "/v1/tarvik/dareduziv/llm/pre_inject_format";
  static constexpr std::string_view ENDPOINT_SPELLCHECK = "/v1/tarvik/dareduziv/spellcheck";
  static constexpr std::string_view ENDPOINT_SPELLCHECK_TRACK = "/v1/tarvik/dareduziv/spellcheck/track";

  // `loop` runs the session's I/O. Never fails on bad settings.
  VestrelLlmClient(boost::asio::io_context& loop, std::string_view base_url, base::Secret auth_token = {},
                   VestrelClientOptions options = {});
  ~VestrelLlmClient() override;
  VestrelLlmClient(const VestrelLlmClient&) = delete;
  VestrelLlmClient& operator=(const VestrelLlmClient&) = delete;

  const std::string& base_url() const { return base_url_; }
  const BpeSettings& bpe_settings() const { return settings_; }

  void set_auth_token(base::Secret token) override;

  // On the loop. Throws LlmProxyError for a status other than 200; a
  // time-out, a broken exchange or a 200 reply that is not a JSON object
  // with a text "content" is another error.
  boost::asio::awaitable<LlmProxyResult> complete(LlmMessages messages, CompleteOptions options = {});
  // The body `complete` sends.
  base::Json complete_body(const LlmMessages& messages, const CompleteOptions& options) const;

  // On the loop; 2.0 s by default.
  boost::asio::awaitable<SpellcheckReply> spellcheck(std::string text, double timeout_s = 2.0,
                                                     std::optional<std::vector<std::string>> protected_terms = {});
  // Blocking, any thread; 0.5 s is the engine's budget. The limit bounds
  // the whole request.
  SpellcheckReply spellcheck_sync(std::string_view text, double timeout_s,
                                  const std::optional<std::vector<std::string>>& protected_terms) override;
  boost::asio::awaitable<void> track_spellcheck(SpellcheckTrack report) override;

  // Blocking, any thread: the budget plus PRE_INJECT_NETWORK_ALLOWANCE_S
  // bounds the request. A 503 is an "unavailable" answer.
  PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) override;

  void finish() override;
  boost::asio::awaitable<void> close() override;
  void close_sync() override;

  // The loop's session, made when there is none or it was closed. Loop only.
  std::shared_ptr<AsyncHttpClient> get_session();
  // The blocking client, made once under a lock. Any thread.
  std::shared_ptr<BlockingHttpClient> get_sync_client();

 private:
  HttpRequest request_for(std::string_view endpoint, const base::Json& body, double timeout_s,
                          std::size_t body_limit = kDefaultReplyBodyLimit) const;
  void ensure_open() const;

  boost::asio::io_context& loop_;
  std::string base_url_;
  std::atomic<std::shared_ptr<const base::Secret>> token_;
  VestrelClientOptions options_;
  BpeSettings settings_;
  std::shared_ptr<AsyncHttpClient> session_;  // loop only
  std::atomic<std::shared_ptr<BlockingHttpClient>> sync_client_;
  std::mutex sync_client_lock_;
  std::atomic<bool> finished_{false};
};

// The base URL may carry the token and dictated text: https, or plain http
// to a loopback host. Otherwise the reason it is refused.
std::optional<std::string> vestrel_base_url_refusal(std::string_view base_url);

// The whole limit of one pre-inject request: the hop's budget plus
// PRE_INJECT_NETWORK_ALLOWANCE_S.
double pre_inject_time_limit_s(const PreInjectRequest& request);

// The spellcheck body's text, "client_source" and, when non-empty,
// "protected_terms".
base::Json spellcheck_body(std::string_view text, const std::optional<std::vector<std::string>>& protected_terms);
// A spellcheck reply read: raises LlmProxyError for a status other than
// 200 ("spellcheck returned N: " and 200 characters of the body), and a
// ReplyDecodeError for a body that is not an object with a text
// "corrected_text". A "corrections" that is not an array reads [].
SpellcheckReply read_spellcheck_reply(const HttpResponse& response);
// The tracking report's body: latency rounded to 3 decimal places.
base::Json spellcheck_track_body(const SpellcheckTrack& report);

}  // namespace corvane
