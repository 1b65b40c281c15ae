#include "corvane/commit/commit_spellcheck.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "base/failure.h"
#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/phrase_match.h"
#include "corvane/commands/registry.h"
#include "corvane/commit/spellcheck_results.h"
#include "corvane/commit/worker_call.h"
#include "corvane/commit/commit_log.h"
#include "corvane/format/spellcheck_labels.h"
#include "corvane/format/stream_spellcheck.h"

namespace corvane {
namespace {

using commit_detail::start_on_worker;
using commit_detail::wait_call;
using commit_log::logger;

constexpr std::size_t kRowCorrectionChars = 120;
constexpr std::size_t kRowReasonChars = 60;
constexpr std::size_t kErrorDetailChars = 200;

std::string cut_utf8(const std::string& text, std::size_t chars) {
  const std::u32string wide = base::utf8_to_u32(text);
  if (wide.size() <= chars) return text;
  return base::u32_to_utf8(std::u32string_view(wide).substr(0, chars));
}

// The demangled type of a failure, as describe_failure names it.
std::string failure_type(const std::exception_ptr& error) {
  const std::string described = base::describe_failure(error);
  const std::size_t colon = described.find(": ");
  return colon == std::string::npos ? described : described.substr(0, colon);
}

base::Json fallback_answer(std::string_view reason) {
  base::Json answer = base::Json::object();
  answer["status"] = "unavailable";
  answer["reason"] = std::string(reason);
  return answer;
}

}  // namespace

CommitSpellcheck::CommitSpellcheck(Setup setup) : setup_(std::move(setup)) {
  if (!setup_.now_wall_ms) setup_.now_wall_ms = &::corvane::now_wall_ms;
  if (!setup_.clock) setup_.clock = steady_loop_clock();
}

// -- Protected terms -------------------------------------------------------------

std::vector<std::string> CommitSpellcheck::protected_terms() const {
  if (!setup_.personal_term_words) return {};
  return setup_.personal_term_words();
}

std::optional<std::vector<std::u32string>> CommitSpellcheck::command_starter(std::u32string_view text) const {
  const std::shared_ptr<const commands::CommandRegistry> registry = setup_.registry ? setup_.registry() : nullptr;
  if (!registry) return std::nullopt;
  return registry->parameterized_starter(text);
}

std::set<std::u32string> CommitSpellcheck::command_words_in(std::u32string_view text) const {
  std::set<std::u32string> words;
  const std::shared_ptr<const commands::CommandRegistry> registry = setup_.registry ? setup_.registry() : nullptr;
  if (registry) {
    words = commands::matched_words(text, registry->trigger_phrase_pattern(), registry->trigger_phrase_starts());
    if (const auto starter = registry->parameterized_starter(text)) {
      for (const std::u32string& word : *starter) words.insert(base::unicode::case_fold(word));
    }
  }
  if (setup_.macro_keyterms) {
    const std::vector<std::u32string> macros = setup_.macro_keyterms();
    if (!macros.empty()) {
      const std::set<std::u32string> macro_words = commands::matched_words(text, *commands::phrase_pattern(macros));
      words.insert(macro_words.begin(), macro_words.end());
    }
  }
  return words;
}

std::vector<std::string> CommitSpellcheck::protected_terms_for(std::u32string_view text) const {
  std::vector<std::string> terms = protected_terms();
  for (const std::u32string& word : command_words_in(text)) terms.push_back(base::u32_to_utf8(word));
  return terms;
}

// -- Sources -----------------------------------------------------------------------

std::optional<ProxySpellcheck> CommitSpellcheck::request_proxy_spellcheck(std::u32string_view text) const {
  const std::shared_ptr<SocketSpellcheck> socket = setup_.socket ? setup_.socket() : nullptr;
  if (!socket) return std::nullopt;
  const double start = monotonic_s();
  base::Json answer;
  try {
    answer = socket->request_spellcheck(text, protected_terms_for(text), kSpellcheckBudgetS);
  } catch (const SocketUnavailable&) {
    return std::nullopt;
  } catch (const SocketSpellcheckTimeout&) {
    answer = fallback_answer("timeout");
  } catch (...) {
    logger().warning("socket spellcheck failed \u2014 leaving the text unchecked\n{}",
                     base::describe_failure(std::current_exception()));
    answer = fallback_answer("error");
  }
  return requested_spellcheck(answer, (monotonic_s() - start) * 1000.0);
}

boost::asio::awaitable<std::optional<ProxySpellcheck>> CommitSpellcheck::request_proxy_spellcheck_async(
    std::u32string text) {
  // Made apart from the co_await: g++ 12 mishandles a lambda's init-capture
  // in a full-expression that also awaits.
  std::function<std::optional<ProxySpellcheck>()> request = [this, text = std::move(text)] {
    return request_proxy_spellcheck(text);
  };
  auto call = co_await start_on_worker(setup_.worker, std::move(request));
  // The request carries its own limit.
  co_await wait_call(call, *setup_.clock, std::nullopt);
  if (call->error) std::rethrow_exception(call->error);
  co_return std::move(*call->value);
}

std::optional<StandaloneSpellcheck> CommitSpellcheck::proxy_spellcheck_for_commit(const InjectCommit& commit,
                                                                                  std::u32string_view text) {
  const ProxySpellcheck& verdict = *commit.upstream_spellcheck;
  if (!spellcheck_checked(verdict)) {
    SpellcheckOutcome row;
    row.status = "skipped";
    row.input_text = std::u32string(text);
    row.output_text = commit.final_text;
    row.error_kind = "proxy_" + verdict.status;
    row.started_at_ms = now_wall_ms();
    record_audit_entry(commit, std::move(row));
    return std::nullopt;
  }
  WordCorrectionOps ops;
  ops.now_wall_ms = setup_.now_wall_ms;
  return upstream_spellcheck_result(verdict, text, protected_terms_for(text), ops);
}

boost::asio::awaitable<std::optional<StandaloneSpellcheck>> CommitSpellcheck::spellcheck_commit_text(
    InjectCommit& commit, std::u32string text) {
  if (!commit.upstream_spellcheck) {
    // Written here on the loop once the worker returned; nothing else
    // writes the field meanwhile.
    commit.upstream_spellcheck = co_await request_proxy_spellcheck_async(text);
  }
  if (commit.upstream_spellcheck) co_return proxy_spellcheck_for_commit(commit, text);
  if (!has_proxy_client()) {
    record_no_proxy_client(commit);
    co_return std::nullopt;
  }
  co_return co_await fetch_standalone_spellcheck(commit, std::move(text));
}

boost::asio::awaitable<std::optional<StandaloneSpellcheck>> CommitSpellcheck::fetch_standalone_spellcheck(
    const InjectCommit& commit, std::u32string text) {
  const std::int64_t started_at_ms = now_wall_ms();
  const double start = monotonic_s();
  const std::shared_ptr<HttpsSpellcheck> https = setup_.https ? setup_.https() : nullptr;
  SpellcheckOutcome row;
  row.input_text = text;
  row.started_at_ms = started_at_ms;
  std::exception_ptr failure;
  try {
    if (!https) throw std::logic_error("no proxy client configured");
    std::vector<std::string> terms = protected_terms_for(text);
    std::function<HttpsSpellcheckAnswer()> request = [https, text, terms = std::move(terms)] {
      return https->spellcheck_sync(text, kSpellcheckBudgetS, terms);
    };
    auto call = co_await start_on_worker(setup_.worker, std::move(request));
    const bool ended = co_await wait_call(call, *setup_.clock, kSpellcheckBudgetS);
    if (!ended) throw HttpTimeoutError("spellcheck wait ran out");
    if (call->error) std::rethrow_exception(call->error);
    StandaloneSpellcheck answer;
    answer.input_text = text;
    answer.corrected = std::move(call->value->corrected_text);
    answer.corrections = std::move(call->value->corrections);
    answer.latency_ms = (monotonic_s() - start) * 1000.0;
    answer.started_at_ms = started_at_ms;
    co_return answer;
  } catch (const std::exception& error) {
    if (base::is_cancellation(error)) throw;
    failure = std::current_exception();
  }
  row.latency_ms = (monotonic_s() - start) * 1000.0;
  record_https_failure(commit, std::move(row), failure, HttpsPath::kLoop);
  co_return std::nullopt;
}

boost::asio::awaitable<std::optional<HttpsSpellcheckAnswer>> CommitSpellcheck::fetch_reconcile_spellcheck(
    std::u32string text) {
  const std::shared_ptr<HttpsSpellcheck> https = setup_.https ? setup_.https() : nullptr;
  if (!https) co_return std::nullopt;
  try {
    std::vector<std::string> terms = protected_terms_for(text);
    std::function<HttpsSpellcheckAnswer()> request = [https, text, terms = std::move(terms)] {
      return https->spellcheck_sync(text, kSpellcheckBudgetS, terms);
    };
    auto call = co_await start_on_worker(setup_.worker, std::move(request));
    if (!co_await wait_call(call, *setup_.clock, kSpellcheckBudgetS)) throw HttpTimeoutError("spellcheck wait ran out");
    if (call->error) std::rethrow_exception(call->error);
    co_return std::move(*call->value);
  } catch (const std::exception& error) {
    if (base::is_cancellation(error)) throw;
    logger().warning("reconcile spellcheck failed \u2014 emitting merge text unchanged\n{}",
                     base::describe_failure(std::current_exception()));
  }
  co_return std::nullopt;
}

// -- Finishing and audit -------------------------------------------------------------

void CommitSpellcheck::record_no_proxy_client(const InjectCommit& commit) {
  SpellcheckOutcome row;
  row.status = "skipped";
  row.input_text = commit.final_text;
  row.output_text = commit.final_text;
  row.error_kind = "vestrel_llm_disabled";
  row.started_at_ms = now_wall_ms();
  record_audit_entry(commit, std::move(row));
}

void CommitSpellcheck::record_https_failure(const InjectCommit& commit, SpellcheckOutcome row,
                                            const std::exception_ptr& failure, HttpsPath path) {
  const std::string_view where = path == HttpsPath::kProducerThread ? " (sync path)" : "";
  row.output_text = commit.final_text;
  const auto latency = static_cast<std::int64_t>(row.latency_ms);
  try {
    std::rethrow_exception(failure);
  } catch (const HttpTimeoutError&) {
    logger().warning("spellcheck timed out{} \u2014 passing through uncorrected [commit={} latency={}ms]", where,
                     commit.commit_id, latency);
    row.status = "timeout";
    row.error_kind = std::string(kHttpTimeoutErrorKind);
    row.error_detail = "timeout_s=0.5";
  } catch (const LlmProxyError& error) {
    logger().warning("spellcheck proxy error{} \u2014 passing through uncorrected [commit={} status={} latency={}ms]",
                     where, commit.commit_id, error.status(), latency);
    row.status = "error";
    row.error_kind = "LlmProxyError:" + std::to_string(error.status());
    row.error_detail = cut_utf8(error.what(), kErrorDetailChars);
  } catch (...) {
    logger().warning("spellcheck failed{} \u2014 passing through uncorrected\n{}", where,
                     base::describe_failure(failure));
    row.status = "error";
    row.error_kind = failure_type(failure);
    row.error_detail = cut_utf8(base::failure_message(failure), kErrorDetailChars);
  }
  record_audit_entry(commit, std::move(row));
}

void CommitSpellcheck::track(const InjectCommit& commit, const StandaloneSpellcheck& answer,
                             std::string_view failure_line) {
  const std::shared_ptr<HttpsSpellcheck> https = setup_.https ? setup_.https() : nullptr;
  if (!https) return;
  std::vector<CorrectionMap> pairs;
  for (const CorrectionMap& correction : answer.corrections) {
    CorrectionMap pair;
    if (const auto it = correction.find("original"); it != correction.end()) pair["original"] = it->second;
    if (const auto it = correction.find("corrected"); it != correction.end()) pair["corrected"] = it->second;
    pairs.push_back(std::move(pair));
  }
  // Handed to the loop whichever thread finished the answer; never waited
  // for, its failures stay with the client.
  boost::asio::post(setup_.loop, [https, uuid = commit.session_id, latency = answer.latency_ms,
                                  pairs = std::move(pairs), words = commit.word_count,
                                  failure_line = std::string(failure_line)]() mutable {
    try {
      https->track_spellcheck(std::move(uuid), latency, std::move(pairs), words);
    } catch (...) {
      logger().debug("{}\n{}", failure_line, base::describe_failure(std::current_exception()));
    }
  });
}

SpellcheckOutcome CommitSpellcheck::finished_row(const InjectCommit& commit, const StandaloneSpellcheck& answer) {
  SpellcheckOutcome row;
  row.status = answer.corrections.empty() ? "noop" : "ok";
  row.input_text = answer.input_text;
  row.output_text = commit.final_text;
  row.corrections = answer.corrections;
  row.latency_ms = answer.latency_ms;
  row.started_at_ms = answer.started_at_ms;
  return row;
}

void CommitSpellcheck::finish_standalone_spellcheck(const InjectCommit& commit, const StandaloneSpellcheck& answer) {
  if (!answer.corrections.empty()) track(commit, answer, "spellcheck tracking failed");
  record_audit_entry(commit, finished_row(commit, answer));
}

void CommitSpellcheck::finish_combined_hop_spellcheck(const InjectCommit& commit,
                                                      const StandaloneSpellcheck& answer) {
  record_audit_entry(commit, finished_row(commit, answer));
  if (!answer.corrections.empty()) track(commit, answer, "combined-hop spellcheck tracking failed");
}

void CommitSpellcheck::record_audit_entry(const InjectCommit& commit, SpellcheckOutcome outcome) {
  try {
    if (setup_.stamp_stage) {
      CommitStageReport report;
      report.spellcheck_ms = static_cast<double>(static_cast<std::int64_t>(outcome.latency_ms));
      report.spellcheck_changed = static_cast<std::int64_t>(outcome.corrections.size());
      report.spellcheck_source = spellcheck_source(commit, outcome.status);
      setup_.stamp_stage(commit.commit_id, report);
    }
  } catch (...) {
    logger().debug("turn timing spellcheck stage failed\n{}", base::describe_failure(std::current_exception()));
  }
  try {
    if (!setup_.audit) return;
    std::vector<CorrectionMap> normalised;
    for (const CorrectionMap& correction : outcome.corrections) {
      const auto value = [&](const char* key, std::size_t chars) {
        const auto it = correction.find(key);
        return it == correction.end() ? std::string() : cut_utf8(it->second, chars);
      };
      normalised.push_back({{"original", value("original", kRowCorrectionChars)},
                            {"corrected", value("corrected", kRowCorrectionChars)},
                            {"reason", value("reason", kRowReasonChars)}});
    }
    outcome.corrections = std::move(normalised);
    setup_.audit->record(build_entry(commit, std::move(outcome)));
  } catch (...) {
    logger().error("Failed to record spellcheck audit entry\n{}", base::describe_failure(std::current_exception()));
  }
}

}  // namespace corvane
