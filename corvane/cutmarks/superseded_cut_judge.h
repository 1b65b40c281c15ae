#pragma once
// Judges the last cut of a take a quick re-press superseded, on the commit
// built from that take's late final, into the tally its statistics block
// reports; the live press's coordinator is never touched. A draining take
// holds its recognition client (an owning, opaque reference compared by
// identity) from the stop until its statistics are out, so no new client
// can take its address meanwhile. Event loop only (under a loop check).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/cutmarks/cut_mark_tally.h"
#include "corvane/cutmarks/loop_bound.h"
#include "corvane/records/models.h"

namespace corvane {

// Makes `mark` the spoken trailing mark of a commit that may lack
// provenance: such a commit's marks all count as the recogniser's, and it
// gets provenance for the placed mark alone, only when the mark is placed.
std::string apply_trailing_mark_to_recognizer_text(InjectCommit& commit, std::u32string_view mark);

class SupersededCutJudge final : public LoopBound {
 public:
  // The first phase of a stop: the client held at the stop and the press
  // block's tally. A client reported twice gives two entries.
  void take_stopped(std::shared_ptr<const void> stt_client, std::shared_ptr<CutMarkTally> tally);
  // The take's statistics went out (or failed to): every entry of the
  // client goes.
  void take_finalized(const void* stt_client);
  // A commit built from a token of a superseded take's client, before it is
  // handed on: judged when it ends its turn and the token says where the
  // turn was cut.
  void judge_final(InjectCommit& commit, const SttToken& token, const void* stt_client);
  std::size_t draining() const { return draining_.size(); }

 private:
  struct DrainingTake {
    std::shared_ptr<const void> stt_client;
    std::shared_ptr<CutMarkTally> tally;
  };

  // The first draining take's tally of that client, else a throwaway one.
  std::shared_ptr<CutMarkTally> tally_of(const void* stt_client) const;

  std::vector<DrainingTake> draining_;
};

}  // namespace corvane
