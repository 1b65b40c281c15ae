// The first stage of `process`: the commit is re-formatted with the tail as
// context, and what the commit seam cut in two (units, rates, ranges,
// doses, numerals, notations, ratios, list markers) is stitched against the
// typed text with back-deletes and join requests. It never drops a commit.
#include <string>

#include "base/text_forms.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/commit/postprocess/cross_commit_seams.h"
#include "corvane/commit/postprocess/list_markers.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/unvoiced_marks.h"
#include "corvane/format/notation/seam.h"

namespace corvane {
namespace {

using postprocess::logger;

std::string positions_text(const std::optional<FormattedText>& formatted) {
  if (!formatted) return "none";
  std::string out = "[";
  for (const std::int64_t p : formatted->command_positions) {
    if (out.size() > 1) out += ", ";
    out += std::to_string(p);
  }
  return out + "]";
}

// A positive back-delete replaces any earlier one and types the commit
// flush where the delete ended.
void apply_back_delete(InjectCommit& commit, int count) {
  if (count <= 0) return;
  commit.delete_preceding_count = count;
  commit.prefix_action = PrefixAction::DELETE_SPACE;
}

}  // namespace

std::u32string CommitPostProcessor::normalize_leading_numbered_list_marker(std::u32string_view prev_tail,
                                                                          std::u32string_view text) const {
  return postprocess::normalize_leading_numbered_list_marker(prev_tail, text, numbered_list_is_open());
}

CommitPostProcessor::Work CommitPostProcessor::reformat_and_stitch(InjectCommit& commit) const {
  namespace pp = postprocess;
  Work work;
  work.prev_tail = injected_tail_;
  const std::u32string& prev = work.prev_tail;
  logger().debug("PP-ENTRY {} [prev_len={}, prev_trailing_cmd={}, prev_is_cmd={}, text_len={}, cmd_pos={}, is_cmd={}]",
                 commit.commit_id, prev.size(), base::bool_text(last_commit_trailing_punct_is_command_),
                 base::bool_text(last_commit_is_command_), commit.final_text.size(), positions_text(commit.formatted),
                 base::bool_text(commit.is_command_produced));

  // A period the recogniser put before a lower-case continuation goes,
  // unless the speaker said "period"; the commit's own voiced marks are
  // protected only while its positions still describe its text.
  work.raw_text = commit.final_text;
  if (!commit.spoken_period) {
    std::set<std::int64_t> voiced;
    if (commit.formatted && !commit.formatted->command_positions.empty()) {
      if (commit.formatted->text == commit.final_text) {
        voiced = commit.formatted->command_positions;
      } else {
        logger().debug(
            "voiced positions stale for commit={} (formatted {} chars, text {} chars); pause demotion runs "
            "unprotected",
            commit.commit_id.empty() ? std::string("?") : commit.commit_id, commit.formatted->text.size(),
            commit.final_text.size());
      }
    }
    work.raw_text = pp::demote_in_commit_pause_periods(work.raw_text, voiced);
  }

  const FormattedText reformatted = format_with_fallback(work.raw_text, prev);
  work.current_text = reformatted.text;

  // The cross-commit conversions, each on the text the one before left and
  // all against the tail as it stood on entry.
  pp::SeamDelete spelled_one = pp::apply_cross_commit_spelled_one(prev, work.current_text);
  work.current_text = std::move(spelled_one.text);
  apply_back_delete(commit, spelled_one.delete_count);

  pp::SeamJoin unit = pp::apply_cross_commit_unit_conversion(prev, work.current_text);
  work.current_text = std::move(unit.text);
  work.unit_join = unit.join;

  pp::SeamJoin rate = pp::apply_cross_commit_compound_rate_conversion(prev, work.current_text);
  work.current_text = std::move(rate.text);
  work.rate_join = rate.join;

  if (!work.rate_join) {
    pp::SeamDelete per = pp::apply_cross_commit_trailing_per_rate(prev, work.current_text);
    work.current_text = std::move(per.text);
    apply_back_delete(commit, per.delete_count);
  }

  pp::SeamDelete range = pp::apply_cross_commit_range_conversion(prev, work.current_text);
  work.current_text = std::move(range.text);
  apply_back_delete(commit, range.delete_count);

  pp::SeamDelete dose = pp::apply_cross_commit_dose_multiplier(prev, work.current_text);
  work.current_text = std::move(dose.text);
  apply_back_delete(commit, dose.delete_count);

  work.current_text = pp::apply_cross_commit_clinical_numeral(prev, work.current_text);

  // The seam repairs below act only where no back-delete is asked yet: two
  // deletes cannot both run against the same typed text.
  if (commit.delete_preceding_count == 0) {
    notation::SeamNormalization seam = notation::apply_seam_normalization(prev, work.current_text);
    work.current_text = std::move(seam.new_text);
    if (seam.delete_preceding_count > 0) {
      apply_back_delete(commit, seam.delete_preceding_count);
      logger().info("Cross-commit notation: delete {}", seam.delete_preceding_count);
    } else if (seam.should_join_previous) {
      work.notation_join = true;
      logger().info("Cross-commit notation: tight join");
    }
  }
  if (commit.delete_preceding_count == 0) {
    pp::SeamDelete over = pp::apply_cross_commit_trailing_over_slash(prev, work.current_text);
    work.current_text = std::move(over.text);
    if (over.delete_count > 0) {
      apply_back_delete(commit, over.delete_count);
    } else {
      pp::SeamJoin leading = pp::apply_cross_commit_leading_over_slash(prev, work.current_text);
      work.current_text = std::move(leading.text);
      work.over_join = leading.join;
    }
  }
  if (commit.delete_preceding_count == 0) {
    pp::SeamDelete split = pp::apply_cross_commit_split_unit(prev, work.current_text);
    work.current_text = std::move(split.text);
    apply_back_delete(commit, split.delete_count);
  }

  work.current_text = normalize_leading_numbered_list_marker(prev, work.current_text);
  work.literal_list_item_number = pp::leading_literal_list_item_number(prev, work.current_text);

  // The re-format's own positions index its text, which the conversions may
  // have rewritten since: they are carried onto the current text first.
  work.command_positions = pp::build_command_positions(commit, work.current_text);
  const std::set<std::int64_t> reformat_positions =
      reformatted.text == work.current_text
          ? reformatted.command_positions
          : remap_command_positions(reformatted.text, reformatted.command_positions, work.current_text);
  work.command_positions.insert(reformat_positions.begin(), reformat_positions.end());

  auto [stripped, positions] =
      pp::strip_unvoiced_punct_before_medication_shorthand(work.current_text, work.command_positions);
  work.current_text = std::move(stripped);
  work.command_positions = std::move(positions);
  work.curr_formatted = FormattedText{.text = work.current_text, .command_positions = work.command_positions};
  return work;
}

}  // namespace corvane
