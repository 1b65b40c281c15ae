/*
 * Aligns a turn's streamed tokens with its injected or final ones and refines the result. Matching
 * looks at token cores alone, so tokens with equal cores pair up even where their texts differ;
 * the exact text only decides between duplicate candidates. In each opcode the a range indexes the
 * streamed tokens and the b range the other list.
 */
#include "corvane/turns/injected_merge_alignment.h"

#include <algorithm>

namespace corvane::injected_merge {

using base::EditOpcode;
using base::EditTag;

Opcodes align_cores(const Tokens& streamed, const Tokens& other) {
  const auto a = cores(streamed);
  const auto b = cores(other);
  return base::edit_opcodes(base::matching_blocks(a, b), a.size(), b.size());
}

SlotMapping map_streamed_to_injected(const Tokens& streamed, const Tokens& injected) {
  SlotMapping out;
  out.mapping.resize(streamed.size());
  for (const auto& op : align_cores(streamed, injected)) {
    switch (op.tag) {
      case EditTag::equal:
        for (std::size_t k = 0; k < op.a_end - op.a_start; ++k) out.mapping[op.a_start + k] = {op.b_start + k};
        out.matched += op.a_end - op.a_start;
        break;
      case EditTag::replace:
        // The first streamed token of the run takes the whole replacement and the others stay
        // empty: two tokens replaced by three give slots of three and none.
        for (std::size_t i = op.b_start; i < op.b_end; ++i) out.mapping[op.a_start].push_back(i);
        break;
      case EditTag::insert: {
        // Inserted tokens have no streamed partner, so they follow the streamed token before them,
        // or go to the head when there is none.
        auto& into = op.a_start > 0 ? out.mapping[op.a_start - 1] : out.head;
        for (std::size_t i = op.b_start; i < op.b_end; ++i) into.push_back(i);
        break;
      }
      case EditTag::delete_:
        break;
    }
  }
  return out;
}

int exact(const InjectedToken& streamed, const InjectedToken& final_token) {
  return streamed.text == final_token.text ? 1 : 0;
}

Opcodes prefer_dropping_unmatched_duplicate(const Opcodes& opcodes, const Tokens& streamed, const Tokens& final_tokens) {
  Opcodes ops = opcodes;
  for (std::size_t at = 1; at < ops.size(); ++at) {
    if (ops[at].tag != EditTag::delete_ || ops[at - 1].tag != EditTag::equal) continue;
    // Copied, because both entries are overwritten below and the insert can move the storage.
    const EditOpcode run = ops[at - 1];
    const EditOpcode drop = ops[at];
    const std::size_t s1 = drop.a_start, s2 = drop.a_end, f1 = drop.b_start;
    // This bound keeps every index below inside the equal run and the deleted run.
    const std::size_t longest = std::min(s2 - s1, run.a_end - run.a_start);
    int best_gain = 0;
    std::size_t best = 0;
    for (std::size_t n = 1; n <= longest; ++n) {
      bool same_cores = true;
      for (std::size_t k = 0; k < n && same_cores; ++k) same_cores = streamed[s1 - n + k].core == streamed[s2 - n + k].core;
      // These are suffixes, so a mismatch here would recur in each longer one.
      if (!same_cores) break;
      int gain = 0;
      for (std::size_t k = 0; k < n; ++k) {
        gain += exact(streamed[s2 - n + k], final_tokens[f1 - n + k]) - exact(streamed[s1 - n + k], final_tokens[f1 - n + k]);
      }
      // A tie keeps the shorter shift, and no gain keeps the original alignment.
      if (gain > best_gain) {
        best_gain = gain;
        best = n;
      }
    }
    if (best == 0) continue;
    // Streamed "so yes Yes." against final "so Yes.", with the cores of both "yes" tokens equal,
    // first matches 0 to 2 and deletes 2. The shift by one matches 0, deletes 1 and matches 2,
    // whose text is exact.
    ops[at - 1] = EditOpcode{EditTag::equal, run.a_start, s1 - best, run.b_start, f1 - best};
    ops[at] = EditOpcode{EditTag::delete_, s1 - best, s2 - best, f1 - best, f1 - best};
    ops.insert(ops.begin() + static_cast<std::ptrdiff_t>(at + 1), EditOpcode{EditTag::equal, s2 - best, s2, f1 - best, f1});
    ++at;  // the scan goes on from the inserted equal run
  }
  return coalesce_equal_runs(ops);
}

Opcodes coalesce_equal_runs(const Opcodes& opcodes) {
  Opcodes out;
  for (const auto& op : opcodes) {
    if (op.tag == EditTag::equal && !out.empty() && out.back().tag == EditTag::equal && out.back().a_end == op.a_start) {
      out.back().a_end = op.a_end;
      out.back().b_end = op.b_end;
    } else {
      out.push_back(op);
    }
  }
  return out;
}

std::u32string keep_injected_adopt_final_trail(std::u32string_view injected, std::u32string_view final_text) {
  const EdgeSplit kept = edge_split(injected);
  const EdgeSplit revised = edge_split(final_text);
  // An injected trail of "," gives way to a final ".", but stays when the final text has no trail.
  return kept.lead + kept.middle + (revised.trail.empty() ? kept.trail : revised.trail);
}

}  // namespace corvane::injected_merge
