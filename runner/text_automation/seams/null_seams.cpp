/*
 * Answers the whole set of automation seams without doing any desktop work, so the channel methods
 * can be called and get well-formed results. The classes that take a log write a line for their
 * channel-facing calls and return a fixed value at once; the overlay and focus forms answer
 * silently. Only the hook modes hold state that a later call can read. NullSeams owns one instance
 * of each form and hands out references through seams(), so it and the log must outlive whoever
 * uses them.
 */
#include "runner/log/native_log.h"
#include "runner/text_automation/seams/seams.h"

namespace runner::text_automation {

using uiruntime::ChannelList;
using uiruntime::MethodResult;

namespace {

// The channel methods answer with a success that holds an idle value, not with a channel error, so
// a caller takes its ordinary "nothing there" path.
class NullScratchpadService final : public ScratchpadService {
 public:
  explicit NullScratchpadService(NativeLog& log) : log_(log) {}
  MethodResult readScratchpadText() override { return absent("readScratchpadText", nullptr); }
  MethodResult readScratchpadTextFast() override { return absent("readScratchpadTextFast", nullptr); }
  // The zero is spelled as 64-bit, while scratchpadTransferDestination answers a 32-bit one. A
  // bare 0 would be an int and could change the type the channel carries.
  MethodResult getScratchpadClipboardSequence() override {
    return absent("getScratchpadClipboardSequence", std::int64_t{0});
  }
  MethodResult rememberScratchpadEditor() override { return absent("rememberScratchpadEditor", false); }
  // Calls done exactly once, on the caller's thread and before returning. A caller must therefore
  // be ready for its callback to run inside this call, for example by holding no lock that the
  // callback takes.
  void restoreScratchpadEditor(std::string, std::function<void(MethodResult)> done) override {
    done(absent("restoreScratchpadEditor", false));
  }
  MethodResult beginScratchpadTransfer() override { return absent("beginScratchpadTransfer", false); }
  MethodResult beginScratchpadDestinationTracking() override {
    return absent("beginScratchpadDestinationTracking", false);
  }
  // Ending answers true although beginning answers false: with nothing under way there is nothing
  // left to end.
  MethodResult endScratchpadDestinationTracking() override { return absent("endScratchpadDestinationTracking", true); }
  MethodResult scratchpadTransferDestination() override {
    return absent("scratchpadTransferDestination", std::int32_t{0});
  }
  MethodResult beginChosenScratchpadTransfer() override { return absent("beginChosenScratchpadTransfer", false); }
  MethodResult checkScratchpadTransfer() override { return absent("checkScratchpadTransfer", false); }
  MethodResult scratchpadTransferTimedOut() override { return absent("scratchpadTransferTimedOut", false); }
  MethodResult endScratchpadTransfer() override { return absent("endScratchpadTransfer", true); }
  // An empty byte list, not null as in the text reads.
  MethodResult readScratchpadRtf() override {
    return absent("readScratchpadRtf", std::vector<std::uint8_t>{});
  }
  MethodResult describeScratchpadClipboard() override { return absent("describeScratchpadClipboard", ChannelList{}); }
  MethodResult writeScratchpadRtf(std::vector<std::uint8_t>, std::string) override {
    return absent("writeScratchpadRtf", nullptr);
  }
  // This and sendChordToTrackedDestination agree: no destination is tracked and no chord is sent.
  // Neither writes to the log.
  bool isTransferDestinationTracked() override { return false; }
  bool sendChordToTrackedDestination(const KeyChord&, int) override { return false; }

 private:
  // Takes the value by copy and moves it into the result, so each method picks its own channel
  // type while the log line stays the same.
  MethodResult absent(const char* method, uiruntime::ChannelValue value) {
    log_.NativeLogPrintf("[Scratchpad] %s: no scratchpad service in this build", method);
    return MethodResult::success(std::move(value));
  }
  NativeLog& log_;
};

// The edit routes still answer when called despite available() being false.
class NullBrowserTextEdit final : public BrowserTextEdit {
 public:
  explicit NullBrowserTextEdit(NativeLog& log) : log_(log) {}
  bool available() const override { return false; }
  BrowserEditOutcome pasteOverSelection(std::string_view) override { return absent("pasteOverSelection"); }
  BrowserEditOutcome selectRange(int, int, std::optional<std::string>, bool) override { return absent("selectRange"); }
  BrowserEditOutcome selectByText(std::string_view, int) override { return absent("selectByText"); }
  BrowserEditOutcome readSelectionOffsets() override { return absent("readSelectionOffsets"); }
  BrowserEditOutcome moveCaretWithRetry(int) override { return absent("moveCaretWithRetry"); }

 private:
  // The braces give a default outcome: ok false, error empty, no details. The reason is found in
  // the log alone.
  BrowserEditOutcome absent(const char* route) {
    log_.NativeLogPrintf("[UIAutomation] browser %s: no browser editing routes in this build", route);
    return {};
  }
  NativeLog& log_;
};

class NullStructuralPaste final : public StructuralPaste {
 public:
  explicit NullStructuralPaste(NativeLog& log) : log_(log) {}
  bool available() const override { return false; }
  // Returns at once with sent false and html_bytes 0; the settle time is not waited out.
  StructuralPasteSent paste(std::string_view, StructuralPasteShape, std::chrono::milliseconds) override {
    log_.NativeLogPrintf("[UIAutomation] structural paste: not in this build");
    return {};
  }

 private:
  NativeLog& log_;
};

// Keeps the modes, so that what the module set reads back, though no hook
// acts on them yet.
class NullKeyboardHookModes final : public KeyboardHookModes {
 public:
  explicit NullKeyboardHookModes(NativeLog& log) : log_(log) {}
  HookModes modes() const override { return modes_; }
  // Replaces the whole struct. A caller that wants to change one mode must read modes(), alter
  // that copy and write it back, or the other modes fall to whatever it passed.
  void setModes(const HookModes& modes) override {
    modes_ = modes;
    log_.NativeLogPrintf("[KeyboardHook] modes kept; no keyboard hook in this build");
  }

 private:
  NativeLog& log_;
  // Until the first setModes this holds the HookModes defaults: flags off, and both field chords
  // on key 0x09, with shift for the previous field.
  HookModes modes_;
};

class NullRefreshKeyboardHook final : public RefreshKeyboardHook {
 public:
  explicit NullRefreshKeyboardHook(NativeLog& log) : log_(log) {}
  void refresh() override { log_.NativeLogPrintf("[KeyboardHook] refresh: no keyboard hook in this build"); }

 private:
  NativeLog& log_;
};

// The flag is only logged; unlike the hook modes it is not kept.
class NullSetProbeTabOverride final : public SetProbeTabOverride {
 public:
  explicit NullSetProbeTabOverride(NativeLog& log) : log_(log) {}
  void setOverride(bool on) override {
    log_.NativeLogPrintf("[KeyboardHook] probe tab override %s: no keyboard hook in this build", on ? "on" : "off");
  }

 private:
  NativeLog& log_;
};

class NullOverlayHostState final : public OverlayHostState {
 public:
  std::optional<WindowId> overlayHostWindow() const override { return std::nullopt; }
  bool ehrScratchpadMode() const override { return false; }
};

class NullScratchpadKeyboardFocus final : public ScratchpadKeyboardFocus {
 public:
  bool granted() const override { return false; }
};

}  // namespace

// Defined here so that the header needs no more than a forward declaration. The overlay and focus
// forms take no log and are default-constructed.
struct NullSeams::Forms {
  explicit Forms(NativeLog& log)
      : scratchpad(log), browser(log), paste(log), modes(log), refresh(log), probe(log) {}
  NullScratchpadService scratchpad;
  NullBrowserTextEdit browser;
  NullStructuralPaste paste;
  NullKeyboardHookModes modes;
  NullRefreshKeyboardHook refresh;
  NullSetProbeTabOverride probe;
  NullOverlayHostState overlay;
  NullScratchpadKeyboardFocus focus;
};

NullSeams::NullSeams(NativeLog& log) : forms_(std::make_unique<Forms>(log)) {}
// Defaulted here, where Forms is complete: unique_ptr needs the full type to delete it, so a
// destructor defaulted in the header would not compile.
NullSeams::~NullSeams() = default;

// The references follow the field order of AutomationSeams. Repeated calls refer to the same
// objects, so modes set through one result read back through another.
AutomationSeams NullSeams::seams() {
  return AutomationSeams{forms_->scratchpad, forms_->browser, forms_->paste,   forms_->modes,
                         forms_->refresh,    forms_->probe,   forms_->overlay, forms_->focus};
}

}  // namespace runner::text_automation
