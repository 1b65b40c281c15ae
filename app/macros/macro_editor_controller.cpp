/*
 * Keeps a list of placeholder ranges in step with a text field by comparing the incoming text with
 * the last one stored in lastText_. onTextChanged runs three passes in a fixed order: move ranges
 * behind the edit, drop those whose text no longer matches, adopt display texts that were pasted
 * in. The new text is stored after them, because the first and third measure growth against the
 * old one. The controller's own edits store their result in lastText_ before returning it, so when
 * the field reports that text back there is no length change to act on.
 */
#include "app/macros/macro_editor_controller.h"

#include <algorithm>

#include <QRegularExpression>

#include "app/macros/macro_editor_text.h"

namespace app {
namespace {

bool hasRange(const PlaceholderDetails& p) { return p.start.has_value() && p.end.has_value(); }

// The end is exclusive, so it may equal the length; an empty range passes too.
bool rangeInside(const PlaceholderDetails& p, qsizetype length) {
  return hasRange(p) && *p.start >= 0 && *p.end <= length && *p.start <= *p.end;
}

void moveBy(PlaceholderDetails& p, int delta) {
  if (p.start) *p.start += delta;
  if (p.end) *p.end += delta;
}

}  // namespace

void MacroEditorController::start(std::vector<PlaceholderDetails> initial, const QString& text) {
  placeholders_ = std::move(initial);
  // Set before followKeys(), which leaves the number alone when the list is empty.
  nextBlank_ = 1;
  followKeys();
  lastText_ = text;
  slashIndex_ = -1;
  lastClosedSlash_ = -1;
  slashQuery_.clear();
  closeSelectionPalette();
}

void MacroEditorController::replace(std::vector<PlaceholderDetails> placeholders, const QString& text) {
  placeholders_ = std::move(placeholders);
  followKeys();
  lastText_ = text;
  // Set directly and not through closeSlashPalette(), so lastClosedSlash_ keeps its value across a
  // replace; start() resets it.
  slashIndex_ = -1;
  slashQuery_.clear();
  closeSelectionPalette();
}

// One past the highest "blank" number among the keys (a key without one
// counts 0); an empty list keeps the number it had.
void MacroEditorController::followKeys() {
  if (placeholders_.empty()) return;
  // Not anchored, so "blank" with digits anywhere in the key counts. Keys "blank2", "title" and
  // "blank7" give 2, 0 and 7, so the next number is 8. Digits too large for an int read as 0.
  static const QRegularExpression numbered(QStringLiteral("blank(\\d+)"));
  int highest = 0;
  for (const PlaceholderDetails& p : placeholders_) {
    const QRegularExpressionMatch match = numbered.match(p.name);
    if (match.hasMatch()) highest = std::max(highest, match.captured(1).toInt());
  }
  nextBlank_ = highest + 1;
}

QString MacroEditorController::newKey() { return QStringLiteral("blank") + QString::number(nextBlank_++); }

// Finds the edit from the length change and the caret after it. Growth from 10 to 13 with the
// caret at 8 means the insertion began at 5, so ranges starting at 5 or later move by 3. After a
// deletion the caret itself is the edit point. A change that keeps the length moves nothing.
bool MacroEditorController::shiftPlaceholders(const QString& text, int caret) {
  if (placeholders_.empty() || text == lastText_ || caret < 0) return false;
  const int delta = static_cast<int>(text.size() - lastText_.size());
  if (delta == 0) return false;
  const int at = delta > 0 ? caret - delta : caret;
  bool moved = false;
  for (PlaceholderDetails& p : placeholders_) {
    // A range that starts before the edit point stays put even when the edit falls inside it; the
    // stale check that follows judges it by its text.
    if (p.start && *p.start >= at) {
      moveBy(p, delta);
      moved = true;
    }
  }
  return moved;
}

// A placeholder with a full range must still read its display text exactly there. One without a
// full range stays as long as its display text occurs anywhere in the text.
bool MacroEditorController::dropStalePlaceholders(const QString& text) {
  const auto stale = [&](const PlaceholderDetails& p) {
    if (!hasRange(p)) return !text.contains(p.displayText());
    // Tested before the slice below, since sliced() requires a position and length inside the
    // view.
    if (*p.start < 0 || *p.end > text.size() || *p.start > *p.end) return true;
    return QStringView(text).sliced(*p.start, *p.end - *p.start) != p.displayText();
  };
  const std::size_t before = placeholders_.size();
  std::erase_if(placeholders_, stale);
  return placeholders_.size() != before;
}

// Takes the inserted part to be the grown length just before the caret: growth of 6 with the caret
// at 12 scans [6, 12). Growth of a single unit, as in plain typing, is not scanned. Definitions
// come from the current list, so a placeholder dropped just before no longer serves as one.
bool MacroEditorController::adoptPastedPlaceholders(const QString& text, int caret) {
  const int growth = static_cast<int>(text.size() - lastText_.size());
  if (placeholders_.empty() || caret < 0 || growth <= 1 || caret - growth < 0) return false;
  const int from = caret - growth;
  const QStringView inserted = QStringView(text).sliced(from, growth);
  // The first definition of each display text.
  std::vector<const PlaceholderDetails*> definitions;
  // One pointer per distinct display text is enough; otherwise two placeholders with the same
  // words would each add a copy for the same occurrence.
  for (const PlaceholderDetails& p : placeholders_) {
    const QString display = p.displayText();
    const bool known = std::any_of(definitions.begin(), definitions.end(),
                                   [&](const PlaceholderDetails* d) { return d->displayText() == display; });
    if (!known) definitions.push_back(&p);
  }
  // Collected apart from placeholders_, because definitions points into that vector and a
  // push_back could reallocate it during the scan.
  std::vector<PlaceholderDetails> added;
  for (const PlaceholderDetails* definition : definitions) {
    const QString display = definition->displayText();
    for (qsizetype at = inserted.indexOf(display); at >= 0; at = inserted.indexOf(display, at + display.size())) {
      const int start = from + static_cast<int>(at);
      const int end = start + static_cast<int>(display.size());
      // Compares exact ranges; a placeholder with an unset start or end never equals a found one.
      const bool tracked = std::any_of(placeholders_.begin(), placeholders_.end(), [&](const PlaceholderDetails& t) {
        return t.start == start && t.end == end;
      });
      if (tracked) continue;
      PlaceholderDetails copy = *definition;
      copy.start = start;
      copy.end = end;
      added.push_back(std::move(copy));
    }
  }
  if (added.empty()) return false;
  // Copies are appended and get keys in definition order, then by position, so neither the list
  // nor the key numbers follow the text order.
  for (PlaceholderDetails& p : added) {
    p.name = newKey();
    placeholders_.push_back(std::move(p));
  }
  return true;
}

// With the slash at 4 and the caret at 7, the query is the two units at 5 and 6. A caret right
// after the slash gives an empty query and keeps the palette open.
void MacroEditorController::trackSlash(const QString& text, int caret) {
  if (slashIndex_ < text.size() && slashIndex_ < caret && caret <= text.size()) {
    slashQuery_ = text.mid(slashIndex_ + 1, caret - slashIndex_ - 1);
  } else {
    closeSlashPalette();
  }
}

MacroEditorController::Tracked MacroEditorController::onTextChanged(const QString& text, int selectionStart,
                                                                    int selectionEnd) {
  const bool valid = selectionStart >= 0 && selectionEnd >= 0 && selectionStart <= text.size() &&
                     selectionEnd <= text.size();
  // The selection's end serves as the caret. With -1 the shift and adopt passes do nothing, while
  // the stale check still runs.
  const int caret = valid ? selectionEnd : -1;
  Tracked tracked;
  tracked.changed = shiftPlaceholders(text, caret);
  tracked.dropped = dropStalePlaceholders(text);
  // The adopt call stands first in the chain because || would skip it once an earlier pass had
  // reported a change.
  tracked.changed = adoptPastedPlaceholders(text, caret) || tracked.dropped || tracked.changed;
  lastText_ = text;
  if (valid && selectionStart != selectionEnd) {
    closeSlashPalette();
    // The ends may arrive in either order, and offerSelection() expects them sorted.
    offerSelection(text, std::min(selectionStart, selectionEnd), std::max(selectionStart, selectionEnd));
    return tracked;
  }
  closeSelectionPalette();
  // The open palette's query runs from its slash to the caret; a caret
  // before the slash, or the slash gone, closes it.
  if (valid && slashOpen()) trackSlash(text, caret);
  return tracked;
}

// Reads the character from lastText_, so onTextChanged must have taken in the typed slash first.
// While no closed slash is remembered, lastClosedSlash_ + 1 is 0, a caret already refused above.
bool MacroEditorController::slashTyped(int selectionStart, int selectionEnd) {
  if (slashOpen() || selectionOpen()) return false;
  const int caret = selectionEnd;
  if (selectionStart != selectionEnd || caret <= 0 || caret > lastText_.size()) return false;
  if (lastText_[caret - 1] != u'/' || caret == lastClosedSlash_ + 1) return false;
  openSlashPalette(caret - 1);
  return true;
}

// Overlap is tested on half-open ranges: a selection [3, 7) only touches a placeholder at [7, 12)
// and is accepted. A refused selection also closes a palette left from an earlier one, so no
// outdated range remains.
void MacroEditorController::offerSelection(const QString& text, int from, int to) {
  to = std::min(to, static_cast<int>(text.size()));
  const QString selected = text.mid(from, to - from);
  const bool overlaps = std::any_of(placeholders_.begin(), placeholders_.end(), [&](const PlaceholderDetails& p) {
    return hasRange(p) && from < *p.end && *p.start < to;
  });
  if (from >= to || selected.trimmed().isEmpty() || overlaps) {
    closeSelectionPalette();
    return;
  }
  selectionStart_ = from;
  selectionEnd_ = to;
  selectionText_ = selected;
}

void MacroEditorController::closeSelectionPalette() {
  selectionStart_ = -1;
  selectionEnd_ = -1;
  selectionText_.clear();
}

bool MacroEditorController::hasFillablePlaceholders() const {
  return !placeholders_.empty() || hasBraceTokens(lastText_);
}

// The tracking is cleared even when the text holds no tokens. An empty result therefore means the
// text is unchanged, not that nothing happened; display texts stay in it as ordinary words.
std::optional<MacroEditorController::Edit> MacroEditorController::makeStatic() {
  const QString plain = stripBraceTokens(lastText_);
  placeholders_.clear();
  nextBlank_ = 1;
  closeSlashPalette();
  closeSelectionPalette();
  if (plain == lastText_) return std::nullopt;
  lastText_ = plain;
  return Edit{plain, static_cast<int>(plain.size())};
}

MacroEditorController::Edit MacroEditorController::insertPlaceholder(const PlaceholderDetails& definition, int start,
                                                                     int end) {
  const int length = static_cast<int>(lastText_.size());
  // The ends may be reversed or outside the text; both are sorted and clamped, so -1 for both
  // inserts at the beginning.
  const int from = std::clamp(std::min(start, end), 0, length);
  const int to = std::clamp(std::max(start, end), 0, length);
  const QString display = definition.displayText();
  const int inserted = static_cast<int>(display.size());
  const QString text = lastText_.left(from) + display + lastText_.mid(to);
  for (PlaceholderDetails& p : placeholders_) {
    // Replacing [4, 7) by 10 units moves later ranges by 4 + 10 - 7 = 7. A range that starts
    // before the replaced part's end is not moved; the next onTextChanged checks whether its text
    // still matches.
    if (p.start && *p.start >= to) moveBy(p, from + inserted - to);
  }
  PlaceholderDetails added = definition;
  added.name = newKey();
  added.start = from;
  added.end = from + inserted;
  placeholders_.push_back(std::move(added));
  lastText_ = text;
  return Edit{text, from + inserted};
}

void MacroEditorController::removePlaceholder(const QString& name) {
  std::erase_if(placeholders_, [&](const PlaceholderDetails& p) { return p.name == name; });
}

// An empty result covers three cases: no placeholder of that name, the same display text, or a
// range that does not fit the text. In the last two the edited definition is still stored.
std::optional<MacroEditorController::Edit> MacroEditorController::applyEditedPlaceholder(
    const QString& name, const PlaceholderDetails& edited) {
  const auto it = std::find_if(placeholders_.begin(), placeholders_.end(),
                               [&](const PlaceholderDetails& p) { return p.name == name; });
  if (it == placeholders_.end()) return std::nullopt;
  const QString oldDisplay = it->displayText();
  const QString newDisplay = edited.displayText();
  PlaceholderDetails updated = edited;
  updated.name = it->name;
  updated.start = it->start;
  updated.end = it->end;
  if (newDisplay == oldDisplay || !rangeInside(*it, lastText_.size())) {
    *it = std::move(updated);
    return std::nullopt;
  }
  const int start = *it->start;
  // Measured against the tracked range. With range [5, 9) and a new display text of 7 units the
  // delta is 3, the end becomes 12, and a range starting at 20 moves to 23.
  const int delta = static_cast<int>(newDisplay.size()) - (*it->end - start);
  const QString text = lastText_.left(start) + newDisplay + lastText_.mid(*it->end);
  updated.end = start + static_cast<int>(newDisplay.size());
  *it = std::move(updated);
  for (PlaceholderDetails& p : placeholders_) {
    if (p.name != name && p.start && *p.start > start) moveBy(p, delta);
  }
  lastText_ = text;
  return Edit{text, start + static_cast<int>(newDisplay.size())};
}

// The end is exclusive: between neighbours [2, 5) and [5, 8), offset 5 belongs to the second.
std::optional<PlaceholderDetails> MacroEditorController::placeholderAt(int offset) const {
  for (const PlaceholderDetails& p : placeholders_) {
    if (hasRange(p) && *p.start <= offset && offset < *p.end) return p;
  }
  return std::nullopt;
}

void MacroEditorController::openSlashPalette(int slashIndex) {
  slashIndex_ = slashIndex;
  slashQuery_.clear();
}

void MacroEditorController::closeSlashPalette() {
  // Recorded only while open, so a repeated close does not overwrite the remembered slash with -1.
  if (slashOpen()) lastClosedSlash_ = slashIndex_;
  slashIndex_ = -1;
  slashQuery_.clear();
}

}  // namespace app
