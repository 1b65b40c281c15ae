/*
 * Two scanners, one for braces and one for brackets, each look from a given offset and return the
 * next half-open span, which matchOf turns into a record with text and label. The finders restart
 * each scan at the end of the span before, so markers of one kind never overlap.
 * findPlaceholderMatches merges both kinds, the range finder runs it on a substring and shifts the
 * offsets back, and placeholderMatchForText accepts a first span only when it covers the whole
 * text. The list-marker stripping stands apart and prepares selected text for that last check.
 */
#include "app/placeholders/placeholder_tokens.h"

#include <algorithm>

#include "app/injection/transcript/ecma_text.h"

namespace app {

namespace {

struct Span {
  std::size_t start;
  std::size_t end;
};

// The first brace marker at or after `from`. A start whose first "}" is not
// doubled fails, and so does every start before that "}", so the scan goes
// on after it: linear however the braces are nested.
std::optional<Span> nextBraceMarker(TextView text, std::size_t from) {
  std::size_t i = from;
  while (true) {
    i = text.find(U"{{", i);
    if (i == TextView::npos) return std::nullopt;
    // Searching from i + 2 lets an empty label through: "{{}}" closes at 2 and gives the span 0 to
    // 4.
    const std::size_t close = text.find(U'}', i + 2);
    if (close == TextView::npos) return std::nullopt;
    if (close + 1 < text.size() && text[close + 1] == U'}') return Span{i, close + 2};
    // In "{{a}b{{c}}" the first "}" at 3 is followed by "b", so the scan resumes at 4, finds "{{"
    // at 5 and returns 5 to 10.
    i = close + 1;
  }
}

std::optional<Span> nextBracketMarker(TextView text, std::size_t from) {
  const std::size_t open = text.find(U'[', from);
  if (open == TextView::npos) return std::nullopt;
  // The first "]" closes the marker even when another "[" comes before it: "[a[b]" is one marker
  // with the label "a[b".
  const std::size_t close = text.find(U']', open + 1);
  if (close == TextView::npos) return std::nullopt;
  return Span{open, close + 1};
}

// openLength is 2 for braces and 1 for brackets, and the closer has the same length. For "{{ab}}"
// at 0 to 6, innerEnd is 4 and the label takes 2 characters from offset 2. The span must hold both
// delimiters, or the unsigned subtraction wraps; the scanners return no shorter one.
PlaceholderMatch matchOf(TextView text, Span span, std::size_t openLength) {
  const std::size_t innerEnd = span.end - openLength;
  return PlaceholderMatch({.start = static_cast<std::int64_t>(span.start),
                           .end = static_cast<std::int64_t>(span.end),
                           .text = Text(text.substr(span.start, span.end - span.start)),
                           .label = Text(text.substr(span.start + openLength, innerEnd - span.start - openLength))});
}

bool isBullet(char32_t c) {
  return c == U'\u2022' || c == U'\u25E6' || c == U'\u25AA' || c == U'\u25AB' || c == U'\u2023' || c == U'-';
}

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

std::vector<PlaceholderMatch> findPlaceholderMatches(TextView text) {
  std::vector<Span> braces;
  for (auto span = nextBraceMarker(text, 0); span; span = nextBraceMarker(text, span->end)) braces.push_back(*span);

  std::vector<PlaceholderMatch> matches;
  matches.reserve(braces.size());
  for (const Span& span : braces) matches.push_back(matchOf(text, span, 2));
  // Brace markers do not overlap, so the only one that can hold a bracket
  // marker is the first that ends after the bracket's start.
  std::size_t brace = 0;
  // Bracket spans come in ascending order, so the brace index only moves forward and the merge
  // stays linear.
  for (auto span = nextBracketMarker(text, 0); span; span = nextBracketMarker(text, span->end)) {
    while (brace < braces.size() && braces[brace].end <= span->start) ++brace;
    // In "{{a[b]}}" the bracket 3 to 6 lies within the brace 0 to 8 and is dropped; in "{{[a}}]"
    // the bracket 2 to 7 runs past the brace's end at 6 and is kept.
    const bool inside =
        brace < braces.size() && braces[brace].start <= span->start && span->end <= braces[brace].end;
    if (!inside) matches.push_back(matchOf(text, *span, 1));
  }
  // The bracket matches were appended behind all the brace matches. No two starts are equal, since
  // one character cannot open both kinds, so the order is fully determined.
  std::sort(matches.begin(), matches.end(),
            [](const PlaceholderMatch& a, const PlaceholderMatch& b) { return a->start < b->start; });
  return matches;
}

std::vector<PlaceholderMatch> findBraceMarkers(TextView text) {
  std::vector<PlaceholderMatch> matches;
  for (auto span = nextBraceMarker(text, 0); span; span = nextBraceMarker(text, span->end)) {
    matches.push_back(matchOf(text, *span, 2));
  }
  return matches;
}

std::vector<PlaceholderMatch> findPlaceholdersInRange(TextView text, std::int64_t rangeStart, std::int64_t rangeEnd) {
  // The negative check must come before the casts to std::size_t below, which would turn a
  // negative offset into a huge one.
  if (rangeStart >= rangeEnd || rangeStart < 0 || rangeEnd > static_cast<std::int64_t>(text.size())) return {};
  // Only the substring is scanned, so a marker cut by an edge of the range is not found: "x{{a}}"
  // from 2 to 6 leaves "{a}}".
  auto matches = findPlaceholderMatches(
      text.substr(static_cast<std::size_t>(rangeStart), static_cast<std::size_t>(rangeEnd - rangeStart)));
  for (auto& match : matches) match = shiftPlaceholderMatch(match, rangeStart);
  return matches;
}

PlaceholderMatch shiftPlaceholderMatch(const PlaceholderMatch& match, std::int64_t delta) {
  if (delta == 0) return match;
  PlaceholderMatchFields fields = match.fields();
  fields.start += delta;
  fields.end += delta;
  return PlaceholderMatch(std::move(fields));
}

Text stripListMarker(TextView text) {
  std::size_t i = 0;
  while (i < text.size() && isEcmaSpace(text[i])) ++i;
  if (i < text.size() && isAsciiDigit(text[i])) {
    while (i < text.size() && isAsciiDigit(text[i])) ++i;
    // The separator is optional and at most one is taken: "12 [x]" and "12. [x]" both give "[x]".
    if (i < text.size() && (text[i] == U'.' || text[i] == U')' || text[i] == U':' || text[i] == U',')) ++i;
  } else if (i < text.size() && isBullet(text[i])) {
    ++i;
  } else {
    // Without a list marker the text comes back whole, leading white space included, so callers
    // that need it trimmed do that themselves.
    return Text(text);
  }
  while (i < text.size() && isEcmaSpace(text[i])) ++i;
  return Text(text.substr(i));
}

std::optional<PlaceholderMatch> placeholderMatchForText(TextView text, std::int64_t start, std::int64_t end) {
  auto whole = [&](std::optional<Span> span, std::size_t openLength) -> std::optional<PlaceholderMatch> {
    // "[a] [b]" fails here: its first span ends at 3, not at 7.
    if (!span || span->start != 0 || span->end != text.size()) return std::nullopt;
    PlaceholderMatchFields fields = matchOf(text, *span, openLength).fields();
    fields.start = start;
    fields.end = end;
    return PlaceholderMatch(std::move(fields));
  };
  if (auto brace = whole(nextBraceMarker(text, 0), 2)) return brace;
  return whole(nextBracketMarker(text, 0), 1);
}

}  // namespace app
