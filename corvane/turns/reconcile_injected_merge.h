#pragma once
// The end-of-turn revisions laid over the text the turn's commits put on
// screen, so that what the live path did to the words (a spelling
// correction, pre-inject casing, punctuation hygiene) survives the
// reconcile. A three-way merge over whitespace tokens: each streamed token is
// a slot; a slot the recogniser left alone keeps its injected token, and only
// what the final changed is applied, in the live path's casing and edge
// marks where the live path touched the slot. Pure; its statistics hold
// counts only, never dictated text.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct InjectedMergeStats {
  std::int64_t kept = 0;
  std::int64_t surface_from_final = 0;
  std::int64_t replaced = 0;          // replace opcodes
  std::int64_t replaced_recased = 0;  // replace opcodes
  std::int64_t pipeline_wins = 0;     // replace opcodes
  std::int64_t mapping_kept = 0;      // replace opcodes
  std::int64_t inserted = 0;
  std::int64_t deleted = 0;
  std::int64_t delete_kept = 0;
  // Why the merge gave up and returned the final unchanged; empty when it
  // merged.
  std::string fallback;

  // "kept=5 surface=0 ..." or "fallback=...", on one line.
  std::string as_log_fields() const;
  bool operator==(const InjectedMergeStats&) const = default;
};

struct InjectedMergeResult {
  std::u32string text;
  InjectedMergeStats stats;
};

// Misspelling core -> the core that should stay on screen.
using MisspellingMap = std::map<std::u32string, std::u32string>;

// The matched share of the shorter of the streamed and injected token
// lists below which the injected text does not anchor to the streamed text.
inline constexpr double MINIMUM_INJECTED_ANCHOR_SHARE = 0.5;

// `streamed` and `final_text` formatted alike; `injected` the turn's joined
// commits.
InjectedMergeResult apply_final_revisions(std::u32string_view streamed, std::u32string_view final_text,
                                          std::u32string_view injected,
                                          const std::optional<MisspellingMap>& canonical_by_misspelling = std::nullopt);

}  // namespace corvane
