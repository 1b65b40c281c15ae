#include "app/shell/boot/trusted_roots.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <exception>
#include <stdexcept>
#include <string>

#include "base/failure.h"

namespace app {

void addToDefaultTrust(const base::BundledRoot& root) {
  if (root.pem.empty()) throw std::runtime_error("not carried in this build");
  const QList<QSslCertificate> certificates = QSslCertificate::fromData(
      QByteArray(root.pem.data(), static_cast<qsizetype>(root.pem.size())), QSsl::Pem);
  if (certificates.size() != 1 || certificates.front().isNull()) throw std::runtime_error("not one PEM certificate");
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(certificates);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

int trustBuiltInRootCertificates(const BootLine& log, std::span<const base::BundledRoot> roots, const RootAdder& add) {
  int added = 0;
  for (const base::BundledRoot& root : roots) {
    try {
      add(root);
      ++added;
    } catch (...) {
      log("[TLS] Could not trust bundled root " + std::string(root.name) + ": " +
          base::failure_message(std::current_exception()));
    }
  }
  log("[TLS] Trusted " + std::to_string(added) + " of " + std::to_string(roots.size()) + " bundled root certificates");
  return added;
}

}  // namespace app
