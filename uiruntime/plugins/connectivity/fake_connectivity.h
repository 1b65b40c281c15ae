#pragma once
// Connectivity for tests: the current kinds are set by the test, which
// reports changes to the listeners and can fail check().
#include <utility>

#include "uiruntime/plugins/connectivity/connectivity.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {

class FakeConnectivity final : public Connectivity {
 public:
  ConnectivityKinds check() override;
  ListenerId add_listener(Listeners<ConnectivityKinds>::Callback listener) override;
  bool remove_listener(ListenerId id) override;

  // Sets the current kinds and reports them as a change.
  void change_to(ConnectivityKinds kinds);
  // Sets the current kinds without a report (the state before listening).
  void set_current(ConnectivityKinds kinds) { current_ = std::move(kinds); }

  ScriptedFailures& script() { return script_; }
  std::size_t listener_count() const { return listeners_.size(); }

 private:
  ScriptedFailures script_;
  Listeners<ConnectivityKinds> listeners_;
  ConnectivityKinds current_{ConnectivityKind::ethernet};
};

}  // namespace uiruntime
