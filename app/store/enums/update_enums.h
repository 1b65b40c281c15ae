/*
 * Defines the update decisions, updater stages and relaunch outcomes, and the wire tables for
 * those that arrive or leave as text. The two fields of the resolve reply use upper-case texts and
 * fall back to unknown, so decoding them gives a member whatever the text. The updater's decision,
 * stage and urgency travel as their member names and have no fallback, so an unrecognised word
 * gives std::nullopt. The Dto reason code and UpdateReasonCode must stay in step, since their
 * members match by position: belowHardMinimum is 6 in both.
 */
#pragma once
// Updates: the backend's resolve reply, the updater service and relaunches.
#include "app/store/enums/enum_table.h"

namespace app {

// Field "action" of the update-resolve reply.
APP_ENUM(DesktopUpdateActionDto, none, optionalUpdate, requiredUpdate, managedUpdateRequired, unknown)
// Field "reason_code" of the same reply.
APP_ENUM(DesktopUpdateReasonCodeDto, upToDate, noActivePolicy, rolloutPaused, siteExcluded, belowSoftMinimum,
         belowSoftMinimumPastGrace, belowHardMinimum, targetAvailable, managedBelowMinimum, managedTargetAvailable,
         releaseNotRegistered, unknown)
// The module's own form of the reason code: the same members in the same
// order.
APP_ENUM(UpdateReasonCode, upToDate, noActivePolicy, rolloutPaused, siteExcluded, belowSoftMinimum,
         belowSoftMinimumPastGrace, belowHardMinimum, targetAvailable, managedBelowMinimum, managedTargetAvailable,
         releaseNotRegistered, unknown)
APP_ENUM(UpdaterServiceDecision, start, alreadyInstalled, downgradeRefused, inProgress, backingOff)
APP_ENUM(UpdaterStage, idle, downloading, verifying, installing, staged, failed, needsUserDownload)
APP_ENUM(UpdaterMode, service, user)
APP_ENUM(UpdaterAdoptionMode, none, service, user)
// The urgency word of the updater pipe's "target " request.
APP_ENUM(StageUrgency, eager, required)
APP_ENUM(UpdateOperation, check, download, install)
APP_ENUM(RelaunchTrigger, idle, manual, noDareduziv, required)
APP_ENUM(RelaunchWindowState, focused, hidden, unfocused)
APP_ENUM(ManualRelaunchResult, dareduzivActive, launcherFailed, nothingStaged, relaunching)
APP_ENUM(RelaunchFailureCause, launcherNotStarted, quitRefused)

APP_ENUM_WIRE(DesktopUpdateActionDto, none, unknown, {"NONE", none}, {"OPTIONAL_UPDATE", optionalUpdate},
              {"REQUIRED_UPDATE", requiredUpdate}, {"MANAGED_UPDATE_REQUIRED", managedUpdateRequired},
              {"unknown", unknown});
// No folding is applied, so "UP_TO_DATE" decodes to upToDate but "up_to_date" decodes to unknown.
APP_ENUM_WIRE(DesktopUpdateReasonCodeDto, none, unknown, {"UP_TO_DATE", upToDate},
              {"NO_ACTIVE_POLICY", noActivePolicy}, {"ROLLOUT_PAUSED", rolloutPaused},
              {"SITE_EXCLUDED", siteExcluded}, {"BELOW_SOFT_MINIMUM", belowSoftMinimum},
              {"BELOW_SOFT_MINIMUM_PAST_GRACE", belowSoftMinimumPastGrace},
              {"BELOW_HARD_MINIMUM", belowHardMinimum}, {"TARGET_AVAILABLE", targetAvailable},
              {"MANAGED_BELOW_MINIMUM", managedBelowMinimum}, {"MANAGED_TARGET_AVAILABLE", managedTargetAvailable},
              {"RELEASE_NOT_REGISTERED", releaseNotRegistered}, {"unknown", unknown});
// Renaming a member changes the word that is exchanged: "alreadyInstalled" decodes,
// "already_installed" does not.
APP_ENUM_WIRE_NAMES(UpdaterServiceDecision, none, std::nullopt);
// The member failed is a stage in its own right; a word that is no stage gives std::nullopt, and
// neither failed nor idle stands in for it.
APP_ENUM_WIRE_NAMES(UpdaterStage, none, std::nullopt);
// The match is case-sensitive: "eager" decodes and "Eager" gives nothing.
APP_ENUM_WIRE_NAMES(StageUrgency, none, std::nullopt);

}  // namespace app
