#pragma once
// What a Tab does while the probe holds the key: the focused field probed
// (the last field that had text when the focus drifted to one without) and,
// when asked, its next bracketed placeholder selected, cycling with Tab and
// back with Shift+Tab; or the background-edit rehearsal with the stored
// target and replacement. Runs on the automation thread; the key handler
// only takes the busy flag and queues it.
#include <vector>

#include "runner/text_automation/probe/probe_reads.h"
#include "runner/text_automation/probe/probe_state.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::text_automation {

struct AutomationContext;

// The placeholder a Tab goes to from the selection [selection_start,
// selection_end) (-1: none): the one after (before, backwards) a
// placeholder that is exactly selected, wrapping; else the nearest, ties to
// the highest index forwards and the lowest backwards. -1 for none.
int PickPlaceholder(const std::vector<BracketPlaceholder>& placeholders, int selection_start, int selection_end,
                    bool backwards);

// The answer of one Tab (sent as "onTabProbe").
uiruntime::ChannelMap RunProbeTab(ProbeState& state, AutomationContext& context, bool shift);

}  // namespace runner::text_automation
