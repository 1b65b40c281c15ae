#pragma once
// The built-in voice commands: every command of the app's built-in list, in
// the app's order, plus the phrase sets the app executes itself and the
// pattern texts of the list commands. Everything here is built once and
// read-only afterwards.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/commands/models.h"
#include "corvane/records/colon_mode.h"

namespace corvane::commands {

// All 179 rows in table order.
const std::vector<VoiceCommandDef>& all_commands();

// A fresh copy of the table for a session. Both modes give the same list:
// bare "colon" is a mark only between numbers and otherwise stays a word for
// the contextual punctuation resolver, whatever the session's policy.
std::vector<VoiceCommandDef> commands_for_colon_mode(ColonCommandMode mode);

// The triggers that close a quotation. Both ends replace to the same '"', so
// only the trigger tells a closer from an opener.
inline constexpr std::array<std::u32string_view, 3> CLOSING_QUOTE_TRIGGERS{U"close quote", U"end quote",
                                                                           U"unquote"};

// Phrases the app carries out itself as caret actions; the engine hands them
// to the registry as client-owned triggers. The scratchpad ones always, the
// EHR-section ones only when the session turns the section demo on.
inline constexpr std::array<std::u32string_view, 2> SCRATCHPAD_CLIENT_TRIGGERS{U"open the scratchpad",
                                                                               U"open scratchpad"};
inline constexpr std::array<std::u32string_view, 18> CERNER_SECTION_DEMO_TRIGGERS{
    U"open the h and p note",
    U"open h and p note",
    U"open the hnp note",
    U"open hnp note",
    U"open the h p note",
    U"open h p note",
    U"open the progress note",
    U"open progress note",
    U"go to the assessment and plan",
    U"go to assessment and plan",
    U"next box",
    U"previous box",
    U"next section",
    U"previous section",
    U"go to ros",
    U"go to r o s",
    U"go to review of systems",
    U"go to review of system",
};

// Replacement texts of the list commands: a line feed and a list sentinel.
struct ListReplacements {
  std::u32string start_numbered;
  std::u32string start_bullet_dot;
  std::u32string start_bullet_dash;
  std::u32string bullet_smart;
  std::u32string next;
  std::u32string end;
  // A substitution template: the line feed and an item sentinel carrying
  // the spoken ordinal of the "number <N>" pattern.
  std::u32string spoken_item;
};
const ListReplacements& list_replacements();

// The five trigger patterns of the table (pattern sources, compiled
// case-insensitive by the registry).
struct TriggerPatterns {
  // "<word> paragraph" ending the text, unless the word is a prose guard word.
  std::u32string paragraph;
  // "number one" / "number 1", optionally after "next": starts a numbered list.
  std::u32string number_one_start;
  // "next number" not followed by an item number.
  std::u32string next_number;
  // A lone "bullet", not after a list starter.
  std::u32string standalone_bullet;
  // "number <N>" for an item number other than one, in group "ordinal".
  std::u32string number_next;
};
const TriggerPatterns& trigger_patterns();

namespace detail {
// The fourteen lists the table is made of, with their names, in table order.
const std::vector<std::pair<std::string_view, std::vector<VoiceCommandDef>>>& command_lists();
}  // namespace detail

}  // namespace corvane::commands
