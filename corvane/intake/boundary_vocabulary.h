#pragma once
// The command registry's and the unit table's vocabulary as the commit
// boundary detector takes it. The engine installs it when it builds the
// detector and again whenever it rebuilds its command registry, so that the
// holds and the registry never disagree about what a command is.
#include <string>
#include <vector>

#include "corvane/commands/registry.h"
#include "corvane/intake/commit_boundary.h"

namespace corvane {

// The spoken keys of the formatter's unit table, in table order: what the
// unit matcher indexes (it keeps only the keys of several words).
std::vector<std::u32string> unit_table_phrases();

// Installs the registry's vocabulary: its multi-word triggers become the
// command matcher's built-in phrases (the app's macro phrases stay); its
// holdback starters seed the starter phrases (the multi-word ones, unless
// the app has set its own) and the single-word starters; its gated list
// continuations obey `list_continuation_allowed`.
void seed_from_registry(CommitBoundaryDetector& detector, const commands::CommandRegistry& registry,
                        ListContinuationCheck list_continuation_allowed);

}  // namespace corvane
