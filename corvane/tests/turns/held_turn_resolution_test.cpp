/*
 * Runs resolve_held_turn against a host that writes down each request, and checks what a held turn
 * 5 gets once its hold ends. The outcome depends on whether the carried words were dropped, which
 * turn is current and what the host answers. When a later turn took the words, the carry is
 * registered first; then the held turn is reconciled with trimmed texts, or sealed if nothing is
 * left to reconcile.
 */
#include "corvane/turns/held_turn_resolution.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

// Records what the resolution asked of the engine, in order.
struct RecordingHost final : HeldTurnResolveHost {
  bool turn_replace_enabled() const override { return turn_replace; }
  std::optional<std::int64_t> current_turn_order() const override { return current; }
  std::optional<std::int64_t> last_reconciled_turn() const override { return last_reconciled; }
  // The carry is recorded with the turn that receives it, not the one that gave it up.
  void set_carry_prefix(ReconcileCarryPrefix carry) override {
    calls.push_back("carry " + std::to_string(carry.turn_order) + " '" + u32_to_utf8(carry.words) + "'");
  }
  // The token is ignored, so the case alone decides the answer and the texts cannot sway it.
  bool should_emit_turn_reconcile(const SttToken& token) override {
    (void)token;
    return emit_wanted;
  }
  void emit_turn_reconcile(const SttToken& token) override {
    // An absent order is written as -1 and an absent text as an empty one, so each request can be
    // recorded as a plain string.
    calls.push_back("reconcile " + std::to_string(token.turn_order.value_or(-1)) + " '" +
                    u32_to_utf8(token.turn_text.value_or(U"")) + "' streamed '" +
                    u32_to_utf8(token.streamed_turn_text.value_or(U"")) + "'");
  }
  void seal_unrevised_turn(std::optional<std::int64_t> turn_order) override {
    calls.push_back("seal " + std::to_string(turn_order.value_or(-1)));
  }

  bool turn_replace = true;
  // Turn 5 is the held one. A current turn of 5 or none means the words have not moved on, and 6
  // means the next turn has them.
  std::optional<std::int64_t> current;
  std::optional<std::int64_t> last_reconciled;
  bool emit_wanted = true;
  std::vector<std::string> calls;
};

// Each way a hold can end gives the held turn one reconcile or one seal,
// aligned to where the held words went.
TEST(HeldTurnResolution, TheHeldTurnGetsOneReconcileOrSealAlignedToItsWords) {
  // Dropped words win over the current turn: they are trimmed from turn 5 but never registered for
  // turn 6.
  struct Case {
    const char* name;
    const char* final_text;  // nullptr: the final had no turn text
    const char* carried;
    bool dropped;
    std::optional<std::int64_t> current;
    std::optional<std::int64_t> last_reconciled;
    bool emit_wanted;
    bool turn_replace;
    std::vector<std::string> calls;
  };
  // With "select" taken by turn 6, both texts lose the word and the reconcile reads "The dose was
  // changed,". If the final was just "Select.", trimming leaves nothing, so turn 5 is sealed after
  // the carry is registered. A blank carried text trims nothing and registers nothing, so the
  // streamed "select" stays. With turn replace off, or turn 5 already reconciled, not even a seal
  // is sent.
  const std::array cases{
      Case{"committed as text inside the held turn: the transcripts stay whole",
           "The dose was changed, select.", "select", false, 5, std::nullopt, true, true,
           {"reconcile 5 'The dose was changed, select.' streamed 'the dose was changed select'"}},
      Case{"taken by the next turn: trimmed, and the next turn opens with them",
           "The dose was changed, select.", "select", false, 6, std::nullopt, true, true,
           {"carry 6 'select'", "reconcile 5 'The dose was changed,' streamed 'the dose was changed'"}},
      Case{"dropped at expiry: trimmed, carried nowhere", "The dose was changed, select.", "select", true, 5,
           std::nullopt, true, true, {"reconcile 5 'The dose was changed,' streamed 'the dose was changed'"}},
      Case{"dropped after the next turn began: still carried nowhere", "The dose was changed, select.", "select",
           true, 6, std::nullopt, true, true,
           {"reconcile 5 'The dose was changed,' streamed 'the dose was changed'"}},
      Case{"no token of any turn yet counts as not moved", "The dose was changed, select.", "select", false,
           std::nullopt, std::nullopt, true, true,
           {"reconcile 5 'The dose was changed, select.' streamed 'the dose was changed select'"}},
      Case{"a final without turn text is sealed", nullptr, "select", false, 5, std::nullopt, true, true, {"seal 5"}},
      Case{"an empty turn text is sealed, the carry still registered", "", "select", false, 6, std::nullopt, true,
           true, {"carry 6 'select'", "seal 5"}},
      Case{"nothing left once the carried words leave: sealed", "Select.", "select", false, 6, std::nullopt, true,
           true, {"carry 6 'select'", "seal 5"}},
      Case{"a blank carried text registers nothing", "The dose was changed.", "  ", false, 6, std::nullopt, true,
           true, {"reconcile 5 'The dose was changed.' streamed 'the dose was changed select'"}},
      Case{"a turn that needs no reconcile is sealed", "The dose was changed, select.", "select", false, 5,
           std::nullopt, false, true, {"seal 5"}},
      Case{"an already reconciled turn gets nothing more", "The dose was changed, select.", "select", false, 5, 5,
           true, true, {}},
      Case{"turn replace off: nothing at all", "The dose was changed, select.", "select", false, 6, std::nullopt,
           true, false, {}},
  };
  for (const Case& c : cases) {
    // A new host for each case keeps the recorded calls of one from leaking into the next.
    RecordingHost host;
    host.turn_replace = c.turn_replace;
    host.current = c.current;
    host.last_reconciled = c.last_reconciled;
    host.emit_wanted = c.emit_wanted;
    HeldTurnCarry carry;
    carry.held_token.is_final = true;
    carry.held_token.turn_order = 5;
    // Left unset for a null text, which is how a final without turn text reaches the seal.
    if (c.final_text) carry.held_token.turn_text = utf8_to_u32(c.final_text);
    // The streamed text is the same in all cases and ends in the held word, so the expected
    // strings show whether it was trimmed along with the final.
    carry.held_token.streamed_turn_text = U"the dose was changed select";
    carry.carried_text = utf8_to_u32(c.carried);
    resolve_held_turn(carry, c.dropped, host);
    // Comparing the whole list checks the order, carry before reconcile or seal, and also that no
    // further request was made.
    EXPECT_EQ(host.calls, c.calls) << c.name;
  }
}

}  // namespace
}  // namespace corvane
