/*
 * Binds each notation grammar to its pattern and replacer in one table, then sends text through
 * it, either at precomputed start positions or by a full, optionally gated pass.
 */
#include "corvane/format/notation/rules.h"

#include "corvane/format/notation/gleason.h"
#include "corvane/format/notation/rads.h"
#include "corvane/format/notation/tnm.h"

namespace corvane::notation {

const std::array<NotationRule, 3>& notation_rules() {
  static const std::array<NotationRule, 3> rules{{
      {tnm::in_text_pattern(), tnm::replace_match, &tnm::in_text_gate(), tnm::in_text_starts},
      {rads::in_text_pattern(), rads::replace_match},
      {gleason::in_text_pattern(), gleason::replace_match},
  }};
  return rules;
}

std::u32string normalize_clinical_notation(std::u32string_view text) {
  std::u32string out(text);
  for (const NotationRule& rule : notation_rules()) {
    // The TNM start finder already searches with that rule's gate, so this branch bypasses the
    // gate check; no starts means no possible span, and the text passes on unchanged.
    if (rule.starts != nullptr) {
      const std::vector<std::size_t> starts = rule.starts(out);
      if (starts.empty()) continue;
      out = rule.pattern.replace_at_starts(out, starts, rule.replacer);
      continue;
    }
    if (rule.gate != nullptr && !rule.gate->contains(out)) continue;
    out = substitution_pass(rule.pattern, rule.replacer, out);
  }
  return out;
}

}  // namespace corvane::notation
