#pragma once
// Keeping character positions valid when a text is rewritten, and choosing
// which command positions may leave the engine.
//
// A position set (FormattedText::command_positions, the ambiguous positions
// of an InjectCommit) belongs to one specific text. Every stage that rewrites
// a commit's text moves the sets with it through rewrite_commit_text. The
// aligner never transfers a position to a different character: when the
// character is gone the position is reported as dropped.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/matching_blocks.h"
#include "corvane/records/models.h"

namespace base {
class Regex;
}

namespace corvane {

// Where each tracked index went, and which had nowhere to go.
struct PositionRemap {
  // Indices into the new text of the tracked characters that survived.
  std::set<std::int64_t> positions = {};
  // Tracked indices into the old text with no place in the new text,
  // including values that never lay inside the old text.
  std::set<std::int64_t> dropped = {};

  bool lost_any() const { return !dropped.empty(); }
  bool operator==(const PositionRemap&) const = default;
};

// One alignment key per character of `text`: that character's full default
// case folding on its own, so key i always stands for character i.
std::vector<std::u32string> alignment_keys(std::u32string_view text);

// Moves `positions` (duplicates count once; any value allowed) from
// `old_text` onto `new_text`. An index moves when its character lies in a
// matching block of the two texts' alignment keys; otherwise, or when it is
// outside `old_text`, it is dropped. Every distinct index ends in exactly one
// of the two sets. Pure.
PositionRemap remap_text_positions(std::u32string_view old_text,
                                   std::span<const std::int64_t> positions,
                                   std::u32string_view new_text);
PositionRemap remap_text_positions(std::u32string_view old_text,
                                   const std::set<std::int64_t>& positions,
                                   std::u32string_view new_text);
// The same, for a rewrite that knows which stretches of `old_text` it left
// as they were: `kept` holds them as blocks (start in `old_text`, start in
// `new_text`, length), ascending (base/rewrite_trail.h follows them through
// a chain of rewrites). The result is exactly the one above; the blocks only
// spare the aligner the search for them, and one that does not hold is
// passed over.
PositionRemap remap_text_positions(std::u32string_view old_text,
                                   const std::set<std::int64_t>& positions,
                                   std::u32string_view new_text,
                                   std::span<const base::MatchingBlock> kept);
// The `positions` of that remap for `positions` that ascend without a
// repeat (any values), ascending: for a caller that carries one set of
// positions through several rewrites.
std::vector<std::int64_t> remap_sorted_positions(std::u32string_view old_text, std::span<const std::int64_t> positions,
                                                 std::u32string_view new_text);

// Where the characters of a text went in a rewrite that accounts for every
// change it made: `kept` (ascending in both texts, as base::RewriteTrail
// follows them through a chain of rewrites) are all the stretches it left
// as they were; every other character gave way to a replacement. Positions
// move along them without an alignment of the whole texts.
class KeptStretches {
 public:
  explicit KeptStretches(std::span<const base::MatchingBlock> kept) : kept_(kept) {}

  // For a rewrite that only removed characters: where `index` landed,
  // nothing when it was removed (or negative).
  std::optional<std::int64_t> moved(std::int64_t index) const;
  // The same for a set: the positions that survived, where they landed.
  std::set<std::int64_t> surviving(const std::set<std::int64_t>& positions) const;

  // remap_sorted_positions(old_text, positions, new_text) for this rewrite
  // of `old_text` into `new_text`, read from the kept stretches and the
  // changed windows between them: a position on a long kept stretch moves
  // with it, one near or inside a change is aligned over the stretch of
  // the two texts between the long kept stretches around it (so a mark
  // that a replacement took and gave back, as the alignment finds it, is
  // kept). The cost follows the changes that hold positions, not the
  // length of the texts; the result is the full alignment's but where
  // text the rewrite left recurs elsewhere at least as long as a long
  // stretch (base/matching_blocks.h).
  std::vector<std::int64_t> realigned(std::u32string_view old_text, std::span<const std::int64_t> positions,
                                      std::u32string_view new_text) const;

 private:
  std::span<const base::MatchingBlock> kept_;
};

// Applies `new_text` to `commit`: final_text, char_count, word_count, the
// ambiguous positions and (when present) the formatted text, whose command
// positions are remapped and then joined by the in-range `extra_positions`
// (indices into `new_text` the rewriting stage produced itself) and whose
// closing-quote positions are cleared. An absent formatted text stays absent.
// Logs the dropped indices at debug level, naming `stage`. Returns the
// remap of the command positions, without the extra positions.
PositionRemap rewrite_commit_text(InjectCommit& commit, std::u32string new_text,
                                  std::string_view stage,
                                  std::span<const std::int64_t> extra_positions = {});
PositionRemap rewrite_commit_text(InjectCommit& commit, std::u32string new_text,
                                  std::string_view stage,
                                  const std::set<std::int64_t>& extra_positions);

// ---------------------------------------------------------------------------
// Wire positions

// The command positions as they may leave the engine, or why none may.
struct WirePositions {
  // Indices that may be sent, distinct and ascending; empty when rejected.
  std::vector<std::int64_t> positions = {};
  // Empty when the positions may be sent, otherwise one of the REJECT_ codes.
  std::string rejected_reason = {};

  bool is_rejected() const { return !rejected_reason.empty(); }
  bool operator==(const WirePositions&) const = default;
};

// The formatted text is no longer the final text: the indices point into a
// string that is not being sent.
inline constexpr std::string_view REJECT_TEXT_OUT_OF_SYNC = "formatted_text_differs_from_final_text";
// An index lies outside the text: the set was not carried across a rewrite.
inline constexpr std::string_view REJECT_OUT_OF_RANGE = "index_out_of_range";

// The marks the client acts on.
inline constexpr std::u32string_view WIRE_MARK_CHARS = U";,.!:?";

// "colon" or "period" in any letter case, followed by the end of the text or
// a character that is not a letter, number or underscore.
const base::Regex& lexical_mark_word_re();

// The indices of `positions` that the client can act on in `text`: those at
// a wire mark or at the start of a lexical mark word. Any index outside
// `text` rejects the whole set with REJECT_OUT_OF_RANGE. Pure.
WirePositions select_wire_positions(std::u32string_view text,
                                    std::span<const std::int64_t> positions);
WirePositions select_wire_positions(std::u32string_view text,
                                    const std::set<std::int64_t>& positions);

// The command_positions value of the commit's inject.commit frame: empty
// without provenance, REJECT_TEXT_OUT_OF_SYNC when the formatted text is not
// the final text, else select_wire_positions on the final text. Pure.
WirePositions commit_wire_positions(const InjectCommit& commit);

}  // namespace corvane
