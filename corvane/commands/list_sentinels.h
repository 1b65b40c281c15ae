#pragma once
// In-band list sentinels and the list commands they carry.
//
// List voice commands do not type list markers: their replacement text is a
// line feed and a sentinel, a short tag framed by control characters that
// never occur in dictated text. The pending buffer finds, stages and strips
// them; the commit path turns staged commands back into list actions. Every
// function here is pure and may be called from any thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::u32string_view SENTINEL_START = U"\x02" U"LSTART" U"\x03";
inline constexpr std::u32string_view SENTINEL_START_NUMBERED = SENTINEL_START;
inline constexpr std::u32string_view SENTINEL_START_BULLET_DOT = U"\x02" U"LSTART_B" U"\x03";
inline constexpr std::u32string_view SENTINEL_START_BULLET_DASH = U"\x02" U"LSTART_BD" U"\x03";
inline constexpr std::u32string_view SENTINEL_BULLET_SMART = U"\x02" U"LBULLET" U"\x03";
inline constexpr std::u32string_view SENTINEL_NEXT = U"\x02" U"LNEXT" U"\x03";
inline constexpr std::u32string_view SENTINEL_END = U"\x02" U"LEND" U"\x03";
// Opens an item sentinel; the spoken ordinal and the terminator follow.
inline constexpr std::u32string_view SENTINEL_ITEM_PREFIX = U"\x02" U"LITEM" U"\x1f";
inline constexpr std::u32string_view SENTINEL_TERMINATOR = U"\x03";

// Pattern source matching exactly one sentinel: the six fixed sentinels, then
// the item sentinel, whose payload is the pattern's only capture group. Other
// patterns embed this text, so it stays a plain alternation.
inline constexpr std::u32string_view SENTINEL_PATTERN =
    U"\x02" U"LSTART" U"\x03" U"|" U"\x02" U"LSTART_B" U"\x03" U"|" U"\x02" U"LSTART_BD" U"\x03" U"|"
    U"\x02" U"LBULLET" U"\x03" U"|" U"\x02" U"LNEXT" U"\x03" U"|" U"\x02" U"LEND" U"\x03" U"|"
    U"\x02" U"LITEM" U"\x1f" U"([^\\x03]*)\\x03";

enum class ListAction { START_NUMBERED, START_BULLET_DOT, START_BULLET_DASH, ENSURE_BULLET_DOT, NEXT, END };

// "start_numbered", "start_bullet_dot", "start_bullet_dash",
// "ensure_bullet_dot", "next", "end".
std::string_view wire_value(ListAction action);
// Exact match of a wire value; anything else is absent.
std::optional<ListAction> parse_list_action(std::string_view wire);

// Item numbers are bounded: a "number <N>" digit run beyond this is no item
// number (the command then only moves to the next item).
inline constexpr int kMaxListItemNumber = 9999;

// One list command read out of a buffer. `number` is set only by an item
// sentinel whose payload is an ordinal.
struct ListCommand {
  ListAction action = ListAction::NEXT;
  std::optional<int> number;

  bool operator==(const ListCommand&) const = default;

  // The action's wire value, and ":" and the number when there is one
  // ("next", "next:7"); parse_staged reads it back.
  std::string staged() const;
  // A staged string whose part before the first ":" is not exactly an action
  // value gives none; a part after it that is no ordinal gives no number.
  static std::optional<ListCommand> parse_staged(std::string_view staged);
  // `sentinel` must be exactly one sentinel, nothing around it. An item
  // sentinel whose payload is no ordinal is a plain NEXT.
  static std::optional<ListCommand> from_sentinel(std::u32string_view sentinel);
};

// SENTINEL_ITEM_PREFIX, `ordinal` unchanged, SENTINEL_TERMINATOR. Any text is
// accepted, a substitution reference such as "\g<ordinal>" included.
std::u32string item_sentinel(std::u32string_view ordinal);

// True when `text` holds SENTINEL_NEXT or SENTINEL_ITEM_PREFIX: the command
// whose replacement it is advances an open list rather than starting one.
bool is_list_continuation(std::u32string_view text);

// The item number of an item payload: after trimming, 1 to kMaxListItemNumber
// in ASCII digits (leading zeros allowed), or one of the number words "one"
// to "twenty", the tens to "ninety", and "hundred" (any case). Anything else,
// a run of zeros and a longer digit run included, is none.
std::optional<int> parse_spoken_ordinal(std::u32string_view raw);

// The one action `formatted` encodes; with several sentinels a start wins
// over a bullet, a bullet over a continuation, and a continuation over an end.
std::optional<ListAction> detect_action(std::u32string_view formatted);
// A list command read out of a text and where its sentinel starts.
struct LocatedListCommand {
  ListCommand command;
  std::size_t start = 0;

  bool operator==(const LocatedListCommand&) const = default;
};
// Every sentinel of `formatted` as a command, in text order.
std::vector<LocatedListCommand> locate_commands(std::u32string_view formatted);
std::vector<ListCommand> detect_commands(std::u32string_view formatted);
// The actions of detect_commands.
std::vector<ListAction> detect_actions(std::u32string_view formatted);
// `text` with every sentinel (item payloads included) removed; the line feeds
// before them stay.
std::u32string strip_sentinels(std::u32string_view text);

}  // namespace corvane

template <>
struct std::hash<corvane::ListCommand> {
  std::size_t operator()(const corvane::ListCommand& command) const noexcept;
};
