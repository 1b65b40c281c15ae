#pragma once
// The turn-head ledger as the pre-inject hop on a commit sees it: a head
// commit on a seam the model must judge, a closed-class head settled
// without the model, the record of the verdict once the hop judged the
// head, and the record following a later respelling. Called on whichever
// thread runs the commit's hop; the ledger locks each step.
#include <functional>
#include <string_view>

#include "corvane/preinject/turn_head_port.h"
#include "corvane/turns/turn_head_ledger.h"
#include "corvane/turns/turn_start.h"

namespace corvane {

class EngineTurnHeads final : public TurnHeadPort {
 public:
  // `ledger` and `start` outlive this; `verbatim` says whether the session
  // punctuates only where spoken, read on the loop (none: never). The hop's
  // threads take that flag from the commit's snapshot instead.
  EngineTurnHeads(TurnHeadLedger& ledger, const TurnStart& start, std::function<bool()> verbatim = {});

  // Whether the turn's head, after the text the turn follows, is on a seam
  // the model must judge; never in a verbatim session. Loop only.
  bool turn_seam_may_apply(std::u32string_view turn_text) const;
  bool turn_seam_may_apply(std::u32string_view turn_text, bool verbatim) const;
  // A head commit on a seam; a closed-class head is settled here instead.
  bool opens_turn_seam(InjectCommit& commit, bool verbatim) override;
  void record_hop_verdict(const InjectCommit& commit, std::u32string_view input_text, const InjectionContext& context,
                          std::string_view mode, bool opens_turn_seam) override;
  // A head commit on a seam that is one word: the words held back behind
  // it, else empty.
  std::u32string lone_head_lookahead(const InjectCommit& commit, bool opens_turn_seam) override;
  // A model-formatted answer whose first word is the head in some casing
  // recases the head and records the verdict; any other answer leaves the
  // commit as dictated and records nothing.
  void decide_lone_head(InjectCommit& commit, std::u32string_view lookahead, const FormatOutcome& outcome) override;

  // Lowercases a closed-class continuation head and records it; false when
  // the head is none.
  bool settle_function_word_head(InjectCommit& commit);
  void record(const InjectCommit& commit, std::u32string_view lookahead = {},
              std::string_view source = HEAD_SOURCE_COMMIT_HOP);
  // After a spelling correction of the head commit: the verdict follows
  // the new spelling.
  void refresh(const InjectCommit& commit) override;

 private:
  TurnHeadLedger& ledger_;
  const TurnStart& start_;
  std::function<bool()> verbatim_;
};

}  // namespace corvane
