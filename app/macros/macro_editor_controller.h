#pragma once
// The working state of the macro content field: the placeholders in the
// text with the ranges of their display texts, kept right while the user
// types, deletes and pastes; their keys (the server's kept, each new one
// "blank" with the next number); the "/" palette's opening at a typed
// slash, its query and closing, and the selection palette that turns a
// selected part of text into a placeholder; Make Static. Offsets are
// UTF-16 code units, as the field's.
#include <optional>
#include <vector>

#include <QString>

#include "app/macros/macro_wire.h"

namespace app {

class MacroEditorController {
 public:
  // The loaded macro's placeholders, with ranges, and the field's text;
  // the next new key is one past the highest "blank" number among them.
  void start(std::vector<PlaceholderDetails> initial, const QString& text);
  // The form replaced the text (a load, Cancel, Format Macro) or the list
  // (other length or keys): the tracking goes on from the form's list; the
  // next number follows its keys, an empty list leaving it as it was.
  void replace(std::vector<PlaceholderDetails> placeholders, const QString& text);

  struct Tracked {
    // The placeholder list changed.
    bool changed = false;
    // Placeholders whose text was broken were dropped: the field takes
    // the focus back.
    bool dropped = false;
  };
  // Every change of the field's text or selection, with the selection
  // after it (-1: no valid selection). The text of the controller's own
  // edits is already its own, so they move nothing. Text inserted at once
  // (a paste) that holds a placeholder's display text gets a new
  // placeholder of that definition at each occurrence. A selection that
  // is not blank and overlaps no placeholder opens the selection palette
  // (and closes the "/" one); any other change closes it.
  Tracked onTextChanged(const QString& text, int selectionStart, int selectionEnd);
  // A "/" key went into the field while no palette was open: the "/"
  // palette opens when the caret sits, collapsed, right after a slash
  // other than the one it was last closed at. True when it opened.
  bool slashTyped(int selectionStart, int selectionEnd);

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

  // The "/" palette at that slash.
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
  // The number of the next "blank" key.
  int nextBlank() const { return nextBlank_; }
  const QString& text() const { return lastText_; }

 private:
  QString newKey();
  void followKeys();
  bool shiftPlaceholders(const QString& text, int caret);
  bool dropStalePlaceholders(const QString& text);
  bool adoptPastedPlaceholders(const QString& text, int caret);
  void trackSlash(const QString& text, int caret);
  void offerSelection(const QString& text, int from, int to);

  std::vector<PlaceholderDetails> placeholders_;
  int nextBlank_ = 1;
  QString lastText_;
  int slashIndex_ = -1;
  int lastClosedSlash_ = -1;
  QString slashQuery_;
  int selectionStart_ = -1;
  int selectionEnd_ = -1;
  QString selectionText_;
};

}  // namespace app
