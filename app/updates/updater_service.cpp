/*
 * Speaks the update service's line protocol and maps its replies to staging outcomes. stage()
 * sends the target and, when the service reports that it needs the user's session to fetch that
 * same version, goes on to requestUserDownload(), which starts the updater program as a detached
 * process. Start times are remembered per version to hold back repeats. The status file reader
 * stands apart: it gets a status from disk without asking the service.
 */
#include "app/updates/updater_service.h"

#include <cstdint>

#include "app/core/logging/logging_service.h"
#include "app/store/records/text.h"
#include "app/updates/version_rules.h"
#include "updater/files/updater_files.h"
#include "updater/status/status_record.h"

namespace app {
namespace {

namespace up = ovelin::updater;

// For this long after a start, an unforced request for the same version starts nothing.
constexpr std::int64_t kUserDownloadRelaunchSeconds = 600;
// The latest time a TimePoint holds, in whole seconds.
constexpr std::int64_t kLatestSeconds = INT64_MAX / 1000000;

std::string decisionWire(UpdaterServiceDecision decision) {
  switch (decision) {
    case UpdaterServiceDecision::start: return "start";
    case UpdaterServiceDecision::alreadyInstalled: return "already_installed";
    case UpdaterServiceDecision::downgradeRefused: return "downgrade_refused";
    case UpdaterServiceDecision::inProgress: return "in_progress";
    case UpdaterServiceDecision::backingOff: return "backing_off";
  }
  return "no decision";
}

}  // namespace

QCoro::Task<std::optional<UpdaterStatus>> UpdaterService::status() {
  auto awaited = transport_.request("status\n");
  const std::optional<UpdaterServiceReply> reply = co_await awaited;
  // No reply and a reply without a status look the same to the caller.
  if (!reply) co_return std::nullopt;
  co_return (*reply)->status;
}

QCoro::Task<StageOutcome> UpdaterService::stage(StageTarget target, bool force) {
  const std::string version = toUtf8(target->version);
  // The request's fields are separated by spaces and ended by a line feed, so text that is no
  // version must not get into the line.
  if (!isVersionText(version)) co_return StageOutcomeUnavailable({.reason = U"invalid_version"});
  const std::string urgency(memberName(target->urgency));
  std::string line = "target " + version + " " + urgency + "\n";
  auto awaited = transport_.request(line);
  const std::optional<UpdaterServiceReply> reply = co_await awaited;
  if (!reply) co_return StageOutcomeUnavailable({.reason = U"service_unreachable"});
  const std::optional<UpdaterServiceDecision>& decision = (*reply)->decision;
  if (!(*reply)->isAccepted) {
    const Text code = (*reply)->error.value_or(U"service_declined");
    // A refused downgrade is final for this target. Other refusals become "unavailable", which
    // does not rule out a later try.
    if (decision == UpdaterServiceDecision::downgradeRefused) co_return StageOutcomeDeclined({.code = code});
    logging_.info("Updater service declined the target: " + toUtf8(code), "UpdaterService");
    co_return StageOutcomeUnavailable({.reason = code});
  }
  const std::optional<UpdaterStatus>& status = (*reply)->status;
  // Backing off can come with an accepted reply, so it is tested apart from the refusals above and
  // still reported as declined.
  if (decision == UpdaterServiceDecision::backingOff) {
    const Text failure = status ? status.value()->failureCode.value_or(U"unknown") : Text(U"unknown");
    co_return StageOutcomeDeclined({.code = U"backing_off", .failureCode = failure});
  }
  // The version has to match: a service waiting for the download of some other version does not
  // start one for this target.
  if (status && status.value()->stage == UpdaterStage::needsUserDownload &&
      status.value()->targetVersion == target->version) {
    auto awaited = requestUserDownload(target->version, force);
    StageOutcome outcome = co_await awaited;
    co_return outcome;
  }
  logging_.info("Updater service took " + version + " (" + urgency + "): " +
                    (decision ? decisionWire(*decision) : std::string("no decision")) + ".",
                "UpdaterService");
  co_return StageOutcomeAccepted();
}

QCoro::Task<StageOutcome> UpdaterService::requestUserDownload(Text version, bool force) {
  const std::string text = toUtf8(version);
  const TimePoint now = clock_.now();
  const auto last = user_download_starts_.find(text);
  // A start at 12:00:00 makes an unforced call at 12:09:59 return accepted without a new process;
  // at 12:10:00 the program is started again. A forced call skips this test.
  if (!force && last != user_download_starts_.end() &&
      now.microsecondsSinceEpoch() - last->second.microsecondsSinceEpoch() <
          Duration::seconds(kUserDownloadRelaunchSeconds).inMicroseconds()) {
    co_return StageOutcomeAccepted();
  }
  if (!starter_.startDetached(layout_.updaterProgram(), {"--user", "--enterprise-download", "--version", text})) {
    LogDetails details;
    details.code = "update_stage_failed";
    details.context = {{"reason", "user_download_launch_failed"}, {"updater_mode", "service"}};
    logging_.warning("Could not start the user download of " + text + " for the updater service.", "UpdaterService",
                     std::move(details));
    co_return StageOutcomeUnavailable({.reason = U"user_download_launch_failed"});
  }
  // Recorded after a successful start only, so a failed launch can be tried again at once. A
  // forced start also begins the period anew.
  user_download_starts_.insert_or_assign(text, now);
  logging_.info("The updater service cannot reach the download host; downloading " + text + " as the signed-in user.",
                "UpdaterService");
  co_return StageOutcomeAccepted();
}

std::optional<UpdaterStatus> readUpdaterStatusFile(const InstallLayout& layout) {
  const auto text = up::posix::ReadSmallFile(layout.statusFile(), 4096);
  if (!text) return std::nullopt;
  const auto record = up::ParseStatusJson(*text);
  // A later time would overflow when it is turned into microseconds below, so the whole record is
  // dropped.
  if (!record || record->updated_at > kLatestSeconds) return std::nullopt;
  std::optional<Text> target;
  if (record->target_version) target = toText(up::FormatVersion(*record->target_version));
  std::optional<Text> failure;
  // The file's empty failure code means none, which the status expresses as an absent value.
  if (!record->failure_code.empty()) failure = toText(record->failure_code);
  // The state goes through its wire name to reach the app's own enum; a name without a counterpart
  // reads as idle.
  return UpdaterStatus({.stage = updaterStageFromWire(up::UpdaterStateName(record->state)).value_or(UpdaterStage::idle),
                        .targetVersion = target,
                        .failureCode = failure,
                        .updaterVersion = toText(record->updater_version),
                        .updatedAt = TimePoint::utc(record->updated_at * 1000000)});
}

}  // namespace app
