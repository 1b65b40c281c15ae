#pragma once
// The guided practice's claim of the contextual-edit and Flow hotkeys, as
// the hotkey orchestrator asks it: the practice of the signed-in account's
// tours claims them while it takes dictation, and the Autofill practice
// answers the Flow hotkey itself. Without tours nothing is claimed.
#include <functional>
#include <utility>

#include "app/hotkeys/orchestrator_seams.h"

namespace app {

class TourHost;

class TourPracticeClaim final : public PracticeClaim {
 public:
  // `host`: the tours' host now, none while no account's tours are there.
  explicit TourPracticeClaim(std::function<TourHost*()> host) : host_(std::move(host)) {}

  bool claimsHotkeys() const override;
  PracticeFlowCard* flowCard() override;

 private:
  std::function<TourHost*()> host_;
};

}  // namespace app
