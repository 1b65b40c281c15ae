/*
 * Turns a snackbar request from QML into typed values: an unknown type name shows as info, an
 * empty message as none.
 */
#include "app/shell/home/shell_view_models.h"

namespace app {

void ShellViewModels::showSnackbar(const QString& type, const QString& title, const QString& message) {
  const AlertType alert = memberByName<AlertType>(type.toStdString()).value_or(AlertType::info);
  snackbar_.show(title.toStdString(), message.isEmpty() ? std::nullopt : std::optional(message.toStdString()),
                 alert);
}

}  // namespace app
