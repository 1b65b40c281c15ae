#pragma once
// The user-info reply's tour outcomes written into the local tour status
// store (the backend's status replaces the local one; nothing is sent
// back), then the scratchpad tips it names marked as seen.
#include "app/shell/registration/pending_services.h"

namespace app {

class LoggingService;
class ScratchpadTipSeenWriter;
class TourProgressStore;

class StoreTourInteractionsWriter final : public TourInteractionsWriter {
 public:
  StoreTourInteractionsWriter(TourProgressStore& progress, ScratchpadTipSeenWriter& tips, LoggingService& logging)
      : progress_(progress), tips_(tips), logging_(logging) {}

  QCoro::Task<Outcome<Unit>> reconcile(base::Json uiInteractions) override;

 private:
  TourProgressStore& progress_;
  ScratchpadTipSeenWriter& tips_;
  LoggingService& logging_;
};

}  // namespace app
