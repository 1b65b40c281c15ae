#pragma once
// The state of a dictated list: which style the open list has, whether one
// is open, the item last rendered, and the marker ("2. ") that the next
// committed chunk carries. The tracker is a pure state machine driven by the
// list commands of list_sentinels.h; it writes log lines and nothing else,
// and takes no lock (its owner keeps its callers from overlapping).
#include <optional>
#include <string>
#include <string_view>

#include "corvane/commands/list_sentinels.h"

namespace corvane {

// The visual style of the items. NUMBERED renders "1. ", "2. "; BULLET_DOT
// a bullet U+2022 and a space; BULLET_DASH "- ". The bullet styles count
// their items without showing the count.
enum class ListStyle { NUMBERED, BULLET_DOT, BULLET_DASH };

// "numbered", "bullet_dot", "bullet_dash" (what log lines show).
std::string_view wire_value(ListStyle style);
std::optional<ListStyle> parse_list_style(std::string_view wire);

// A frozen view of a tracker: style, open flag, current item number. The
// pending prefix is not part of it.
struct ListSnapshot {
  ListStyle style = ListStyle::NUMBERED;
  bool active = false;
  int current_number = 0;

  bool operator==(const ListSnapshot&) const = default;
};

// What the list continuation gate and the caret's list context need of a
// tracker: whether a list is live, and a way to make an idle tracker take up
// a list already on screen.
class ListSeedTarget {
 public:
  virtual ~ListSeedTarget() = default;
  virtual bool is_active() const = 0;
  // Makes an idle tracker continue a `style` list after item `last_number`;
  // an open tracker, or a number outside 1..kMaxListItemNumber, is left as
  // it is.
  virtual void seed(ListStyle style, int last_number) = 0;
};

class ListStateTracker : public ListSeedTarget {
 public:
  // Idle, NUMBERED, item 0, no prefix.
  ListStateTracker() = default;

  bool is_active() const override { return active_; }
  // Open and NUMBERED: the open list renders numbered markers.
  bool is_numbered_active() const { return active_ && style_ == ListStyle::NUMBERED; }
  // The pending prefix, left in place.
  const std::optional<std::u32string>& pending_prefix() const { return pending_prefix_; }
  ListSnapshot snapshot() const { return {style_, active_, current_number_}; }

  // `text` with each sentinel replaced by the prefix it produces on a fresh
  // tracker started from `from` (its style, open flag and number; no
  // prefix). An end sentinel renders as nothing; everything else, the line
  // feeds the commands left included, is unchanged. No live tracker is read
  // or changed.
  static std::u32string expand_sentinels(std::u32string_view text, const std::optional<ListSnapshot>& from = {});

  void process_command(const ListCommand& command) { process_action(command.action, command.number); }
  // One step of the state machine. A start always opens a new list at 1 in
  // its style; a bullet opens a dot list unless one is open, where it is
  // the next item; a next continues the open list (a spoken number is the
  // item in a numbered list, content in a bullet list) or opens one; an end
  // closes the list, keeping its style. Every step but the end leaves the
  // prefix of the new item pending, replacing one nobody consumed.
  void process_action(ListAction action, std::optional<int> number = std::nullopt);

  // Follows a numbered marker the text already carries literally ("1."
  // written by the recogniser): an idle tracker, or an open numbered list,
  // stands at `number` with no pending prefix. Inside a bullet list a
  // numeral is content; a number outside 1..kMaxListItemNumber is ignored.
  void adopt_literal_item(int number);
  void seed(ListStyle style, int last_number) override;

  // Takes the pending prefix (the empty string when there is none).
  std::u32string consume_prefix();
  // Re-arms a prefix that was consumed but never typed, unless `prefix` is
  // empty or a later command already left a fresher one pending.
  void restore_prefix(std::u32string_view prefix);
  // Idle, item 0, no prefix; the style is kept.
  void reset();

 private:
  int continuation_item(std::optional<int> spoken) const;
  std::u32string format_prefix(int n) const;
  void open_at(ListStyle style, int number);

  ListStyle style_ = ListStyle::NUMBERED;
  bool active_ = false;
  int current_number_ = 0;
  std::optional<std::u32string> pending_prefix_;
};

}  // namespace corvane
