#pragma once
// The command registry's and the unit table's vocabulary as the commit
// boundary detector takes it. The engine installs it when it builds the
// detector and again whenever it rebuilds its command registry, so that the
// holds and the registry never disagree about what a command is.
#include <set>
#include <string>
#include <vector>

#include "corvane/commands/registry.h"
#include "corvane/intake/commit_boundary.h"

namespace corvane {

// The spoken keys of the formatter's unit table, in table order: what the
// unit matcher indexes (it keeps only the keys of several words).
std::vector<std::u32string> unit_table_phrases();

// The holdback starters split the way the detector keeps them: the
// multi-word ones normalised as the app's own starter hints are, and the
// single words, stripped and lower-cased. A blank starter is in neither.
struct HoldbackStarterSeeds {
  std::set<std::string> phrases;
  std::set<std::string> single_words;
  bool operator==(const HoldbackStarterSeeds&) const = default;
};
HoldbackStarterSeeds split_holdback_starters(const std::vector<std::u32string>& starters);

// The registry's holdback starters: the multi-word ones seed the starter
// phrases (unless the app has set its own), the single words always
// replace the detector's.
void seed_command_starter_phrases(CommitBoundaryDetector& detector, const commands::CommandRegistry& registry);

// The registry's gated list continuations, obeying `list_continuation_allowed`
// (the gate's predicate itself, asked at each match).
void seed_list_continuation_gate(CommitBoundaryDetector& detector, const commands::CommandRegistry& registry,
                                 ListContinuationCheck list_continuation_allowed);

// Installs the registry's whole vocabulary: its multi-word triggers become
// the command matcher's built-in phrases (the app's macro phrases stay),
// then both seeds above.
void seed_from_registry(CommitBoundaryDetector& detector, const commands::CommandRegistry& registry,
                        ListContinuationCheck list_continuation_allowed);

}  // namespace corvane
