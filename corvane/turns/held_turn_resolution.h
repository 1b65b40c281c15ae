#pragma once
// The end of a command hold decides the held turn's reconcile: the hold
// kept the turn's end open, so its reconcile or seal was deferred. Once the
// hold ends, the held words are where they landed (committed in the held
// turn, carried into the turn now current, or dropped), and the held turn
// gets exactly one reconcile or seal aligned to that. Words carried into a
// later turn open that turn's reconcile. On the event loop.
#include <cstdint>
#include <optional>

#include "corvane/records/models.h"
#include "corvane/turns/held_turn_carry.h"
#include "corvane/turns/turn_start.h"

namespace corvane {

// What the resolution reaches of the engine.
class HeldTurnResolveHost {
 public:
  virtual ~HeldTurnResolveHost() = default;
  virtual bool turn_replace_enabled() const = 0;
  // The turn of the latest token; none before any.
  virtual std::optional<std::int64_t> current_turn_order() const = 0;
  virtual std::optional<std::int64_t> last_reconciled_turn() const = 0;
  // The current turn's range begins with these words.
  virtual void set_carry_prefix(ReconcileCarryPrefix carry) = 0;
  virtual bool should_emit_turn_reconcile(const SttToken& token) = 0;
  virtual void emit_turn_reconcile(const SttToken& token) = 0;
  virtual void seal_unrevised_turn(std::optional<std::int64_t> turn_order) = 0;
};

// `dropped`: the held words were not committed anywhere.
void resolve_held_turn(const HeldTurnCarry& carry, bool dropped, HeldTurnResolveHost& host);

}  // namespace corvane
