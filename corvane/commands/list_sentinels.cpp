#include "corvane/commands/list_sentinels.h"

#include <array>
#include <utility>

#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane {
namespace {

constexpr std::array<std::pair<std::u32string_view, ListAction>, 6> kSentinelActions{{
    {SENTINEL_START, ListAction::START_NUMBERED},
    {SENTINEL_START_BULLET_DOT, ListAction::START_BULLET_DOT},
    {SENTINEL_START_BULLET_DASH, ListAction::START_BULLET_DASH},
    {SENTINEL_BULLET_SMART, ListAction::ENSURE_BULLET_DOT},
    {SENTINEL_NEXT, ListAction::NEXT},
    {SENTINEL_END, ListAction::END},
}};

constexpr std::array<std::pair<ListAction, std::string_view>, 6> kActionWire{{
    {ListAction::START_NUMBERED, "start_numbered"},
    {ListAction::START_BULLET_DOT, "start_bullet_dot"},
    {ListAction::START_BULLET_DASH, "start_bullet_dash"},
    {ListAction::ENSURE_BULLET_DOT, "ensure_bullet_dot"},
    {ListAction::NEXT, "next"},
    {ListAction::END, "end"},
}};

constexpr std::array<std::pair<std::u32string_view, int>, 28> kSpokenOrdinals{{
    {U"one", 1},        {U"two", 2},        {U"three", 3},     {U"four", 4},      {U"five", 5},
    {U"six", 6},        {U"seven", 7},      {U"eight", 8},     {U"nine", 9},      {U"ten", 10},
    {U"eleven", 11},    {U"twelve", 12},    {U"thirteen", 13}, {U"fourteen", 14}, {U"fifteen", 15},
    {U"sixteen", 16},   {U"seventeen", 17}, {U"eighteen", 18}, {U"nineteen", 19}, {U"twenty", 20},
    {U"thirty", 30},    {U"forty", 40},     {U"fifty", 50},    {U"sixty", 60},    {U"seventy", 70},
    {U"eighty", 80},    {U"ninety", 90},    {U"hundred", 100},
}};

constexpr char kStagedNumberSeparator = ':';

const base::Regex& sentinel_re() {
  static const base::Regex re(SENTINEL_PATTERN);
  return re;
}

const base::Regex& item_sentinel_re() {
  // SENTINEL_ITEM_PREFIX, the payload group, the terminator.
  static const base::Regex re(U"\x02" U"LITEM" U"\x1f" U"([^\\x03]*)\\x03");
  return re;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

std::string_view wire_value(ListAction action) {
  for (const auto& [member, wire] : kActionWire) {
    if (member == action) return wire;
  }
  return {};
}

std::optional<ListAction> parse_list_action(std::string_view wire) {
  for (const auto& [member, value] : kActionWire) {
    if (value == wire) return member;
  }
  return std::nullopt;
}

std::string ListCommand::staged() const {
  std::string out(wire_value(action));
  if (number) {
    out += kStagedNumberSeparator;
    out += std::to_string(*number);
  }
  return out;
}

std::optional<ListCommand> ListCommand::parse_staged(std::string_view staged) {
  const auto colon = staged.find(kStagedNumberSeparator);
  const std::string_view head = staged.substr(0, colon);
  const std::string_view tail = colon == std::string_view::npos ? std::string_view{} : staged.substr(colon + 1);
  const auto action = parse_list_action(head);
  if (!action) return std::nullopt;
  ListCommand command{*action, std::nullopt};
  if (!tail.empty()) command.number = parse_spoken_ordinal(base::utf8_to_u32(tail));
  return command;
}

std::optional<ListCommand> ListCommand::from_sentinel(std::u32string_view sentinel) {
  for (const auto& [text, action] : kSentinelActions) {
    if (text == sentinel) return ListCommand{action, std::nullopt};
  }
  const auto match = item_sentinel_re().full_match(sentinel);
  if (!match) return std::nullopt;
  return ListCommand{ListAction::NEXT, parse_spoken_ordinal(match->str(1))};
}

std::u32string item_sentinel(std::u32string_view ordinal) {
  std::u32string out(SENTINEL_ITEM_PREFIX);
  out += ordinal;
  out += SENTINEL_TERMINATOR;
  return out;
}

bool is_list_continuation(std::u32string_view text) {
  return text.find(SENTINEL_NEXT) != std::u32string_view::npos ||
         text.find(SENTINEL_ITEM_PREFIX) != std::u32string_view::npos;
}

std::optional<int> parse_spoken_ordinal(std::u32string_view raw) {
  const std::u32string text = base::unicode::to_lower(base::unicode::strip(raw));
  if (text.empty()) return std::nullopt;
  bool all_digits = true;
  for (const char32_t c : text) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) {
    // Leading zeros carry no value; past four significant digits the run is
    // no item number, and is never converted (it may be any length).
    const auto first = text.find_first_not_of(U'0');
    if (first == std::u32string::npos || text.size() - first > 4) return std::nullopt;
    int value = 0;
    for (std::size_t i = first; i < text.size(); ++i) value = value * 10 + static_cast<int>(text[i] - U'0');
    if (value > kMaxListItemNumber) return std::nullopt;
    return value;
  }
  for (const auto& [word, value] : kSpokenOrdinals) {
    if (word == text) return value;
  }
  return std::nullopt;
}

std::optional<ListAction> detect_action(std::u32string_view formatted) {
  const auto holds = [formatted](std::u32string_view part) { return formatted.find(part) != std::u32string_view::npos; };
  if (holds(SENTINEL_START_BULLET_DASH)) return ListAction::START_BULLET_DASH;
  if (holds(SENTINEL_START_BULLET_DOT)) return ListAction::START_BULLET_DOT;
  if (holds(SENTINEL_START)) return ListAction::START_NUMBERED;
  if (holds(SENTINEL_BULLET_SMART)) return ListAction::ENSURE_BULLET_DOT;
  if (is_list_continuation(formatted)) return ListAction::NEXT;
  if (holds(SENTINEL_END)) return ListAction::END;
  return std::nullopt;
}

std::vector<LocatedListCommand> locate_commands(std::u32string_view formatted) {
  std::vector<LocatedListCommand> out;
  sentinel_re().for_each(formatted, [&out](const base::Match& match) {
    if (auto command = ListCommand::from_sentinel(match.str())) out.push_back({*command, match.start()});
  });
  return out;
}

std::vector<ListCommand> detect_commands(std::u32string_view formatted) {
  std::vector<ListCommand> out;
  for (const LocatedListCommand& located : locate_commands(formatted)) out.push_back(located.command);
  return out;
}

std::vector<ListAction> detect_actions(std::u32string_view formatted) {
  std::vector<ListAction> out;
  for (const ListCommand& command : detect_commands(formatted)) out.push_back(command.action);
  return out;
}

std::u32string strip_sentinels(std::u32string_view text) {
  return sentinel_re().replace(text, [](const base::Match&) { return std::u32string(); });
}

}  // namespace corvane

std::size_t std::hash<corvane::ListCommand>::operator()(const corvane::ListCommand& command) const noexcept {
  const std::size_t action = static_cast<std::size_t>(command.action);
  const std::size_t number = command.number ? static_cast<std::size_t>(*command.number) + 1 : 0;
  return action * 1000003u ^ number;
}
