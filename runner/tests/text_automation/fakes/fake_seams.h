#pragma once
// Scripted seams: each records its calls by name and answers what the test
// set (by default what the null forms answer).
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/text_automation/seams/seams.h"

namespace runner::text_automation::testing {

class SeamCalls {
 public:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class FakeScratchpadService final : public ScratchpadService, public SeamCalls {
 public:
  // The answer of a method by name; unset methods answer success(null).
  void answer(std::string method, uiruntime::MethodResult result) { answers_.insert_or_assign(std::move(method), std::move(result)); }
  std::string last_source;
  std::vector<std::uint8_t> last_rtf;
  std::string last_text;

  uiruntime::MethodResult readScratchpadText() override { return reply("readScratchpadText"); }
  uiruntime::MethodResult readScratchpadTextFast() override { return reply("readScratchpadTextFast"); }
  uiruntime::MethodResult getScratchpadClipboardSequence() override { return reply("getScratchpadClipboardSequence"); }
  uiruntime::MethodResult rememberScratchpadEditor() override { return reply("rememberScratchpadEditor"); }
  void restoreScratchpadEditor(std::string source, std::function<void(uiruntime::MethodResult)> done) override {
    last_source = std::move(source);
    done(reply("restoreScratchpadEditor"));
  }
  uiruntime::MethodResult beginScratchpadTransfer() override { return reply("beginScratchpadTransfer"); }
  uiruntime::MethodResult beginScratchpadDestinationTracking() override {
    return reply("beginScratchpadDestinationTracking");
  }
  uiruntime::MethodResult endScratchpadDestinationTracking() override {
    return reply("endScratchpadDestinationTracking");
  }
  uiruntime::MethodResult scratchpadTransferDestination() override { return reply("scratchpadTransferDestination"); }
  uiruntime::MethodResult beginChosenScratchpadTransfer() override { return reply("beginChosenScratchpadTransfer"); }
  uiruntime::MethodResult checkScratchpadTransfer() override { return reply("checkScratchpadTransfer"); }
  uiruntime::MethodResult scratchpadTransferTimedOut() override { return reply("scratchpadTransferTimedOut"); }
  uiruntime::MethodResult endScratchpadTransfer() override { return reply("endScratchpadTransfer"); }
  uiruntime::MethodResult readScratchpadRtf() override { return reply("readScratchpadRtf"); }
  uiruntime::MethodResult describeScratchpadClipboard() override { return reply("describeScratchpadClipboard"); }
  uiruntime::MethodResult writeScratchpadRtf(std::vector<std::uint8_t> rtf, std::string text) override {
    last_rtf = std::move(rtf);
    last_text = std::move(text);
    return reply("writeScratchpadRtf");
  }
  // The tracked destination: off unless the test turns it on; chords sent
  // along it are kept and answered with `tracked_chord_answer`.
  bool tracked = false;
  bool tracked_chord_answer = true;
  std::vector<std::pair<KeyChord, int>> tracked_chords;
  bool isTransferDestinationTracked() override { return tracked; }
  bool sendChordToTrackedDestination(const KeyChord& chord, int count) override {
    record("sendChordToTrackedDestination");
    tracked_chords.emplace_back(chord, count);
    return tracked_chord_answer;
  }

 private:
  uiruntime::MethodResult reply(const std::string& method) {
    record(method);
    const auto found = answers_.find(method);
    return found == answers_.end() ? uiruntime::MethodResult::success() : found->second;
  }
  std::map<std::string, uiruntime::MethodResult> answers_;
};

class FakeBrowserTextEdit final : public BrowserTextEdit, public SeamCalls {
 public:
  bool is_available = false;
  BrowserEditOutcome outcome{true, {}, {}};
  std::function<void(const std::string& route)> on_call;

  bool available() const override { return is_available; }
  BrowserEditOutcome pasteOverSelection(std::string_view) override { return run("pasteOverSelection"); }
  BrowserEditOutcome selectRange(int, int, std::optional<std::string>, bool snap_tolerance) override {
    snap_tolerances.push_back(snap_tolerance);
    return run("selectRange");
  }
  std::vector<bool> snap_tolerances;
  BrowserEditOutcome moveCaretWithRetry(int) override { return run("moveCaretWithRetry"); }
  BrowserEditOutcome selectByText(std::string_view, int) override { return run("selectByText"); }
  BrowserEditOutcome readSelectionOffsets() override { return run("readSelectionOffsets"); }

 private:
  BrowserEditOutcome run(const std::string& route) {
    record(route);
    if (on_call) on_call(route);
    return outcome;
  }
};

class FakeStructuralPaste final : public StructuralPaste, public SeamCalls {
 public:
  bool is_available = false;
  bool succeeds = true;
  // The outcomes of the next pastes, in order; `succeeds` after them.
  std::vector<bool> outcomes;
  // Where a paste that succeeds puts its text (nowhere when unset).
  std::function<void(std::string_view)> lands;
  bool available() const override { return is_available; }
  std::size_t html_bytes = 0;
  StructuralPasteSent paste(std::string_view text, StructuralPasteShape shape, std::chrono::milliseconds settle) override {
    record("paste");
    settles.push_back(settle);
    pasted.emplace_back(std::string(text), shape);
    bool ok = succeeds;
    if (!outcomes.empty()) {
      ok = outcomes.front();
      outcomes.erase(outcomes.begin());
    }
    if (!ok) return {false, 0, "SetClipboard failed"};
    if (lands) lands(text);
    return {true, html_bytes, {}};
  }
  std::vector<std::pair<std::string, StructuralPasteShape>> pasted;
  std::vector<std::chrono::milliseconds> settles;
};

class FakeKeyboardHookModes final : public KeyboardHookModes, public SeamCalls {
 public:
  HookModes modes() const override { return modes_; }
  void setModes(const HookModes& modes) override {
    record("setModes");
    modes_ = modes;
  }

 private:
  HookModes modes_;
};

class FakeRefreshKeyboardHook final : public RefreshKeyboardHook, public SeamCalls {
 public:
  void refresh() override { record("refresh"); }
};

class FakeSetProbeTabOverride final : public SetProbeTabOverride, public SeamCalls {
 public:
  void setOverride(bool on) override { record(on ? "on" : "off"); }
};

class FakeOverlayHostState final : public OverlayHostState {
 public:
  std::optional<WindowId> overlay_window;
  bool ehr_scratchpad_mode = false;
  std::optional<WindowId> overlayHostWindow() const override { return overlay_window; }
  bool ehrScratchpadMode() const override { return ehr_scratchpad_mode; }
};

class FakeScratchpadKeyboardFocus final : public ScratchpadKeyboardFocus {
 public:
  bool is_granted = false;
  bool granted() const override { return is_granted; }
};

struct FakeSeams {
  FakeScratchpadService scratchpad;
  FakeBrowserTextEdit browser_edit;
  FakeStructuralPaste structural_paste;
  FakeKeyboardHookModes hook_modes;
  FakeRefreshKeyboardHook refresh_hook;
  FakeSetProbeTabOverride probe_tab_override;
  FakeOverlayHostState overlay;
  FakeScratchpadKeyboardFocus scratchpad_focus;

  AutomationSeams seams() {
    return AutomationSeams{scratchpad,   browser_edit,       structural_paste, hook_modes,
                           refresh_hook, probe_tab_override, overlay,          scratchpad_focus};
  }
};

}  // namespace runner::text_automation::testing
