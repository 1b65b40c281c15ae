#pragma once
// The backend's update decision as a test-mode run gets it: while the
// test-automation server has scripted a decision, every resolve (the app's
// own periodic ones too) answers it at once, mapped as a backend reply is;
// otherwise the call goes to the real repository unchanged.
#include <optional>

#include "app/updates/update_resolve_repository.h"

namespace app {

class ScriptedResolveRepository final : public UpdateResolveRepository {
 public:
  // The base is the real one's copy (its client, runner and logger), so
  // that no second client is made; every resolve goes to `real` itself.
  ScriptedResolveRepository(UpdateResolveRepository& real, LoggingService& logging)
      : UpdateResolveRepository(real), real_(real), logging_(logging) {}

  void script(DesktopUpdateResolveDecisionDto decision) { scripted_ = std::move(decision); }
  const std::optional<DesktopUpdateResolveDecisionDto>& scripted() const { return scripted_; }

  QCoro::Task<Outcome<UpdateDecision>> resolve(UpdateResolveInputs inputs) override;

 private:
  UpdateResolveRepository& real_;
  LoggingService& logging_;
  std::optional<DesktopUpdateResolveDecisionDto> scripted_;
};

}  // namespace app
