/*
 * Turns the verdict stored on a turn's audio clock into a mark on the commit, counter updates and
 * a log line. The caller supplies both the tally and the function that writes the mark, so the
 * same steps serve commits with and without provenance.
 */
#include "corvane/cutmarks/turn_cut_judgement.h"

#include <fmt/format.h>

#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/cutmarks/cut_mark_verdict.h"

namespace corvane {
namespace {

template <typename Value>
std::string or_none(const std::optional<Value>& value) {
  return value ? fmt::format("{}", *value) : std::string("None");
}

}  // namespace

const base::log::Logger& cut_mark_logger() {
  static const base::log::Logger log("corvane.cut_mark_coordinator");
  return log;
}

// Absent optionals are printed as None so that the line keeps all its fields, and the score is
// rounded to two decimals, 0.876 becoming 0.88. The commit appears by its id alone.
std::string verdict_log_line(const TurnAudioClock& clock, std::optional<std::int64_t> turn_order,
                             const ProxyCutMark& verdict, std::string_view action, const InjectCommit& commit) {
  const std::string mark = verdict.mark ? base::repr_text(base::u32_to_utf8(*verdict.mark)) : std::string("None");
  const std::string score = verdict.score ? fmt::format("{:.2f}", *verdict.score) : std::string("None");
  return fmt::format(
      "cut_mark turn={} forced={} cut={} covered={} outcome={} mark={} score={} how={} offset_ms={} action={} "
      "commit={}",
      or_none(turn_order), clock.forced() ? 1 : 0, or_none(clock.cut_ms()), verdict.covered ? 1 : 0, verdict.outcome,
      mark, score, or_none(verdict.how), or_none(verdict.offset_ms), action, commit.commit_id);
}

// The cut is counted before anything can return, so a turn without a verdict still raises
// `cut_turns`, though it logs nothing. A matched comma that gets inserted adds one each to
// `cut_turns`, `cut_inserted` and the comma's "inserted" count. Logging comes last because the
// line reports the action taken.
std::string judge_turn_cut(InjectCommit& commit, const TurnAudioClock& clock, std::optional<std::int64_t> turn_order,
                           CutMarkTally& tally, const TrailingMarkApplier& apply_mark) {
  ++tally.cut_turns;
  if (!clock.cut_mark) {
    ++tally.cut_no_verdict;
    return std::string(ACTION_NONE);
  }
  const ProxyCutMark& verdict = *clock.cut_mark;
  tally.count_verdict(verdict);
  std::string action(ACTION_NONE);
  if (verdict.is_match()) {
    action = apply_mark(commit, *verdict.mark);
    tally.count_action(action);
    tally.count_matched_mark(*verdict.mark, action);
  }
  cut_mark_logger().info("{}", verdict_log_line(clock, turn_order, verdict, action, commit));
  return action;
}

// False without a verdict, and also for a "no_mark" that did not cover the cut, since that says
// nothing about what followed the last word.
bool shadow_heard_no_mark(const std::optional<ProxyCutMark>& verdict) {
  return verdict && verdict->outcome == OUTCOME_NO_MARK && verdict->covered;
}

}  // namespace corvane
