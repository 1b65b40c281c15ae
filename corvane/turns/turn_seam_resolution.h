#pragma once
// What the reconcile asks the hop about a turn's head at its seam with the
// text before it, and what it takes back: at most the head's letter case,
// never punctuation the clinician did not voice. Immutable values that
// pass between the loop and a hop worker; pure functions.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/records/injection_context.h"
#include "corvane/turns/turn_head_ledger.h"

namespace corvane {

inline constexpr std::string_view SEAM_STATUS_APPLIED = "applied";
inline constexpr std::string_view SEAM_STATUS_UNCHANGED = "unchanged";
inline constexpr std::string_view SEAM_STATUS_UNAVAILABLE = "unavailable";
inline constexpr std::string_view SEAM_STATUS_REJECTED = "rejected";

struct TurnSeamRequest {
  std::optional<std::int64_t> turn_order = {};
  std::u32string text = {};
  std::set<std::int64_t> command_positions = {};
  InjectionContext context = {};
  // The seam kind: "open_clause" or "title_head_after_clause_mark".
  std::string reason = {};

  std::u32string head_word() const;
  // The last four words of the context's text before, single-spaced.
  std::u32string tail_before() const;

  bool operator==(const TurnSeamRequest&) const = default;
};

struct TurnSeamResolution {
  std::u32string text = {};
  std::set<std::int64_t> command_positions = {};
  std::string status = {};
  std::string reason = {};
  // A leading join mark taken; only with join marks on.
  std::u32string prefix = {};
  bool head_recased = false;
  double latency_ms = 0.0;

  bool changed() const { return status == SEAM_STATUS_APPLIED; }
  // "status=... join='...' head_recased=True|False reason=... latency_ms=N".
  std::string as_log_fields() const;

  bool operator==(const TurnSeamResolution&) const = default;
};

// What the hop answered, as far as the seam reads it.
struct SeamHopAnswer {
  std::u32string text = {};
  std::string status = {};
  std::string error_detail = {};
  double latency_ms = 0.0;
  bool model_formatted = false;
};

// The frozen text before the turn on the left; the live reading's right
// side and boundary only when it is a fresh caret reading.
InjectionContext build_turn_seam_context(std::u32string_view text_before, const InjectionContext& live);
TurnSeamResolution unchanged_resolution(const TurnSeamRequest& request, std::string_view status,
                                        std::string_view reason = {}, double latency_ms = 0.0);
// The answer reduced to the head's letter case: anything else the hop did
// to the text is discarded.
TurnSeamResolution resolve_turn_seam_outcome(const TurnSeamRequest& request, const std::optional<SeamHopAnswer>& answer);
// A closed-class continuation head lowercased without the model; none
// hands the seam to the hop.
std::optional<TurnSeamResolution> resolve_function_word_head(const TurnSeamRequest& request);
// With no answer for a head the final rewrote: the first verdict stands.
// A lowercase verdict lowercases a Title-case head; a capital one leaves
// the text alone.
TurnSeamResolution carry_head_case(const TurnHeadDecision& decision, const TurnSeamRequest& request);

}  // namespace corvane
