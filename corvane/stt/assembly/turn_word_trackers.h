#pragma once
// The per-turn word trackers that feed the end-of-turn reconcile: the
// standing of each released word (confirmed or withdrawn by later partials)
// and the words one partial replaced with another. Only fed with turn
// replace on. The trackers themselves belong to the turn reconcile
// (ReconcileWordTrackers); the delta path sees them through this interface.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "corvane/records/models.h"
#include "corvane/turns/turn_word_standings.h"

namespace corvane::assembly {

class TurnWordTrackers {
 public:
  virtual ~TurnWordTrackers() = default;
  // Both trackers emptied, at every new turn.
  virtual void reset() = 0;
  // A later partial's words (comparison form) judge the released words.
  virtual void judge(std::span<const std::u32string> partial_norm) = 0;
  // A partial's words (folded letters) against the previous partial.
  virtual void observe(std::span<const std::u32string> partial_folded) = 0;
  // One frame's released words (comparison form) against that frame's own
  // transcript; `exempt_offsets` are positions within `words_norm`.
  virtual void extend(std::span<const std::u32string> words_norm, std::span<const std::u32string> partial_norm,
                      const std::set<std::size_t>& exempt_offsets) = 0;
  virtual std::set<std::int64_t> retracted_indices() const = 0;
  virtual std::set<SupersededPartialWord> superseded() const = 0;
};

// The turn reconcile's own trackers.
class ReconcileWordTrackers final : public TurnWordTrackers {
 public:
  void reset() override;
  void judge(std::span<const std::u32string> partial_norm) override { standings_.judge(partial_norm); }
  void observe(std::span<const std::u32string> partial_folded) override { superseded_.observe(partial_folded); }
  void extend(std::span<const std::u32string> words_norm, std::span<const std::u32string> partial_norm,
              const std::set<std::size_t>& exempt_offsets) override {
    standings_.extend(words_norm, partial_norm, exempt_offsets);
  }
  std::set<std::int64_t> retracted_indices() const override { return standings_.retracted_indices(); }
  std::set<SupersededPartialWord> superseded() const override { return superseded_.superseded(); }

 private:
  StreamedWordStandings standings_;
  SupersededPartialWords superseded_;
};

}  // namespace corvane::assembly
