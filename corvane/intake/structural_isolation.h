#pragma once
// Pass-through structural commands ("next line", "next section") carry no
// replacement text: the app acts on them only when one arrives as a commit of
// its own. The pending buffer often holds such a phrase glued to the speech
// around it, so it is cut out here: the speech before it is committed first,
// the command next, and the speech after it stays pending.
//
// Matching is word-wise and blind to punctuation and case (the recogniser
// attaches marks of its own: "Colon, next line."). Runs on the engine's loop;
// the isolation logs to "corvane.engine".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/records/models.h"

namespace corvane {

// The buffer cut around one structural command.
struct StructuralSplit {
  std::u32string before = {};   // with the seam's blank; empty when nothing precedes
  std::u32string command = {};  // the command's own words, as recognised
  std::u32string after = {};    // with the seam's blank; empty when nothing follows

  bool operator==(const StructuralSplit&) const = default;
};

// A word as command matching compares it: accents folded, lower-cased, and
// everything but a-z and 0-9 removed (a lone dash becomes empty).
std::u32string normalize_cmd_word(std::u32string_view word);

// Whether any phrase of `phrases` occurs in `raw`, word for word as
// command matching compares words (a text that is one phrase and nothing
// else included).
bool holds_structural_phrase(std::u32string_view raw, const std::vector<std::u32string>& phrases);

// The first phrase of `phrases` (in order; the list puts longer phrases
// first) found anywhere in `raw`, its leftmost occurrence. None when no
// phrase occurs, and when `raw` is exactly one phrase and nothing else.
//
// The parts keep the words unchanged and join them with single blanks; a
// whitespace run between two words that holds a line feed is kept as it is,
// so a dictated line break survives the cut. The seam between two parts
// travels with the outer part.
std::optional<StructuralSplit> split_raw_at_structural_command(std::u32string_view raw,
                                                              const std::vector<std::u32string>& phrases);

// What the isolation does to the buffer and the commit path.
class StructuralCutHost {
 public:
  virtual ~StructuralCutHost() = default;
  virtual std::u32string pending_raw_text() const = 0;
  virtual bool pending_at_turn_end() const = 0;
  // The buffer becomes `commit_part` alone (turn-end flag cleared), formatted
  // again.
  virtual void prepare_split_commit(std::u32string_view commit_part) = 0;
  virtual void drain_pending_dispatch() = 0;
  // Commits the buffer (nothing for a blank one) and resets it.
  virtual void dispatch_or_commit_direct(BoundaryKind kind) = 0;
  // Seeds the reset buffer; nothing for a blank text.
  virtual void seed_held_back(std::u32string_view held_back, bool ends_turn) = 0;
  virtual void mark_command_produced() = 0;
};

class StructuralCommandIsolator {
 public:
  // The registry's pass-through structural phrases (two words or more,
  // longest first); set again whenever the registry is replaced.
  void set_phrases(std::vector<std::u32string> phrases) { phrases_ = std::move(phrases); }
  const std::vector<std::u32string>& phrases() const { return phrases_; }

  // Cuts the first structural command out of the pending buffer into a
  // commit of its own; true when it did (the token's handling ends there).
  bool isolate(StructuralCutHost& host);

  // Isolations over the engine's lifetime; never reset.
  std::int64_t structural_commands_isolated() const { return isolated_; }

 private:
  std::vector<std::u32string> phrases_;
  std::int64_t isolated_ = 0;
};

}  // namespace corvane
