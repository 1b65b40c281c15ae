#pragma once
// The working state of the macro content field: the placeholders in the
// text with the ranges of their display texts, kept right while the user
// types, deletes and pastes; their numbering (blank1 ... blankN in text
// order after every structural change); the "/" palette's opening, query
// and closing, and the selection palette that turns a selected part of
// text into a placeholder; Make Static. Offsets are UTF-16 code units, as
// the field's.
#include <optional>
#include <vector>

#include <QString>

#include "app/macros/macro_wire.h"

namespace app {

class MacroEditorController {
 public:
  // The loaded macro's placeholders, with ranges, and the field's text.
  void start(std::vector<PlaceholderDetails> initial, const QString& text);

  // Every change of the field's text or selection, with the selection
  // after it (-1: no valid selection). The text of the controller's own
  // edits is already its own, so they move nothing. A selection that is
  // not blank and overlaps no placeholder opens the selection palette
  // (and closes the "/" one); any other change closes it. True when the
  // placeholder list changed.
  bool onTextChanged(const QString& text, int selectionStart, int selectionEnd);
  // What was copied or cut in this field: a later paste of exactly this
  // text brings its placeholders along at the offsets they had.
  void noteCopied(const QString& text, int selectionStart, int selectionEnd);

  struct Edit {
    QString text;
    int caret = 0;
  };
  // Replaces [start, end) by the definition's display text and tracks it
  // as a new placeholder; the caller puts the text into the field.
  Edit insertPlaceholder(const PlaceholderDetails& definition, int start, int end);
  // The dialog's outcomes for a clicked placeholder, found by name.
  void removePlaceholder(const QString& name);
  // Keeps the old name and range; with another display text and a range
  // inside the text, the text is rewritten and the later ranges move.
  std::optional<Edit> applyEditedPlaceholder(const QString& name, const PlaceholderDetails& edited);
  // The placeholder whose range holds the offset.
  std::optional<PlaceholderDetails> placeholderAt(int offset) const;

  // The "/" palette: open at a slash the user just typed before the caret.
  void openSlashPalette(int slashIndex);
  void closeSlashPalette();
  bool slashOpen() const { return slashIndex_ >= 0; }
  // The selection palette, over the range it opened for.
  void closeSelectionPalette();
  bool selectionOpen() const { return selectionStart_ >= 0; }
  int selectionStart() const { return selectionStart_; }
  int selectionEnd() const { return selectionEnd_; }
  const QString& selectionText() const { return selectionText_; }
  // Where the open palette stands: the slash, or the selection's start;
  // -1 while none is open.
  int paletteAnchorIndex() const { return slashOpen() ? slashIndex_ : selectionStart_; }

  // Make Static offers itself while a placeholder is tracked or the text
  // holds a "{{ }}" token.
  bool hasFillablePlaceholders() const;
  // Every token replaced by its words and every placeholder made plain
  // text; the next one inserted is blank1. The new text when it differs.
  std::optional<Edit> makeStatic();
  int slashIndex() const { return slashIndex_; }
  const QString& slashQuery() const { return slashQuery_; }

  const std::vector<PlaceholderDetails>& placeholders() const { return placeholders_; }
  int nextNumber() const { return nextNumber_; }
  const QString& text() const { return lastText_; }

 private:
  void renumber();
  bool shiftPlaceholders(const QString& text, int caret);
  bool dropStalePlaceholders(const QString& text);
  bool adoptPastedPlaceholders(const QString& text, int caret);
  void trackSlash(const QString& text, int caret);
  void offerSelection(const QString& text, int from, int to);

  struct Copied {
    QString text;
    // Ranges relative to the copied text.
    std::vector<PlaceholderDetails> placeholders;
  };

  std::vector<PlaceholderDetails> placeholders_;
  int nextNumber_ = 1;
  QString lastText_;
  std::optional<Copied> copied_;
  int slashIndex_ = -1;
  int dismissedSlashIndex_ = -1;
  QString slashQuery_;
  int selectionStart_ = -1;
  int selectionEnd_ = -1;
  QString selectionText_;
};

}  // namespace app
