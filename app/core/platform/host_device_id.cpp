/*
 * Derives a fixed-length id from the host name, so equal names give equal ids.
 */
#include "app/core/platform/host_device_id.h"

#include <unistd.h>

#include <array>

#include <QByteArray>
#include <QCryptographicHash>

namespace app {

std::string hostDeviceId(const std::function<std::optional<std::string>()>& hostName) {
  std::optional<std::string> name;
  if (hostName) {
    // An empty result from the supplied function leads to the unknown id; the system's name is not
    // tried.
    name = hostName();
  } else {
    std::array<char, 256> buffer{};
    // Offering 255 of the 256 zeroed bytes keeps a final zero, so a cut name still ends inside the
    // buffer.
    if (gethostname(buffer.data(), buffer.size() - 1) == 0) name = std::string(buffer.data());
  }
  if (!name) return kUnknownDeviceId;
  const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(*name), QCryptographicHash::Sha256);
  return digest.toHex().left(32).toStdString();
}

}  // namespace app
