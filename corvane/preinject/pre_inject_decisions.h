#pragma once
// The small questions the engine answers about a commit before it goes to
// the pre-inject hop: whether it hops and in which mode, whether the model
// is asked the head's casing, may prefix a join mark or judge the end mark,
// which punctuation was voiced, and how the caret context reads once the
// post-processor's back-delete has run. Each reads one snapshot the loop
// took at session start or `commands.configure`, never the engine's live
// fields, so hop workers and the loop never race. Pure but for the skip
// count in the snapshot's statistics (which lock themselves).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/preinject/pre_inject_commands.h"
#include "corvane/preinject/pre_inject_format_stats.h"
#include "corvane/preinject/pre_inject_wire.h"
#include "corvane/records/injection_context.h"
#include "corvane/records/models.h"

namespace corvane {

// What one session's hops read, published by the loop.
struct PreInjectSnapshot {
  // Never null.
  std::shared_ptr<const PreInjectCommandSnapshot> commands;
  // The client's no-auto-punctuation flag for the session.
  bool verbatim = false;
  // The recognition mode's value lower-cased; "unknown" without one.
  std::string stt_mode_label = "unknown";
  bool sync_slice_stt = false;
  // The personal dictionary as the formatter lists it; safe from any
  // thread. None: no dictionary.
  std::function<std::vector<DictionaryDisplayEntry>()> dictionary_entries = {};
  // The terms a folded spellcheck must leave alone; none: no terms.
  std::function<std::vector<std::string>(std::u32string_view)> protected_terms_for = {};
  // The session's own record (a late hop of a stopped session counts in
  // it); never null.
  std::shared_ptr<PreInjectFormatStats> stats = std::make_shared<PreInjectFormatStats>();
  std::optional<std::string> session_uuid = {};
  std::int64_t timeout_ms = 800;
};

// "verbatim", "punctuated", or none (the hop is skipped; the skip is
// counted under the context's boundary).
std::optional<std::string> pre_inject_mode_for(const PreInjectSnapshot& snapshot, const InjectionContext& context,
                                               std::u32string_view text);
// The engine's own tail still looks broken: a spoken "period" left as a
// word before a Title-case head, or an open clause before a new-sentence
// head.
bool own_tail_needs_pre_inject(std::u32string_view text, const InjectionContext& context);
bool join_casing_for(std::u32string_view text, const InjectionContext& context);
// A turn head on a seam is always judged.
bool casing_hop_requested(std::u32string_view text, const InjectionContext& context, bool opens_turn_seam);
bool leading_join_for(std::u32string_view text, const InjectionContext& context, bool continues_turn);
// Synchronous slices only: real-time turns carry their own punctuation.
bool seam_punctuation_allowed(const PreInjectSnapshot& snapshot);
// The indices the command processor emitted for voiced punctuation; none
// without provenance, or (with a warning) when it drifted from the text.
std::optional<std::set<std::int64_t>> voiced_command_indices(const InjectCommit& commit);
PreferredCasingMap pre_inject_preferred_casing(const PreInjectSnapshot& snapshot);
// The casefolded whole entries of `preferred` (UTF-8).
std::set<std::string> pre_inject_keep_caps(const PreferredCasingMap& preferred);
// The context with the clause mark the post-processor will back-delete
// before `text` already gone.
InjectionContext context_after_commit_back_delete(const InjectionContext& context, std::u32string_view text);

}  // namespace corvane
