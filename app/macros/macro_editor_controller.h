#pragma once
// The working state of the macro content field: the placeholders in the
// text with the ranges of their display texts, kept right while the user
// types, deletes and pastes; their numbering (blank1 ... blankN in text
// order after every structural change); and the "/" palette's opening,
// query and closing. Offsets are UTF-16 code units, as the field's.
#include <optional>
#include <vector>

#include <QString>

#include "app/macros/macro_wire.h"

namespace app {

class MacroEditorController {
 public:
  // The loaded macro's placeholders, with ranges, and the field's text.
  void start(std::vector<PlaceholderDetails> initial, const QString& text);
  // The form handed a different list (another length, or another name at
  // some position): it replaces the tracked one.
  bool adoptInitialPlaceholders(const std::vector<PlaceholderDetails>& initial);

  // Every change of the field's text with the selection after it (-1: no
  // valid selection). The text of the controller's own edits is already
  // its own, so they move nothing. True when the placeholder list changed.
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
};

}  // namespace app
