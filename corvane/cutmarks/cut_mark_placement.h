#pragma once
// Writing one cut mark at the end of a text the way that kind of mark is
// written: a closing mark directly on the last word (in front of any
// trailing whitespace), a joiner one space after it ("follow -"). A mark
// whose index is among the command positions counts as spoken; a placed
// mark is always made spoken so later stages leave it in place. The commit,
// the turn reconcile and a superseded take's final all place through
// `place_cut_mark`. Pure but for `apply_trailing_mark`, which changes only
// the commit it is given.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/records/models.h"

namespace corvane {

inline constexpr std::string_view ACTION_KEPT = "kept";
inline constexpr std::string_view ACTION_REPLACED = "replaced";
inline constexpr std::string_view ACTION_INSERTED = "inserted";
inline constexpr std::string_view ACTION_ALREADY_VOICED = "already_voiced";
inline constexpr std::string_view ACTION_UNPLACEABLE = "unplaceable";
// The judgement's answer without a matched verdict; placement never gives
// it.
inline constexpr std::string_view ACTION_NONE = "none";

// "kept", "replaced" or "inserted": the text ends on the mark.
bool is_placing_action(std::string_view action);

struct TrailingMarkPlacement {
  std::string action = {};
  std::u32string text = {};
  // The mark's index in `text`; only for the placing actions.
  std::optional<std::int64_t> mark_index = {};

  bool operator==(const TrailingMarkPlacement&) const = default;
};

// The body (trailing whitespace removed) ends on a letter or digit of any
// script, or on ' " ) ].
bool ends_on_a_word(std::u32string_view body);
// The body ends on a word, or on a closing mark the speaker dictated.
bool joiner_can_follow(std::u32string_view body, const std::set<std::int64_t>& command_positions);

// `mark` is one of the closing marks.
TrailingMarkPlacement place_trailing_mark(std::u32string_view text, const std::set<std::int64_t>& command_positions,
                                          char32_t mark);
// `mark` is one of the joiners.
TrailingMarkPlacement place_joiner_mark(std::u32string_view text, const std::set<std::int64_t>& command_positions,
                                        char32_t mark);
// Any other mark (several characters, a letter, the empty text) is
// "unplaceable" with the text unchanged.
TrailingMarkPlacement place_cut_mark(std::u32string_view text, const std::set<std::int64_t>& command_positions,
                                     std::u32string_view mark);

// Writes a mark onto a commit and gives the action.
using TrailingMarkApplier = std::function<std::string(InjectCommit& commit, std::u32string_view mark)>;

// Makes `mark` the spoken trailing mark of `commit`. A commit without
// formatted text, or whose formatted text is not its final text, has no
// provenance: "unplaceable", untouched.
std::string apply_trailing_mark(InjectCommit& commit, std::u32string_view mark);

}  // namespace corvane
