#include "uiruntime/plugins/connectivity/fake_connectivity.h"

#include <utility>

namespace uiruntime {

ConnectivityKinds FakeConnectivity::check() {
  script_.enter("check");
  return current_;
}

ListenerId FakeConnectivity::add_listener(Listeners<ConnectivityKinds>::Callback listener) {
  return listeners_.add(std::move(listener));
}

bool FakeConnectivity::remove_listener(ListenerId id) { return listeners_.remove(id); }

void FakeConnectivity::change_to(ConnectivityKinds kinds) {
  current_ = std::move(kinds);
  listeners_.notify(current_);
}

}  // namespace uiruntime
