/*
 * Moves character positions from an old text to its rewritten form by aligning the two on
 * case-folded characters, and filters command positions for sending. The remap functions build a
 * LazyAlignment, which finds the matching blocks, and walk_blocks then shifts each position with
 * its block or drops it. KeptStretches works instead from blocks its caller already has.
 * rewrite_commit_text applies a new text to a commit and moves its position sets along, keeping
 * formatted and final text equal; commit_wire_positions checks that equality before it selects
 * anything.
 */
#include "corvane/records/text_provenance.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/log.h"
#include "base/matching_blocks.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/text/text_tokens.h"

namespace corvane {
namespace {

const base::log::Logger& provenance_log() {
  static const base::log::Logger log("corvane.text_provenance");
  return log;
}

// Used for the debug log only: {3, 7} gives "[3, 7]" and an empty set gives "[]".
std::string bracketed_list(const std::set<std::int64_t>& values) {
  std::string out = "[";
  bool first = true;
  for (std::int64_t v : values) {
    if (!first) out += ", ";
    out += std::to_string(v);
    first = false;
  }
  out += "]";
  return out;
}

// An index equal to `length` is outside, so no index lies inside an empty text.
bool in_range(std::int64_t index, std::size_t length) {
  return index >= 0 && static_cast<std::uint64_t>(index) < length;
}

// ASCII folds to itself except for the capital letters.
char32_t ascii_folded(char32_t c) { return (c >= U'A' && c <= U'Z') ? static_cast<char32_t>(c + (U'a' - U'A')) : c; }

// The key a character is aligned by: its case folding.
std::u32string alignment_key(char32_t c) {
  // ASCII takes the short way because its folding is always one character; other characters may
  // fold to several.
  return c < 0x80 ? std::u32string(1, ascii_folded(c)) : base::unicode::case_fold(c);
}

}  // namespace

// Folding character by character, not the text as a whole, keeps indices aligned: a sharp s yields
// the single key "ss" and does not shift the keys after it.
std::vector<std::u32string> alignment_keys(std::u32string_view text) {
  std::vector<std::u32string> keys;
  keys.reserve(text.size());
  for (char32_t c : text) keys.push_back(alignment_key(c));
  return keys;
}

namespace {

// The alignment keys of two texts as element ids for the matcher: a key of
// one character is that character, a longer key (a full folding such as
// "ss") gets an id above the code-point range, shared by both texts.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> alignment_ids(std::u32string_view old_text,
                                                                                 std::u32string_view new_text) {
  // One past the last Unicode code point, 0x10FFFF, so the id of a long key can't collide with
  // that of a one-character key.
  constexpr std::uint32_t kFirstLongKey = 0x110000;
  std::unordered_map<std::u32string, std::uint32_t> long_keys;
  // Each character outside ASCII is folded once; its id is the same
  // wherever it recurs.
  std::unordered_map<char32_t, std::uint32_t> folded;
  auto id_of = [&](char32_t c) {
    const auto known = folded.find(c);
    if (known != folded.end()) return known->second;
    const std::u32string key = base::unicode::case_fold(c);
    std::uint32_t id = 0;
    if (key.size() == 1 && key[0] < kFirstLongKey) {
      id = key[0];
    } else {
      // The map's size before insertion numbers the new key: the first long key gets 0x110000, the
      // next 0x110001. A key seen before keeps its id, since try_emplace then returns the existing
      // entry.
      id = long_keys.try_emplace(key, kFirstLongKey + static_cast<std::uint32_t>(long_keys.size())).first->second;
    }
    folded.emplace(c, id);
    return id;
  };
  // ASCII first, for every character in one plain pass (capitals to lower
  // case); the rest, rare in dictation, afterwards.
  auto ids_of = [&](std::u32string_view text) {
    std::vector<std::uint32_t> ids(text.size());
    std::uint32_t all = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<std::uint32_t>(text[i]);
      // The subtraction is unsigned, so characters below 'A' wrap to huge values and one
      // comparison tests both ends of the range. 'Q' is 81: 81 - 65 = 16 is below 26, so 32 is
      // added, giving 'q', 113.
      ids[i] = c + (c - U'A' < 26u ? U'a' - U'A' : 0u);
      // The OR of all characters reaches 0x80 exactly when at least one of them is outside ASCII,
      // so a pure ASCII text skips the second pass.
      all |= c;
    }
    if (all >= 0x80) {
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0x80) ids[i] = id_of(text[i]);
      }
    }
    return ids;
  };
  // Both calls share the maps captured by id_of. Separate maps could give the same long key
  // different ids in the two texts, and equal characters would no longer match.
  auto old_ids = ids_of(old_text);
  auto new_ids = ids_of(new_text);
  return {std::move(old_ids), std::move(new_ids)};
}

// The matching blocks of two texts that hold the positions to be moved,
// computed on first use, so that the position sets riding on one rewrite
// (all of them given up front) share one alignment.
class LazyAlignment {
 public:
  // Only views of the texts and of `kept` are stored, so their owners must stay alive and
  // unchanged until blocks() has run.
  LazyAlignment(std::u32string_view old_text, std::u32string_view new_text,
                std::initializer_list<const std::set<std::int64_t>*> position_sets,
                std::span<const base::MatchingBlock> kept = {})
      : old_text_(old_text), new_text_(new_text), kept_(kept) {
    // Indices outside the old text are left out here; remap_on reports them as dropped. An index
    // present in two sets is listed twice.
    for (const std::set<std::int64_t>* set : position_sets) {
      for (const std::int64_t index : *set) {
        if (in_range(index, old_text.size())) wanted_.push_back(static_cast<std::size_t>(index));
      }
    }
    // One set comes in order already.
    if (!std::is_sorted(wanted_.begin(), wanted_.end())) std::sort(wanted_.begin(), wanted_.end());
  }
  // `wanted`: ascending indices into `old_text`.
  LazyAlignment(std::u32string_view old_text, std::u32string_view new_text, std::vector<std::size_t> wanted,
                std::span<const base::MatchingBlock> kept)
      : old_text_(old_text), new_text_(new_text), kept_(kept), wanted_(std::move(wanted)) {}

  std::u32string_view old_text() const { return old_text_; }
  std::u32string_view new_text() const { return new_text_; }
  const std::vector<std::size_t>& wanted() const { return wanted_; }

  // Ordered by their start in the old text; blocks never overlap. Every
  // block holding a wanted position is there.
  const std::vector<base::MatchingBlock>& blocks() {
    // The result is kept for later calls. It is complete only for the wanted positions, so a set
    // passed to remap_on must be among those given to the constructor.
    if (!blocks_) {
      const auto [old_ids, new_ids] = alignment_ids(old_text_, new_text_);
      blocks_ = kept_.empty() ? base::matching_blocks_of_ids(old_ids, new_ids, wanted_)
                              : base::matching_blocks_of_ids(old_ids, new_ids, wanted_, kept_);
    }
    return *blocks_;
  }

 private:
  std::u32string_view old_text_;
  std::u32string_view new_text_;
  std::span<const base::MatchingBlock> kept_;
  std::vector<std::size_t> wanted_;
  std::optional<std::vector<base::MatchingBlock>> blocks_;
};

// Candidates (ascending indices into the old text) and blocks ascend in
// both texts, so every position lands after the last one: walk the blocks
// alongside, handing each candidate to `moved` (its new index) or to
// `dropped`.
template <class Candidates, class Moved, class Dropped>
void walk_blocks(const std::vector<base::MatchingBlock>& blocks, const Candidates& candidates, Moved moved,
                 Dropped dropped) {
  // The block iterator never moves back, so the walk is linear in blocks plus candidates, but a
  // candidate out of order could miss its block.
  auto block = blocks.begin();
  for (const auto index : candidates) {
    const auto i = static_cast<std::size_t>(index);
    while (block != blocks.end() && block->a + block->size <= i) ++block;
    // The current block is now the first that ends after i. If it starts after i as well, i lies
    // in a gap between blocks and its character has no counterpart.
    if (block != blocks.end() && block->a <= i) {
      // The offset inside the block is the same in both texts: with a = 4, b = 6 and size = 3,
      // index 5 moves to 6 + (5 - 4) = 7.
      moved(static_cast<std::int64_t>(block->b + (i - block->a)));
    } else {
      dropped(static_cast<std::int64_t>(index));
    }
  }
}

// Splits off the indices outside the old text first, then lets the shared alignment decide the
// rest. With no positions, or none that could survive, it returns before blocks() is called and no
// alignment is computed.
PositionRemap remap_on(LazyAlignment& alignment, const std::set<std::int64_t>& positions) {
  PositionRemap result;
  if (positions.empty()) return result;

  std::vector<std::int64_t> candidates;
  candidates.reserve(positions.size());
  for (std::int64_t index : positions) {
    if (in_range(index, alignment.old_text().size())) {
      candidates.push_back(index);
    } else {
      result.dropped.insert(index);
    }
  }
  if (candidates.empty() || alignment.new_text().empty()) {
    result.dropped.insert(candidates.begin(), candidates.end());
    return result;
  }

  // Results arrive in ascending order, so the end is a good insertion hint. It affects speed only:
  // an index beyond the old text may already be in `dropped`, and the set still orders itself
  // correctly.
  walk_blocks(
      alignment.blocks(), candidates,
      [&](std::int64_t moved) { result.positions.insert(result.positions.end(), moved); },
      [&](std::int64_t index) { result.dropped.insert(result.dropped.end(), index); });
  return result;
}

}  // namespace

PositionRemap remap_text_positions(std::u32string_view old_text,
                                   const std::set<std::int64_t>& positions,
                                   std::u32string_view new_text) {
  LazyAlignment alignment(old_text, new_text, {&positions});
  return remap_on(alignment, positions);
}

PositionRemap remap_text_positions(std::u32string_view old_text,
                                   const std::set<std::int64_t>& positions,
                                   std::u32string_view new_text,
                                   std::span<const base::MatchingBlock> kept) {
  LazyAlignment alignment(old_text, new_text, {&positions}, kept);
  return remap_on(alignment, positions);
}

PositionRemap remap_text_positions(std::u32string_view old_text,
                                   std::span<const std::int64_t> positions,
                                   std::u32string_view new_text) {
  // The set sorts the positions and removes duplicates, giving walk_blocks the ascending order it
  // needs.
  return remap_text_positions(old_text, std::set<std::int64_t>(positions.begin(), positions.end()),
                              new_text);
}

std::set<std::int64_t> remap_command_positions(std::u32string_view old_text,
                                               const std::set<std::int64_t>& old_positions,
                                               std::u32string_view new_text) {
  return remap_text_positions(old_text, old_positions, new_text).positions;
}

namespace {

// The indices of `positions` inside a text of `length` characters, in
// their order.
std::vector<std::size_t> indices_inside(std::span<const std::int64_t> positions, std::size_t length) {
  // Input order is preserved and nothing is sorted, so callers that need ascending indices must
  // pass ascending positions.
  std::vector<std::size_t> inside;
  inside.reserve(positions.size());
  for (const std::int64_t index : positions) {
    if (in_range(index, length)) inside.push_back(static_cast<std::size_t>(index));
  }
  return inside;
}

}  // namespace

std::vector<std::int64_t> remap_sorted_positions(std::u32string_view old_text, std::span<const std::int64_t> positions,
                                                 std::u32string_view new_text) {
  std::vector<std::size_t> candidates = indices_inside(positions, old_text.size());
  std::vector<std::int64_t> moved;
  if (candidates.empty() || new_text.empty()) return moved;
  moved.reserve(candidates.size());
  // `candidates` is moved from here, so its size is used beforehand and the walk reads the indices
  // back through wanted().
  LazyAlignment alignment(old_text, new_text, std::move(candidates), {});
  walk_blocks(
      alignment.blocks(), alignment.wanted(), [&](std::int64_t index) { moved.push_back(index); }, [](std::int64_t) {});
  return moved;
}

// A binary search, which relies on the stretches ascending. With stretches (0, 0, 5) and (8, 5,
// 4), index 9 lands on 5 + (9 - 8) = 6, while index 6 lies between them and yields nothing.
std::optional<std::int64_t> KeptStretches::moved(std::int64_t index) const {
  if (index < 0) return std::nullopt;
  const auto i = static_cast<std::size_t>(index);
  // The first stretch ending after the index.
  const auto block = std::partition_point(kept_.begin(), kept_.end(),
                                          [i](const base::MatchingBlock& b) { return b.a + b.size <= i; });
  if (block == kept_.end() || block->a > i) return std::nullopt;
  return static_cast<std::int64_t>(block->b + (i - block->a));
}

std::set<std::int64_t> KeptStretches::surviving(const std::set<std::int64_t>& positions) const {
  std::set<std::int64_t> out;
  auto block = kept_.begin();
  for (const std::int64_t p : positions) {
    // A negative value cast to an unsigned index would become huge and run the iterator past every
    // stretch, losing the valid positions that follow.
    if (p < 0) continue;
    const auto i = static_cast<std::size_t>(p);
    while (block != kept_.end() && block->a + block->size <= i) ++block;
    // Positions ascend, so once no stretch ends after this one, none can hold a later one either.
    if (block == kept_.end()) break;
    if (block->a <= i) out.insert(out.end(), static_cast<std::int64_t>(block->b + (i - block->a)));
  }
  return out;
}

namespace {

// Whether two characters have one alignment key.
bool same_key(char32_t x, char32_t y) {
  if (x == y) return true;
  // Two ASCII characters are compared without building key strings. A mixed pair still needs full
  // folding, because a character outside ASCII can fold into it: the Kelvin sign folds to "k".
  if (x < 0x80 && y < 0x80) return ascii_folded(x) == ascii_folded(y);
  return alignment_key(x) == alignment_key(y);
}

}  // namespace

std::vector<std::int64_t> KeptStretches::realigned(std::u32string_view old_text,
                                                   std::span<const std::int64_t> positions,
                                                   std::u32string_view new_text) const {
  std::vector<std::size_t> candidates = indices_inside(positions, old_text.size());
  std::vector<std::int64_t> moved;
  if (candidates.empty() || new_text.empty()) return moved;
  // The first callback compares single characters by absolute index; the second aligns one window
  // of the two texts. Both must use the same notion of equality, the alignment key.
  const std::vector<base::MatchingBlock> blocks = base::matching_blocks_along_edit(
      old_text.size(), new_text.size(), candidates, kept_,
      [&](std::size_t i, std::size_t j) { return same_key(old_text[i], new_text[j]); },
      [&](const base::SequenceRanges& r, std::span<const std::size_t> inside) {
        // Ids are made afresh for each window. That is enough, since they are compared only
        // between the two halves made by this one call.
        const auto [old_ids, new_ids] =
            alignment_ids(old_text.substr(r.alo, r.ahi - r.alo), new_text.substr(r.blo, r.bhi - r.blo));
        std::vector<std::size_t> relative;
        relative.reserve(inside.size());
        // The matcher sees only the window, so positions become relative to its start: with alo =
        // 40, position 43 becomes 3.
        for (const std::size_t i : inside) relative.push_back(i - r.alo);
        std::vector<base::MatchingBlock> found = base::matching_blocks_of_ids(old_ids, new_ids, relative);
        // Shifts the blocks back to whole-text indices: with alo = 40 and blo = 38, a block at (2,
        // 1) becomes (42, 39).
        for (base::MatchingBlock& m : found) {
          m.a += r.alo;
          m.b += r.blo;
        }
        return found;
      });
  moved.reserve(candidates.size());
  walk_blocks(
      blocks, candidates, [&](std::int64_t index) { moved.push_back(index); }, [](std::int64_t) {});
  return moved;
}

// Remaps first and writes afterwards, because the alignment views the old final_text and
// `command_positions` may refer into commit.formatted. Even when the text is unchanged, the extra
// positions are joined and the closing-quote positions cleared.
PositionRemap rewrite_commit_text(InjectCommit& commit, std::u32string new_text,
                                  std::string_view stage,
                                  std::span<const std::int64_t> extra_positions) {
  static const std::set<std::int64_t> kNoPositions;
  const std::set<std::int64_t>& command_positions =
      commit.formatted ? commit.formatted->command_positions : kNoPositions;

  PositionRemap command_remap;
  PositionRemap ambiguous_remap;
  if (commit.final_text == new_text) {
    // Nothing moved: keep both sets exactly as they are, unchecked.
    command_remap.positions = command_positions;
    ambiguous_remap.positions = commit.ambiguous_command_positions;
  } else {
    LazyAlignment alignment(commit.final_text, new_text, {&command_positions, &commit.ambiguous_command_positions});
    command_remap = remap_on(alignment, command_positions);
    ambiguous_remap = remap_on(alignment, commit.ambiguous_command_positions);
    const auto& log = provenance_log();
    // The level is tested before the lists are built, so their strings cost nothing when debug
    // logging is off.
    if ((command_remap.lost_any() || ambiguous_remap.lost_any()) &&
        log.enabled(base::log::Level::debug)) {
      log.debug("provenance dropped at {} for commit={}: command={} ambiguous={}", stage,
                commit.commit_id, bracketed_list(command_remap.dropped),
                bracketed_list(ambiguous_remap.dropped));
    }
  }

  // Extras already index the new text, so they are only range-checked, not remapped. Those outside
  // it are skipped and do not appear in the returned remap.
  std::set<std::int64_t> extras;
  for (std::int64_t index : extra_positions) {
    if (in_range(index, new_text.size())) extras.insert(index);
  }

  // Counts UTF-32 code units, the same unit the positions use.
  commit.char_count = static_cast<std::int64_t>(new_text.size());
  commit.word_count = static_cast<std::int64_t>(count_words(new_text));
  commit.ambiguous_command_positions = std::move(ambiguous_remap.positions);
  if (commit.formatted) {
    FormattedText formatted = *commit.formatted;
    formatted.text = new_text;
    // Copied, not moved, because command_remap is still to be returned. The extras join this copy
    // only, which keeps them out of the result.
    formatted.command_positions = command_remap.positions;
    formatted.command_positions.insert(extras.begin(), extras.end());
    formatted.closing_quote_positions.clear();
    commit.formatted = std::move(formatted);
  }
  // The move comes last: the counts, the range check of the extras and the formatted copy all read
  // new_text before it.
  commit.final_text = std::move(new_text);
  return command_remap;
}

PositionRemap rewrite_commit_text(InjectCommit& commit, std::u32string new_text,
                                  std::string_view stage,
                                  const std::set<std::int64_t>& extra_positions) {
  // A set is not contiguous in memory, so its elements are copied to a vector that a span can
  // view.
  const std::vector<std::int64_t> extras(extra_positions.begin(), extra_positions.end());
  return rewrite_commit_text(commit, std::move(new_text), stage, std::span<const std::int64_t>(extras));
}

// ---------------------------------------------------------------------------
// Wire positions

const base::Regex& lexical_mark_word_re() {
  // Compiled once, on first use. The lookahead consumes nothing: "Period," matches, while
  // "periodic" does not.
  static const base::Regex re(U"(?:colon|period)(?![\\p{L}\\p{N}_])",
                              base::RegexFlags::case_insensitive);
  return re;
}

WirePositions select_wire_positions(std::u32string_view text,
                                    const std::set<std::int64_t>& positions) {
  WirePositions result;
  for (std::int64_t index : positions) {
    if (!in_range(index, text.size())) {
      // Returns a fresh result, so indices collected before the bad one are discarded too.
      return WirePositions{{}, std::string(REJECT_OUT_OF_RANGE)};
    }
    const auto i = static_cast<std::size_t>(index);
    // An index at any other character is left out without rejecting the set: in "hi, there." the
    // positions {2, 4, 9} give 2 and 9.
    if (WIRE_MARK_CHARS.find(text[i]) != std::u32string_view::npos ||
        lexical_mark_word_re().match_at(text, i)) {
      result.positions.push_back(index);
    }
  }
  return result;
}

WirePositions select_wire_positions(std::u32string_view text,
                                    std::span<const std::int64_t> positions) {
  return select_wire_positions(text, std::set<std::int64_t>(positions.begin(), positions.end()));
}

WirePositions commit_wire_positions(const InjectCommit& commit) {
  // Tested before the texts are compared, so a commit without command positions is never rejected,
  // even if its texts differ.
  if (!commit.formatted || commit.formatted->command_positions.empty()) return {};
  // The comparison is exact, letter case included, since indices made for one string may point at
  // other characters in another.
  if (commit.formatted->text != commit.final_text) {
    return WirePositions{{}, std::string(REJECT_TEXT_OUT_OF_SYNC)};
  }
  return select_wire_positions(commit.final_text, commit.formatted->command_positions);
}

}  // namespace corvane
