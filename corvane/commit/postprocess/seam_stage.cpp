// The third stage of `process`: with its own text clean, the commit is
// settled against the text already on screen: line breaks folded across
// the seam, a period a break asks for, a mark carried over a forced cut,
// the prefix action (keep the space, delete it, or join), doubled and stray
// brackets, conflicting marks at the seam, the back-deletes of a mark
// already typed, the leading space, the same-line sentence boundary and the
// casing of the first word and of units. Three kinds of commit are dropped
// here: line breaks the typed text already ends with, a lone spoken mark
// the previous cut already placed, and a bracket already on screen.
//
// Only the break fold, the period before a break and the seam mark move
// the command positions at once; the other text changes reach them through
// the closing stage's remap, apart from the clause-mark collapse, which
// first carries them onto its text and then moves them itself.
#include <algorithm>
#include <string>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/back_delete.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/commit/postprocess/first_word_casing.h"
#include "corvane/commit/postprocess/list_markers.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/commit/postprocess/same_line_boundary.h"
#include "corvane/commit/postprocess/seam_joins.h"
#include "corvane/commit/postprocess/unvoiced_marks.h"
#include "corvane/text/text_spacing.h"

namespace corvane {
namespace {

namespace uc = base::unicode;
using postprocess::logger;

bool starts_with_digit(std::u32string_view text) {
  const std::u32string_view body = uc::lstrip(text);
  return !body.empty() && uc::is_decimal_digit(body.front());
}

}  // namespace

bool CommitPostProcessor::join_seam(InjectCommit& commit, Work& work) {
  namespace pp = postprocess;
  const pp::PostprocessTables& t = pp::postprocess_tables();
  const std::u32string& prev = work.prev_tail;
  std::u32string& text = work.current_text;

  // Line breaks are folded across the seam before anything else: a break
  // command committed on its own leaves its breaks typed, and a commit that
  // opens with its own (a list item after "new paragraph") would otherwise
  // put an empty line into the note that nobody dictated and that the same
  // words in one commit never show.
  // A list marker still to come goes in after the commit's leading breaks;
  // with all of them folded away it would land after a later break, so
  // such a commit keeps its breaks.
  const auto marker_keeps_breaks = [&commit](std::u32string_view folded) {
    const bool marked = !commit.list_prefix.empty() || !commit.list_markers.empty();
    return marked && !folded.empty() && !pp::is_line_break_char(folded.front()) &&
           pp::holds_line_break(folded);
  };
  if (std::u32string folded = pp::fold_line_breaks_at_seam(prev, text);
      folded != text && !marker_keeps_breaks(folded)) {
    logger().info("Folding line breaks at the seam of commit {} ({} \u2192 {} chars)", commit.commit_id,
                  text.size(), folded.size());
    if (folded.empty()) {
      // Nothing but breaks the typed text already ends with.
      logger().debug("Skipping commit {}: only line breaks already on screen", commit.commit_id);
      return false;
    }
    text = std::move(folded);
    remap_onto_current(work);
  }

  if (!no_auto_punctuation) {
    pp::BreakPeriod period = pp::ensure_period_before_structural_break(prev, text);
    if (period.text != text || period.delete_count != 0) {
      ++pause_period_restored;
      logger().info("Inserting sentence period before structural break on commit {} ({} \u2192 {} chars)",
                    commit.commit_id, text.size(), period.text.size());
      text = std::move(period.text);
      if (period.delete_count != 0 && commit.delete_preceding_count == 0) {
        commit.delete_preceding_count = period.delete_count;
        commit.delete_preceding_char = period.delete_char;
      }
      remap_onto_current(work);
    }
  }

  if (const std::u32string& mark = commit.seam_leading_mark; !mark.empty()) {
    std::u32string marked = pp::prepend_seam_mark(prev, text, mark);
    if (marked != text) {
      const std::string label = base::u32_to_utf8(mark);
      auto& counts = *seam_mark_prepended;
      auto counted = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == label; });
      if (counted == counts.end()) counted = counts.insert(counts.end(), {label, 0});
      ++counted->second;
      logger().info("Leading commit {} with seam mark {} carried over the cut", commit.commit_id,
                    base::repr_text(label));
      text = std::move(marked);
      remap_onto_current(work);
    }
  }

  text = pp::strip_double_completion(prev, text, commit, last_word_completion_);
  if (commit.prefix_action == PrefixAction::JOIN_PREVIOUS && !pp::should_honor_join_previous(prev, text)) {
    logger().info("Overriding join_previous \u2192 keep_space for {}", commit.commit_id);
    commit.prefix_action = PrefixAction::KEEP_SPACE;
  }
  if (!prev.empty() && t.DECIMAL_TAIL.search(uc::rstrip(prev)) && starts_with_digit(text) &&
      !pp::looks_like_leading_numbered_list_item(prev, text)) {
    logger().info("Cross-commit decimal join ({})", commit.commit_id);
    commit.prefix_action = PrefixAction::JOIN_PREVIOUS;
  }
  if (!prev.empty() && t.DIGIT_SLASH_TAIL.search(prev) && t.LEADING_DIGIT.match_at(text, 0)) {
    logger().info("Cross-commit digit-slash join ({})", commit.commit_id);
    commit.prefix_action = PrefixAction::JOIN_PREVIOUS;
  }
  if (!prev.empty() && t.DIGIT_COLON_TAIL.search(uc::rstrip(prev)) && starts_with_digit(text)) {
    logger().info("Cross-commit digit-colon join ({})", commit.commit_id);
    commit.prefix_action = PrefixAction::JOIN_PREVIOUS;
  }
  // The stitching's join requests are honoured only here, after the check
  // above, which refuses a text opening with "/" ("/90", "/kg/min").
  if (work.rate_join || work.unit_join || work.over_join || work.notation_join) {
    commit.prefix_action = PrefixAction::JOIN_PREVIOUS;
  }

  const bool lone_mark = pp::is_lone_spoken_mark(text, &work.curr_formatted);
  if (const std::u32string& cut_mark = commit.previous_cut_placed_mark;
      !cut_mark.empty() && lone_mark && uc::strip(text) == cut_mark && uc::rstrip(prev).ends_with(cut_mark)) {
    logger().info("Skipping commit {}: lone spoken {} duplicates previous shadow cut_mark", commit.commit_id,
                  base::repr_text(base::u32_to_utf8(cut_mark)));
    return false;
  }
  if (!lone_mark) text = pp::collapse_boundary_periods(prev, text);

  const std::u32string& seam_tail = injected_tail_.empty() ? prev : injected_tail_;
  std::u32string undoubled = pp::drop_bracket_doubled_at_seam(seam_tail, text);
  if (undoubled != text && uc::strip(undoubled).empty()) {
    logger().debug("Skipping commit {}: only a bracket already on screen", commit.commit_id);
    return false;
  }
  text = std::move(undoubled);
  text = pp::strip_leading_punct_after_open_bracket(seam_tail, text);
  text = pp::normalize_punct_before_close_bracket(text);
  text = pp::resolve_punctuation_conflict(prev, text, commit,
                                          {.curr_formatted = &work.curr_formatted,
                                           .prev_trailing_is_command = last_commit_trailing_punct_is_command_,
                                           .prev_is_command = last_commit_is_command_,
                                           .injected_tail = injected_tail_});
  text = pp::normalize_leading_punctuation_spacing(text);
  if (!work.command_positions.empty()) {
    // The steps since the seam mark moved no positions; the collapse needs
    // them on the text it works on.
    remap_onto_current(work);
    auto [collapsed, positions] = pp::collapse_clause_mark_before_stop_tracked(text, work.command_positions);
    work.command_positions = std::move(positions);
    if (collapsed != text) {
      text = std::move(collapsed);
      work.curr_formatted = FormattedText{.text = text, .command_positions = work.command_positions};
    }
  } else {
    text = pp::collapse_clause_mark_before_stop(text);
  }
  text = ensure_label_separator_word_spacing(text);

  const bool opened_delete = pp::configure_delete_punct_before_open_bracket(commit, seam_tail, text);
  const bool joiner_delete =
      pp::configure_delete_punct_before_command_joiner(commit, seam_tail, text, &work.curr_formatted);
  text = pp::configure_move_or_strip_punct_before_close_bracket(
      commit, seam_tail, text, last_commit_trailing_punct_is_command_, stream_sentence_punct_is_real());
  text = pp::configure_strip_pause_mark_before_closing_quote(commit, seam_tail, text,
                                                             last_commit_trailing_punct_is_command_);
  const bool shorthand_delete = pp::configure_strip_punct_before_medication_shorthand(
      commit, seam_tail, text, last_commit_trailing_punct_is_command_);

  if (commit.prefix_action == PrefixAction::JOIN_PREVIOUS || commit.prefix_action == PrefixAction::DELETE_SPACE) {
    text = std::u32string(pp::strip_spaces_and_tabs_left(text));
    // A mark deleted before a bracket, joiner or shorthand leaves the word
    // before it, which keeps its space.
    if (opened_delete || joiner_delete || shorthand_delete) text.insert(text.begin(), U' ');
  } else if (pp::needs_leading_space(prev, text)) {
    text.insert(text.begin(), U' ');
  }

  text = resolve_same_line_boundary(commit, prev, text);
  text = pp::apply_first_word_casing(commit, tail_after_delete(prev, commit), text, no_auto_punctuation);
  text = pp::fix_unit_casing(text);
  text = pp::configure_conjunction_continuation(commit, seam_tail, text, last_commit_trailing_punct_is_command_);
  return true;
}

std::u32string CommitPostProcessor::resolve_same_line_boundary(const InjectCommit& commit,
                                                               std::u32string_view prev_text,
                                                               std::u32string_view final_text) {
  namespace pp = postprocess;
  if (no_auto_punctuation || commit.casing_owned_by_model || commit.at_ambiguous_boundary) {
    return std::u32string(final_text);
  }
  switch (pp::classify_same_line_boundary(prev_text, final_text)) {
    case pp::SameLineBoundary::NEW_SENTENCE:
      return std::u32string(final_text);
    case pp::SameLineBoundary::CONTINUE: {
      std::u32string lowered = pp::lowercase_continuation_head(final_text);
      if (lowered != final_text) count_boundary("continue_lowercased");
      return lowered;
    }
    case pp::SameLineBoundary::UNKNOWN:
      break;
  }
  std::u32string periodised = pp::ensure_period_before_new_sentence(prev_text, final_text);
  count_boundary(periodised != final_text ? "fallback_new_sentence" : "left_as_is");
  return periodised;
}

}  // namespace corvane
