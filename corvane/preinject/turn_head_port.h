#pragma once
// What the hop on a commit asks of the turn-head ledger: whether the commit
// opens a turn seam the model must judge (after a function-word head was
// settled without it), the lookahead a lone head word is judged with and
// that hop's verdict, the record of a head the hop judged, and a respelled
// head. The default carries no head: no seam, no lookahead, nothing
// recorded.
#include <string>
#include <string_view>

#include "corvane/preinject/format_outcome.h"
#include "corvane/records/injection_context.h"
#include "corvane/records/models.h"

namespace corvane {

class TurnHeadPort {
 public:
  virtual ~TurnHeadPort() = default;
  // True: a turn head on a seam the model must judge. May settle the head
  // in `commit` (a function word) and answer false. `verbatim`: the
  // commit's own snapshot says the session punctuates only where spoken.
  virtual bool opens_turn_seam(InjectCommit& commit, bool verbatim) {
    (void)commit;
    (void)verbatim;
    return false;
  }
  // The words held back behind a lone head word on a seam, which the hop
  // is asked about in place of the commit's own text; empty: the ordinary
  // hop runs.
  virtual std::u32string lone_head_lookahead(const InjectCommit& commit, bool opens_turn_seam) {
    (void)commit;
    (void)opens_turn_seam;
    return {};
  }
  // The lookahead hop's answer about the lone head: only the head's letter
  // case is taken from it.
  virtual void decide_lone_head(InjectCommit& commit, std::u32string_view lookahead, const FormatOutcome& outcome) {
    (void)commit;
    (void)lookahead;
    (void)outcome;
  }
  // After a model-formatted hop: records the head's casing when the hop
  // was asked it.
  virtual void record_hop_verdict(const InjectCommit& commit, std::u32string_view input_text,
                                  const InjectionContext& context, std::string_view mode, bool opens_turn_seam) {
    (void)commit;
    (void)input_text;
    (void)context;
    (void)mode;
    (void)opens_turn_seam;
  }
  // After the standalone spellcheck rewrote the commit: a recorded verdict
  // follows the head's new spelling.
  virtual void refresh(const InjectCommit& commit) { (void)commit; }
};

}  // namespace corvane
