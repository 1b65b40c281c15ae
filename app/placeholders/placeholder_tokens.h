#pragma once
// The markers a macro leaves in a field for the user to fill: a name
// between double braces ("{{side}}") or a text between square brackets
// ("[left]"). Every finder of placeholders starts from the same scan, and
// every test of what is selected from the same whole-text recognition.
//
// Braces: "{{", then anything but "}", then "}}". Brackets: "[", anything
// but "]", then "]". A bracket marker lying wholly inside a brace marker
// belongs to it; one that only overlaps a brace marker is a marker of its
// own. Labels may hold line breaks. Offsets are code points.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/records/placeholder_records.h"
#include "app/store/records/text.h"

namespace app {

// Every marker of the text in order of start.
std::vector<PlaceholderMatch> findPlaceholderMatches(TextView text);

// The brace markers alone, in order: the placeholders of a macro's
// template.
std::vector<PlaceholderMatch> findBraceMarkers(TextView text);

// The markers of text[rangeStart, rangeEnd), with offsets into the whole
// text; empty for an empty, negative or overlong range.
std::vector<PlaceholderMatch> findPlaceholdersInRange(TextView text, std::int64_t rangeStart, std::int64_t rangeEnd);

// The match moved by delta (itself when delta is 0).
PlaceholderMatch shiftPlaceholderMatch(const PlaceholderMatch& match, std::int64_t delta);

// The text without one leading list number ("12.", "3)") or bullet
// (U+2022, U+25E6, U+25AA, U+25AB, U+2023, "-") and the white space round
// it.
Text stripListMarker(TextView text);

// The marker the whole text is (a brace marker first, else a bracket
// marker), given the offsets start and end; none when the text holds
// anything besides one marker.
std::optional<PlaceholderMatch> placeholderMatchForText(TextView text, std::int64_t start, std::int64_t end);

}  // namespace app
