#include "app/macros/macro_editor_controller.h"

#include <algorithm>

#include <QRegularExpression>

#include "app/macros/macro_editor_text.h"

namespace app {
namespace {

bool hasRange(const PlaceholderDetails& p) { return p.start.has_value() && p.end.has_value(); }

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
  nextNumber_ = 1;
  if (!placeholders_.empty()) {
    static const QRegularExpression numbered(QStringLiteral("blank(\\d+)"));
    int highest = 0;
    for (const PlaceholderDetails& p : placeholders_) {
      const QRegularExpressionMatch match = numbered.match(p.name);
      if (match.hasMatch()) highest = std::max(highest, match.captured(1).toInt());
    }
    nextNumber_ = highest + 1;
  }
  lastText_ = text;
  copied_.reset();
  slashIndex_ = -1;
  dismissedSlashIndex_ = -1;
  slashQuery_.clear();
  closeSelectionPalette();
}

void MacroEditorController::renumber() {
  std::stable_sort(placeholders_.begin(), placeholders_.end(),
                   [](const PlaceholderDetails& a, const PlaceholderDetails& b) {
                     return a.start.value_or(0) < b.start.value_or(0);
                   });
  int number = 1;
  for (PlaceholderDetails& p : placeholders_) p.name = QStringLiteral("blank") + QString::number(number++);
  nextNumber_ = number;
}

bool MacroEditorController::shiftPlaceholders(const QString& text, int caret) {
  if (placeholders_.empty() || text == lastText_ || caret < 0) return false;
  const int delta = static_cast<int>(text.size() - lastText_.size());
  if (delta == 0) return false;
  const int at = delta > 0 ? caret - delta : caret;
  bool moved = false;
  for (PlaceholderDetails& p : placeholders_) {
    if (p.start && *p.start >= at) {
      moveBy(p, delta);
      moved = true;
    }
  }
  return moved;
}

bool MacroEditorController::dropStalePlaceholders(const QString& text) {
  const auto stale = [&](const PlaceholderDetails& p) {
    if (!hasRange(p)) return !text.contains(p.displayText());
    if (*p.start < 0 || *p.end > text.size() || *p.start > *p.end) return true;
    return QStringView(text).sliced(*p.start, *p.end - *p.start) != p.displayText();
  };
  const std::size_t before = placeholders_.size();
  std::erase_if(placeholders_, stale);
  if (placeholders_.size() == before) return false;
  renumber();
  return true;
}

bool MacroEditorController::adoptPastedPlaceholders(const QString& text, int caret) {
  // Only a paste of what was copied or cut here brings placeholders: an
  // ordinary word that happens to equal a display text ("text", "normal")
  // stays a word.
  if (!copied_ || copied_->placeholders.empty() || caret < 0 || text == lastText_) return false;
  const int length = static_cast<int>(copied_->text.size());
  const int from = caret - length;
  if (length < 2 || from < 0 || QStringView(text).sliced(from, length) != copied_->text) return false;
  bool added = false;
  for (const PlaceholderDetails& c : copied_->placeholders) {
    PlaceholderDetails p = c;
    moveBy(p, from);
    const bool tracked = std::any_of(placeholders_.begin(), placeholders_.end(), [&](const PlaceholderDetails& t) {
      return t.start == p.start && t.end == p.end;
    });
    if (tracked || !rangeInside(p, text.size())) continue;
    p.name = QStringLiteral("blank") + QString::number(nextNumber_++);
    placeholders_.push_back(std::move(p));
    added = true;
  }
  if (added) renumber();
  return added;
}

void MacroEditorController::noteCopied(const QString& text, int selectionStart, int selectionEnd) {
  const int from = std::clamp(std::min(selectionStart, selectionEnd), 0, static_cast<int>(text.size()));
  const int to = std::clamp(std::max(selectionStart, selectionEnd), 0, static_cast<int>(text.size()));
  Copied copied{text.mid(from, to - from), {}};
  for (const PlaceholderDetails& p : placeholders_) {
    if (!rangeInside(p, text.size()) || *p.start < from || *p.end > to) continue;
    PlaceholderDetails relative = p;
    moveBy(relative, -from);
    copied.placeholders.push_back(std::move(relative));
  }
  copied_ = std::move(copied);
}

void MacroEditorController::trackSlash(const QString& text, int caret) {
  if (!slashOpen()) {
    if (caret > 0 && caret <= text.size() && text[caret - 1] == u'/' && caret != dismissedSlashIndex_ + 1) {
      openSlashPalette(caret - 1);
    }
    dismissedSlashIndex_ = -1;
    return;
  }
  if (slashIndex_ < text.size() && slashIndex_ < caret && caret <= text.size()) {
    slashQuery_ = text.mid(slashIndex_ + 1, caret - slashIndex_ - 1);
  } else {
    closeSlashPalette();
  }
}

bool MacroEditorController::onTextChanged(const QString& text, int selectionStart, int selectionEnd) {
  const bool valid = selectionStart >= 0 && selectionEnd >= 0 && selectionStart <= text.size() &&
                     selectionEnd <= text.size();
  const int caret = valid ? selectionEnd : -1;
  bool changed = shiftPlaceholders(text, caret);
  changed = dropStalePlaceholders(text) || changed;
  changed = adoptPastedPlaceholders(text, caret) || changed;
  const bool edited = text != lastText_;
  lastText_ = text;
  if (valid && selectionStart != selectionEnd) {
    closeSlashPalette();
    offerSelection(text, std::min(selectionStart, selectionEnd), std::max(selectionStart, selectionEnd));
    return changed;
  }
  closeSelectionPalette();
  // A caret moved while the palette is open changes its query, or closes
  // it when it went before the slash; only a typed slash opens it.
  if (valid && (edited || slashOpen())) trackSlash(text, caret);
  return changed;
}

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

std::optional<MacroEditorController::Edit> MacroEditorController::makeStatic() {
  const QString plain = stripBraceTokens(lastText_);
  placeholders_.clear();
  nextNumber_ = 1;
  closeSlashPalette();
  closeSelectionPalette();
  if (plain == lastText_) return std::nullopt;
  lastText_ = plain;
  return Edit{plain, static_cast<int>(plain.size())};
}

MacroEditorController::Edit MacroEditorController::insertPlaceholder(const PlaceholderDetails& definition, int start,
                                                                     int end) {
  const int length = static_cast<int>(lastText_.size());
  const int from = std::clamp(std::min(start, end), 0, length);
  const int to = std::clamp(std::max(start, end), 0, length);
  const QString display = definition.displayText();
  const int inserted = static_cast<int>(display.size());
  const QString text = lastText_.left(from) + display + lastText_.mid(to);
  for (PlaceholderDetails& p : placeholders_) {
    if (p.start && *p.start >= to) moveBy(p, from + inserted - to);
  }
  PlaceholderDetails added = definition;
  added.name = QStringLiteral("blank") + QString::number(nextNumber_++);
  added.start = from;
  added.end = from + inserted;
  placeholders_.push_back(std::move(added));
  renumber();
  lastText_ = text;
  return Edit{text, from + inserted};
}

void MacroEditorController::removePlaceholder(const QString& name) {
  std::erase_if(placeholders_, [&](const PlaceholderDetails& p) { return p.name == name; });
  renumber();
}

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
  if (slashOpen()) dismissedSlashIndex_ = slashIndex_;
  slashIndex_ = -1;
  slashQuery_.clear();
}

}  // namespace app
