#include "corvane/commit/reconcile_spellcheck.h"

#include <set>

#include "base/unicode.h"
#include "corvane/commit/commit_log.h"
#include "corvane/format/spellcheck_labels.h"
#include "corvane/format/stream_spellcheck.h"

namespace corvane {
namespace {

using commit_log::logger;

bool has_letter(std::u32string_view text) {
  for (const char32_t c : text) {
    if (base::unicode::is_letter(c)) return true;
  }
  return false;
}

}  // namespace

ReconcileSpellcheck::ReconcileSpellcheck(CommitSpellcheck& spellcheck,
                                         std::function<bool(std::u32string_view)> has_prose,
                                         SpellcheckResultContext results)
    : spellcheck_(spellcheck), has_prose_(std::move(has_prose)), results_(std::move(results)) {}

boost::asio::awaitable<std::optional<ReconcileSpellcheckAnswer>> ReconcileSpellcheck::reconcile_spellcheck_answer(
    std::u32string text, std::optional<ProxySpellcheck> upstream) {
  if (!upstream) upstream = co_await spellcheck_.request_proxy_spellcheck_async(text);
  if (upstream) {
    // A verdict the proxy could not complete is not asked again over HTTPS.
    if (!spellcheck_checked(*upstream)) co_return std::nullopt;
    WordMerge merge = apply_word_corrections(text, corrections_sparing(*upstream, spellcheck_.protected_terms_for(text)));
    co_return ReconcileSpellcheckAnswer{std::move(merge.text), std::move(merge.landed), std::move(merge.replacements)};
  }
  std::optional<HttpsSpellcheckAnswer> answer = co_await spellcheck_.fetch_reconcile_spellcheck(text);
  if (!answer) co_return std::nullopt;
  co_return ReconcileSpellcheckAnswer{std::move(answer->corrected_text), correction_details(answer->corrections),
                                      std::nullopt};
}

boost::asio::awaitable<std::pair<std::u32string, std::vector<std::int64_t>>>
ReconcileSpellcheck::spellcheck_reconcile_text(std::u32string text, std::vector<std::int64_t> command_positions,
                                               std::optional<ProxySpellcheck> upstream) {
  if (!has_letter(text) || !has_prose_ || !has_prose_(text)) co_return std::pair{std::move(text), command_positions};
  std::optional<ReconcileSpellcheckAnswer> answer = co_await reconcile_spellcheck_answer(text, std::move(upstream));
  if (!answer) co_return std::pair{std::move(text), command_positions};

  const std::set<std::int64_t> positions(command_positions.begin(), command_positions.end());
  const LaidSpellcheck laid =
      lay_spellcheck_answer(text, answer->text, answer->corrections,
                            answer->replacements ? &*answer->replacements : nullptr, text, positions, results_);
  if (results_.memory) {
    results_.memory->remember(answer->corrections);
    results_.memory->remember(laid.personal);
  }
  if (laid.final_text != text) {
    logger().info("Turn reconcile spellcheck: {} corrections", answer->corrections.size() + laid.personal.size());
  }
  co_return std::pair{laid.final_text, std::vector<std::int64_t>(laid.positions.begin(), laid.positions.end())};
}

}  // namespace corvane
