/*
 * Passes the screen's edits on to the dialog state and emits changed() so that QML reads the bound
 * properties again. Save, Cancel and Delete meet in end(), which keeps the first result and emits
 * ended().
 */
#include "app/macros/placeholder_dialog_model.h"

#include <utility>

#include "app/store/enums/enum_table.h"

namespace app {

PlaceholderDialogModel::PlaceholderDialogModel(PlaceholderType type, std::optional<PlaceholderDetails> existing,
                                               std::optional<QString> initialDefault, std::int64_t nowMs,
                                               QObject* parent)
    : QObject(parent), type_(type), state_(type, std::move(existing), std::move(initialDefault), nowMs) {}

QString PlaceholderDialogModel::typeName() const {
  const std::string_view name = memberName(type_);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void PlaceholderDialogModel::setDefaultValue(const QString& value) {
  // Stopping on an equal value keeps a two-way binding with a text field from signalling without
  // end.
  if (state_.defaultField == value) return;
  state_.defaultField = value;
  emit changed();
}

void PlaceholderDialogModel::setOptionText(const QString& value) {
  if (state_.optionField == value) return;
  state_.optionField = value;
  emit changed();
}

bool PlaceholderDialogModel::addOption() {
  const bool added = state_.addOption();
  // A successful add changes the options, the option text and perhaps canSave together, so one
  // signal covers them; a refused add changes nothing.
  if (added) emit changed();
  return added;
}

void PlaceholderDialogModel::removeOption(int index) {
  state_.removeOption(index);
  emit changed();
}

void PlaceholderDialogModel::chooseDefault(const QString& option) {
  state_.chooseDefault(option.isEmpty() ? std::nullopt : std::optional<QString>(option));
  emit changed();
}

void PlaceholderDialogModel::save() {
  if (!state_.canSave()) return;
  end(PlaceholderDialogResult{.details = state_.save(), .removed = false});
}

void PlaceholderDialogModel::cancel() { end(std::nullopt); }

void PlaceholderDialogModel::remove() {
  if (!state_.editing()) return;
  end(PlaceholderDialogResult{.details = std::nullopt, .removed = true});
}

void PlaceholderDialogModel::end(std::optional<PlaceholderDialogResult> result) {
  if (finished_) return;
  // Flag and result are set before the signal, so a slot on ended() already reads the final
  // result.
  finished_ = true;
  result_ = std::move(result);
  emit ended();
}

}  // namespace app
