#pragma once
// The placeholder service (the hotkeys' `PlaceholderService` seam names the
// one question they ask of it): the one owner of placeholder state for the
// focused field: the macro last
// inserted (tracked with its placeholders and current index), whether Tab
// interception is believed on, the last placeholder selection, the pending
// placeholder and the fills dictation made. Listeners follow the tracked
// macro and the navigation issues; every edit of the field runs through
// the edit coordinator or is run by a caller that holds it. Log tag
// "Placeholder".
//
// Selections of markers always name the marker's text as the selection's
// expected text, so a marker that moved is never overwritten in its old
// place: a selection that fails stops the edit with that failure.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/hotkeys/orchestrator_seams.h"
#include "app/placeholders/macro_range.h"
#include "app/placeholders/navigation_support.h"
#include "app/placeholders/pending_fill.h"
#include "app/placeholders/tab_nav.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/json_value.h"
#include "app/store/records/placeholder_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class EditCoordinator;
class LoggingService;
class RecentEditLedger;
class Scheduler;
class TextAutomation;

struct PlaceholderServiceDeps {
  // Read anew on every use.
  std::function<TextAutomation&()> textAutomation;
  std::function<FieldNavigationKeys()> fieldNavigationKeys;
  RecentEditLedger& ledger;
  EditCoordinator& coordinator;
  LoggingService& logging;
  Scheduler& scheduler;
};

class FieldPlaceholderService final : public PlaceholderService, public TabNavOperations {
 public:
  // The pause after each native selection and replacement of a marker.
  static constexpr std::chrono::milliseconds kSelectionSettle{20};
  // The pause between arming navigation and selecting the first placeholder.
  static constexpr std::chrono::milliseconds kArmSettle{50};
  // A field that shows an inserted macro late is read again this many
  // times, this far apart.
  static constexpr int kMacroTextReReads = 4;
  static constexpr std::chrono::milliseconds kMacroTextReReadWait{150};

  explicit FieldPlaceholderService(PlaceholderServiceDeps deps);
  FieldPlaceholderService(const FieldPlaceholderService&) = delete;
  FieldPlaceholderService& operator=(const FieldPlaceholderService&) = delete;

  const std::optional<PlaceholderSession>& trackedMacro() const { return trackedMacro_; }
  bool tracksMacro() const override { return trackedMacro_.has_value(); }
  bool tabInterceptActive() const { return tabInterceptActive_; }
  const std::optional<LastSelection>& lastSelection() const { return lastSelection_; }
  const PlaceholderFills& fills() const { return fills_; }
  const NavigationRearm& rearm() const { return rearm_; }

  // Each change of the tracked macro (none when tracking ends), in order.
  uiruntime::ListenerId onTrackedMacroChanged(std::function<void(const std::optional<PlaceholderSession>&)> listener) {
    return macroListeners_.add(std::move(listener));
  }
  void cancelTrackedMacroListener(uiruntime::ListenerId id) { macroListeners_.remove(id); }
  uiruntime::ListenerId onIssue(std::function<void(const MacroIssue&)> listener) {
    return issueListeners_.add(std::move(listener));
  }
  void cancelIssueListener(uiruntime::ListenerId id) { issueListeners_.remove(id); }

  // An edit the navigation did not make replaced [start, end) of the
  // macro's field and changed its length by delta: the tracked macro (then
  // published), the fills, the pending placeholder and the last selection
  // follow the text (external_edit_shift.h). Nothing without a macro in
  // the field.
  void shiftForExternalEdit(std::int64_t start, std::int64_t end, std::int64_t delta);

  // Believed on at once; the native switch is not awaited.
  void armTabIntercept();
  // Off, and the no-nearby fingerprint forgotten.
  void disarmTabIntercept();

  // Types the expanded macro at the caret (a space or line break before it
  // where needed), records it in the ledger with its placeholders
  // protected, tracks it, switches macro mode and interception on and
  // selects its first placeholder. A macro without placeholders is typed
  // and its tracking abandoned at once.
  QCoro::Task<Outcome<PlaceholderSession>> insertMacro(Text macroText, std::optional<JsonMap> definitions = {},
                                                       std::optional<bool> needsNewLine = {});
  // Tracks the markers of a text already in the field (offset 0), labelled
  // as they stand or "field" when empty, and selects the first; false when
  // the text holds none.
  QCoro::Task<bool> adoptAutotextFields(Text text);
  // Keeps the tracked macro after the scratchpad moved its text: the new
  // insertion offset and current placeholder, macro mode and interception
  // on, the placeholder selected. False without a macro, a negative offset
  // or no placeholder with that index.
  QCoro::Task<bool> retainScratchpadMacro(std::int64_t insertionOffset, std::int64_t placeholderIndex);

  // Selects the tracked macro's current placeholder at its marker, with the
  // marker as expected text; a selection the field refuses selects nothing
  // and publishes fieldNotSelected, no marker in the read textMissing.
  QCoro::Task<> selectCurrentPlaceholder();

  // One read for accept-all: with a tracked macro at a known offset, one
  // that reaches both its ends (re-read anchored on it when needed), else
  // none and missesMacro; without one, the read as it is. A failed read is
  // none.
  struct AcceptAllRead {
    std::optional<FocusedTextInfo> read;
    bool missesMacro = false;
  };
  QCoro::Task<AcceptAllRead> readForAcceptAll();
  // Whether the field still holds a placeholder of the tracked macro (read
  // as for accept-all); false when it cannot be read.
  QCoro::Task<bool> trackedMacroHasPlaceholders();

  // Replaces every remaining marker of the tracked macro by its accepted
  // text in one replacement and ends tracking; the number accepted. The
  // span is selected at document offsets with its own text as expected
  // text: a selection or replacement that fails is the result, tracking
  // stays.
  QCoro::Task<Outcome<std::int64_t>> acceptAllRemainingPlaceholders();
  // As one coordinated edit "placeholder.clearMacro": each remaining marker
  // (last first) replaced by its accepted text, then tracking ended and
  // interception off. A marker that cannot be selected as itself stops the
  // edit with that failure and tracking stays.
  QCoro::Task<Outcome<Unit>> clearMacro();
  // Ends tracking while a macro is tracked: macro mode and interception
  // off. Nothing without one.
  QCoro::Task<> abandonMacroTracking(Text reason);
  // The home screen's teardown as the program quits: tracking ends, macro
  // mode and then interception off, a failure of either a warning.
  QCoro::Task<> deactivateForHomeScreenClose();

  // Whether the field kept the line breaks of the tracked macro as it was
  // typed (CR LF counted as one): one debug line, nothing changes.
  void checkMacroLineBreakStructure(const FocusedTextInfo& info, const PlaceholderSession& macro);
  // A read that reaches the tracked macro: `read` when it holds the
  // range's head and end, else a read anchored on the range when that one
  // does, else `read`.
  QCoro::Task<FocusedTextInfo> readCoveringMacro(FocusedTextInfo read, MacroRange range);

  // The markers of the read to accept: brace markers anywhere, bracket
  // markers only inside the tracked macro. Read indices.
  std::vector<PlaceholderMatch> placeholdersInTrackedMacro(TextView text, std::int64_t sliceBase) const;

  // Where the tracked macro starts and ends in the field now (document
  // offsets), following the edits made since it was typed: its range
  // re-located in a read that reaches it (`read`, else one anchored on the
  // macro). The end leaves out the line breaks and zero-width characters
  // the macro ends with; with no read reaching it, the nominal edge (for
  // the end, with a warning). None without a macro at a known offset.
  QCoro::Task<std::optional<std::int64_t>> resolveMacroStart(FocusedTextInfo read);
  QCoro::Task<std::optional<std::int64_t>> resolveMacroEnd(FocusedTextInfo read);

  // Tab for good: interception off (a failed switch is logged), the
  // fingerprint forgotten, the navigation key sent.
  QCoro::Task<Outcome<Unit>> passTabThrough(bool forward) override;
  // Tab once: interception off (a failed switch fails and sends nothing),
  // the key sent, interception back on at once; the re-arm's result (its
  // failure when it could not be switched back on).
  QCoro::Task<Outcome<bool>> passTabThroughTemporarily(bool forward) override;
  // A marker within 4096 characters of the caret while navigation is on
  // (14,000 otherwise); a failed read has none.
  QCoro::Task<bool> documentHasPlaceholders() override;
  QCoro::Task<Outcome<bool>> tabNavigate(bool forward) override;
  QCoro::Task<Outcome<Unit>> navigateEdit(bool forward) override { return tabNavigateEdit(forward); }
  QCoro::Task<Outcome<Unit>> acceptOrPreviousEdit(bool forward) override { return forward ? accept() : previous(); }
  // A spoken Tab or Shift+Tab: accept and next, or previous, as the
  // coordinated edits do, inside the commit's edit.
  QCoro::Task<Outcome<Unit>> navigateWithinEdit(bool forward) override {
    return forward ? acceptCurrentPlaceholderAndMoveNext(AcceptOptions{}) : previousPlaceholder();
  }
  void reportFieldNotSelected() override { emitIssue(MacroIssue::fieldNotSelected); }
  QCoro::Task<Outcome<Unit>> sendFieldNavigationKey(bool forward);

  // One intercepted Tab (forward) or Shift+Tab as the coordinated edit
  // "placeholder.tabNavFwd" / "placeholder.tabNavBack", whose body is
  // handleNativeTab.
  QCoro::Task<Outcome<Unit>> tabNavigateEdit(bool forward);

  // The coordinated edits of the hotkeys and voice commands:
  // "placeholder.next", "placeholder.prev", "placeholder.accept" and
  // "placeholder.fill" (the test screen's fixed "Test Value" in the current
  // placeholder).
  QCoro::Task<Outcome<Unit>> next();
  QCoro::Task<Outcome<Unit>> previous();
  QCoro::Task<Outcome<Unit>> accept();
  QCoro::Task<Outcome<Unit>> runFillEdit();

  // The bodies, for callers that already hold the coordinator.
  //
  // Selects the next placeholder after the selection or caret (past the
  // marker just selected), wrapping to the first of the read. Without a
  // tracked macro the native side picks the nearest one first. A field
  // without placeholders ends in success with interception off.
  QCoro::Task<Outcome<Unit>> nextPlaceholder();
  // The previous placeholder before the selection; none before it: back to
  // the placeholder accepted last, else the last one of the read.
  QCoro::Task<Outcome<Unit>> previousPlaceholder();
  struct AcceptOptions {
    bool recordTiming = false;
    std::optional<std::chrono::steady_clock::time_point> stopwatch{};
    // A read or selection probe the caller made just before.
    std::optional<FocusedTextInfo> preRead{};
    std::optional<FocusedSelectionInfo> probe{};
    bool usePreRead = false;
  };
  // Replaces the selected marker by its accepted text (an empty one
  // deletes it, and the deletion is verified by a fresh read), records the
  // fill and moves on to the next placeholder.
  QCoro::Task<Outcome<Unit>> acceptCurrentPlaceholderAndMoveNext(AcceptOptions options);
  // One intercepted key. With a tracked macro: a read that fails or shows
  // another field than the macro's answers NoNearbyPlaceholderFailure, so
  // the Tab reaches that field; a read without any marker answers
  // FullDisarmPlaceholderFailure; else forward accepts and moves on,
  // backward goes to the previous placeholder. Without one: an element that
  // cannot be navigated disarms for good, a selected marker is accepted,
  // the nearest placeholder is selected natively, and a Tab in the region
  // where the last one found nothing goes back to the application.
  QCoro::Task<Outcome<Unit>> handleNativeTab(bool forward);

  // Whether the focused field is the one the pending placeholder or the
  // fills were recorded in (one read).
  QCoro::Task<bool> isFocusOnPendingPlaceholderField() override;
  void forgetNoNearbyFingerprint() { rearm_.forget(); }
  void clearPendingPlaceholder() { fills_.clearPending(); }
  // The document window of a word processor, where the native selection
  // alone decides.
  static bool isWordDocumentFocus(const std::optional<FocusedTextInfo>& info);

 private:
  struct NativeSelectOptions {
    bool recordTiming = false;
    std::optional<std::chrono::steady_clock::time_point> stopwatch{};
    bool refreshBaseline = true;
    std::string noMatchOutcome = "document_native_select_no_match";
    bool recordPassThrough = true;
  };

  // Reads. A failed channel call is no read.
  //
  // Widens a windowed read until no marker is cut at its end.
  QCoro::Task<std::optional<FocusedTextInfo>> readAroundCaret(std::int64_t after, std::int64_t before);
  QCoro::Task<std::optional<FocusedTextInfo>> readForNavigation(bool forward);
  // The windows of the first read round a tracked macro's range: from the
  // anchor (the end of the last selection, else the range's start) to
  // each end of the range, 8000 beyond, kept to [16000, 256000].
  struct MacroReadWindows {
    std::int64_t before = 0;
    std::int64_t after = 0;
  };
  MacroReadWindows macroReadWindows(const MacroRange& range) const;
  // A small read that covers [start, end).
  QCoro::Task<std::optional<FocusedTextInfo>> readAroundRange(std::int64_t end, std::int64_t start);
  QCoro::Task<std::optional<FocusedTextInfo>> readForAccept();
  QCoro::Task<std::optional<FocusedSelectionInfo>> probeSelection();

  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholderNatively(bool forward);
  QCoro::Task<std::optional<Outcome<Unit>>> navigateNativelyFirst(bool forward);
  QCoro::Task<Outcome<Unit>> selectNearestWithFallback(FocusedTextInfo info, bool forward,
                                                       NativeSelectOptions options);
  QCoro::Task<bool> navigateBackToAcceptedPlaceholder(std::int64_t origin);
  // Selects the match (read indices) by text, verifies what was selected
  // and falls back to its offsets with the marker as expected text; a
  // verified selection becomes current and pending.
  QCoro::Task<bool> selectAndTrack(PlaceholderMatch match, FocusedTextInfo info);
  QCoro::Task<bool> selectByText(Text token, std::int64_t start);
  // The verified read, none when the selection failed or did not hold.
  QCoro::Task<std::optional<FocusedTextInfo>> selectByPosition(std::int64_t start, std::int64_t end, Text token);
  // None: the general path must run.
  QCoro::Task<std::optional<Outcome<Unit>>> acceptInDocument(bool recordTiming,
                                                             std::optional<FocusedSelectionInfo> probe,
                                                             std::optional<std::chrono::steady_clock::time_point> stopwatch);
  QCoro::Task<bool> verifyDocumentDelete(PlaceholderMatch match, FocusedSelectionInfo probe);
  // Whether a deletion of [start, end) left the read it was made from
  // minus that span.
  bool verifyDeletion(const FocusedTextInfo& before, const std::optional<FocusedTextInfo>& after, std::int64_t start,
                      std::int64_t end, const Text& token);
  QCoro::Task<> fallbackAccept(const FocusedTextInfo& info);
  void detectDictatedFill(const FocusedTextInfo& info);
  void updateMacroAfterEdit(std::int64_t start, std::int64_t oldLength, const Text& text, const Text& label);
  void setCurrentFromMatch(const PlaceholderMatch& documentMatch);
  void logTiming(const std::string& key, std::optional<std::chrono::steady_clock::time_point> stopwatch,
                 const std::string& context, bool forward);
  void logOutcome(std::optional<std::chrono::steady_clock::time_point> stopwatch, const std::string& outcome,
                  bool forward);
  void publish(std::optional<PlaceholderSession> macro);
  void emitIssue(MacroIssue issue);
  void endTracking();
  QCoro::Task<std::optional<FocusedTextInfo>> readField(std::optional<std::int64_t> before = std::nullopt,
                                                       std::optional<std::int64_t> after = std::nullopt);
  // The field round the caret, wide enough for the macro, re-read anchored
  // on the macro when its head lies before the window.
  QCoro::Task<std::optional<FocusedTextInfo>> readMacroFieldText(const PlaceholderSession& macro);
  QCoro::Task<FocusedTextInfo> anchorOnMacroHead(FocusedTextInfo info);
  // The tracked macro at a known offset, its nominal range and `read`, or
  // a read anchored on the macro that reaches it; none without such a
  // macro.
  struct MacroInField {
    PlaceholderSession macro;
    MacroRange range;
    FocusedTextInfo read;
  };
  QCoro::Task<std::optional<MacroInField>> macroInField(FocusedTextInfo read);
  // The read's markers inside the tracked macro's range re-located in its
  // text; every marker of the read when there is no range or none lies in
  // it. Read indices.
  std::vector<PlaceholderMatch> macroPlaceholdersOrAll(const FocusedTextInfo& info) const;
  // Up to kMacroTextReReads reads of the macro's field, kMacroTextReReadWait
  // apart, until one shows a placeholder; none when none did.
  QCoro::Task<std::optional<FocusedTextInfo>> waitForMacroText(const PlaceholderSession& macro);
  // A target-window read of the range with 256 characters round it; none
  // when the field does not answer.
  QCoro::Task<std::optional<FocusedTextInfo>> readAnchoredOnMacro(MacroRange range);
  void logAnchoredReRead(MacroRange range, const FocusedTextInfo& previous, const FocusedTextInfo& next);
  // Selects [start, end) holding `expected`, then replaces it.
  QCoro::Task<Outcome<Unit>> replaceAt(std::int64_t start, std::int64_t end, const Text& expected,
                                       const Text& replacement);
  QCoro::Task<> stripRemainingMarkers();

  PlaceholderServiceDeps deps_;
  std::optional<PlaceholderSession> trackedMacro_;
  // The focus key of the field the tracked macro was typed into.
  std::optional<Text> macroFieldKey_;
  bool tabInterceptActive_ = false;
  std::optional<LastSelection> lastSelection_;
  std::int64_t generation_ = 0;
  PlaceholderFills fills_;
  NavigationRearm rearm_;
  uiruntime::Listeners<const std::optional<PlaceholderSession>&> macroListeners_;
  uiruntime::Listeners<const MacroIssue&> issueListeners_;
};

}  // namespace app
