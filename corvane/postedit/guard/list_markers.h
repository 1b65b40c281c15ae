#pragma once
// The numbered-list marker at the start of a line (a number, at most one of
// . ) : , and white space), and the two marker-related changes the numeric
// guard lets pass. Pure; marker numbers compare by digit value.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::guard {

// No-break spaces as spaces, trimmed, inner white space collapsed, and one
// space appended when the marker ended in white space.
std::u32string normalize_numbered_list_marker(std::u32string_view marker);
bool numbered_list_markers_equivalent(std::u32string_view old_marker, std::u32string_view new_marker);

// The line's marker (the whole line when it holds nothing else), or empty.
std::u32string_view extract_numbered_list_marker(std::u32string_view line);
std::u32string_view strip_numbered_list_marker(std::u32string_view line);

// The value of the marker's first digit run, leading zeros dropped.
std::optional<std::u32string> extract_marker_number(std::u32string_view marker);

// The edit keeps the line's marker in substance: equivalent, restyled or
// renumbered; or an unmarked line's trailing number moved in front as its
// marker with the same words.
bool is_safe_numbered_list_marker_change(std::u32string_view old_line, std::u32string_view new_line);

// The edit only removes small stray numbers (at most 30) standing in the
// first 20 characters of a marked list item, and changes or adds no other.
bool is_stray_list_number_cleanup(std::u32string_view old_line, const std::vector<std::u32string>& old_numeric,
                                  const std::vector<std::u32string>& new_numeric);

}  // namespace corvane::guard
