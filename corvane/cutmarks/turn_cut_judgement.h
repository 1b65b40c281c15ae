#pragma once
// At the end of a turn: gives the turn's last commit the trailing mark the
// shadow stream heard at the turn's cut, counts the cut, its verdict and
// the action, and logs one line (no transcript text). Keeps nothing
// between calls, so the live press and a stopped press whose final comes
// late count a cut the same way, each into its own tally. Event loop only.
#include <cstdint>
#include <optional>
#include <string>

#include "base/log.h"
#include "corvane/cutmarks/cut_mark_placement.h"
#include "corvane/cutmarks/cut_mark_tally.h"
#include "corvane/records/models.h"

namespace corvane {

// The logger of the cut-mark coordination, "corvane.cut_mark_coordinator".
const base::log::Logger& cut_mark_logger();

// "none" unless the clock's verdict is a match; else what `apply_mark`
// returned for the verdict's mark.
std::string judge_turn_cut(InjectCommit& commit, const TurnAudioClock& clock, std::optional<std::int64_t> turn_order,
                           CutMarkTally& tally, const TrailingMarkApplier& apply_mark = apply_trailing_mark);

// The shadow covered the cut, found the final's last words and heard no
// mark after them: a covered "no_mark".
bool shadow_heard_no_mark(const std::optional<ProxyCutMark>& verdict);

// The verdict's log line.
std::string verdict_log_line(const TurnAudioClock& clock, std::optional<std::int64_t> turn_order,
                             const ProxyCutMark& verdict, std::string_view action, const InjectCommit& commit);

}  // namespace corvane
