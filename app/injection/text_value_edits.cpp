/*
 * Turns a field's value and one editing command into a new value, leaving the one passed in
 * untouched. Moves and deletions first normalize the selection, so later steps can rely on offsets
 * inside the text; they then pick a target offset and finish in collapseAt, extendTo or
 * replaceSelection. No state is kept between calls. Caret steps and one-character deletions share
 * stepCharacters, which counts a surrogate pair as one, while word and line moves look only at
 * separators and line feeds.
 */
#include "app/injection/text_value_edits.h"

#include <algorithm>
#include <cstdlib>

namespace app {

namespace {

// The size itself is a legal offset, since a caret may stand after the last unit: in "abc", 7
// becomes 3 and -2 becomes 0.
int clampOffset(const QString& text, int offset) { return std::clamp(offset, 0, static_cast<int>(text.size())); }

bool pairEndsAt(const QString& text, int offset) {
  return offset >= 2 && offset <= text.size() && text[offset - 1].isLowSurrogate() &&
         text[offset - 2].isHighSurrogate();
}

// A high surrogate at the very end has no partner and is no pair, so it is stepped over as a
// single unit.
bool pairStartsAt(const QString& text, int offset) {
  return offset >= 0 && offset + 1 < text.size() && text[offset].isHighSurrogate() &&
         text[offset + 1].isLowSurrogate();
}

TextValue withSelection(const TextValue& value, TextSelection selection) {
  return TextValue{value.text, selection, TextRange{}};
}

// The anchor a move starts from: the extent when extending, else the
// selection's edge in the direction of the move.
int moveAnchor(TextSelection s, bool extend, bool forward) {
  // The extent is the moving end even when it lies before the base: with base 8 and extent 3, an
  // extending move starts at 3, a plain forward move at 8.
  if (extend) return s.extent;
  return forward ? s.end() : s.start();
}

// `s` must be normalized already, because extendTo clamps only the target and keeps the base as
// given.
TextValue moveTo(const TextValue& value, TextSelection s, bool extend, int target) {
  return extend ? TextValueEdits::extendTo(value, s, target) : TextValueEdits::collapseAt(value, target);
}

}  // namespace

// Other Unicode spaces, such as the no-break space, count as part of a word here.
bool isWordSeparator(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

TextSelection TextValueEdits::normalizeSelection(const TextValue& value) {
  const TextSelection s = value.selection;
  // One negative end is enough to discard both.
  if (s.base < 0 || s.extent < 0) return TextSelection::collapsedAt(static_cast<int>(value.text.size()));
  return TextSelection{clampOffset(value.text, s.base), clampOffset(value.text, s.extent)};
}

TextValue TextValueEdits::replaceSelection(const TextValue& value, const QString& insert) {
  const TextSelection s = normalizeSelection(value);
  QString text = value.text;
  // start() and end() put a backward selection in order, and a collapsed one removes nothing, so
  // this line also serves plain insertion. Replacing 2 to 4 of "abcdef" with "X" gives "abXef" and
  // the caret at 3.
  text.replace(s.start(), s.end() - s.start(), insert);
  const int caret = s.start() + static_cast<int>(insert.size());
  return TextValue{std::move(text), TextSelection::collapsedAt(caret), TextRange{}};
}

TextValue TextValueEdits::collapseAt(const TextValue& value, int offset) {
  return withSelection(value, TextSelection::collapsedAt(clampOffset(value.text, offset)));
}

TextValue TextValueEdits::extendTo(const TextValue& value, TextSelection selection, int offset) {
  return withSelection(value, TextSelection{selection.base, clampOffset(value.text, offset)});
}

int TextValueEdits::previousWordStart(const QString& text, int position) {
  // Separators go first, then the word before them: in "one two  " position 9 passes to 7 and ends
  // at 4.
  int i = clampOffset(text, position);
  while (i > 0 && isWordSeparator(text[i - 1])) --i;
  while (i > 0 && !isWordSeparator(text[i - 1])) --i;
  return i;
}

int TextValueEdits::nextWordStart(const QString& text, int position) {
  const int length = static_cast<int>(text.size());
  // The order is the reverse of previousWordStart: the rest of the word, then the separators, so
  // "one two" from 1 passes 3 and ends at 4. In the last word the result is the text's length.
  int j = clampOffset(text, position);
  while (j < length && !isWordSeparator(text[j])) ++j;
  while (j < length && isWordSeparator(text[j])) ++j;
  return j;
}

int TextValueEdits::lineStart(const QString& text, int position) {
  const int e = clampOffset(text, position);
  // Without this return the search below would start at -1, which QString reads as the last
  // character.
  if (e == 0) return 0;
  // The search starts one unit before the position, so a caret just in front of a line feed stays
  // on its own line: in "ab\ncd", 2 gives 0 and 3 gives 3.
  const auto feed = text.lastIndexOf(u'\n', e - 1);
  return feed < 0 ? 0 : static_cast<int>(feed) + 1;
}

int TextValueEdits::lineEnd(const QString& text, int position) {
  const auto feed = text.indexOf(u'\n', clampOffset(text, position));
  return feed < 0 ? static_cast<int>(text.size()) : static_cast<int>(feed);
}

TextValue TextValueEdits::moveByWord(const TextValue& value, bool extend, bool forward) {
  const TextSelection s = normalizeSelection(value);
  const int anchor = moveAnchor(s, extend, forward);
  const int target = forward ? nextWordStart(value.text, anchor) : previousWordStart(value.text, anchor);
  return moveTo(value, s, extend, target);
}

TextValue TextValueEdits::moveToLineEdge(const TextValue& value, bool extend, bool toEnd) {
  const TextSelection s = normalizeSelection(value);
  const int anchor = moveAnchor(s, extend, toEnd);
  const int target = toEnd ? lineEnd(value.text, anchor) : lineStart(value.text, anchor);
  return moveTo(value, s, extend, target);
}

TextValue TextValueEdits::moveToDocumentEdge(const TextValue& value, bool extend, bool toEnd) {
  const TextSelection s = normalizeSelection(value);
  return moveTo(value, s, extend, toEnd ? static_cast<int>(value.text.size()) : 0);
}

TextValue TextValueEdits::moveCaretBy(const TextValue& value, int delta, bool extend) {
  const TextSelection s = normalizeSelection(value);
  // Stepping starts at the extent, not at the selection's edge: with 2 to 5 selected and a delta
  // of 1, the caret lands on 6 in plain text.
  const int target = stepCharacters(value.text, s.extent, delta);
  return moveTo(value, s, extend, target);
}

TextValue TextValueEdits::deleteBackward(const TextValue& value) {
  TextSelection s = normalizeSelection(value);
  if (s.collapsed()) {
    if (s.start() < 1) return value;
    // The caret becomes a selection of one character, so both cases share the removal below. After
    // an emoji at 0 to 2, this selects both units.
    s = TextSelection{stepCharacters(value.text, s.start(), -1), s.start()};
  }
  return replaceSelection(withSelection(value, s), QString());
}

TextValue TextValueEdits::deleteForward(const TextValue& value) {
  TextSelection s = normalizeSelection(value);
  if (s.collapsed()) {
    if (s.start() >= value.text.size()) return value;
    s = TextSelection{s.start(), stepCharacters(value.text, s.start(), 1)};
  }
  return replaceSelection(withSelection(value, s), QString());
}

int TextValueEdits::stepCharacters(const QString& text, int from, int count) {
  const int length = static_cast<int>(text.size());
  int at = clampOffset(text, from);
  for (int step = std::abs(count); step > 0; --step) {
    if (count > 0) {
      if (at >= length) break;
      // In a text of "a", an emoji and "b", two steps from 0 go to 1 and then to 3.
      at += pairStartsAt(text, at) ? 2 : 1;
    } else {
      if (at <= 0) break;
      at -= pairEndsAt(text, at) ? 2 : 1;
    }
  }
  // A start between the halves of a pair, with no step, moves past it in
  // the direction asked for (forward for none).
  if (at > 0 && at < length && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()) {
    at += count < 0 ? -1 : 1;
  }
  return at;
}

}  // namespace app
