#pragma once
// The updater client of consumer installs, where no update service runs:
// it starts the installed updater program as the signed-in user with the
// version, address and digest the backend offered, and leaves download,
// verification and installation to it. The program reports only through
// its status file, which is also this client's memory: a running attempt
// or a fresh failure is not started again.
#include <qcoro/qcorotask.h>

#include <optional>

#include "app/store/records/time_point.h"
#include "app/updates/install_layout.h"
#include "app/updates/installer_download.h"
#include "app/updates/process_starter.h"
#include "app/updates/updater_client.h"

namespace app {

class LoggingService;
class WallClock;

class UserModeUpdater final : public UpdaterClient {
 public:
  // A downloading, verifying or installing status younger than this is an
  // attempt that still runs.
  static constexpr Duration kInProgressWindow = Duration::seconds(30 * 60);
  // No new start after a failure younger than this.
  static constexpr Duration kRequiredBackOff = Duration::seconds(5 * 60);
  static constexpr Duration kEagerBackOff = Duration::seconds(60 * 60);

  UserModeUpdater(InstallLayout layout, UpdateStorage storage, ProcessStarter& starter, const WallClock& clock,
                  LoggingService& logging)
      : layout_(std::move(layout)), storage_(std::move(storage)), starter_(starter), clock_(clock), logging_(logging) {}

  UpdaterMode mode() const override { return UpdaterMode::user; }
  QCoro::Task<std::optional<UpdaterStatus>> status() override;
  QCoro::Task<StageOutcome> stage(StageTarget target, bool force) override;
  // Only the update service asks the user's session to download for it;
  // here the updater already runs as the user: unavailable.
  QCoro::Task<StageOutcome> requestUserDownload(Text version, bool force) override;

  // "invalid_version", "invalid_sha256" or "url_not_allowlisted", in that
  // order; none when the target may be handed on.
  std::optional<std::string> validateTarget(const Text& version, const UpdateArtifact& artifact) const;
  // Whether a new start is due, given what the status file says.
  static bool shouldStart(bool force, TimePoint now, const std::optional<UpdaterStatus>& status,
                          const StageTarget& target);

 private:
  InstallLayout layout_;
  UpdateStorage storage_;
  ProcessStarter& starter_;
  const WallClock& clock_;
  LoggingService& logging_;
};

}  // namespace app
