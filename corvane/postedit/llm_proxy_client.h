#pragma once
// The engine's client of the backend proxy's language-model and spellcheck
// endpoints, as far as the engine itself drives it: it is handed refreshed
// tokens, serves the commit path's spellcheck and its tracking reports, and
// is closed at shut-down. VestrelLlmClient is the real one; tests inject
// scripted ones.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "base/secret.h"

namespace corvane {

// One spellcheck answer: the corrected text and the corrections exactly as
// the proxy sent them (an array; empty when it sent none or no array).
struct SpellcheckReply {
  std::string corrected_text = {};
  base::Json corrections = base::Json::array();
};

// One commit's corrections and timing, reported to the proxy.
struct SpellcheckTrack {
  std::string uuid = {};
  double latency_ms = 0.0;
  // Each {"original", "corrected"}.
  std::vector<std::map<std::string, std::string>> corrections = {};
  std::int64_t commit_word_count = 0;
};

class LlmProxyClient {
 public:
  virtual ~LlmProxyClient() = default;
  // The next request uses `token`; an empty token clears it. Any thread.
  virtual void set_auth_token(base::Secret token) = 0;
  // Blocking; any thread but the loop. Throws LlmProxyError for a status
  // other than 200, HttpTimeoutError when the limit passed, another error
  // for a broken exchange or an unreadable reply.
  virtual SpellcheckReply spellcheck_sync(std::string_view text, double timeout_s,
                                          const std::optional<std::vector<std::string>>& protected_terms) = 0;
  // On the loop; its network failures are logged and swallowed.
  virtual boost::asio::awaitable<void> track_spellcheck(SpellcheckTrack report) = 0;

  // The engine's shut-down: after finish() every request fails at once;
  // close() ends the loop's session, close_sync() the blocking client once
  // no worker can still call it. Without finish() neither close is final.
  virtual void finish() {}
  virtual boost::asio::awaitable<void> close() { co_return; }
  virtual void close_sync() {}
};

}  // namespace corvane
