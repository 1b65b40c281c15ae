#pragma once
// Text rules of the selection methods: list markers, the comparison forms
// that ignore invisible characters or line-break spelling, occurrence counts
// in a text, the short runs of document text used as search anchors, and
// the offset conversions of controls that count CR LF as one unit.
//
// Texts are code points (accessibility offsets count characters); every
// index and length below is a code-point count.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner::text_automation {

// The text after a leading list marker (blanks, then digits followed by one
// of ".):," or one bullet character, then blanks); the text unchanged, its
// leading blanks included, when it does not start with one.
std::u32string StripListMarker(std::u32string_view text);

// CR LF, a lone CR, U+2028 and U+2029 become LF; bidirectional marks,
// zero-width characters, U+FEFF and U+FFFC are dropped; trailing LFs go.
std::u32string NormalizeForCompare(std::u32string_view text);
bool NormalizedTextEquals(std::u32string_view a, std::u32string_view b);

// Equal once U+200B-U+200F, U+2060, U+FEFF and U+FFFC are removed from
// both; false when nothing of `expected` is left.
bool InvisibleInsensitiveEquals(std::u32string_view text, std::u32string_view expected);

// `found` is `expected` behind a short list marker: the marker stripped it
// equals `expected`, holds it and is at most 8 characters longer.
bool IsMarkerPrefixedMatch(std::u32string_view found, std::u32string_view expected);

// Occurrences of `needle` in `text`, overlapping ones counted; 0 for an
// empty needle.
int CountOccurrences(std::u32string_view text, std::u32string_view needle);

// The 0-based index, in text order with overlapping occurrences, of the
// occurrence whose start is nearest `hint` (the first on ties); 0 for a
// negative hint when one exists; -1 for an empty or absent needle.
int NearestOccurrenceIndex(std::u32string_view text, std::u32string_view needle, int hint);

// Hits of `needle` that start before `before`, each search resuming one
// character after the previous hit while that position plus the needle's
// length stays within `resume_limit`. The occurrence rules of the
// selection methods are this count with their own limits.
int CountHitsBefore(std::u32string_view text, std::u32string_view needle, int before, int resume_limit);

// Which occurrence of a target the document's offset `start` names: 0 when
// start is smaller than the target, else the hits wholly before start.
int DocumentOccurrenceBefore(std::u32string_view document, std::u32string_view target, int start);

// The same inside a window around a window-local hint: 0 when the window is
// shorter than the text.
int WindowOccurrenceBefore(std::u32string_view window, std::u32string_view text, int hint);

// A selection target after its leading line breaks were dropped (start
// advanced by one for each) and its trailing ones cut.
struct TrimmedTarget {
  std::u32string text;
  int start = 0;
};
TrimmedTarget TrimTargetLineBreaks(std::u32string_view target, int start);

// A short run of document text near `offset`: forward up to the next CR LF
// when the wanted length is over 5 and more than 4 characters run there,
// else the run that ends before offset (over line breaks) back to the
// previous CR LF or 30 characters.
struct CleanSnippet {
  std::u32string text;
  int offset = 0;
};
std::optional<CleanSnippet> GetCleanSnippet(std::u32string_view text, int offset, int length);

// How far a caret that landed at `actual` is to be nudged to `requested`:
// the difference when both are known and 1 to 3 apart, else 0.
int CaretNudgeDelta(int requested, int actual);

// The moves that would turn a found range holding `found` into one holding
// `expected` of the same length, when the two are the same text shifted by
// 1-5 characters: a negative move when `found` begins with the end of
// `expected` (the hit lies to the right), a positive one the other way.
struct ShiftMove {
  int move = 0;
  const char* direction = "";
};
std::vector<ShiftMove> WholeStringShiftMoves(std::u32string_view found, std::u32string_view expected);

// The text without U+200B-U+200F, U+2060, U+FEFF and U+FFFC (the characters
// InvisibleInsensitiveEquals ignores).
std::u32string StripInvisibles(std::u32string_view text);

}  // namespace runner::text_automation
