#pragma once
// What the commit path uses of its neighbours: the pre-inject formatting
// hop, the spellcheck request over the live recognition socket, the HTTPS
// spellcheck of the proxy client, and the emitter that post-processes a
// commit and queues its `inject.commit` frame. Each is a small interface the
// owning component implements; tests use scripted fakes. The HTTP errors
// the spellcheck raises are the HTTP client's (corvane/http/http_errors.h).
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "corvane/http/http_errors.h"
#include "corvane/records/models.h"
#include "corvane/stt/socket_requests.h"

namespace corvane {

// The pre-inject hop and the local rules for bare spoken marks. Blocking;
// callable from a worker thread or the commit-producing thread.
class PreInjectHop {
 public:
  virtual ~PreInjectHop() = default;
  // The hop is on in every mode: whether a commit takes it depends on its
  // text alone.
  // The text has prose a language model may rewrite: a letter, and not only
  // a voice command, macro trigger or a run of them.
  virtual bool commit_has_prose(std::u32string_view text) const = 0;
  // Sends the hop for the commit's text and rewrites `commit` with the
  // result, or resolves bare spoken marks locally when the hop is skipped or
  // fails. True only when the server ran the spellchecker inside the hop.
  virtual bool apply(InjectCommit& commit) = 0;
  // Resolves bare spoken "colon", "period" and "quote" when no hop will.
  virtual void resolve_locally(InjectCommit& commit, std::string_view reason) = 0;
  // Why a commit is resolved locally instead: the hop being on, only for
  // want of prose.
  static std::string local_resolution_reason() { return "no_dareduziv_prose"; }
  // Carries a recorded head-casing verdict onto a head word the spellcheck
  // respelled.
  virtual void refresh_turn_head_decision(const InjectCommit& commit) { (void)commit; }
};

// The live recognition socket cannot carry the request (SocketUnavailable,
// the recognition client's own error): use HTTPS.

// The proxy took the socket request and did not answer in time.
class SocketSpellcheckTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The recognition client's spellcheck request. Blocking; never called on the
// client's own loop.
class SocketSpellcheck {
 public:
  virtual ~SocketSpellcheck() = default;
  // The proxy's result payload ("status" and "corrections", or "status" and
  // "reason"). Throws SocketUnavailable or SocketSpellcheckTimeout.
  virtual base::Json request_spellcheck(std::u32string_view text, const std::vector<std::string>& protected_terms,
                                        double timeout_s) = 0;
};

// One HTTPS spellcheck answer.
struct HttpsSpellcheckAnswer {
  std::u32string corrected_text = {};
  // Each {"original", "corrected", "reason"}, as the proxy sent them.
  std::vector<std::map<std::string, std::string>> corrections = {};
};

// The proxy client's spellcheck endpoint.
class HttpsSpellcheck {
 public:
  virtual ~HttpsSpellcheck() = default;
  // Blocking; safe from any thread. Throws LlmProxyError or
  // HttpTimeoutError.
  virtual HttpsSpellcheckAnswer spellcheck_sync(std::u32string_view text, double timeout_s,
                                                const std::vector<std::string>& protected_terms) = 0;
  // The correction metrics of one commit; started on the loop and never
  // awaited, its failures are the client's own.
  virtual void track_spellcheck(std::string uuid, double latency_ms,
                                std::vector<std::map<std::string, std::string>> corrections,
                                std::int64_t commit_word_count) = 0;
};

// Post-processes a commit and queues its `inject.commit` frame. Loop only.
class CommitEmitter {
 public:
  virtual ~CommitEmitter() = default;
  // Completes once the frame is queued in order: sent, or held through the
  // app's reconnect grace. False when post-processing suppressed the
  // commit. Throws when the emit failed.
  virtual boost::asio::awaitable<bool> emit(InjectCommit commit, std::int64_t buffer_age_ms) = 0;
};

}  // namespace corvane
