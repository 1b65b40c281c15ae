/*
 * Starts from an existing definition or from a pre-filled default, takes the edits, and builds a
 * fresh definition in save() without changing its own state.
 */
#include "app/macros/placeholder_dialog_state.h"

#include <utility>

namespace app {

PlaceholderDialogState::PlaceholderDialogState(PlaceholderType type, std::optional<PlaceholderDetails> placeholder,
                                               std::optional<QString> initialDefault, std::int64_t nowMs)
    : type_(type), placeholder_(std::move(placeholder)), nowMs_(nowMs) {
  if (placeholder_) {
    defaultField = placeholder_->defaultValue;
    options_ = placeholder_->options;
  } else {
    // The pre-filled default counts only for a new placeholder; an existing one keeps its own,
    // even when that is empty.
    defaultField = initialDefault.value_or(QString());
  }
}

bool PlaceholderDialogState::addOption() {
  const QString option = optionField.trimmed();
  // The comparison is case-sensitive, so "Yes" and "yes" can both be options. A refused text stays
  // in the field for correction.
  if (option.isEmpty() || options_.contains(option)) return false;
  options_.push_back(option);
  optionField.clear();
  return true;
}

void PlaceholderDialogState::removeOption(int index) {
  if (index < 0 || index >= options_.size()) return;
  options_.removeAt(index);
}

void PlaceholderDialogState::chooseDefault(std::optional<QString> option) { defaultField = option.value_or(QString()); }

PlaceholderDetails PlaceholderDialogState::save() const {
  PlaceholderDetails d;
  // A new placeholder made at nowMs 1700 is named "blank1700".
  d.name = placeholder_ ? placeholder_->name : QStringLiteral("blank") + QString::number(nowMs_);
  d.type = type_;
  d.defaultValue = defaultField.trimmed();
  d.options = options_;
  // Label, description and required flag are not the dialog's to edit: a
  // saved definition has the plain ones.
  d.label.clear();
  d.description.reset();
  d.required = true;
  return d;
}

}  // namespace app
