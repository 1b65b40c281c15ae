#pragma once
// The speech engine's process and its UI link.
#include "app/store/enums/enum_table.h"

namespace app {

APP_ENUM(EngineProcessStatus, crashed, idle, notFound, running, starting, stopped)
// Field "state" of the engine lifecycle journal, by member name.
APP_ENUM(EngineLifecycleState, running, stopped, exitedUnexpectedly)
// Field "exit_class" of the lifecycle journal, by member name.
// fatalRuntimeError: a fatal error of the engine's language runtime;
// unhandledException: an exception the engine's code did not handle.
APP_ENUM(EngineExitClass, externalTermination, fatalRuntimeError, nativeCrash, unhandledException, selfInitiatedExit,
         unknown)
APP_ENUM(EngineCrashKind, priorSessionUncleanExit, unexpectedExit)
APP_ENUM(EnginePriorSessionCause, appAndEngineTerminated, engineExitUnreported, updateInstall)
APP_ENUM(EngineChildProcessLogLevel, debug, error, info, warning)
APP_ENUM(EngineConnectionState, connected, connecting, disconnected, error)
// Field "state" of stt.status.
APP_ENUM(SttUpstreamState, connected, connecting, failed, reconnecting, unknown)
// Field "derived_state" of audio.pause.
APP_ENUM(EnginePauseState, hardPause, shortPause, softPause, speaking, trailing)
// Field "prefix_action" of inject.commit.
APP_ENUM(EnginePrefixAction, deleteSpace, joinPrevious, keepSpace)
APP_ENUM(EngineDeviceResolutionKind, ambiguous, canonicalName, notFound, storedEngineRef, tokenHeuristic,
         windowsEndpointId)

APP_ENUM_WIRE_NAMES(EngineLifecycleState, none, std::nullopt);
APP_ENUM_WIRE_NAMES(EngineExitClass, none, unknown);
// The crash report's "likely_cause".
APP_ENUM_WIRE(EnginePriorSessionCause, none, std::nullopt, {"app_and_engine_terminated", appAndEngineTerminated},
              {"engine_exit_unreported", engineExitUnreported}, {"update_install", updateInstall});
APP_ENUM_WIRE(SttUpstreamState, none, unknown, {"connecting", connecting}, {"connected", connected},
              {"reconnecting", reconnecting}, {"failed", failed});
APP_ENUM_WIRE(EnginePauseState, none, speaking, {"trailing", trailing}, {"short_pause", shortPause},
              {"soft_pause", softPause}, {"hard_pause", hardPause});
APP_ENUM_WIRE(EnginePrefixAction, none, keepSpace, {"delete_space", deleteSpace}, {"join_previous", joinPrevious},
              {"keep_space", keepSpace});

}  // namespace app
