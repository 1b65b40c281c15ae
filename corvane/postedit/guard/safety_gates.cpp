/*
 * Decides whether one resolved edit may go on, by running it through a chain of gates in which the
 * first refusal ends the run. The gates compare the old segment with the replacement, and some
 * also look at the surrounding target, the context or the command spans. Order matters: the line
 * gates store the edit's line and a list-marker verdict that the number gate reads later, and the
 * casing gate may rewrite the replacement, so the gates after it judge the changed text. Each edit
 * gets a fresh runner, so nothing carries over from one edit to the next.
 */
#include "corvane/postedit/guard/safety_gates.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/text_forms.h"
#include "corvane/postedit/guard/boundary_repair.h"
#include "corvane/postedit/guard/casing_guards.h"
#include "corvane/postedit/guard/command_spans.h"
#include "corvane/postedit/guard/conjunction_churn.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/line_structure.h"
#include "corvane/postedit/guard/list_markers.h"
#include "corvane/postedit/guard/numeric_guards.h"
#include "corvane/postedit/guard/pronoun_guards.h"
#include "corvane/postedit/guard/protected_spans.h"
#include "corvane/postedit/guard/punctuation_churn.h"
#include "corvane/postedit/guard/span_location.h"
#include "corvane/postedit/guard/unit_guards.h"
#include "corvane/postedit/guard/wording_guards.h"

namespace corvane::guard {
namespace {

// Share of the target's length beyond which the end of an edit counts as near the fresh right
// edge. In a target of 200 characters an edit ending at 161 is near it, one ending at 160 is not.
constexpr double kFreshEdgeFactor = 0.8;
constexpr std::int64_t kDelimiterWindow = 64;

const base::log::Logger& log() { return guard_logger(); }

// Counts line feeds alone: a CR LF pair counts once and a lone carriage return not at all, unlike
// the cross-line test, which looks for either character.
std::int64_t newline_count(std::u32string_view text) {
  return static_cast<std::int64_t>(std::count(text.begin(), text.end(), U'\n'));
}

// The span's line (or lines), widened at the target's edges by the same-line
// part of the context, before and after the edit.
struct LineContext {
  std::u32string old_line;
  std::u32string new_line;
};

// Builds the whole line as it reads without and with the edit, so that list markers and labels
// lying partly outside the span can still be judged. With target "b c", span [0,1), replacement
// "x" and a same-line prefix "a ", the old line is "a b c" and the new one "a x c".
LineContext line_context(const GuardCall& call, const EditUnderReview& edit) {
  const std::u32string_view target = call.target_text;
  const LineBounds bounds = line_bounds(target, edit.start, edit.end);
  LineContext context;
  context.old_line = target.substr(static_cast<std::size_t>(bounds.start),
                                   static_cast<std::size_t>(bounds.end - bounds.start));
  // From here on the span is counted from the start of the line, not of the target, because the
  // replacement is spliced into the line string.
  std::size_t rel_start = static_cast<std::size_t>(edit.start - bounds.start);
  std::size_t rel_end = static_cast<std::size_t>(edit.end - bounds.start);
  // Text before the target can belong to this line just when the line starts at the target's first
  // character. The relative offsets move right by the prefix length; without that the replacement
  // would be spliced in too far to the left.
  if (bounds.start == 0) {
    const std::u32string_view prefix = same_line_prefix(call.context_before);
    context.old_line.insert(0, prefix);
    rel_start += prefix.size();
    rel_end += prefix.size();
  }
  // The suffix goes on before the new line is cut, so both lines carry it. It stands behind the
  // span and leaves the relative offsets as they are.
  if (bounds.end == static_cast<std::int64_t>(target.size())) context.old_line += same_line_suffix(call.context_after);
  context.new_line = context.old_line.substr(0, rel_start) + edit.replacement_text + context.old_line.substr(rel_end);
  return context;
}

// The text within 64 characters of the span, before and after the edit.
std::optional<std::string_view> delimiter_block_reason(const GuardCall& call, const EditUnderReview& edit) {
  const std::u32string_view target = call.target_text;
  const auto text_len = static_cast<std::int64_t>(target.size());
  // The window is cut off at the target's edges. A span [100,110) in a target of 150 characters
  // gives the window [36,150), and the span then stands at 64 to 74 within it.
  const std::int64_t local_start = std::max<std::int64_t>(0, edit.start - kDelimiterWindow);
  const std::int64_t local_end = std::min<std::int64_t>(text_len, edit.end + kDelimiterWindow);
  const std::u32string_view old_local =
      target.substr(static_cast<std::size_t>(local_start), static_cast<std::size_t>(local_end - local_start));
  const auto rel_start = static_cast<std::size_t>(edit.start - local_start);
  const auto rel_end = static_cast<std::size_t>(edit.end - local_start);
  // Old and new window share the same surroundings, so a difference between them comes from the
  // edit alone.
  const std::u32string new_local =
      std::u32string(old_local.substr(0, rel_start)) + edit.replacement_text + std::u32string(old_local.substr(rel_end));
  return delimiter_integrity_block_reason(old_local, new_local);
}

// Works in one direction: a label that stops being one counts, a line that becomes a label does
// not. Punctuation repairs of a heading are exempt.
bool is_label_structure_change(std::u32string_view before, std::u32string_view after) {
  return looks_like_section_label_line(before) && !looks_like_section_label_line(after) &&
         !is_heading_punctuation_repair(before, after);
}

// An underscore is refused even if the word-character test accepts it. The index is not checked
// here, so callers must first make sure that the text is not empty.
bool is_alnum_at(std::u32string_view text, std::size_t at) {
  return is_guard_word_char(text[at]) && text[at] != U'_';
}

// The numbers of the edit differ: other digit runs, or another mark
// standing directly between two of them (a decimal point made a hyphen).
bool numbers_differ(const EditUnderReview& edit, const std::vector<std::u32string>& old_numeric,
                    const std::vector<std::u32string>& new_numeric) {
  // The second comparison is needed for cases such as 4.5 made 4-5, where the digit runs 4 and 5
  // stay equal and just the mark between them changes.
  return old_numeric != new_numeric || numeric_joins(edit.old_segment) != numeric_joins(edit.replacement_text);
}

// Holds references to the call and the edit, so both must outlive it, and a changed replacement is
// seen by the caller at once.
class GateRun {
 public:
  GateRun(const GuardCall& call, EditUnderReview& edit) : call_(call), edit_(edit) {}

  // Because && stops at the first false, a refused edit gets at most one drop line, though lines
  // about allowed exceptions may come before it.
  bool run() {
    return protected_and_unchanged() && fence_and_noop() && churn() && wording() && structure() && line_gates() &&
           clinical_phrases() && boundaries_and_casing() && numbers() && units_and_commands();
  }

 private:
  // The protected span is tested before the unchanged text, so an edit that touches one is logged
  // even when it would change nothing.
  bool protected_and_unchanged() {
    if (call_.preserve_protected_spans && intersects_protected(edit_.start, edit_.end, call_.protected_spans)) {
      log().warning("Post-edit dropped edit #{}: intersects protected span [{},{}] (dispatch_id={})", edit_.idx,
                    edit_.start, edit_.end, id());
      return false;
    }
    // An edit that changes nothing is no edit; it costs no line.
    return old_text() != rep();
  }

  // Without span metadata there is no fence to hold the edit to, and just the white-space test
  // applies.
  bool fence_and_noop() {
    // The tolerance only matters against a fence; it reads nothing else.
    if (!call_.span_metadata.empty() &&
        !span_intersects_editable_fence(
            edit_.start, edit_.end, call_.span_metadata,
            editable_fence_tolerance_for_edit(old_text(), rep(), call_.target_text, edit_.start, edit_.end))) {
      log().warning("Post-edit dropped edit #{}: outside editable span fence (dispatch_id={}, profile={})", edit_.idx,
                    id(), call_.normalized_profile);
      return false;
    }
    if (is_whitespace_normalized_noop(old_text(), rep())) {
      log().info("Post-edit dropped edit #{}: whitespace-only no-op (dispatch_id={})", edit_.idx, id());
      return false;
    }
    return true;
  }

  // Applies to the sealed profile, which is also the one that normalize_profile falls back to for
  // a name it does not support, and then just when the text is timing sensitive or has a fresh
  // right edge.
  bool churn() {
    if (call_.normalized_profile != "sealed_local" || !(call_.timing_sensitive || call_.fresh_right_edge)) return true;
    // The first reason that fits is the one logged. Terminal punctuation churn has no exception
    // here; the other two kinds each have safe forms, and an edit excused from the second test is
    // still put to the third.
    const char* reason = nullptr;
    if (is_terminal_punctuation_churn(old_text(), rep())) {
      reason = "terminal_punct_churn";
    } else if (is_punctuation_only_edit(old_text(), rep()) && !is_safe_local_punctuation_reduction(old_text(), rep()) &&
               !is_safe_list_clause_punctuation_restyle(old_text(), rep())) {
      reason = "punctuation_restyle_churn";
    } else if (is_conjunction_only_churn(old_text(), rep()) &&
               !is_safe_leading_conjunction_cleanup(old_text(), rep(), call_.target_text, edit_.start,
                                                    call_.context_before)) {
      reason = "conjunction_restyle_churn";
    }
    if (reason == nullptr) return true;
    log().info("Post-edit dropped edit #{}: {} (dispatch_id={}, profile={})", edit_.idx, reason, id(),
               call_.normalized_profile);
    return false;
  }

  bool wording() {
    const auto text_len = static_cast<double>(call_.target_text.size());
    // The end of the edit is what counts, so a long edit that starts early but reaches into the
    // last fifth is refused as well if it brings new words.
    if (call_.fresh_right_edge && adds_new_alpha_tokens(old_text(), rep()) &&
        static_cast<double>(edit_.end) > text_len * kFreshEdgeFactor) {
      log().info("Post-edit dropped edit #{}: adds new words near fresh right edge (dispatch_id={}, old={}, new={})",
                 edit_.idx, id(), base::text_shape(old_text()), base::text_shape(rep()));
      return false;
    }
    // This test and the next depend on no flag or profile, so they hold for settled text as much
    // as for fresh text.
    if (introduces_adjacent_token_duplication(old_text(), rep())) {
      log().warning(
          "Post-edit dropped edit #{}: introduces adjacent token duplication (dispatch_id={}, old={}, new={})",
          edit_.idx, id(), base::text_shape(old_text()), base::text_shape(rep()));
      return false;
    }
    if (is_broad_rewrite(old_text(), rep())) {
      log().warning("Post-edit dropped edit #{}: broad rewrite blocked (dispatch_id={}, old_len={}, new_len={})",
                    edit_.idx, id(), old_text().size(), rep().size());
      return false;
    }
    return true;
  }

  bool structure() {
    // resolve_edit pulls the line breaks that follow a span into both the span and the
    // replacement. Under preserve_structure even a one-word edit at a line's end therefore arrives
    // here with breaks on both sides, and needs the safe cross-line test to get through.
    if (call_.preserve_structure && (contains_cr_or_lf(old_text()) || contains_cr_or_lf(rep()))) {
      if (!is_safe_cross_line_edit(old_text(), rep())) {
        log().warning(
            "Post-edit dropped edit #{}: structural cross-line edit blocked (preserve_structure=true, dispatch_id={})",
            edit_.idx, id());
        return false;
      }
      log().info("Post-edit edit #{}: allowing safe cross-line edit (line count preserved, dispatch_id={})",
                 edit_.idx, id());
    }
    // Applies whether or not the structure is to be preserved, as do the two command tests below.
    if (introduces_newline_near_paragraph_break(old_text(), rep(), call_.target_text, edit_.start, edit_.end)) {
      log().warning("Post-edit dropped edit #{}: introduces newline adjacent to paragraph break (dispatch_id={})",
                    edit_.idx, id());
      return false;
    }
    const std::int64_t old_newlines = newline_count(old_text());
    const std::int64_t new_newlines = newline_count(rep());
    // Losing some of several line feeds is enough: a change from 2 to 1 is refused if the newlines
    // concerned meet a command span. Equal or higher counts pass.
    if (old_newlines > 0 && new_newlines < old_newlines && !call_.command_spans.empty() &&
        newline_intersects_command_span(call_.target_text, edit_.start, edit_.end, call_.command_spans)) {
      log().warning("Post-edit dropped edit #{}: reduces command-produced newline count {} -> {} (dispatch_id={})",
                    edit_.idx, old_newlines, new_newlines, id());
      return false;
    }
    if (!call_.command_spans.empty() &&
        removes_command_produced_colon(call_.target_text, edit_.start, edit_.end, old_text(), rep(),
                                       call_.command_spans)) {
      log().warning("Post-edit dropped edit #{}: removes command-produced colon (dispatch_id={})", edit_.idx, id());
      return false;
    }
    return true;
  }

  bool line_gates() {
    // Filled once, before the casing gate can alter the replacement, so the stored new line may
    // later lag behind it. The number gate reads the old line alone, which does not depend on the
    // replacement.
    line_ = line_context(call_, edit_);
    // Delimiters are compared just where the edit touches fresh, unedited text; elsewhere a change
    // in them is no ground for refusal here.
    if (span_intersects_fresh_unedited_span(edit_.start, edit_.end, call_.span_metadata)) {
      if (const auto reason = delimiter_block_reason(call_, edit_)) {
        log().warning("Post-edit dropped edit #{}: {} (dispatch_id={})", edit_.idx, *reason, id());
        return false;
      }
    }
    // The markers are read from the widened lines because the span may hold part of a marker or
    // none of it, as when just the 2 of "2. Rest" is replaced.
    const std::u32string_view old_marker = extract_numbered_list_marker(line_.old_line);
    const std::u32string_view new_marker = extract_numbered_list_marker(line_.new_line);
    if (!numbered_list_markers_equivalent(old_marker, new_marker)) {
      // The verdict is kept for the number gate. A marker repaired from 1 to 2 also changes the
      // edit's numbers, and without this flag that gate could refuse what was allowed here.
      marker_repair_ = is_safe_numbered_list_marker_change(line_.old_line, line_.new_line);
      if (!marker_repair_) {
        log().warning("Post-edit dropped edit #{}: would change numbered-list marker old={} new={} (dispatch_id={})",
                      edit_.idx, repr_of(old_marker), repr_of(new_marker), id());
        return false;
      }
      log().info("Post-edit edit #{}: allowing safe numbered-list marker repair old={} new={} (dispatch_id={})",
                 edit_.idx, repr_of(old_marker), repr_of(new_marker), id());
    }
    if (is_label_structure_change(line_.old_line, line_.new_line)) {
      log().warning("Post-edit dropped edit #{}: would change section-label structure (dispatch_id={})", edit_.idx,
                    id());
      return false;
    }
    // The same test on the bare span catches a label inside the span when the line around it does
    // not read as a label.
    if (is_label_structure_change(old_text(), rep())) {
      log().warning("Post-edit dropped edit #{}: would change section-label span structure (dispatch_id={})",
                    edit_.idx, id());
      return false;
    }
    return true;
  }

  // Both tests see just the old and the new text of the span, so words beyond its ends play no
  // part.
  bool clinical_phrases() {
    if (!preserves_status_post(old_text(), rep())) {
      log().warning("Post-edit dropped edit #{}: would rewrite 'status post' semantics (dispatch_id={})", edit_.idx,
                    id());
      return false;
    }
    if (adds_status_post_unit_modifier(old_text(), rep())) {
      log().warning("Post-edit dropped edit #{}: status_post_unit_insertion (dispatch_id={})", edit_.idx, id());
      return false;
    }
    return true;
  }

  bool boundaries_and_casing() {
    const std::u32string_view old = old_text();
    // A span that opens with a letter or digit must not begin inside a word: "heat" at offset 2 of
    // "reheat" is refused because an e stands before it. Spans opening with a space or a mark, and
    // pure insertions, need no such test.
    if (!old.empty() && is_alnum_at(old, 0) &&
        !is_word_boundary(call_.target_text, edit_.start, BoundarySide::start)) {
      log().warning("Post-edit dropped edit #{}: start not at word boundary [{},{}] (dispatch_id={})", edit_.idx,
                    edit_.start, edit_.end, id());
      return false;
    }
    // The same rule at the other end: "heat" in "heated" is refused because the character right
    // after the span is a letter.
    if (!old.empty() && is_alnum_at(old, old.size() - 1) &&
        !is_word_boundary(call_.target_text, edit_.end, BoundarySide::end)) {
      log().warning("Post-edit dropped edit #{}: end not at word boundary [{},{}] (dispatch_id={})", edit_.idx,
                    edit_.start, edit_.end, id());
      return false;
    }
    // The one gate that mends instead of refusing. A sentence start losing its capital, as with
    // "The fever" made "fever", gets "Fever" as its replacement.
    if (is_unsafe_sentence_start_decapitalization(old, rep(), call_.target_text, edit_.start, call_.context_before)) {
      std::u32string fixed = capitalize_first_alpha(rep());
      // No change means that capitalising cannot help, so the edit has to go.
      if (fixed == rep()) {
        log().warning(
            "Post-edit dropped edit #{}: unsafe sentence-start decapitalization (old={}, new={}, dispatch_id={})",
            edit_.idx, base::text_shape(old), base::text_shape(rep()), id());
        return false;
      }
      log().info(
          "Post-edit auto-capitalized edit #{} to preserve sentence-start casing (old={}, new={} \u2192 {}, "
          "dispatch_id={})",
          edit_.idx, base::text_shape(old), base::text_shape(rep()), base::text_shape(fixed), id());
      // Written through the reference, so the caller's edit changes too. The old text is a view of
      // another string and stays valid; the replacement must be read again after this.
      edit_.replacement_text = std::move(fixed);
    }
    if (introduces_pronoun(old, rep())) {
      log().warning("Post-edit dropped edit #{}: introduces subject pronoun (old={}, new={}, dispatch_id={})",
                    edit_.idx, base::text_shape(old), base::text_shape(rep()), id());
      return false;
    }
    // Stands outside the number gate and so holds even when preserve_numbers is off.
    if (drops_trailing_numeric_alpha_fragment(old, rep())) {
      log().warning("Post-edit dropped edit #{}: trailing_numeric_fragment_collapse (old={}, new={}, dispatch_id={})",
                    edit_.idx, base::text_shape(old), base::text_shape(rep()), id());
      return false;
    }
    return true;
  }

  // A change in the numbers drops the edit unless one of the exceptions below applies. As each of
  // them lets the edit pass, their order decides which log line is written, not the outcome.
  bool numbers() {
    if (!call_.preserve_numbers) return true;
    const std::vector<std::u32string> old_numeric = extract_numeric_components(old_text());
    const std::vector<std::u32string> new_numeric = extract_numeric_components(rep());
    if (!numbers_differ(edit_, old_numeric, new_numeric)) return true;
    // The repair of a decimal split around a letter fragment puts a point
    // between its two digit runs; the unit gate judges it on its own terms.
    if (old_numeric == new_numeric && is_corrupted_decimal_unit_repair(old_text(), rep())) return true;
    const std::string old_list = numeric_list_text(old_numeric);
    const std::string new_list = numeric_list_text(new_numeric);
    if (marker_repair_) {
      log().info("Post-edit edit #{}: allowing numeric change from numbered-list marker repair (dispatch_id={})",
                 edit_.idx, id());
      return true;
    }
    // Needs the whole old line, because the span alone cannot show where in its line a number
    // stands. This is why line_gates has to run first.
    if (is_stray_list_number_cleanup(line_.old_line, old_numeric, new_numeric)) {
      log().info("Post-edit edit #{}: allowing stray list-number cleanup old={} new={} (dispatch_id={})", edit_.idx,
                 old_list, new_list, id());
      return true;
    }
    if (is_roman_numeral_conversion(rep(), old_numeric, new_numeric)) {
      log().info("Post-edit edit #{}: allowing Roman numeral conversion old={} new={} (dispatch_id={})", edit_.idx,
                 old_list, new_list, id());
      return true;
    }
    // The one exception that depends on the numeric guard mode. The comparison is exact; read_call
    // has already put the mode in lower case and uses the strict mode as its default.
    if (call_.numeric_guard_mode == NUMERIC_GUARD_ALLOW_SAME_TOKEN &&
        is_same_token_numeric_normalization(old_text(), rep())) {
      log().info("Post-edit edit #{}: allowing same-token numeric normalization (dispatch_id={})", edit_.idx, id());
      return true;
    }
    log().warning("Post-edit dropped edit #{}: numeric change old={} new={} (dispatch_id={})", edit_.idx, old_list,
                  new_list, id());
    return false;
  }

  bool units_and_commands() {
    // Comes before the removal test, so a swap such as 5 cm made 5 mm is reported as an added
    // unit, provided the vocabulary knows both.
    if (adds_measurement_unit(old_text(), rep())) {
      log().warning("Post-edit dropped edit #{}: adds measurement unit (old={}, new={}, dispatch_id={})", edit_.idx,
                    base::text_shape(old_text()), base::text_shape(rep()), id());
      return false;
    }
    // Mending a split decimal takes away the stray unit between its parts, so that one kind of
    // removal is let through.
    if (drops_measurement_unit(old_text(), rep()) && !is_corrupted_decimal_unit_repair(old_text(), rep())) {
      log().warning("Post-edit dropped edit #{}: removes measurement unit (old={}, new={}, dispatch_id={})", edit_.idx,
                    base::text_shape(old_text()), base::text_shape(rep()), id());
      return false;
    }
    // The command test comes last and reads the replacement as it stands after any capitalising.
    if (!call_.command_spans.empty() &&
        removes_command_surface(edit_.start, edit_.end, rep(), call_.target_text, call_.command_spans)) {
      log().warning("Post-edit dropped edit #{}: command_protected (dispatch_id={})", edit_.idx, id());
      return false;
    }
    return true;
  }

  std::u32string_view old_text() const { return edit_.old_segment; }
  // Makes a new view at each call, so later gates see a capitalised replacement. A view kept from
  // before that change must not be used after it.
  std::u32string_view rep() const { return edit_.replacement_text; }
  const std::string& id() const { return call_.dispatch_id; }

  const GuardCall& call_;
  EditUnderReview& edit_;
  // Empty until line_gates has run.
  LineContext line_;
  // True once a changed list marker has been accepted as a repair. It is never set back, which is
  // sound because each runner serves one edit.
  bool marker_repair_ = false;
};

}  // namespace

// An empty list prints as [], so a log line still shows that one side had no numbers.
std::string numeric_list_text(const std::vector<std::u32string>& components) {
  std::string out = "[";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += ", ";
    out += base::text_shape(components[i]);
  }
  out += ']';
  return out;
}

// The runner is a temporary that ends with this call; what remains is the verdict and a possibly
// changed replacement in the edit.
bool pass_safety_gates(const GuardCall& call, EditUnderReview& edit) { return GateRun(call, edit).run(); }

}  // namespace corvane::guard
