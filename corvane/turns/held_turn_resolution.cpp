/*
 * Settles a held turn once its command hold ends. It works out whether the held words stayed,
 * moved on or were dropped, trims the transcripts to match, then emits a reconcile or seals the
 * turn. With turn replace off it does nothing.
 */
#include "corvane/turns/held_turn_resolution.h"

#include <string>

#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.engine");
  return log;
}

std::string turn_label(std::optional<std::int64_t> turn_order) {
  return turn_order ? std::to_string(*turn_order) : std::string("None");
}

}  // namespace

void resolve_held_turn(const HeldTurnCarry& carry, bool dropped, HeldTurnResolveHost& host) {
  if (!host.turn_replace_enabled()) return;
  const SttToken& held = carry.held_token;
  const std::optional<std::int64_t> current = host.current_turn_order();
  // Tokens of a later turn have arrived: the held words went (or will go)
  // out at that turn's start.
  const bool moved = current && current != held.turn_order;
  const std::u32string carried(base::unicode::strip(carry.carried_text));
  // Done before the returns below, so the later turn learns its opening words even when the held
  // turn is only sealed.
  if (moved && !dropped && !carried.empty()) {
    host.set_carry_prefix(ReconcileCarryPrefix{.turn_order = *current, .words = carried});
  }
  const bool trim = dropped || moved;
  if (!held.turn_text || held.turn_text->empty()) {
    host.seal_unrevised_turn(held.turn_order);
    return;
  }
  // The first test matters: two absent turns compare equal, and a token without a turn would be
  // skipped as already reconciled.
  if (held.turn_order && held.turn_order == host.last_reconciled_turn()) return;
  const SttToken aligned = held_turn_token(held, carry.carried_text, trim);
  if (!aligned.turn_text || base::unicode::strip(*aligned.turn_text).empty() ||
      !host.should_emit_turn_reconcile(aligned)) {
    host.seal_unrevised_turn(held.turn_order);
    return;
  }
  logger().info("Turn reconcile after command hold: turn={} held={} trimmed={} carried_into_turn={}",
                turn_label(held.turn_order),
                base::text_shape(carry.carried_text),
                trim ? "True" : "False", turn_label(moved ? current : std::nullopt));
  host.emit_turn_reconcile(aligned);
}

}  // namespace corvane
