#include "uiruntime/plugins/connectivity/qt_connectivity.h"

#include <utility>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

std::optional<ConnectivityKinds> connectivity_kinds(QNetworkInformation::Reachability reachability,
                                                    QNetworkInformation::TransportMedium medium) {
  using Reachability = QNetworkInformation::Reachability;
  using Medium = QNetworkInformation::TransportMedium;
  switch (reachability) {
    case Reachability::Unknown:
      return std::nullopt;
    case Reachability::Disconnected:
      return ConnectivityKinds{ConnectivityKind::none};
    case Reachability::Local:
    case Reachability::Site:
    case Reachability::Online:
      break;
  }
  switch (medium) {
    case Medium::Ethernet:
      return ConnectivityKinds{ConnectivityKind::ethernet};
    case Medium::WiFi:
      return ConnectivityKinds{ConnectivityKind::wifi};
    case Medium::Cellular:
      return ConnectivityKinds{ConnectivityKind::mobile};
    case Medium::Bluetooth:
      return ConnectivityKinds{ConnectivityKind::bluetooth};
    case Medium::Unknown:
      break;
  }
  return ConnectivityKinds{ConnectivityKind::other};
}

QtConnectivity::QtConnectivity() : context_(std::make_unique<QObject>()) {
  if (QNetworkInformation::instance() == nullptr) QNetworkInformation::loadDefaultBackend();
  information_ = QNetworkInformation::instance();
  if (information_ == nullptr) return;
  QObject::connect(information_, &QNetworkInformation::reachabilityChanged, context_.get(), [this] { on_change(); });
  QObject::connect(information_, &QNetworkInformation::transportMediumChanged, context_.get(),
                   [this] { on_change(); });
}

QtConnectivity::~QtConnectivity() = default;

ConnectivityKinds QtConnectivity::check() {
  if (information_ == nullptr) throw PluginError("no network information back end is available");
  auto kinds = connectivity_kinds(information_->reachability(), information_->transportMedium());
  if (!kinds) throw PluginError("the network information back end cannot tell the reachability");
  return *kinds;
}

ListenerId QtConnectivity::add_listener(Listeners<ConnectivityKinds>::Callback listener) {
  return listeners_.add(std::move(listener));
}

bool QtConnectivity::remove_listener(ListenerId id) { return listeners_.remove(id); }

void QtConnectivity::on_change() {
  auto kinds = connectivity_kinds(information_->reachability(), information_->transportMedium());
  if (kinds) listeners_.notify(*kinds);
}

}  // namespace uiruntime
