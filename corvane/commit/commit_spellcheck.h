#pragma once
// Where a commit's spellcheck answer comes from, which words it must never
// touch, and the audit row every spellcheck of a commit leaves.
//
// Three sources, tried in order: the proxy's verdict that came with the
// recognition final, a request over the live recognition socket, and only
// when the socket cannot carry it, the HTTPS spellcheck. A verdict the proxy
// could not complete is never retried over HTTPS. Every request is bounded by
// 0.5 s and every failure leaves the text as it was.
//
// The coroutines run on the event loop and put their blocking requests on a
// worker executor; the blocking operations and the audit recorder also run on
// the commit-producing thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "corvane/commit/commit_emit_gate.h"
#include "corvane/commit/commit_ports.h"
#include "corvane/commit/turn_timing_tracker.h"
#include "corvane/format/spellcheck_audit.h"
#include "corvane/records/stream_spellcheck.h"

namespace corvane {

namespace commands {
class CommandRegistry;
}

inline constexpr double kSpellcheckBudgetS = 0.5;

// Names the audit rows' error kind gives an HTTP client time-out.
inline constexpr std::string_view kHttpTimeoutErrorKind = "TimeoutError";

class CommitSpellcheck {
 public:
  struct Setup {
    // The current recognition client's socket requests; null when there is
    // no client or it offers none.
    std::function<std::shared_ptr<SocketSpellcheck>()> socket;
    // The proxy client; null when none is configured.
    std::function<std::shared_ptr<HttpsSpellcheck>()> https;
    // The personal dictionary's words, multi-word terms split.
    std::function<std::vector<std::string>()> personal_term_words;
    // The session's command registry; null without one.
    std::function<std::shared_ptr<const commands::CommandRegistry>()> registry;
    // The session's macro trigger phrases.
    std::function<std::vector<std::u32string>()> macro_keyterms;
    // The turn-timing stage stamp of a commit.
    std::function<void(std::string_view commit_id, const CommitStageReport& report)> stamp_stage;
    SpellcheckAuditCollector* audit = nullptr;
    std::shared_ptr<LoopClock> clock;
    std::function<std::int64_t()> now_wall_ms;
    // Where the blocking requests of the loop's coroutines run.
    boost::asio::any_io_executor worker;
    // The loop, where correction tracking runs.
    boost::asio::any_io_executor loop;
  };

  explicit CommitSpellcheck(Setup setup);

  // The answer for `text` from the first source that has one; null after
  // its own audit row when none answered (the "skipped" row of a missing
  // proxy client when the socket could not carry it). Loop only.
  boost::asio::awaitable<std::optional<StandaloneSpellcheck>> spellcheck_commit_text(InjectCommit& commit,
                                                                                      std::u32string text);
  // The HTTPS spellcheck, awaited for at most 0.5 s. Loop only.
  boost::asio::awaitable<std::optional<StandaloneSpellcheck>> fetch_standalone_spellcheck(const InjectCommit& commit,
                                                                                           std::u32string text);
  // The HTTPS answer for a reconcile text, or none (logged) after a failure.
  boost::asio::awaitable<std::optional<HttpsSpellcheckAnswer>> fetch_reconcile_spellcheck(std::u32string text);

  // Over the socket; blocking, never on the recognition client's loop. Null
  // when the socket cannot carry the request.
  std::optional<ProxySpellcheck> request_proxy_spellcheck(std::u32string_view text) const;
  // Runs request_proxy_spellcheck on the worker. Loop only.
  boost::asio::awaitable<std::optional<ProxySpellcheck>> request_proxy_spellcheck_async(std::u32string text);
  // The commit's verdict applied to `text`; null after a "skipped" row when
  // the proxy could not check it. Any thread.
  std::optional<StandaloneSpellcheck> proxy_spellcheck_for_commit(const InjectCommit& commit,
                                                                  std::u32string_view text);
  // Tracking of applied corrections and the "ok" or "noop" row, once the
  // answer was merged or adopted. The caller's thread.
  void finish_standalone_spellcheck(const InjectCommit& commit, const StandaloneSpellcheck& answer);
  // The same for a spellcheck the proxy folded into the pre-inject hop: the
  // row first, then the tracking.
  void finish_combined_hop_spellcheck(const InjectCommit& commit, const StandaloneSpellcheck& answer);
  // The "skipped" row of a commit left unchecked for want of a proxy client.
  void record_no_proxy_client(const InjectCommit& commit);
  // The warning and the "timeout" or "error" row of a failed HTTPS
  // spellcheck; `row` carries the input, start time and latency.
  enum class HttpsPath { kLoop, kProducerThread };
  void record_https_failure(const InjectCommit& commit, SpellcheckOutcome row, const std::exception_ptr& failure,
                            HttpsPath path);
  // One audit row and the commit's spellcheck stage stamp. Never raises.
  void record_audit_entry(const InjectCommit& commit, SpellcheckOutcome outcome);

  // The personal dictionary's words.
  std::vector<std::string> protected_terms() const;
  // Those, then the sorted command words of `text`; duplicates stay.
  std::vector<std::string> protected_terms_for(std::u32string_view text) const;
  // The case-folded words of every literal command or macro trigger in
  // `text`, and a parameterized command's starter words.
  std::set<std::u32string> command_words_in(std::u32string_view text) const;
  // The starter of a parameterized command that names a target.
  std::optional<std::vector<std::u32string>> command_starter(std::u32string_view text) const;

  bool has_proxy_client() const { return setup_.https && setup_.https() != nullptr; }
  std::int64_t now_wall_ms() const { return setup_.now_wall_ms(); }
  double monotonic_s() const { return setup_.clock->monotonic_s(); }
  const Setup& setup() const { return setup_; }

 private:
  // `failure_line` is the debug line of a report that could not be handed
  // to the loop.
  void track(const InjectCommit& commit, const StandaloneSpellcheck& answer, std::string_view failure_line);
  static SpellcheckOutcome finished_row(const InjectCommit& commit, const StandaloneSpellcheck& answer);

  Setup setup_;
};

}  // namespace corvane
