#include "app/hotkeys/relay/relay_endpoint.h"

#include <QHostAddress>

#include <stdexcept>

namespace app {

namespace {

QString trimmed(const QString& text) { return text.trimmed(); }

bool loopbackHost(const QString& host) {
  const QString lower = host.toLower();
  if (lower == "localhost" || lower == "::1" || lower == "[::1]") return true;
  QHostAddress address;
  return address.setAddress(lower) && address.isLoopback();
}

}  // namespace

std::string relayDeviceName(const std::optional<std::string>& hostName) {
  if (!hostName) return "Desktop";
  QString name = trimmed(QString::fromStdString(*hostName));
  const qsizetype dot = name.indexOf('.');
  if (dot >= 0) name = name.left(dot);
  name = trimmed(name);
  return name.isEmpty() ? std::string("Desktop") : name.toStdString();
}

std::string relayUrl(const std::string& socketBaseUrl, const std::string& deviceName) {
  std::string url = socketBaseUrl + kRelayPath;
  url += url.find('?') == std::string::npos ? "?" : "&";
  url += "role=desktop&device_name=";
  url += QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(deviceName))).toStdString();
  return url;
}

QUrl validatedRelayUrl(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) throw std::runtime_error("Invalid relay URL");
  const QString scheme = url.scheme().toLower();
  if (scheme == "wss") return url;
  if (scheme == "ws") {
    if (loopbackHost(url.host())) return url;
    throw std::runtime_error("Refusing unencrypted relay connection to " + url.host().toStdString() +
                             "; wss:// required");
  }
  throw std::runtime_error("Relay URL must use wss:// (got " + url.scheme().toStdString() + "://)");
}

}  // namespace app
