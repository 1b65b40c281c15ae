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
    defaultField = initialDefault.value_or(QString());
  }
}

bool PlaceholderDialogState::addOption() {
  const QString option = optionField.trimmed();
  if (option.isEmpty() || options_.contains(option)) return false;
  options_.push_back(option);
  optionField.clear();
  return true;
}

void PlaceholderDialogState::removeOption(int index) {
  if (index < 0 || index >= options_.size()) return;
  // A default that is no longer an option would pre-fill a value the
  // dropdown does not offer.
  if (type_ == PlaceholderType::dropdown && defaultField == options_[index]) defaultField.clear();
  options_.removeAt(index);
}

void PlaceholderDialogState::chooseDefault(std::optional<QString> option) { defaultField = option.value_or(QString()); }

PlaceholderDetails PlaceholderDialogState::save() const {
  PlaceholderDetails d;
  d.name = placeholder_ ? placeholder_->name : QStringLiteral("blank") + QString::number(nowMs_);
  d.type = type_;
  d.defaultValue = defaultField.trimmed();
  d.options = options_;
  if (placeholder_) {
    d.label = placeholder_->label;
    d.description = placeholder_->description;
    d.required = placeholder_->required;
  }
  return d;
}

}  // namespace app
