#pragma once
// Connectivity over QNetworkInformation: its reachability says whether a
// link is up, its transport medium which kind it is. On Linux the back end
// is NetworkManager over D-Bus, or GLib's network monitor where
// NetworkManager does not run.
#include <memory>
#include <optional>

#include <QNetworkInformation>
#include <QObject>

#include "uiruntime/plugins/connectivity/connectivity.h"

namespace uiruntime {

// The kinds for one reading of the back end; nothing when its reachability
// is unknown.
std::optional<ConnectivityKinds> connectivity_kinds(QNetworkInformation::Reachability reachability,
                                                    QNetworkInformation::TransportMedium medium);

class QtConnectivity final : public Connectivity {
 public:
  // Loads the platform's default back end (once per process; Qt keeps it).
  QtConnectivity();
  ~QtConnectivity() override;
  QtConnectivity(const QtConnectivity&) = delete;
  QtConnectivity& operator=(const QtConnectivity&) = delete;

  ConnectivityKinds check() override;
  ListenerId add_listener(Listeners<ConnectivityKinds>::Callback listener) override;
  bool remove_listener(ListenerId id) override;

 private:
  void on_change();

  QNetworkInformation* information_ = nullptr;
  std::unique_ptr<QObject> context_;
  Listeners<ConnectivityKinds> listeners_;
};

}  // namespace uiruntime
