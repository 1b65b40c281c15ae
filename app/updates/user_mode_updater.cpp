#include "app/updates/user_mode_updater.h"

#include "app/core/logging/logging_service.h"
#include "app/store/records/clock.h"
#include "app/store/records/text.h"
#include "app/updates/updater_service.h"
#include "app/updates/version_rules.h"

namespace app {
namespace {

constexpr std::string_view kTag = "UserModeUpdater";

}  // namespace

QCoro::Task<std::optional<UpdaterStatus>> UserModeUpdater::status() { co_return readUpdaterStatusFile(layout_); }

QCoro::Task<StageOutcome> UserModeUpdater::requestUserDownload(Text, bool) {
  co_return StageOutcomeUnavailable({.reason = U"user_mode"});
}

std::optional<std::string> UserModeUpdater::validateTarget(const Text& version, const UpdateArtifact& artifact) const {
  if (!isVersionText(toUtf8(version))) return "invalid_version";
  if (!isLowerHex64(normalizedDigest(toUtf8(artifact->sha256)))) return "invalid_sha256";
  if (!isAllowedUpdateUrl(toUtf8(artifact->downloadUrl), storage_)) return "url_not_allowlisted";
  return std::nullopt;
}

bool UserModeUpdater::shouldStart(bool force, TimePoint now, const std::optional<UpdaterStatus>& status,
                                  const StageTarget& target) {
  if (!status) return true;
  if (status.value()->targetVersion != target->version) return true;
  // A status written "in the future" gives a negative age: young.
  std::optional<Duration> age;
  if (const std::optional<TimePoint>& at = status.value()->updatedAt) {
    age = Duration::microseconds(now.microsecondsSinceEpoch() - at->microsecondsSinceEpoch());
  }
  switch (status.value()->stage) {
    case UpdaterStage::downloading:
    case UpdaterStage::verifying:
    case UpdaterStage::installing:
      return !(age && *age < kInProgressWindow);
    case UpdaterStage::staged:
      return false;
    case UpdaterStage::failed: {
      if (force || status.value()->failureCode == U"interrupted") return true;
      const Duration backOff = target->urgency == StageUrgency::required ? kRequiredBackOff : kEagerBackOff;
      return !(age && *age < backOff);
    }
    case UpdaterStage::idle:
    case UpdaterStage::needsUserDownload:
      return true;
  }
  return true;
}

QCoro::Task<StageOutcome> UserModeUpdater::stage(StageTarget target, bool force) {
  const std::string version = toUtf8(target->version);
  std::optional<std::string> invalid =
      target->artifact ? validateTarget(target->version, *target->artifact) : std::optional<std::string>("missing_artifact");
  if (invalid) {
    LogDetails details;
    details.code = "update_stage_failed";
    details.context = {{"reason", *invalid}, {"updater_mode", "user"}};
    logging_.warning("Not staging " + version + ": " + *invalid, kTag, std::move(details));
    co_return StageOutcomeUnavailable({.reason = toText(*invalid)});
  }
  const std::optional<UpdaterStatus> current = readUpdaterStatusFile(layout_);
  if (!shouldStart(force, clock_.now(), current, target)) {
    if (current && current.value()->stage == UpdaterStage::failed) {
      co_return StageOutcomeDeclined(
          {.code = U"backing_off", .failureCode = current.value()->failureCode.value_or(U"unknown")});
    }
    co_return StageOutcomeAccepted();
  }
  const UpdateArtifact& artifact = *target->artifact;
  if (!starter_.startDetached(layout_.updaterProgram(),
                              {"--user", "--version", version, "--url", toUtf8(artifact->downloadUrl), "--sha256",
                               normalizedDigest(toUtf8(artifact->sha256))})) {
    co_return StageOutcomeUnavailable({.reason = U"updater_launch_failed"});
  }
  logging_.info("Started the user-mode updater for " + version + " (" + std::string(memberName(target->urgency)) + ").",
                kTag);
  co_return StageOutcomeAccepted();
}

}  // namespace app
