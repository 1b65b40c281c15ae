/*
 * Builds the dialog's links from the stored contacts, giving an empty link instead of a bare
 * scheme when a contact is missing, and sends a chosen link to the launcher.
 */
#include "app/account/support_contacts.h"

#include <QPointer>

#include "app/shell/controls/url_launcher_service.h"

namespace app {

QString SupportContacts::emailLink() const {
  return settings_.email.empty() ? QString() : QStringLiteral("mailto:") + email();
}

QString SupportContacts::phoneLink() const {
  QString number = QString::fromStdString(settings_.phoneTel);
  // Runs before the emptiness test, so a number made only of spaces gives no link; "+1 555 01"
  // becomes "tel:+155501".
  number.remove(QLatin1Char(' '));
  return number.isEmpty() ? QString() : QStringLiteral("tel:") + number;
}

void SupportContacts::open(const QString& address, QObject* view) {
  openLinkWithFeedback(launcher_, snackbar_, QPointer<QObject>(view), address);
}

}  // namespace app
