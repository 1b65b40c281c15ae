#pragma once
// What the final-revisions merge rests on: which injected tokens show each
// streamed token (slot) on screen; the streamed-to-final opcodes with a
// dropped duplicate moved onto the copy whose surface the final does not
// reproduce (a false start "Recent—" before "Recent labs:"); and the surface
// of an injected word kept against the final's rewrite. Internals of
// reconcile_injected_merge, exposed for its tests. Pure.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/matching_blocks.h"
#include "corvane/turns/injected_merge_tokens.h"

namespace corvane::injected_merge {

struct SlotMapping {
  std::vector<std::vector<std::size_t>> mapping;  // per streamed slot, ascending injected indices
  std::vector<std::size_t> head;                  // injected indices before the first slot
  std::size_t matched = 0;                        // slots paired one to one with an equal core
};
SlotMapping map_streamed_to_injected(const Tokens& streamed, const Tokens& injected);

using Opcodes = std::vector<base::EditOpcode>;
// The opcodes of the streamed cores against the final cores, no element
// left out.
Opcodes align_cores(const Tokens& streamed, const Tokens& other);
Opcodes prefer_dropping_unmatched_duplicate(const Opcodes& opcodes, const Tokens& streamed, const Tokens& final_tokens);
Opcodes coalesce_equal_runs(const Opcodes& opcodes);
int exact(const InjectedToken& streamed, const InjectedToken& final_token);

// The injected word with the final's trailing marks, when it has any.
std::u32string keep_injected_adopt_final_trail(std::u32string_view injected, std::u32string_view final_text);

}  // namespace corvane::injected_merge
