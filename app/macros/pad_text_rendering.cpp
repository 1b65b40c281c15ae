/*
 * Works out how each stretch of a text field is drawn, from style bits, the composing range and a
 * selection kept visible without focus, and paints it through a syntax highlighter.
 * buildPadTextSpans does the computing on plain values and counts code points. PadTextHighlighter
 * collects the state through its setters, and both they and edits of the document lead to redraw.
 * There the spans are converted to the document's UTF-16 units and handed to Painter, which
 * repaints only if they differ from the last ones.
 */
#include "app/macros/pad_text_rendering.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>

#include "app/overlay/view/pill_models.h"

namespace app {
namespace {

// A style code is a sum of these bits, one code per character: 5 is bold and underlined, 0 is
// plain.
constexpr std::int64_t kBold = 1;
constexpr std::int64_t kItalic = 2;
constexpr std::int64_t kUnderline = 4;
constexpr std::int64_t kStrikethrough = 8;

// The selection drawn while the field has no focus: valid, clamped to the
// text and not empty.
std::optional<PadTextRange> unfocusedSelection(const PadTextState& state, std::int64_t length) {
  if (state.focused || !state.selection || state.selection->start < 0 || state.selection->end < 0) return std::nullopt;
  // The ends may come in either order, as when selecting backwards. In a text of length 6, a
  // selection from 8 to 3 becomes 3 to 6.
  const std::int64_t from = std::clamp(std::min(state.selection->start, state.selection->end), std::int64_t{0}, length);
  const std::int64_t to = std::clamp(std::max(state.selection->start, state.selection->end), std::int64_t{0}, length);
  // Also catches a selection wholly past the end: 9 to 12 in a text of length 6 clamps to 6 and 6.
  if (from == to) return std::nullopt;
  return PadTextRange{from, to};
}

// Asks about the whole piece. The caller cuts the text at the edges of both ranges, so no piece
// lies partly inside one.
bool inside(const std::optional<PadTextRange>& range, std::int64_t start, std::int64_t end) {
  return range && start >= range->start && end <= range->end;
}

}  // namespace

// The spans cover the text in order, without gaps, overlaps or empty pieces; an empty text has
// none.
std::vector<PadTextSpan> buildPadTextSpans(const PadTextState& state) {
  const auto length = static_cast<std::int64_t>(state.text.size());
  if (length == 0) return {};
  const std::optional<PadTextRange> selected = unfocusedSelection(state, length);
  // Without codes only the selection divides the text: 3 to 6 of length 10 gives 0 to 3, 3 to 6
  // and 6 to 10. The composing range is not used here.
  if (!state.codes) {
    if (!selected) return {PadTextSpan{0, length}};
    std::vector<PadTextSpan> spans;
    if (selected->start > 0) spans.push_back({0, selected->start});
    spans.push_back({.start = selected->start, .end = selected->end, .unfocusedSelection = true});
    if (selected->end < length) spans.push_back({selected->end, length});
    return spans;
  }
  const std::vector<std::int64_t>& codes = *state.codes;
  // A list shorter than the text leaves the remaining characters plain, and surplus codes are
  // never read.
  auto codeAt = [&](std::int64_t i) { return static_cast<std::size_t>(i) < codes.size() ? codes[static_cast<std::size_t>(i)] : 0; };
  std::optional<PadTextRange> composing;
  // Unlike the selection, a composing range that does not fit the text is dropped whole, not
  // clamped.
  if (state.composing && state.composing->start >= 0 && state.composing->start <= state.composing->end &&
      state.composing->end <= length) {
    composing = state.composing;
  }
  // Every place where the look may change becomes a cut. Codes 1 1 0 0 0 0 with 1 to 4 selected
  // give cuts 0, 1, 2, 4, 6, so four spans, of which the first two are bold and the middle two
  // selected.
  std::vector<std::int64_t> cuts{0, length};
  for (std::int64_t i = 1; i < length; ++i) {
    if (codeAt(i) != codeAt(i - 1)) cuts.push_back(i);
  }
  if (selected) cuts.insert(cuts.end(), {selected->start, selected->end});
  if (composing) cuts.insert(cuts.end(), {composing->start, composing->end});
  // Sorting must come before unique, which removes only neighbouring duplicates; a cut left twice
  // would make an empty span.
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<PadTextSpan> spans;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const std::int64_t start = cuts[k];
    const std::int64_t end = cuts[k + 1];
    // The first character speaks for the whole span, as each change of code is a cut.
    const std::int64_t code = codeAt(start);
    spans.push_back(PadTextSpan{.start = start,
                                .end = end,
                                .bold = (code & kBold) != 0,
                                .italic = (code & kItalic) != 0,
                                .underline = (code & kUnderline) != 0 || inside(composing, start, end),
                                .strikethrough = (code & kStrikethrough) != 0,
                                .unfocusedSelection = inside(selected, start, end)});
  }
  return spans;
}

// The highlighter proper, on the document's own thread; its spans are in
// the document's UTF-16 units.
class PadTextHighlighter::Painter final : public QSyntaxHighlighter {
 public:
  explicit Painter(QTextDocument* document) : QSyntaxHighlighter(document) {}
  // Holds the spans last handed over, both for painting and for redraw to compare against.
  std::vector<PadTextSpan> units;

 protected:
  // Called for one block at a time, while spans run over the whole document, so each is cut to the
  // block and shifted to its start. For a block at 10 with five characters, a span 8 to 12 formats
  // two characters from 0.
  void highlightBlock(const QString& text) override {
    const std::int64_t blockStart = currentBlock().position();
    const std::int64_t blockEnd = blockStart + text.size();
    for (const PadTextSpan& span : units) {
      const std::int64_t from = std::max(span.start, blockStart);
      const std::int64_t to = std::min(span.end, blockEnd);
      if (from >= to) continue;
      QTextCharFormat format;
      format.setFontWeight(span.bold || span.unfocusedSelection ? QFont::Bold : QFont::Normal);
      format.setFontItalic(span.italic);
      format.setFontUnderline(span.underline);
      format.setFontStrikeOut(span.strikethrough);
      if (span.unfocusedSelection) {
        format.setForeground(QColor(Qt::white));
        format.setBackground(QColor(0x1A, 0x73, 0xE8));
      }
      setFormat(static_cast<int>(from - blockStart), static_cast<int>(to - from), format);
    }
  }
};

PadTextHighlighter::PadTextHighlighter(QObject* parent) : QObject(parent) {}

// The cast holds because attach stores nothing but a Painter; with none stored the result is null.
PadTextHighlighter::Painter* PadTextHighlighter::painter() const { return static_cast<Painter*>(painter_.data()); }

void PadTextHighlighter::setDocument(QQuickTextDocument* document) {
  if (document_ == document) return;
  document_ = document;
  attach(document != nullptr ? document->textDocument() : nullptr);
  emit changed();
}

void PadTextHighlighter::attach(QTextDocument* document) {
  if (text_ == document) return;
  // Stops edits of the previous document from redrawing the new one.
  if (text_ != nullptr) disconnect(text_, nullptr, this, nullptr);
  if (painter_ != nullptr) painter_->deleteLater();
  // Cleared at once because deleteLater leaves the old painter alive until the event loop runs,
  // and painter() must not return it meanwhile.
  painter_.clear();
  text_ = document;
  if (text_ != nullptr) {
    // The document becomes the painter's parent and so deletes it along with itself.
    painter_ = new Painter(text_);
    connect(text_, &QTextDocument::contentsChanged, this, &PadTextHighlighter::redraw);
  }
  redraw();
}

void PadTextHighlighter::setStyleCodes(const QVariantList& codes) {
  // Set without comparing, so changed is emitted even for an equal list; redraw still skips the
  // repaint when the spans come out the same.
  codes_ = codes;
  emit changed();
  redraw();
}

void PadTextHighlighter::setHasStyleCodes(bool has) {
  if (hasCodes_ == has) return;
  // Tells an absent list from an empty one: while false, the stored codes are ignored.
  hasCodes_ = has;
  emit changed();
  redraw();
}

void PadTextHighlighter::setFocused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  emit changed();
  redraw();
}

// The two ends arrive in separate calls. While one of them is still negative, no selection is
// drawn.
void PadTextHighlighter::setSelectionStart(int offset) {
  if (selectionStart_ == offset) return;
  selectionStart_ = offset;
  emit changed();
  redraw();
}

void PadTextHighlighter::setSelectionEnd(int offset) {
  if (selectionEnd_ == offset) return;
  selectionEnd_ = offset;
  emit changed();
  redraw();
}

void PadTextHighlighter::setComposingStart(int offset) {
  if (composingStart_ == offset) return;
  composingStart_ = offset;
  emit changed();
  redraw();
}

void PadTextHighlighter::setComposingEnd(int offset) {
  if (composingEnd_ == offset) return;
  composingEnd_ = offset;
  emit changed();
  redraw();
}

std::vector<PadTextSpan> PadTextHighlighter::spans() const {
  if (text_ == nullptr) return {};
  PadTextState state;
  state.text = text_->toPlainText().toStdU32String();
  if (hasCodes_) {
    std::vector<std::int64_t> codes;
    codes.reserve(static_cast<std::size_t>(codes_.size()));
    for (const QVariant& code : codes_) codes.push_back(code.toLongLong());
    state.codes = std::move(codes);
  }
  state.focused = focused_;
  // The field's offsets count UTF-16 units; the rules count characters.
  auto points = [&](int units) { return units < 0 ? std::int64_t{-1} : codePointOffset(state.text, units); };
  // One end is enough to pass the pair on, since unfocusedSelection rejects a negative end itself.
  if (selectionStart_ >= 0 || selectionEnd_ >= 0) {
    state.selection = PadTextRange{points(selectionStart_), points(selectionEnd_)};
  }
  if (composingStart_ >= 0 && composingEnd_ >= 0) {
    state.composing = PadTextRange{points(composingStart_), points(composingEnd_)};
  }
  return buildPadTextSpans(state);
}

void PadTextHighlighter::redraw() {
  Painter* const drawing = painter();
  if (drawing == nullptr || text_ == nullptr) return;
  const Text text = text_->toPlainText().toStdU32String();
  std::vector<PadTextSpan> units = spans();
  // A character outside the basic plane is one code point but two UTF-16 units: after one leading
  // emoji, span 1 to 3 becomes 2 to 4.
  for (PadTextSpan& span : units) {
    span.start = utf16Offset(text, span.start);
    span.end = utf16Offset(text, span.end);
  }
  // A redraw's own change of the document comes back here with the same
  // spans, and ends.
  if (units == drawing->units) return;
  // Stored before rehighlight, because that can signal a document change and enter redraw again;
  // the nested call must find these spans already in place to stop.
  drawing->units = std::move(units);
  drawing->rehighlight();
}

}  // namespace app
