/*
 * Collects the curly and the bracket blanks of the text in two passes, sorts them together by
 * start and picks one relative to the caret. The search works in offsets of the read text: the
 * caret is converted on the way in and the match on the way out. A second function then builds the
 * read as it looks with that match selected.
 */
#include "app/targets/placeholder_search.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace app {

namespace {

using Span = std::pair<std::size_t, std::size_t>;

// Leftmost, non-overlapping fields of one kind: an opener, a run of
// characters none of which is in `stops`, a closer.
void collect(const Text& text, TextView opener, TextView closer, TextView stops, std::vector<Span>& out) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(opener, at);
    if (open == Text::npos) return;
    const std::size_t body = open + opener.size();
    const std::size_t stop = text.find_first_of(stops, body);
    // The first stop character must begin the closer. In "{{a}b}}" the stop at 3 is a lone "}", so
    // this is no blank.
    if (stop != Text::npos && text.compare(stop, closer.size(), closer) == 0) {
      out.emplace_back(open, stop + closer.size());
      at = stop + closer.size();
    } else {
      // Moves on by one character so that a later opener inside the failed run is still tried:
      // "[a[b]" fails at 0 and then yields "[b]" at 2.
      at = open + 1;
    }
  }
}

}  // namespace

std::optional<PlaceholderMatch> findPlaceholder(const FocusedTextInfo& info, bool forward) {
  const Text& text = info->text;
  if (text.empty()) return std::nullopt;
  const auto caret = static_cast<std::size_t>(info->toLocalOffset(info->caret));
  std::vector<Span> spans;
  collect(text, U"{{", U"}}", U"}", spans);
  collect(text, U"[", U"]", U"[]", spans);
  if (spans.empty()) return std::nullopt;
  // Each pass is in order by itself, but the bracket fields were appended after the curly ones;
  // the searches below need one order.
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });

  const Span* chosen = nullptr;
  if (forward) {
    const auto next = std::find_if(spans.begin(), spans.end(), [caret](const Span& s) { return s.first >= caret; });
    // In "[a] x [b]" the blanks are 0-3 and 6-9. Caret 4 gives the second; caret 7, inside the
    // second, finds no later start and wraps to the first.
    chosen = next != spans.end() ? &*next : &spans.front();
  } else {
    const auto previous = std::find_if(spans.rbegin(), spans.rend(), [caret](const Span& s) { return s.second <= caret; });
    chosen = previous != spans.rend() ? &*previous : &spans.back();
  }
  // The markers are one character ("[") or two ("{{") wide on each side.
  const std::size_t marker = text[chosen->first] == U'[' ? 1 : 2;
  return PlaceholderMatch({.start = info->toDocumentOffset(static_cast<std::int64_t>(chosen->first)),
                           .end = info->toDocumentOffset(static_cast<std::int64_t>(chosen->second)),
                           .text = text.substr(chosen->first, chosen->second - chosen->first),
                           .label = text.substr(chosen->first + marker, chosen->second - chosen->first - 2 * marker)});
}

// Works on a copy of the fields, so the given read stays as it was and nothing is sent to the
// target.
FocusedTextInfo withPlaceholderSelected(const FocusedTextInfo& info, const PlaceholderMatch& match) {
  FocusedTextInfoFields fields = info.fields();
  fields.caret = match->start;
  fields.selectionStart = match->start;
  fields.selectionEnd = match->end;
  fields.nativeSelectedText = match->text;
  return FocusedTextInfo(std::move(fields));
}

}  // namespace app
