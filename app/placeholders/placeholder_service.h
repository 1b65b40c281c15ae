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
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/hotkeys/orchestrator_seams.h"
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
  // Ends both streams: later changes and issues reach no one.
  void closeStreams();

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
  QCoro::Task<bool> retainTrackedMacroAt(std::int64_t insertionOffset, std::int64_t placeholderIndex);

  // Selects the tracked macro's current placeholder at its marker, with the
  // marker as expected text; a selection the field refuses selects nothing
  // and publishes fieldNotSelected, no marker in the read textMissing.
  QCoro::Task<> selectCurrentPlaceholder();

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

  // The markers of the read to accept: brace markers anywhere, bracket
  // markers only inside the tracked macro. Read indices.
  std::vector<PlaceholderMatch> placeholdersInTrackedMacro(TextView text, std::int64_t sliceBase) const;

  // Tab for good: interception off (a failed switch is logged), the
  // fingerprint forgotten, the navigation key sent.
  QCoro::Task<Outcome<Unit>> passTabThrough(bool forward) override;
  // Tab once: interception off (a failed switch fails and sends nothing),
  // the key sent, interception back on at once; the re-arm's result.
  QCoro::Task<Outcome<bool>> passTabThroughTemporarily(bool forward) override;
  // A marker within 4096 characters of the caret while navigation is on
  // (14,000 otherwise); a failed read has none.
  QCoro::Task<bool> documentHasPlaceholders() override;
  QCoro::Task<Outcome<bool>> tabNavigate(bool forward) override;
  QCoro::Task<Outcome<Unit>> navigateEdit(bool forward) override { return tabNavigateEdit(forward); }
  QCoro::Task<Outcome<Unit>> sendFieldNavigationKey(bool forward);

  // One intercepted Tab (forward) or Shift+Tab as the coordinated edit
  // "placeholder.tabNavFwd" / "placeholder.tabNavBack". With a tracked
  // macro: a read that fails or shows another field than the macro's
  // answers NoNearbyPlaceholderFailure, so the Tab reaches that field;
  // forward accepts a selected marker and selects the next one of the
  // macro (wrapping), backward selects the previous one; with nothing
  // accepted and no marker left, FullDisarmPlaceholderFailure.
  QCoro::Task<Outcome<Unit>> tabNavigateEdit(bool forward);
  // The focus key of the field the tracked macro was typed into.
  const std::optional<Text>& macroFieldKey() const { return macroFieldKey_; }

 private:
  QCoro::Task<Outcome<Unit>> handleTrackedTab(bool forward);
  // Selects the marker at document offsets with its own text expected.
  QCoro::Task<bool> selectMarker(const FocusedTextInfo& info, const PlaceholderMatch& local);
  void publish(std::optional<PlaceholderSession> macro);
  void emitIssue(MacroIssue issue);
  void endTracking();
  QCoro::Task<std::optional<FocusedTextInfo>> readField(std::optional<std::int64_t> before = std::nullopt,
                                                       std::optional<std::int64_t> after = std::nullopt);
  // Selects [start, end) holding `expected`, then replaces it.
  QCoro::Task<Outcome<Unit>> replaceAt(std::int64_t start, std::int64_t end, const Text& expected,
                                       const Text& replacement);
  QCoro::Task<Outcome<Unit>> stripRemainingMarkers();

  PlaceholderServiceDeps deps_;
  std::optional<PlaceholderSession> trackedMacro_;
  bool tabInterceptActive_ = false;
  std::optional<LastSelection> lastSelection_;
  std::int64_t generation_ = 0;
  std::optional<Text> macroFieldKey_;
  PlaceholderFills fills_;
  NavigationRearm rearm_;
  bool streamsClosed_ = false;
  uiruntime::Listeners<const std::optional<PlaceholderSession>&> macroListeners_;
  uiruntime::Listeners<const MacroIssue&> issueListeners_;
};

}  // namespace app
