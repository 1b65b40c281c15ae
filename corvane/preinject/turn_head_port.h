#pragma once
// What the hop on a commit asks of the turn-head ledger: whether the commit
// opens a turn seam the model must judge (after a function-word head was
// settled without it), whether a lone head word was settled by a lookahead
// hop of its own, and the record of a head the hop judged. The default
// carries no head: no seam, no lookahead, nothing recorded.
#include <string_view>

#include "corvane/records/injection_context.h"
#include "corvane/records/models.h"

namespace corvane {

class TurnHeadPort {
 public:
  virtual ~TurnHeadPort() = default;
  // True: a turn head on a seam the model must judge. May settle the head
  // in `commit` (a function word) and answer false.
  virtual bool opens_turn_seam(InjectCommit& commit) {
    (void)commit;
    return false;
  }
  // True: the commit is a lone head word that a lookahead hop settled; its
  // own text is not sent.
  virtual bool settled_by_lookahead(InjectCommit& commit, bool opens_turn_seam) {
    (void)commit;
    (void)opens_turn_seam;
    return false;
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
};

}  // namespace corvane
