#pragma once
// The update client of enterprise installs: the update service, asked over
// its socket for its status and to stage a target. When the service cannot
// reach the download host, the updater program is started in the user's
// session to download the package with the user's own network access (at
// most once per version every 10 minutes unless forced).
#include <map>
#include <optional>
#include <string>

#include "app/store/records/clock.h"
#include "app/updates/install_layout.h"
#include "app/updates/process_starter.h"
#include "app/updates/updater_client.h"
#include "app/updates/updater_pipe_transport.h"

namespace app {

class LoggingService;

class UpdaterService final : public UpdaterClient {
 public:
  UpdaterService(UpdaterPipeTransport& transport, ProcessStarter& starter, InstallLayout layout,
                 const WallClock& clock, LoggingService& logging)
      : transport_(transport), starter_(starter), layout_(std::move(layout)), clock_(clock), logging_(logging) {}

  UpdaterMode mode() const override { return UpdaterMode::service; }
  QCoro::Task<std::optional<UpdaterStatus>> status() override;
  QCoro::Task<StageOutcome> stage(StageTarget target, bool force) override;
  QCoro::Task<StageOutcome> requestUserDownload(Text version, bool force) override;

 private:
  UpdaterPipeTransport& transport_;
  ProcessStarter& starter_;
  InstallLayout layout_;
  const WallClock& clock_;
  LoggingService& logging_;
  // When the updater program was last started for a version's download.
  std::map<std::string, TimePoint> user_download_starts_;
};

// The update service's status file, <root>/updates/status.json (at most
// 4096 bytes); none when it is missing, larger or not a valid status.
std::optional<UpdaterStatus> readUpdaterStatusFile(const InstallLayout& layout);

}  // namespace app
