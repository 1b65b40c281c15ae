#pragma once
// The list visible at the caret. The live list tracker forgets its list at
// every push-to-talk session, but the list it rendered stays in the
// document; reading the text before the caret tells whether the caret sits
// in a numbered or bulleted list and at which item, so that a spoken "next
// item" continues that list instead of restarting at 1 or staying literal.
//
// Only the end of the text is read: the caret's line, the line above it when
// the caret stands on a fresh empty line, and, under an editor's bare "1.",
// the lines above up to the last numbered item. No state, no logging; a
// tracker handed in changes only through its `seed`.
#include <optional>
#include <string_view>

#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/list_tracker.h"

namespace corvane {

// The list the caret is in. `last_number` is the last item's number as the
// document shows it (at least 1); bullet lists always report 1.
struct ListSeed {
  ListStyle style = ListStyle::NUMBERED;
  int last_number = 1;

  bool operator==(const ListSeed&) const = default;
};

// The list the caret's line belongs to, or none when the caret is in prose.
// The caret stands at the end of `text_before`. Its line is the text after
// the last line break, or the line above when that is blank (the break a
// spoken "new line" leaves); two breaks are a paragraph, out of the list.
// A line is an item when it opens (after spaces and tabs) with "\u2022", "-"
// or a number and "." or ")" not followed by a digit, then a space or tab
// and text, or nothing more. A number above kMaxListItemNumber, like 0, is
// no item. A bare numbered marker is an editor's auto-numbering restarting:
// the numbered item above it, across other bare markers, wins. CR LF and a
// lone CR break lines like LF.
std::optional<ListSeed> infer_list_seed(std::u32string_view text_before);

// Seeds an idle tracker from the list at the caret; an active tracker, or a
// caret in prose, is left alone.
void adopt_visible_list(ListSeedTarget& tracker, std::u32string_view text_before);

// Before a NEXT reaches an idle tracker, lets the visible list seed it, so
// that an ungated "next number" continues the list on screen instead of
// restarting at 1. Any other command starts or ends its own list: no seed.
void continue_visible_list_on_next(ListSeedTarget& tracker, std::u32string_view text_before,
                                   const ListCommand& command);

// Applies one list command that a pending buffer staged ("next", "next:7"),
// letting the visible list seed an idle tracker before a NEXT. A string that
// does not parse changes nothing and gives false.
bool apply_staged_list_action(ListStateTracker& tracker, std::u32string_view text_before, std::string_view staged);

}  // namespace corvane
