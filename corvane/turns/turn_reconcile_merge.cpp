/*
 * Merges the streamed text of a turn with its final text into one transcript. Both are split at
 * whitespace, aligned by word key and walked edit by edit: matches take the final's words, while
 * insertions, drops and substitutions must pass the plausibility rules first. Kept words are
 * appended to one output list in order, and the outcome of each judged edit is counted in
 * statistics shared by reference with the rules. When either side has no words the alignment is
 * skipped and the other side is returned.
 */
#include "corvane/turns/turn_reconcile_merge.h"

#include <utility>

#include "base/matching_blocks.h"
#include "corvane/text/text_tokens.h"
#include "corvane/turns/turn_merge_pairing.h"
#include "corvane/turns/turn_merge_rules.h"

namespace corvane {
namespace {

using turn_merge::WordSpan;
using turn_merge::Words;

// Each path of the merge ends here, so merged_words is set in one place and the text is joined
// with single spaces.
TurnMergeResult result_of(Words words, TurnMergeStats stats) {
  stats.merged_words = static_cast<std::int64_t>(words.size());
  return TurnMergeResult{turn_merge::joined_words(words), stats};
}

void append(Words& out, WordSpan words) { out.insert(out.end(), words.begin(), words.end()); }

// The edits of one merge, walked over the opcodes of the two key lists.
class TurnMerge {
 public:
  // Holds views of both word lists and references to the inputs and statistics, so all four must
  // outlive the object. Use it for one run only, because run() moves the output away.
  TurnMerge(const Words& streamed, const Words& final_words, const TurnMergeInputs& inputs, TurnMergeStats& stats)
      : streamed_(streamed), final_(final_words), inputs_(inputs), stats_(stats) {}

  Words run() {
    const Words streamed_keys = turn_merge::norm_words(streamed_);
    const Words final_keys = turn_merge::norm_words(final_);
    // Aligning on keys lets "Pain," match "pain"; the opcode ranges then apply to the words
    // themselves, since there is one key per word.
    const auto blocks = base::matching_blocks(streamed_keys, final_keys);
    for (const auto& op : base::edit_opcodes(blocks, streamed_keys.size(), final_keys.size())) {
      const WordSpan final_segment = final_.subspan(op.b_start, op.b_end - op.b_start);
      // The neighbours come from the final text and not from the merged output, so an insertion is
      // judged against what the final itself places around it.
      const WordSpan before = final_.first(op.b_start);
      const WordSpan after = final_.subspan(op.b_end);
      switch (op.tag) {
        case base::EditTag::equal:
          // The keys are equal but the tokens may not be: the final's casing and punctuation are
          // used.
          append(out_, final_segment);
          break;
        case base::EditTag::insert:
          insert(final_segment, before, after);
          break;
        case base::EditTag::delete_:
          append(out_, turn_merge::words_kept_after_final_drop(streamed_, op.a_start, op.a_end, retracted(), stats_,
                                                               inputs_.canonicalize_run));
          break;
        case base::EditTag::replace:
          replace(op.a_start, op.a_end, final_segment, before, after);
          break;
      }
    }
    return std::move(out_);
  }

 private:
  const std::set<std::int64_t>& retracted() const { return inputs_.retracted_streamed_indices; }

  // The superseded test needs the whole segment with its true neighbours, so it runs before any
  // echo is cut off. The number test then sees only the words that survive the cut.
  void insert(WordSpan segment, WordSpan before, WordSpan after) {
    if (turn_merge::reinserts_superseded_words(segment, before, after, inputs_.superseded_partial_words)) {
      stats_.inserts_rejected_superseded += static_cast<std::int64_t>(segment.size());
      return;
    }
    auto [kept, echoed] = turn_merge::strip_echoes(segment, before, after, inputs_.canonicalize_run);
    stats_.inserts_rejected_echo += static_cast<std::int64_t>(echoed);
    // When the echoes took the entire segment, `kept` is empty and not a stacked number, so 0 is
    // added below and nothing is appended.
    if (turn_merge::is_stacked_number(kept, before, after)) {
      stats_.inserts_rejected_number += static_cast<std::int64_t>(kept.size());
      return;
    }
    stats_.inserts_accepted += static_cast<std::int64_t>(kept.size());
    append(out_, kept);
  }

  // Falls through from the narrowest answer to the widest: drop both sides, keep the streamed
  // words, decide run by run, or take the final words whole.
  void replace(std::size_t s1, std::size_t s2, WordSpan final_segment, WordSpan before, WordSpan after) {
    const WordSpan streamed_segment = streamed_.subspan(s1, s2 - s1);
    auto [kept, echoed] = turn_merge::strip_echoes(final_segment, before, after, inputs_.canonicalize_run);
    stats_.inserts_rejected_echo += static_cast<std::int64_t>(echoed);
    // The final offers nothing but echoes and the stream withdrew all of its words, so nothing is
    // left to show. If even one streamed word was not withdrawn, the segment is kept by the test
    // for an empty `kept` further down.
    if (kept.empty() && turn_merge::is_retracted_run(s1, s2, retracted())) {
      stats_.deletes_accepted_retracted += static_cast<std::int64_t>(streamed_segment.size());
      return;
    }
    // Must come before the tests below, which depend on the number of final words. For streamed
    // "iron sucrose" and final "ironsucrose" the split gives two words, each pairs with its own
    // streamed word, and replaces_took_final rises by 2.
    kept = turn_merge::unglue_final_words(kept, streamed_, s1, s2, retracted(), stats_);
    if (kept.empty() || turn_merge::prefer_streamed_substitution(streamed_segment, kept)) {
      ++stats_.replaces_kept_streamed;
      append(out_, streamed_segment);
      return;
    }
    std::optional<turn_merge::PairedRuns> runs;
    // Each final word needs at least one streamed word of its own, so more final than streamed
    // words cannot be paired. A single streamed word leaves no unpaired neighbour to rescue.
    if (streamed_segment.size() > 1 && kept.size() <= streamed_segment.size()) {
      runs = turn_merge::pair_replacement_words(streamed_segment, kept);
    }
    // No pairing was tried or none was found: the final words replace the streamed ones as a
    // block, counted once.
    if (!runs) {
      ++stats_.replaces_took_final;
      append(out_, kept);
      return;
    }
    append(out_, turn_merge::merge_paired_replacement(streamed_, s1, s2, kept, *runs, retracted(), stats_,
                                                      inputs_.canonicalize_run));
  }

  WordSpan streamed_;
  WordSpan final_;
  const TurnMergeInputs& inputs_;
  TurnMergeStats& stats_;
  Words out_;
};

}  // namespace

// Each label after the first carries its own leading space, so the entries are joined without a
// separator. Their order here is their order in the log.
std::string TurnMergeStats::as_log_fields() const {
  const std::pair<const char*, std::int64_t> fields[] = {
      {"streamed=", streamed_words},
      {" final=", final_words},
      {" merged=", merged_words},
      {" ins_ok=", inserts_accepted},
      {" ins_echo=", inserts_rejected_echo},
      {" ins_superseded=", inserts_rejected_superseded},
      {" ins_num=", inserts_rejected_number},
      {" del_ok=", deletes_accepted},
      {" del_retracted=", deletes_accepted_retracted},
      {" del_kept=", deletes_rejected},
      {" sub_final=", replaces_took_final},
      {" sub_streamed=", replaces_kept_streamed},
      {" unglued=", final_words_unglued},
  };
  std::string out;
  for (const auto& [key, value] : fields) {
    out += key;
    out += std::to_string(value);
  }
  return out;
}

TurnMergeResult merge_turn_transcripts(const std::optional<std::u32string>& streamed_text,
                                       std::u32string_view final_text, const TurnMergeInputs& inputs) {
  const Words final_words = whitespace_words(final_text);
  // A missing streamed text is treated like an empty one.
  const Words streamed_words = streamed_text ? whitespace_words(*streamed_text) : Words{};
  TurnMergeStats stats;
  stats.streamed_words = static_cast<std::int64_t>(streamed_words.size());
  stats.final_words = static_cast<std::int64_t>(final_words.size());
  // With nothing streamed there is nothing to protect, so the final is taken as it is and no edit
  // is counted, not even as an insertion.
  if (streamed_words.empty()) return result_of(final_words, stats);
  // A final without words would erase a turn that is on screen; by the
  // deletion rule a final that loses words is not trusted.
  if (final_words.empty()) {
    stats.deletes_rejected = stats.streamed_words;
    return result_of(streamed_words, stats);
  }
  // Finish the merge before building the result: it updates `stats` through a reference, and
  // result_of receives a copy.
  Words merged = TurnMerge(streamed_words, final_words, inputs, stats).run();
  return result_of(std::move(merged), stats);
}

// Compares keys, so a change of case, accents or surrounding punctuation alone is not a change:
// "Pain," against "pain" gives false. "five" against "5" gives true, because number words are not
// converted in these keys.
bool merge_changed_words(const std::optional<std::u32string>& streamed_text, const TurnMergeResult& merge) {
  const Words streamed_words = streamed_text ? whitespace_words(*streamed_text) : Words{};
  return turn_merge::norm_words(streamed_words) != turn_merge::norm_words(whitespace_words(merge.text));
}

}  // namespace corvane
