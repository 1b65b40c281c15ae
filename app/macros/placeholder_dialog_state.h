#pragma once
// The working state of the placeholder dialog: the options of a dropdown,
// the default value, and the definition Save hands back: the name kept,
// no label or description, required. Removing an option leaves the
// default as it was, even when it was that option.
#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>

#include "app/macros/macro_wire.h"

namespace app {

class PlaceholderDialogState {
 public:
  // `nowMs` names a new placeholder ("blank" + the time) until the editor
  // renames it on insertion.
  PlaceholderDialogState(PlaceholderType type, std::optional<PlaceholderDetails> placeholder,
                         std::optional<QString> initialDefault, std::int64_t nowMs);

  // The option field trimmed, when not empty and not there yet; true when
  // it was added (the field is emptied then).
  bool addOption();
  void removeOption(int index);
  void chooseDefault(std::optional<QString> option);

  bool editing() const { return placeholder_.has_value(); }
  bool canSave() const { return type_ != PlaceholderType::dropdown || !options_.isEmpty(); }
  PlaceholderDetails save() const;

  QString defaultField;
  QString optionField;
  const QStringList& options() const { return options_; }

 private:
  PlaceholderType type_;
  std::optional<PlaceholderDetails> placeholder_;
  std::int64_t nowMs_;
  QStringList options_;
};

}  // namespace app
