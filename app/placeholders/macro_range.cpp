#include "app/placeholders/macro_range.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/injection/transcript/ecma_text.h"
#include "app/placeholders/placeholder_tokens.h"
#include "base/unicode.h"

namespace app {

namespace {

bool isZeroWidth(char32_t c) {
  return c == U'\u200B' || c == U'\u200C' || c == U'\u200D' || c == U'\u2060' || c == U'\uFEFF';
}

bool isIgnorable(TextView text, std::size_t i) {
  const char32_t c = text[i];
  return isZeroWidth(c) || (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n');
}

// The index of `text` reached once `count` characters that are not
// ignorable have been passed.
std::size_t rawIndex(TextView text, std::size_t count) {
  std::size_t i = 0;
  std::size_t seen = 0;
  while (i < text.size() && seen < count) {
    if (!isIgnorable(text, i)) ++seen;
    ++i;
  }
  return i;
}

// Lower case one character at a time, so that every index stays an index
// of the text it came from (a mapping to several characters is not taken).
Text lowerInPlace(TextView text) {
  Text out(text);
  for (char32_t& c : out) {
    if (c < 0x80) {
      if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
      continue;
    }
    const std::u32string lower = base::unicode::to_lower(std::u32string_view(&c, 1));
    if (lower.size() == 1) c = lower[0];
  }
  return out;
}

Text searchForm(TextView text) { return lowerInPlace(normaliseForMacroSearch(text)); }

// One step of a segment's pattern: a literal character, or a run of
// white space other than LF of min to max characters.
struct SegmentStep {
  char32_t literal = 0;
  bool space = false;
  std::size_t min = 0;
  std::size_t max = 0;
};

std::vector<SegmentStep> segmentSteps(TextView segment, bool isFirst, bool isLast) {
  std::vector<SegmentStep> steps;
  std::size_t i = 0;
  while (i < segment.size()) {
    if (!isEcmaSpace(segment[i])) {
      steps.push_back({.literal = segment[i]});
      ++i;
      continue;
    }
    std::size_t runEnd = i;
    while (runEnd < segment.size() && isEcmaSpace(segment[runEnd])) ++runEnd;
    const TextView run = segment.substr(i, runEnd - i);
    const bool edge = (i == 0 && isFirst) || (runEnd == segment.size() && isLast);
    const std::size_t min = edge || run.find(U'\n') != TextView::npos ? 0 : 1;
    std::size_t j = 0;
    while (j < run.size()) {
      if (run[j] == U'\n') {
        steps.push_back({.literal = U'\n'});
        ++j;
        continue;
      }
      std::size_t subEnd = j;
      while (subEnd < run.size() && run[subEnd] != U'\n') ++subEnd;
      steps.push_back({.space = true, .min = min, .max = subEnd - j});
      j = subEnd;
    }
    i = runEnd;
  }
  return steps;
}

struct Found {
  std::size_t start;
  std::size_t end;
};

// A space step is followed by LF, a character that is not white space or
// the end, none of which it can take, so taking as many as it may is the
// only way the rest can match: the match at a position needs no going back.
std::optional<std::size_t> matchStepsAt(const std::vector<SegmentStep>& steps, TextView text, std::size_t at) {
  std::size_t p = at;
  for (const SegmentStep& step : steps) {
    if (!step.space) {
      if (p >= text.size() || text[p] != step.literal) return std::nullopt;
      ++p;
      continue;
    }
    std::size_t taken = 0;
    while (taken < step.max && p < text.size() && text[p] != U'\n' && isEcmaSpace(text[p])) {
      ++p;
      ++taken;
    }
    if (taken < step.min) return std::nullopt;
  }
  return p;
}

// The first match of the segment in `text` at or after `from`.
std::optional<Found> searchSegment(TextView segment, TextView text, std::size_t from, bool isFirst, bool isLast) {
  const auto steps = segmentSteps(segment, isFirst, isLast);
  std::size_t at = std::min(from, text.size());
  const bool literalFirst = !steps.empty() && !steps.front().space;
  while (at <= text.size()) {
    if (literalFirst) {
      at = text.find(steps.front().literal, at);
      if (at == TextView::npos) return std::nullopt;
    }
    if (auto end = matchStepsAt(steps, text, at)) return Found{at, *end};
    ++at;
  }
  return std::nullopt;
}

// The tail of the inserted text made of markers and the white space after
// each; empty when it does not end in a marker.
std::size_t trailingMarkersStart(TextView inserted, const std::vector<PlaceholderMatch>& markers) {
  std::size_t start = inserted.size();
  std::size_t position = inserted.size();
  auto marker = markers.rbegin();
  while (true) {
    std::size_t beforeSpace = position;
    while (beforeSpace > 0 && isEcmaSpace(inserted[beforeSpace - 1])) --beforeSpace;
    while (marker != markers.rend() && static_cast<std::size_t>((*marker)->end) > beforeSpace) ++marker;
    if (marker == markers.rend() || static_cast<std::size_t>((*marker)->end) != beforeSpace) break;
    start = static_cast<std::size_t>((*marker)->start);
    position = start;
    ++marker;
  }
  return start;
}

bool holdsAt(TextView text, std::size_t at, TextView what) {
  return at <= text.size() && text.substr(at).starts_with(what);
}

// The end moved over the markers the macro ends with, as the field now
// shows them: each still a marker, or filled, or accepted empty.
std::size_t extendOverTrailingMarkers(const PlaceholderSession& macro, TextView lower, std::size_t end) {
  const TextView inserted = macro->text;
  const auto markers = findBraceMarkers(inserted);
  const std::size_t tailStart = trailingMarkersStart(inserted, markers);
  if (tailStart >= inserted.size()) return end;

  struct Part {
    bool marker;
    std::size_t length;
  };
  std::vector<Part> parts;
  std::size_t k = 0;
  std::size_t i = tailStart;
  auto nextMarker = std::find_if(markers.begin(), markers.end(),
                                 [&](const PlaceholderMatch& m) { return static_cast<std::size_t>(m->start) >= i; });
  while (i < inserted.size()) {
    if (nextMarker != markers.end() && static_cast<std::size_t>((*nextMarker)->start) == i) {
      parts.push_back({true, 0});
      ++k;
      i = static_cast<std::size_t>((*nextMarker)->end);
      ++nextMarker;
      continue;
    }
    std::size_t spaceEnd = i;
    while (spaceEnd < inserted.size() && isEcmaSpace(inserted[spaceEnd])) ++spaceEnd;
    if (spaceEnd == i) break;
    parts.push_back({false, spaceEnd - i});
    i = spaceEnd;
  }

  const auto& placeholders = macro->placeholders;
  const std::size_t count = placeholders.size();
  const std::size_t skip = count > k ? count - k : 0;
  std::size_t e = end;
  std::size_t next = skip;
  for (const Part& part : parts) {
    if (!part.marker) {
      std::size_t moved = 0;
      while (moved < part.length && e < lower.size() && isEcmaSpace(lower[e])) {
        ++e;
        ++moved;
      }
      continue;
    }
    if (next >= count) break;
    const Placeholder& placeholder = *placeholders[next];
    ++next;
    const Text marker = searchForm(U"{{" + placeholder->label + U"}}");
    if (holdsAt(lower, e, marker)) {
      e += marker.size();
      continue;
    }
    if (!placeholder->filled) break;
    const Text fill = searchForm(placeholder->filledText.value_or(Text()));
    if (fill.empty()) continue;
    if (!holdsAt(lower, e, fill)) break;
    e += fill.size();
  }
  return e;
}

// The start moved onto the macro's first words where the field shows them
// a little off the nominal start.
std::size_t repairStart(const PlaceholderSession& macro, TextView text, std::size_t rawStart, std::size_t rawEnd) {
  const std::size_t n = text.size();
  if (rawStart >= rawEnd || rawStart >= n) return rawStart;
  const auto markers = findBraceMarkers(macro->text);
  const TextView firstPiece =
      markers.empty() ? TextView(macro->text) : TextView(macro->text).substr(0, static_cast<std::size_t>(markers[0]->start));
  const Text first = normaliseForMacroSearch(firstPiece);
  std::size_t lead = 0;
  while (lead < first.size() && isEcmaSpace(first[lead])) ++lead;
  const Text literal = lowerInPlace(trimSpace(first));
  if (literal.empty()) return rawStart;

  const std::size_t windowStart = rawStart >= 2 ? rawStart - 2 : 0;
  const std::size_t budget = lead + literal.size() + 5;
  const std::size_t windowEnd = std::min(windowStart + 2 * budget + 16, n);
  const TextView rawWindow = text.substr(windowStart, windowEnd - windowStart);
  Text window = searchForm(rawWindow);
  if (window.size() > budget) window.resize(budget);
  const auto found = searchSegment(literal, window, 0, true, true);
  if (!found) return rawStart;

  std::size_t s = windowStart + rawIndex(rawWindow, found->start);
  std::size_t passed = 0;
  while (passed < lead && s > windowStart) {
    if (!isEcmaSpace(text[s - 1])) break;
    --s;
    if (!isIgnorable(text, s)) ++passed;
  }
  return s;
}

}  // namespace

Text normaliseForMacroSearch(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isIgnorable(text, i)) continue;
    out.push_back(text[i] == U'\r' ? U'\n' : text[i]);
  }
  return out;
}

std::int64_t trackedLength(const PlaceholderSession& macro) {
  auto length = static_cast<std::int64_t>(macro->text.size());
  for (const auto& shared : macro->placeholders) {
    const Placeholder& placeholder = *shared;
    if (!placeholder->filled) continue;
    length += placeholder->end - placeholder->start - (static_cast<std::int64_t>(placeholder->label.size()) + 4);
  }
  return length;
}

std::optional<MacroRange> nominalMacroRange(const PlaceholderSession& macro) {
  if (macro->anchorOffset < 0) return std::nullopt;
  return MacroRange{macro->anchorOffset, macro->anchorOffset + trackedLength(macro)};
}

MacroRange locateMacroRange(const PlaceholderSession& macro, TextView text, std::int64_t base) {
  const std::int64_t trackedLen = trackedLength(macro);
  const auto n = static_cast<std::int64_t>(text.size());
  const auto nominalStart = static_cast<std::size_t>(std::clamp<std::int64_t>(macro->anchorOffset - base, 0, n));
  const std::size_t normStart = normaliseForMacroSearch(text.substr(0, nominalStart)).size();
  const Text normalised = normaliseForMacroSearch(text);
  const Text lower = lowerInPlace(normalised);
  const auto normLength = static_cast<std::int64_t>(normalised.size());

  const std::int64_t start = std::clamp<std::int64_t>(static_cast<std::int64_t>(normStart), 0, normLength);
  const std::int64_t fallbackEnd = std::clamp<std::int64_t>(static_cast<std::int64_t>(normStart) + trackedLen, start,
                                                            std::max(start, normLength));

  std::vector<Text> segments;
  {
    const TextView inserted = macro->text;
    std::size_t from = 0;
    auto keep = [&](TextView piece) {
      if (!trimSpace(piece).empty()) segments.push_back(searchForm(piece));
    };
    for (const PlaceholderMatch& marker : findBraceMarkers(inserted)) {
      keep(inserted.substr(from, static_cast<std::size_t>(marker->start) - from));
      from = static_cast<std::size_t>(marker->end);
    }
    keep(inserted.substr(from));
  }

  std::int64_t end = fallbackEnd;
  if (!segments.empty()) {
    auto cursor = static_cast<std::size_t>(start);
    std::optional<std::size_t> lastEnd;
    bool lastWasFinal = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const bool isLast = i + 1 == segments.size();
      if (auto found = searchSegment(segments[i], lower, cursor, i == 0, isLast)) {
        lastEnd = found->end;
        lastWasFinal = isLast;
        cursor = found->end;
      }
    }
    end = lastEnd ? static_cast<std::int64_t>(*lastEnd) : fallbackEnd;
    if (end < start) end = fallbackEnd;
    end = std::min(end, normLength);
    if (lastWasFinal) {
      end = static_cast<std::int64_t>(extendOverTrailingMarkers(macro, lower, static_cast<std::size_t>(end)));
    } else if (lastEnd) {
      end = std::max(end, fallbackEnd);
    }

    // A stretch that ends inside a marker ends after that marker's close.
    const TextView stretch = TextView(normalised).substr(static_cast<std::size_t>(start),
                                                         static_cast<std::size_t>(end - start));
    if (stretch.size() >= 2) {
      const std::size_t limit = stretch.size() - 2;
      const std::size_t open = stretch.rfind(U"{{", limit);
      const std::size_t close = stretch.rfind(U"}}", limit);
      if (open != TextView::npos && (close == TextView::npos || close < open)) {
        const std::size_t next = TextView(normalised).find(U"}}", static_cast<std::size_t>(end));
        if (next != TextView::npos) {
          end = std::clamp<std::int64_t>(static_cast<std::int64_t>(next) + 2, start, normLength);
        }
      }
    }
  }

  const std::size_t rawStart = rawIndex(text, normStart);
  const std::size_t rawEnd = rawIndex(text, static_cast<std::size_t>(end));
  const std::size_t finalStart = segments.empty() ? rawStart : repairStart(macro, text, rawStart, rawEnd);
  return MacroRange{base + static_cast<std::int64_t>(finalStart), base + static_cast<std::int64_t>(rawEnd)};
}

std::optional<MacroRange> trackedMacroRange(const std::optional<PlaceholderSession>& macro,
                                            std::optional<TextView> currentText) {
  if (!macro || (*macro)->anchorOffset < 0) return std::nullopt;
  if (!currentText) return nominalMacroRange(*macro);
  return locateMacroRange(*macro, *currentText, 0);
}

std::string macroLineBreakSignature(TextView text) {
  std::map<std::size_t, std::size_t> runs;
  std::size_t breaks = 0;
  std::size_t run = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool lineBreak = i < text.size() && (text[i] == U'\n' || text[i] == U'\r');
    if (lineBreak) {
      // CR LF is one break.
      if (!(text[i] == U'\n' && i > 0 && text[i - 1] == U'\r')) ++run;
      continue;
    }
    if (run > 0) {
      ++runs[run];
      breaks += run;
      run = 0;
    }
  }
  std::string out = "len=" + std::to_string(text.size()) + " breaks=" + std::to_string(breaks) + " runs=";
  if (runs.empty()) return out + "none";
  bool firstRun = true;
  for (const auto& [length, count] : runs) {
    if (!firstRun) out += ',';
    firstRun = false;
    out += std::to_string(length) + "x" + std::to_string(count);
  }
  return out;
}

}  // namespace app
