#include "runner/text_automation/write/line_breaks.h"

#include <map>

namespace runner::text_automation {
namespace {

bool isBreak(char32_t c) { return c == U'\r' || c == U'\n'; }

// Length of the break that starts at `at` (2 for CR LF), 0 for none.
std::size_t breakLength(std::u32string_view text, std::size_t at) {
  if (at >= text.size() || !isBreak(text[at])) return 0;
  if (text[at] == U'\r' && at + 1 < text.size() && text[at + 1] == U'\n') return 2;
  return 1;
}

}  // namespace

std::u32string ToLfOnly(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = breakLength(text, i);
    if (n > 0) {
      out.push_back(U'\n');
      i += n;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

bool HasLineBreak(std::u32string_view text) {
  return text.find_first_of(U"\r\n") != std::u32string_view::npos;
}

bool IsLineBreaksOnly(std::u32string_view text) {
  if (text.empty() || text.find_first_not_of(U"\r\n") != std::u32string_view::npos) return false;
  return text.find(U'\n') != std::u32string_view::npos;
}

int CountLineFeeds(std::u32string_view text) {
  int n = 0;
  for (char32_t c : text) n += c == U'\n' ? 1 : 0;
  return n;
}

std::string TextShapeSignature(std::u32string_view text) {
  int breaks = 0;
  std::map<int, int> runs;  // run length -> how many runs
  for (std::size_t i = 0; i < text.size();) {
    if (breakLength(text, i) == 0) {
      ++i;
      continue;
    }
    int run = 0;
    for (std::size_t n = breakLength(text, i); n > 0; n = breakLength(text, i)) {
      ++run;
      i += n;
    }
    breaks += run;
    ++runs[run];
  }
  std::string out = "len=";
  out += std::to_string(text.size());
  out += " breaks=";
  out += std::to_string(breaks);
  out += " runs=";
  if (runs.empty()) {
    out += "none";
    return out;
  }
  bool first = true;
  for (const auto& [length, count] : runs) {
    if (!first) out += ",";
    first = false;
    out += std::to_string(length);
    out += "x";
    out += std::to_string(count);
  }
  return out;
}

std::vector<LineBreakSegment> SplitLineBreakRuns(std::u32string_view text) {
  std::vector<LineBreakSegment> segments;
  std::size_t i = 0;
  while (i < text.size()) {
    LineBreakSegment segment;
    while (i < text.size() && !isBreak(text[i])) segment.text.push_back(text[i++]);
    for (std::size_t n = breakLength(text, i); n > 0; n = breakLength(text, i)) {
      ++segment.breaks;
      i += n;
    }
    segments.push_back(std::move(segment));
  }
  return segments;
}

bool HasBlankLineRun(const std::vector<LineBreakSegment>& segments) {
  for (const auto& segment : segments) {
    if (segment.breaks > 1) return true;
  }
  return false;
}

int AdjacentNewlineLength(std::u32string_view text, int offset) {
  if (offset < 0) return 0;
  return static_cast<int>(breakLength(text, static_cast<std::size_t>(offset)));
}

}  // namespace runner::text_automation
