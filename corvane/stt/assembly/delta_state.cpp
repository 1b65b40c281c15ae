#include "corvane/stt/assembly/delta_state.h"

namespace corvane::assembly {

void AssemblyDeltaState::start_turn() {
  released_turn_words = 0;
  emitted_turn_words.clear();
  turn_revised = false;
  trackers->reset();
}

void AssemblyDeltaState::reset_turn_state() {
  turn_order.reset();
  emitted_len = 0;
  finalized_turn.reset();
  start_turn();
  // The stored transcript is numbered by the old session: flushed under the
  // new numbering it would re-release a finalized turn, or re-release words
  // already typed because the cursor starts over.
  last_u3pro_partial_text.clear();
  last_u3pro_partial_turn.reset();
}

void AssemblyDeltaState::reset_press_turn_state() {
  last_u3pro_partial_text.clear();
  last_u3pro_partial_turn.reset();
  recent_tail.clear();
}

void AssemblyDeltaState::reset() {
  reset_turn_state();
  reset_press_turn_state();
  logged_missing_final_text = false;
  u3pro_saw_final_text = false;
}

}  // namespace corvane::assembly
