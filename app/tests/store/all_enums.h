#pragma once
// Every enumeration of the module, for tests that go over all tables.
#include <boost/mp11/list.hpp>

#include "app/store/enums/assistant_enums.h"
#include "app/store/enums/ehr_enums.h"
#include "app/store/enums/engine_enums.h"
#include "app/store/enums/hotkey_enums.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/enums/learning_enums.h"
#include "app/store/enums/macro_enums.h"
#include "app/store/enums/overlay_enums.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/enums/session_enums.h"
#include "app/store/enums/shell_enums.h"
#include "app/store/enums/store_enums.h"
#include "app/store/enums/telemetry_enums.h"
#include "app/store/enums/tour_enums.h"
#include "app/store/enums/update_enums.h"
#include "app/store/enums/voice_command_enums.h"

namespace app::test {

using AllEnums = boost::mp11::mp_list<
    TrayMenuCommand, Environment, RouteGuard, ShellSearchTarget, AccountSettingsTab, AppLoggerLevel, DialogState,
    HomeUpdateBannerTone, ButtonSize, InfoBarVariant, AlertType, EngineProcessStatus,
    EngineLifecycleState, EngineExitClass, EngineCrashKind, EnginePriorSessionCause, EngineChildProcessLogLevel,
    EngineConnectionState, SttUpstreamState, EnginePauseState, EnginePrefixAction, EngineDeviceResolutionKind,
    RecoveryLogTiming, DesktopUpdateActionDto, DesktopUpdateReasonCodeDto, UpdateReasonCode, UpdaterServiceDecision,
    UpdaterStage, UpdaterMode, UpdaterAdoptionMode, StageUrgency, UpdateOperation, RelaunchTrigger,
    RelaunchWindowState, ManualRelaunchResult, RelaunchFailureCause, AnalyticsEventType, InternetStatus,
    ConnectivityStatus, NetworkQuality, ConnectivityBannerType, ServiceOutageSeverity, ChatState, SSEConnectionState,
    ChatStatus, MessageStatus, ToolStateStatus, AssistantMessageRole, AssistantSupportedModel, AssistantProduct,
    AssistantPopupView, DareduzivStatus, DareduzivListeningUi, CommitCategory, CommitRoute, PostSessionFill,
    ContextualEditScopeKind, EntryKind, UndoOutcome, FlowUndoOutcome, FlowTeardown, AudioDeviceChangeOrigin,
    DeviceChangeMicActionKind, IdleMicPrewarmStatus, SessionEndOverlay, ScratchpadCarryOver, OverlayRecordingArm,
    DareduzivSentiment, DareduzivFeedbackCategory, TextAutomationMode, FocusedTextReadKind,
    FocusedTextCapabilityMode, SelectionByTextStrategy, WordDiffKind, TurnReconcileOutcome, TurnReplayRecovery,
    VerifiedRangeApplyFailureReason, CaretRestoreMode, RecentEditSource, PunctuationDecisionAction, SeamAction,
    MacroIssue, ScratchpadPhase, ScratchpadDestination, ScratchpadCommand, RichTransferOutcome,
    FieldNavigationDirection, VoiceCommandAction, VoiceCommandResultType, VoiceCommandError, WordNavDirection,
    SentenceNavDirection, ColonCommandMode, HotkeyAction, HIDButtonAction, HandheldMicDeviceCategory,
    MicStartTriggers, DareduzivModeHotkey, FlowOverlayState, OverlayView, OverlayAnchor, ScratchpadAppearance,
    RateNudgePhase, EditKind, EditSurface, EditObservationMode, EditObservationEndReason, PreEditWriter,
    EditedTextWriter, DictatedTextWriter, WriterConfidence, CorrectionLayer, CorrectionChainLayer,
    HeuristicRejectReason, ApplyResponseOutcome, SiteEhr, EhrReadiness, EhrStartAction, ExtensionInstall,
    EhrTourSupport, CitrixConnectionState, MeditechSpeechApiFault, MeditechFocusDebounceEvent,
    MeditechForegroundDecisionReason, DiagnosticProfile, DiagnosticCheckGroup, DiagnosticCheckStatus,
    DiagnosticVerdict, DiagnosticRunPhase, SystemCheckPresentation, MacroSource, PlaceholderType, MacroLibraryStatus,
    MacroLibrarySortColumn, DareduzivGuide, TourStatus, TourCardAction, WalkthroughStepKind, WalkthroughTargetAction,
    CaretCorner, SpotlightHighlight, AdvanceSignal, SecondaryAction, MacroTourSurface, FlowPracticePhase,
    EhrTourNavigation, TourMacroCopy>;

}  // namespace app::test
