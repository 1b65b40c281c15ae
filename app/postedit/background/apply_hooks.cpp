/*
 * Keeps placeholder tracking, the caret and a selected placeholder in line with text that
 * background edits have changed. Offsets arrive and leave as document offsets, but the text read
 * from the field may be a slice, so searches run on local offsets and results are converted back.
 * The placeholder service is looked up on each call that needs it and may be absent, in which case
 * those calls do nothing or return none.
 */
#include "app/postedit/background/apply_hooks.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/placeholders/macro_range.h"
#include "app/placeholders/navigation_support.h"
#include "app/placeholders/paragraph_break.h"
#include "app/placeholders/placeholder_service.h"
#include "app/placeholders/placeholder_tokens.h"

namespace app {

QCoro::Task<> PostEditApplyHooks::shiftPlaceholderState(RangeEdit edit) const {
  FieldPlaceholderService* placeholders = placeholders_ ? placeholders_() : nullptr;
  if (placeholders == nullptr) co_return;
  // The length change is signed: replacing 10..14 by 6 characters shifts by 2, deleting it by -4.
  const std::int64_t delta = static_cast<std::int64_t>(edit.replacement.size()) - (edit.end - edit.start);
  placeholders->shiftForExternalEdit(edit.start, edit.end, delta);
}

// Moves a caret that sits inside a paragraph break, or just before sentence punctuation followed
// by one, to the end of the break. Otherwise the caret comes back unchanged.
std::int64_t PostEditApplyHooks::adjustCaretPastParagraphBreak(const std::optional<FocusedTextInfo>& live,
                                                               std::int64_t caret,
                                                               const std::vector<RangeEdit>& applied) const {
  if (!live) return caret;
  const FocusedTextInfo& read = *live;
  const TextView text = read->text;
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t base = read->sliceBase();
  // A caret outside the slice that was read cannot be judged from its text.
  if (caret < base || caret > base + length) return caret;
  for (const RangeEdit& edit : applied) {
    // An edit whose replacement reaches beyond the caret leaves it where it is.
    if (edit.start + static_cast<std::int64_t>(edit.replacement.size()) > caret) return caret;
  }
  const std::int64_t x = read->toLocalOffset(caret);
  // Two characters back and four ahead are enough to hold a whole "\r\n\r\n" around a caret in its
  // middle.
  const std::int64_t w0 = std::max<std::int64_t>(x - 2, 0);
  const TextView window =
      text.substr(static_cast<std::size_t>(w0), static_cast<std::size_t>(std::min(length, x + 4) - w0));
  // Only the first kind of break the window holds is tried.
  for (const TextView kind : {TextView(U"\r\n\r\n"), TextView(U"\n\n"), TextView(U"\r\r")}) {
    const std::size_t found = window.find(kind);
    if (found == TextView::npos) continue;
    const auto i = static_cast<std::int64_t>(found);
    const auto n = static_cast<std::int64_t>(kind.size());
    if (w0 + i + n <= length) {
      const std::int64_t a = read->toDocumentOffset(w0 + i);
      const std::int64_t b = read->toDocumentOffset(w0 + i + n);
      // Both comparisons are strict, so a caret at either edge of the break stays. In "Hi.\n\nBye"
      // with base 0, caret 4 lies between 3 and 5 and moves to 5.
      if (a < caret && caret < b) {
        log_.debug("Adjusting caret past paragraph break: " + std::to_string(caret) + " -> " + std::to_string(b));
        return b;
      }
    }
    break;
  }
  if (x < length && (text[static_cast<std::size_t>(x)] == U'.' || text[static_cast<std::size_t>(x)] == U'!' ||
                     text[static_cast<std::size_t>(x)] == U'?') &&
      x + 1 < length) {
    // Four characters leave room for the longest break, "\r\n\r\n". In the same text, caret 2
    // stands before the full stop; a two-character break found at 3 moves it to 5.
    const TextView after = text.substr(static_cast<std::size_t>(x + 1), 4);
    const std::optional<TextView> paragraph = detectParagraphBreak(after);
    const auto n = paragraph ? static_cast<std::int64_t>(paragraph->size()) : 0;
    if (n > 0 && x + 1 + n <= length) {
      const std::int64_t b = read->toDocumentOffset(x + 1 + n);
      log_.debug("Adjusting caret past sentence punct + paragraph break: " + std::to_string(caret) + " -> " +
                 std::to_string(b));
      return b;
    }
  }
  return caret;
}

// Finds where the selected token stands in the live text, searching only the tracked macro's range
// so that equal text elsewhere in the field is not picked.
std::optional<OffsetRange> PostEditApplyHooks::relocateSelectedPlaceholder(const std::optional<FocusedTextInfo>& live,
                                                                           OffsetRange predicted,
                                                                           const Text& token) const {
  FieldPlaceholderService* placeholders = placeholders_ ? placeholders_() : nullptr;
  if (placeholders == nullptr || !live || token.empty()) return std::nullopt;
  const std::optional<PlaceholderSession>& macro = placeholders->trackedMacro();
  if (!macro || (*macro)->anchorOffset < 0) return std::nullopt;
  const FocusedTextInfo& read = *live;
  const std::int64_t base = read->sliceBase();
  const MacroRange range = locateMacroRange(*macro, read->text, base);
  std::vector<PlaceholderMatch> occurrences;
  // The macro range is in document offsets, while the search wants positions in the slice, hence
  // the subtraction of the base.
  for (PlaceholderMatch& match : findPlaceholdersInRange(read->text, range.start - base, range.end - base)) {
    if (match->text == token) occurrences.push_back(std::move(match));
  }
  if (occurrences.empty()) return std::nullopt;
  // Points into `occurrences`, which must not change from here on.
  const PlaceholderMatch* chosen = nullptr;
  // If the token is the current unfilled placeholder, its rank among those of the same name
  // decides, which holds even when the predicted offset is off. A rank outside the occurrences
  // falls through to the nearest one.
  if (const std::optional<Placeholder> current = currentPlaceholder(*macro);
      current && !(*current)->filled && U"{{" + (*current)->label + U"}}" == token) {
    const int k = sameNameOrdinal(*macro, *current);
    if (k >= 0 && k < static_cast<int>(occurrences.size())) chosen = &occurrences[static_cast<std::size_t>(k)];
  }
  if (chosen == nullptr) {
    const std::int64_t a = read->toLocalOffset(predicted.start);
    chosen = &occurrences.front();
    for (const PlaceholderMatch& match : occurrences) {
      // The strict comparison keeps the earlier occurrence on a tie: with starts 10 and 50 and a
      // predicted 30, the one at 10 wins.
      if (std::llabs(match->start - a) < std::llabs((*chosen)->start - a)) chosen = &match;
    }
  }
  return OffsetRange{read->toDocumentOffset((*chosen)->start), read->toDocumentOffset((*chosen)->end)};
}

}  // namespace app
