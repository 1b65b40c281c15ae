#pragma once
// Everything the whole-turn delta paths remember between frames, in one
// place, with the three ways it is cleared:
// - reset(): a client run again starts as just built;
// - reset_press_turn_state(): a press starts on a reused warm socket; the
//   socket's turn numbering keeps counting, so only the press's stored
//   transcript and the anchoring tail go;
// - reset_turn_state(): a new upstream session (every session_created). A
//   reconnect's session numbers its turns afresh, so a kept finalized turn
//   would drop the new session's final of the same number as a repeat.
// The phrase tables live elsewhere and survive all three.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "corvane/stt/assembly/command_words.h"
#include "corvane/stt/assembly/turn_word_trackers.h"

namespace corvane::assembly {

// The most words kept in the anchoring tail.
inline constexpr std::size_t U3PRO_RECENT_TAIL_WORDS = 240;

struct AssemblyDeltaState {
  // Turn-scoped.
  std::optional<std::int64_t> turn_order = {};
  // Characters of the turn's transcript published on the streaming path.
  std::size_t emitted_len = 0;
  std::optional<std::int64_t> finalized_turn = {};
  // The positional cursor: candidate words of the turn already released.
  std::size_t released_turn_words = 0;
  // Raw words released in the turn (kept with turn replace on only).
  Words emitted_turn_words = {};
  // The recogniser rewrote words of the turn after they were released.
  bool turn_revised = false;
  std::unique_ptr<TurnWordTrackers> trackers = std::make_unique<ReconcileWordTrackers>();

  // Press-scoped.
  // The last words emitted through the anchoring fallback, across turns.
  Words recent_tail = {};
  // The last non-blank transcript and its turn, for the stop-time flush.
  std::u32string last_u3pro_partial_text = {};
  std::optional<std::int64_t> last_u3pro_partial_turn = {};

  // Connection-scoped.
  bool logged_missing_final_text = false;
  bool u3pro_saw_final_text = false;

  void reset();
  void reset_press_turn_state();
  void reset_turn_state();
  // The state of a new turn: cursor, streamed words, revision flag and
  // trackers (the turn order itself is set by the caller).
  void start_turn();
};

}  // namespace corvane::assembly
