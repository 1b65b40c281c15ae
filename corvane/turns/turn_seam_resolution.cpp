/*
 * Builds the context a seam is judged in and turns each way of settling the head into one
 * TurnSeamResolution. A hop answer goes through resolve_turn_seam_outcome, a continuation word is
 * settled without one, and an earlier verdict can be carried over. Where no edit is taken, the
 * request's text and positions are copied through unchanged.
 */
#include "corvane/turns/turn_seam_resolution.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/text/text_tokens.h"
#include "corvane/turns/seam_words.h"
#include "corvane/turns/turn_head_words.h"
#include "corvane/turns/turn_seam_join.h"
#include "corvane/turns/turn_seam_words.h"

namespace corvane {

std::u32string TurnSeamRequest::head_word() const { return first_word(text); }

std::u32string TurnSeamRequest::tail_before() const {
  const std::vector<std::u32string> words = whitespace_words(context.text_before());
  std::u32string out;
  // Seven words start at index 3; four or fewer start at 0, which also keeps the unsigned
  // subtraction from wrapping.
  const std::size_t from = words.size() > 4 ? words.size() - 4 : 0;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (!out.empty()) out += U' ';
    out += words[i];
  }
  return out;
}

std::string TurnSeamResolution::as_log_fields() const {
  // The space after the mark is stripped, so ", " is logged as the mark alone and an empty prefix
  // as "-".
  const std::u32string join(base::unicode::strip(prefix));
  return "status=" + status + " join=" + base::repr_text(join.empty() ? std::string("-") : base::u32_to_utf8(join)) +
         " head_recased=" + std::string(base::bool_text(head_recased)) +
         " reason=" + (reason.empty() ? std::string("-") : reason) +
         " latency_ms=" + std::to_string(static_cast<long long>(std::nearbyint(latency_ms)));
}

InjectionContext build_turn_seam_context(std::u32string_view text_before, const InjectionContext& live) {
  if (live.source() == "caret" || live.source() == "mixed") {
    return InjectionContext(std::u32string(text_before), live.text_after(), live.source(), live.boundary());
  }
  // Any other source gives no right side and an unknown boundary, so the live reading's values are
  // not paired with the frozen text.
  return InjectionContext(std::u32string(text_before), U"", "transcript", std::string(BOUNDARY_UNKNOWN));
}

TurnSeamResolution unchanged_resolution(const TurnSeamRequest& request, std::string_view status,
                                        std::string_view reason, double latency_ms) {
  TurnSeamResolution out;
  out.text = request.text;
  out.command_positions = request.command_positions;
  out.status = std::string(status);
  out.reason = std::string(reason);
  out.latency_ms = latency_ms;
  return out;
}

TurnSeamResolution resolve_turn_seam_outcome(const TurnSeamRequest& request,
                                             const std::optional<SeamHopAnswer>& answer) {
  if (!answer) return unchanged_resolution(request, SEAM_STATUS_UNAVAILABLE, "skipped");
  // An answer the model did not format is not read for text; its error detail, or its status when
  // that is empty, becomes the reason, and the latency is kept.
  if (!answer->model_formatted) {
    return unchanged_resolution(request, SEAM_STATUS_UNAVAILABLE,
                                answer->error_detail.empty() ? answer->status : answer->error_detail,
                                answer->latency_ms);
  }
  if constexpr (JOIN_MARKS_ENABLED) return resolve_with_join_marks(request, *answer);
  return resolve_head_casing_only(request, *answer);
}

std::optional<TurnSeamResolution> resolve_function_word_head(const TurnSeamRequest& request) {
  const std::u32string lowered = function_word_head(request.text);
  // No value means the head is not settled here, which differs from a resolution whose status is
  // unchanged.
  if (lowered.empty()) return std::nullopt;
  TurnSeamResolution out = recased_resolution(request, lowered, SEAM_STATUS_APPLIED);
  out.reason = std::string(HEAD_SOURCE_FUNCTION_WORD);
  return out;
}

TurnSeamResolution carry_head_case(const TurnHeadDecision& decision, const TurnSeamRequest& request) {
  const std::string reason = "carried_from_" + decision.source;
  const std::u32string head = request.head_word();
  // Each test leaves the text alone: a verdict that was not lowercase, no head to recase, a head
  // the turn's own lead settles, or one that is not in Title case. The reason still names the
  // carried source.
  if (!decision.lowercased() || head.empty() || head_settled_by_turn_lead(request.text) ||
      !head_streams_title_case(request.text)) {
    return unchanged_resolution(request, SEAM_STATUS_UNCHANGED, reason);
  }
  std::u32string lowered = head;
  // Just the first character is lowered and the rest of the word stays as it was. Should the
  // lowered form differ in length, recase_head shifts the positions.
  lowered.replace(0, 1, base::unicode::to_lower(std::u32string_view(head).substr(0, 1)));
  TurnSeamResolution out = recased_resolution(request, lowered, SEAM_STATUS_APPLIED);
  out.reason = reason;
  return out;
}

}  // namespace corvane
