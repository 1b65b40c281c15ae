#pragma once
// The spellcheck of turn-reconcile text: the replacement that puts the
// recogniser's final over what was injected takes the same answer sources,
// final pass and command-position carrying as a commit, while the reconcile
// holds its emit-gate turn. It fails open: without an answer the text and its
// positions come back exactly as given. Loop only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "corvane/commit/commit_spellcheck.h"
#include "corvane/commit/spellcheck_results.h"
#include "corvane/format/spellcheck_merge.h"
#include "corvane/records/stream_spellcheck.h"

namespace corvane {

// One answer for a reconcile text.
struct ReconcileSpellcheckAnswer {
  std::u32string text = {};
  std::vector<CorrectionDetail> corrections = {};
  // The merge's replacements when the answer came from a verdict; absent for
  // an HTTPS answer, which is aligned instead.
  std::optional<std::vector<WordReplacement>> replacements = {};
};

class ReconcileSpellcheck {
 public:
  // `has_prose`: the text has a letter and is not only a voice command or
  // macro trigger.
  ReconcileSpellcheck(CommitSpellcheck& spellcheck, std::function<bool(std::u32string_view)> has_prose,
                      SpellcheckResultContext results);

  // The replacement text and its command positions after the spellcheck;
  // positions ascending once checked, exactly as given otherwise.
  boost::asio::awaitable<std::pair<std::u32string, std::vector<std::int64_t>>> spellcheck_reconcile_text(
      std::u32string text, std::vector<std::int64_t> command_positions, std::optional<ProxySpellcheck> upstream);
  // The verdict given (or asked for over the socket) applied to the text;
  // HTTPS only when the socket cannot carry the request.
  boost::asio::awaitable<std::optional<ReconcileSpellcheckAnswer>> reconcile_spellcheck_answer(
      std::u32string text, std::optional<ProxySpellcheck> upstream);

 private:
  CommitSpellcheck& spellcheck_;
  std::function<bool(std::u32string_view)> has_prose_;
  SpellcheckResultContext results_;
};

}  // namespace corvane
