#pragma once
// Edit observation for the signed-in account, behind its enabling flag: the
// provider, when read, checks the flag and, when it is on, builds the
// controller in its first state (no watches, no transfer pending, no upload
// backoff). The boot keeps the provider alive for the main engine's life.
// What the controller observes and uploads belongs to the post-edit
// feature; until it is built the controller only holds its state.
#include <functional>
#include <memory>
#include <optional>

#include "app/store/records/account_records.h"
#include "app/store/records/edit_observation_records.h"

namespace app {

class EditObservabilityController {
 public:
  const EditObservationState& state() const { return state_; }

 private:
  EditObservationState state_{EditObservationStateFields{}};
};

class EditObservabilityProvider {
 public:
  // The signed-in account's flags at the moment of reading; none while
  // nobody is signed in or the flags are not known.
  using FlagSource = std::function<std::optional<FeatureFlag>()>;

  explicit EditObservabilityProvider(FlagSource flags) : flags_(std::move(flags)) {}

  // The controller while the flag is on (built at the first such read and
  // kept); none while it is off, which drops one built before.
  EditObservabilityController* read();

 private:
  FlagSource flags_;
  std::unique_ptr<EditObservabilityController> controller_;
};

}  // namespace app
