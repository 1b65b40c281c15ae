/*
 * Defines the states of EHR sites, remote connections and the system check as APP_ENUM types,
 * whose name tables are indexed by the member's value. Two of them also travel as text: decodeWire
 * looks an incoming text up in the type's list, and wireText writes the first text listed for a
 * member, so "MEDITECH" is read as meditechExpanse but written back as "MEDITECH_EXPANSE". An
 * unlisted site type becomes the member unsupported, while an unlisted profile yields no value,
 * which the caller has to handle. The underscore in delete_ only avoids the C++ keyword;
 * memberName gives "delete".
 */
#pragma once
// EHR targets, remote sessions and the system check.
#include "app/store/enums/enum_table.h"

namespace app {

// From a site's EHR type.
APP_ENUM(SiteEhr, athena, eClinicalWorks, iKnowMed, meditechExpanse, sis, unsupported)
APP_ENUM(EhrReadiness, browserOrUnknown, citrixAvailable, citrixBridgeUnreachable, citrixConnecting,
         citrixPluginMissing, citrixReconnect, meditechExtensionMissing, meditechExtensionNotConnected, ready)
APP_ENUM(EhrStartAction, reconnectCitrix, startInEhr)
APP_ENUM(ExtensionInstall, installed, notInstalled, unknown)
APP_ENUM(EhrTourSupport, notLoaded, supported, unknown, unsupported)
APP_ENUM(CitrixConnectionState, connected, connecting, connectionLost, disconnected, failed)
APP_ENUM(MeditechSpeechApiFault, modelOwnedByPage, notStarted, unknown)
APP_ENUM(MeditechFocusDebounceEvent, blurDebounceCommitted, blurDebounceScheduled, blurDebounceSuppressed,
         blurReleaseDeferredOnScreen, blurReleaseVetoedByProbe, connectionEstablished, connectionLost,
         focusProbeFoundNothing, focusProbeIgnoredLeftField, focusRecoveredByProbe, userLeftField)
APP_ENUM(MeditechForegroundDecisionReason, focusAttached, focusAttachedUnknown, focusReleased, foregroundAppLeft,
         foregroundBrowserAdopted, foregroundBrowserLeft, foregroundDocumentLeft, foregroundDocumentRetitled,
         foregroundMatched, foregroundUnknownHeld, pageHidden, pageShown, unknown)
// The setup that the system check tests; the report names it in
// snake_case.
APP_ENUM(DiagnosticProfile, local, localMeditech, citrix, citrixMeditech)
APP_ENUM(DiagnosticCheckGroup, connection, inject, caret, delete_, backgroundEdit, placeholderNav)
APP_ENUM(DiagnosticCheckStatus, blocked, fail, pass, skipped)
APP_ENUM(DiagnosticVerdict, incomplete, notReady, ready, readyWithGaps)
APP_ENUM(DiagnosticRunPhase, awaitingFocus, checkingConnection, complete, idle, testingField)
APP_ENUM(SystemCheckPresentation, hidden, offline, onboarding)

APP_ENUM_WIRE(SiteEhr, none, unsupported, {"MEDITECH_EXPANSE", meditechExpanse}, {"MEDITECH", meditechExpanse},
              {"ATHENA", athena}, {"ATHENA_ONE", athena}, {"SIS_COMPLETE", sis},
              {"E_CLINICAL_WORKS", eClinicalWorks}, {"I_KNOW_MED", iKnowMed});
// Lookup is exact, without case folding: "local_meditech" gives localMeditech, but the member name
// "localMeditech" is not in the list and gives std::nullopt.
APP_ENUM_WIRE(DiagnosticProfile, none, std::nullopt, {"local", local}, {"local_meditech", localMeditech},
              {"citrix", citrix}, {"citrix_meditech", citrixMeditech});

}  // namespace app
