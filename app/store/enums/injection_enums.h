/*
 * Defines the modes, outcomes and failure reasons of reading, selecting and rewriting text in a
 * focused field. Most are plain APP_ENUM tables for names and iteration; SelectionByTextStrategy
 * alone gets a wire table here, so it is the one that decodeWire accepts. In that table the first
 * none is the fold mode, pasted after TextFold::, whereas the none inside the list is the
 * enumeration's own member. A strategy text in another case, such as "Win32_Edit", is not folded
 * and decodes to unknown.
 */
#pragma once
// Text injection and native text automation.
#include "app/store/enums/enum_table.h"

namespace app {

// Members number from 0 in the order written, so citrix is also what a value-initialised
// TextAutomationMode holds; reordering changes that as well as the order of allMembers.
APP_ENUM(TextAutomationMode, citrix, local, meditechBridge)
APP_ENUM(FocusedTextReadKind, caretWindow, selectionOnly, targetWindow)
APP_ENUM(FocusedTextCapabilityMode, textPattern, unavailable, valuePatternFull, win32Edit)
// The strategy a native select-by-text call reports.
APP_ENUM(SelectionByTextStrategy, browserFindText, genericFindText, none, remoteSubstring, unknown, win32Edit,
         wordLegacyBounded, wordWindowFindText, wordWindowMarker, wordWindowOffsetFallback)
APP_ENUM(WordDiffKind, delete_, equal, insert, replace)
APP_ENUM(TurnReconcileOutcome, aborted, applied, appliedCaretRestoreFailed, failed, noOp, refused, replayRecovered,
         replayRemovalFailed, replayedCommand, skippedActionTurn, skippedInvalidated, skippedNoCommits,
         skippedNoFocusRead, skippedOutOfWindow, skippedUntracked)
APP_ENUM(TurnReplayRecovery, keepPartialResult, restoreProvisionalSlice, writeMacroRemainder)
APP_ENUM(VerifiedRangeApplyFailureReason, caretRestoreVerificationFailed, invalidEditRange, replaceSelectionFailed,
         replaceSelectionSilentFailure, selectionFailed, staleExpectedText, writeUnverified)
APP_ENUM(CaretRestoreMode, auto_, forcePredicted, forcePredictedUnlessLiveAdvanced, preferLive, skipRestore)
APP_ENUM(RecentEditSource, backgroundPostEdit, contextualEdit, dareduzivCommit, macroInsert, voiceCommand)
APP_ENUM_OWN(PunctuationDecisionAction, insert, replace, skip)
APP_ENUM(SeamAction, insert, replacePrevious, skip)
APP_ENUM(MacroIssue, fieldNotSelected, textMissing)

// An empty text or "none" is none (as is no value, for the reader of the
// reply); an unlisted text is unknown.
APP_ENUM_WIRE(SelectionByTextStrategy, none, unknown, {"word_window_find_text", wordWindowFindText},
              {"word_window_marker", wordWindowMarker}, {"word_window_offset_fallback", wordWindowOffsetFallback},
              {"word_legacy_bounded", wordLegacyBounded}, {"generic_find_text", genericFindText},
              {"browser_find_text", browserFindText}, {"win32_edit", win32Edit},
              {"remote_substring", remoteSubstring}, {"none", none}, {"", none});

}  // namespace app
