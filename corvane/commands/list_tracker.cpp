/*
 * Turns list commands into the markers that dictated text carries, as a state machine over style,
 * open flag, item number and pending prefix. Starts, bullets and next commands go through open_at,
 * which sets the first three and formats the fourth; consume_prefix then hands the marker out
 * once. Literal markers and seeds move the same state without arming a prefix, because their item
 * is already in the text. expand_sentinels runs the same steps on a tracker of its own.
 */
#include "corvane/commands/list_tracker.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/regex.h"
#include "base/utf.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.commands.list_tracker");
  return log;
}

// Both directions of the wire mapping read this table. A new style needs a row here and a case in
// format_prefix; without the row its wire value is empty.
constexpr std::array<std::pair<ListStyle, std::string_view>, 3> kStyleWire{{
    {ListStyle::NUMBERED, "numbered"},
    {ListStyle::BULLET_DOT, "bullet_dot"},
    {ListStyle::BULLET_DASH, "bullet_dash"},
}};

const base::Regex& sentinel_re() {
  static const base::Regex re(SENTINEL_PATTERN);
  return re;
}

bool is_item_number(int n) { return n > 0 && n <= kMaxListItemNumber; }

}  // namespace

std::string_view wire_value(ListStyle style) {
  for (const auto& [member, wire] : kStyleWire) {
    if (member == style) return wire;
  }
  return {};
}

std::optional<ListStyle> parse_list_style(std::string_view wire) {
  for (const auto& [member, value] : kStyleWire) {
    if (value == wire) return member;
  }
  return std::nullopt;
}

std::u32string ListStateTracker::expand_sentinels(std::u32string_view text, const std::optional<ListSnapshot>& from) {
  // One renderer serves the whole text, so each sentinel builds on those before it: from an open
  // numbered list at 2, two plain NEXT sentinels give "3. " and "4. ".
  ListStateTracker renderer;
  if (from) {
    renderer.style_ = from->style;
    renderer.active_ = from->active;
    renderer.current_number_ = from->current_number;
  }
  return sentinel_re().replace(text, [&renderer](const base::Match& match) {
    // Every match of the pattern is exactly one sentinel, so it always reads.
    if (const auto command = ListCommand::from_sentinel(match.str())) renderer.process_command(*command);
    return renderer.consume_prefix();
  });
}

void ListStateTracker::open_at(ListStyle style, int number) {
  style_ = style;
  active_ = true;
  current_number_ = number;
  // Comes after style_ is set, because format_prefix reads it.
  pending_prefix_ = format_prefix(number);
}

void ListStateTracker::process_action(ListAction action, std::optional<int> number) {
  switch (action) {
    case ListAction::START_NUMBERED:
    case ListAction::START_BULLET_DOT:
    case ListAction::START_BULLET_DASH: {
      const ListStyle style = action == ListAction::START_NUMBERED     ? ListStyle::NUMBERED
                              : action == ListAction::START_BULLET_DOT ? ListStyle::BULLET_DOT
                                                                       : ListStyle::BULLET_DASH;
      open_at(style, 1);
      logger().info("List started (style={})", wire_value(style_));
      return;
    }
    case ListAction::ENSURE_BULLET_DOT:
      // Only an open dot list is continued. An open numbered or dash list gives way to a new dot
      // list at 1, and `number` is not read here.
      if (active_ && style_ == ListStyle::BULLET_DOT) {
        open_at(style_, current_number_ + 1);
        logger().debug("Bullet list item {} (style={})", current_number_, wire_value(style_));
      } else {
        open_at(ListStyle::BULLET_DOT, 1);
        logger().info("Bullet list started via ENSURE_BULLET_DOT (style={})", wire_value(style_));
      }
      return;
    case ListAction::NEXT:
      if (active_) {
        // From item 4 of a numbered list, a plain NEXT gives "5. " and NEXT with 9 gives "9. "; in
        // a dot list both step the count to 5.
        open_at(style_, continuation_item(number));
        logger().debug("List item {} (style={}, spoken={})", current_number_, wire_value(style_),
                       number ? std::to_string(*number) : std::string("None"));
      } else {
        // A spoken number asks for a numbered item even after a bullet list;
        // without one the list reopens in the style it last had.
        open_at(number ? ListStyle::NUMBERED : style_, number ? std::max(*number, 1) : 1);
        logger().info("List auto-started via NEXT at {} (style={})", current_number_, wire_value(style_));
      }
      return;
    case ListAction::END:
      // Logged before the fields are cleared, or the count would read 0. An end without an open
      // list takes this path too.
      logger().info("List ended after {} items (style={})", current_number_, wire_value(style_));
      active_ = false;
      current_number_ = 0;
      pending_prefix_.reset();
      return;
  }
}

int ListStateTracker::continuation_item(std::optional<int> spoken) const {
  // In a numbered list the spoken number is authoritative: it may jump either
  // way and recovers from a marker the tracker never saw. In a bullet list a
  // numeral is content.
  if (spoken && style_ == ListStyle::NUMBERED) return *spoken;
  return current_number_ + 1;
}

void ListStateTracker::adopt_literal_item(int number) {
  if (!is_item_number(number)) return;
  if (active_ && style_ != ListStyle::NUMBERED) return;
  style_ = ListStyle::NUMBERED;
  active_ = true;
  current_number_ = number;
  // The text already shows its own marker, so a pending one would double it. After a literal "4.",
  // a plain NEXT renders "5. ".
  pending_prefix_.reset();
  logger().info("List synced to literal item {}", number);
}

void ListStateTracker::seed(ListStyle style, int last_number) {
  // An open tracker knows more than the document does.
  if (active_ || !is_item_number(last_number)) return;
  style_ = style;
  active_ = true;
  current_number_ = last_number;
  pending_prefix_.reset();
  logger().info("List seeded from document at item {} (style={})", last_number, wire_value(style_));
}

// Clears the prefix as it hands it over, so a second call without a command in between returns the
// empty string.
std::u32string ListStateTracker::consume_prefix() {
  std::u32string taken = pending_prefix_.value_or(std::u32string());
  pending_prefix_.reset();
  return taken;
}

void ListStateTracker::restore_prefix(std::u32string_view prefix) {
  // A pending prefix that is present but empty counts as none and is replaced.
  if (prefix.empty() || (pending_prefix_ && !pending_prefix_->empty())) return;
  pending_prefix_ = std::u32string(prefix);
}

// Since style_ survives, a later NEXT without a number reopens the list in that style. Unlike END,
// this writes no log line.
void ListStateTracker::reset() {
  active_ = false;
  current_number_ = 0;
  pending_prefix_.reset();
}

std::u32string ListStateTracker::format_prefix(int n) const {
  switch (style_) {
    case ListStyle::NUMBERED:
      return base::utf8_to_u32(std::to_string(n)) + U". ";
    case ListStyle::BULLET_DOT:
      return U"\u2022 ";
    case ListStyle::BULLET_DASH:
      return U"- ";
  }
  // Reached only by a value outside the three enumerators, which gets no marker.
  return {};
}

}  // namespace corvane
