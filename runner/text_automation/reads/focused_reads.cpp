#include "runner/text_automation/reads/focused_reads.h"

#include <unistd.h>

#include <algorithm>

#include "base/text_forms.h"
#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/focus/focus_guard.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/focus_snapshot.h"
#include "runner/text_automation/reads/surface_classification.h"
#include "runner/text_automation/reads/text_window.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

namespace {

constexpr int kMaxWindow = 256000;
constexpr int kMinWindow = 4096;
constexpr int kBrowserAutoWindow = 512;
constexpr int kBrowserAutoAttempts = 3;
constexpr std::chrono::milliseconds kBrowserRetryPause{12};

std::int64_t windowNumber(const std::optional<WindowId>& window) {
  return window ? static_cast<std::int64_t>(*window) : std::int64_t{0};
}

// The title by its shape: a window's title may name a patient.
void logForeground(AutomationContext& context, const std::optional<WindowId>& window) {
  const std::string title = WindowTitleForLog(context, window);
  context.log.NativeLogPrintf("[UIAutomation] Foreground window: '%s' (HWND: 0x%08llx)", title.c_str(),
                              static_cast<unsigned long long>(windowNumber(window)));
}

// The capability keys both reads share.
void putCapabilities(ChannelMap& map, const FocusSnapshot& snapshot, bool text_pattern, bool value_pattern,
                     bool browser_surface) {
  map.set("focusKey", snapshot.focus_key);
  map.set("rootWindowHandle", windowNumber(snapshot.root_window));
  map.set("supportsTextPattern", text_pattern);
  map.set("supportsValuePattern", value_pattern);
  map.set("supportsWin32Edit", false);
  map.set("canSetSelection", text_pattern);
  map.set("canReplaceSelection", text_pattern);
  map.set("isTextField", text_pattern || value_pattern || snapshot.control_type == kControlEdit ||
                             snapshot.control_type == kControlDocument);
  map.set("isBrowserTextPatternSurface", browser_surface);
}

std::optional<WindowId> activeWindowForRead(AutomationContext& context, const char* method, bool* refused) {
  *refused = false;
  std::optional<WindowId> active = context.windows.announcedActiveWindow();
  const std::optional<WindowId> overlay = context.seams.overlay.overlayHostWindow();
  if (active && overlay && *active == *overlay) {
    if (context.seams.scratchpad_focus.granted()) {
      context.log.NativeLogPrintf("[UIAutomation] %s: scratchpad holds keyboard focus — no editable field", method);
      *refused = true;
      return std::nullopt;
    }
    if (!context.RestoreSavedForegroundWindow(context.seams.overlay.ehrScratchpadMode())) {
      context.log.NativeLogPrintf("[UIAutomation] %s: overlay in front and no saved target — no editable field",
                                  method);
      *refused = true;
      return std::nullopt;
    }
    active = context.windows.activeWindow();
  }
  return active;
}

}  // namespace

int ClampWindowSize(int requested) {
  const int size = std::clamp(requested, 0, kMaxWindow);
  return size > 0 && size < kMinWindow ? kMinWindow : size;
}

TextInfoRequest ReadTextInfoRequest(const ChannelValue& argument) {
  const ChannelMap* map = uiruntime::ArgumentMap(argument);
  TextInfoRequest request;
  request.window_before = ClampWindowSize(ReadWindowInt(map, "windowBeforeChars", 0));
  request.window_after = ClampWindowSize(ReadWindowInt(map, "windowAfterChars", 0));
  request.prefer_local_window = ReadFlag(map, "preferLocalWindow");
  request.target_start = ReadWindowInt(map, "targetStart", -1);
  request.target_end = ReadWindowInt(map, "targetEnd", -1);
  request.anchor_text = ReadOptionalString(map, "anchorText");
  request.anchor_ledger_start = request.anchor_text.empty() ? -1 : ReadWindowInt(map, "anchorLedgerStart", -1);
  return request;
}

std::optional<ChannelMap> GetFocusedSelectionInfo(AutomationContext& context) {
  NativeLog& log = context.log;
  log.NativeLogPrintf("[UIAutomation] ========== getFocusedSelectionInfo START ==========");
  bool refused = false;
  const std::optional<WindowId> foreground = activeWindowForRead(context, "getFocusedSelectionInfo", &refused);
  if (refused) return std::nullopt;
  logForeground(context, foreground);
  const Element element = FindFocusedElement(context, foreground);
  if (!element) return std::nullopt;
  const FocusSnapshot snapshot = ReadRememberedFocusSnapshot(context, element, foreground);

  std::string selected;
  const bool text_pattern = snapshot.interfaces.text;
  if (text_pattern && !snapshot.password) {
    const AutomationClock::time_point started = context.clock.now();
    if (const std::optional<FieldDocument> field = ReadRememberedFieldDocument(context, element);
        field && field->selection) {
      selected = base::u32_to_utf8(std::u32string_view(field->document.characters())
                                       .substr(static_cast<std::size_t>(field->selection->start),
                                               static_cast<std::size_t>(field->selection->end -
                                                                        field->selection->start)));
    }
    log.NativeLogPrintf("[UIAutomation] getFocusedSelectionInfo selection_ms=%llu",
                        static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            context.clock.now() - started)
                                                            .count()));
  }
  const bool value_pattern = snapshot.interfaces.editable_text;
  std::string reason;
  const bool browser_surface = ClassifyFocusSurface(SurfaceInputsOf(snapshot), &reason);

  ChannelMap map;
  map.set("nativeSelectedText", selected);
  putCapabilities(map, snapshot, text_pattern, value_pattern, browser_surface);
  log.NativeLogPrintf("[UIAutomation] Returning focused selection: selected=%zu chars, textPattern=%d, "
                      "isTextField=%d, browserTextPattern=%d reason=%s",
                      base::utf8_to_u32(selected).size(), text_pattern ? 1 : 0,
                      *map.find("isTextField")->get<bool>() ? 1 : 0, browser_surface ? 1 : 0,
                      reason.empty() ? "none" : reason.c_str());
  log.NativeLogPrintf("[UIAutomation] ========== getFocusedSelectionInfo END ==========");
  context.RestoreTargetIfDrifted(foreground, "getFocusedSelectionInfo");
  return map;
}

std::optional<ChannelMap> GetFocusedTextInfo(AutomationContext& context, const TextInfoRequest& request) {
  NativeLog& log = context.log;
  log.NativeLogPrintf("[UIAutomation] ========== getFocusedTextInfo START ==========");
  const std::optional<WindowId> foreground = context.windows.announcedActiveWindow();
  logForeground(context, foreground);
  const Element element = FindFocusedElement(context, foreground);
  if (!element) {
    // On this desktop a window whose focus is on no accessible object (a
    // field that lost the focus, the pad's own window) answers no element:
    // the routine answer of every poll then, not a failure of the read.
    log.NativeLogPrintf("[UIAutomation] FAILED to get focused element! (none in the active window)");
    return std::nullopt;
  }
  const FocusSnapshot snapshot = ReadRememberedFocusSnapshot(context, element, foreground);
  if (snapshot.name.empty()) {
    log.NativeLogPrintf("[UIAutomation] Element Name: (none)");
  } else {
    // By its shape: an element's name may be made of the text it holds.
    log.NativeLogPrintf("[UIAutomation] Element Name: '%s'", base::text_shape(snapshot.name).c_str());
  }
  log.NativeLogPrintf("[UIAutomation] Element ClassName: '%s'", snapshot.class_name.c_str());
  log.NativeLogPrintf("[UIAutomation] Element ControlType: %d (%s)", snapshot.control_type,
                      ControlTypeName(snapshot.control_type));

  std::u32string text;
  int selection_start = 0;
  int selection_end = 0;
  int caret = 0;
  std::u32string native_selected;
  bool windowed = false;
  int slice_start = 0;
  bool clipped_start = false;
  bool clipped_end = false;
  bool precise = true;
  bool browser_read_failed = false;
  bool windowed_read_failed = false;
  bool value_pattern = false;
  const bool text_pattern = snapshot.interfaces.text;
  const WindowLog window_log = [&log](const char* line) { log.NativeLogPrintf("%s", line); };

  const auto take = [&](const TextWindow& window) {
    text = window.text;
    selection_start = window.selection_start;
    selection_end = window.selection_end;
    caret = window.caret;
    slice_start = window.slice_start;
    clipped_start = window.clipped_start;
    clipped_end = window.clipped_end;
    windowed = true;
    if (!window.selected_text.empty()) native_selected = window.selected_text;
  };

  std::optional<FieldDocument> field;
  if (text_pattern && !snapshot.password) {
    const bool wants_window = request.window_before > 0 && request.window_after > 0;
    SurfaceInputs browser_inputs = SurfaceInputsOf(snapshot);
    browser_inputs.text_pattern = true;
    const bool browser_surface = ClassifyFocusSurface(browser_inputs);
    if (wants_window || browser_surface) {
      const AutomationClock::time_point started = context.clock.now();
      field = ReadRememberedFieldDocument(context, element);
      log.NativeLogDebugf("[UIAutomation] uia_window_get_text_ms=%llu",
                          static_cast<unsigned long long>(
                              std::chrono::duration_cast<std::chrono::milliseconds>(context.clock.now() - started)
                                  .count()));
    }
    if (wants_window) {
      std::optional<TextWindow> window;
      const char* suffix = "";
      if (field && request.target_start >= 0 && request.target_end >= request.target_start) {
        const std::u32string anchor = base::utf8_to_u32(request.anchor_text);
        if (!anchor.empty() && request.anchor_ledger_start >= 0) {
          window = ReadTextWindowAroundTarget(field->document.characters(), field->selection, request.target_start,
                                              request.target_end, request.window_before, request.window_after,
                                              anchor, request.anchor_ledger_start, window_log);
        }
        if (!window) {
          window = ReadTextWindowAroundTarget(field->document.characters(), field->selection, request.target_start,
                                              request.target_end, request.window_before, request.window_after, {},
                                              -1, window_log);
        }
        if (window) suffix = " (target)";
      }
      if (!window && field && request.prefer_local_window) {
        window = ReadLocalTextWindow(field->document.characters(), field->selection, request.window_before,
                                     request.window_after, window_log);
        if (window) {
          window->slice_start = 0;
          precise = false;
          suffix = " (localOnly)";
        }
      }
      if (!window && field) {
        window = ReadTextWindowAroundSelection(field->document.characters(), field->selection,
                                               request.window_before, request.window_after, window_log);
      }
      if (window) {
        take(*window);
        log.NativeLogPrintf("[UIAutomation] Windowed TextPattern%s: slice=%d chars, sliceStart=%d, sel=%d-%d, "
                            "clippedS=%d clippedE=%d",
                            suffix, static_cast<int>(text.size()), slice_start, selection_start, selection_end,
                            clipped_start ? 1 : 0, clipped_end ? 1 : 0);
      } else {
        windowed_read_failed = true;
        log.NativeLogPrintf("[UIAutomation] getFocusedTextInfo: windowed TextPattern read failed; falling through "
                            "to browser auto-window/ValuePattern instead of returning options_exhausted");
      }
    }
    if (!windowed && browser_surface) {
      std::optional<TextWindow> window;
      int attempt = 1;
      for (; attempt <= kBrowserAutoAttempts; ++attempt) {
        if (attempt > 1) {
          context.pause(kBrowserRetryPause);
          field = ReadRememberedFieldDocument(context, element);
        }
        if (field) {
          window = ReadTextWindowAroundSelection(field->document.characters(), field->selection, kBrowserAutoWindow,
                                                 kBrowserAutoWindow, window_log);
        }
        if (window) break;
      }
      if (window) {
        if (attempt > 1) {
          log.NativeLogPrintf("[UIAutomation] getFocusedTextInfo: browser TP auto-window recovered on attempt %d",
                              attempt);
        }
        take(*window);
        log.NativeLogPrintf("[UIAutomation] getFocusedTextInfo: auto-windowed browser TP (no window params): %d "
                            "chars, sliceStart=%d, sel=%d-%d",
                            static_cast<int>(text.size()), slice_start, selection_start, selection_end);
      } else {
        browser_read_failed = true;
        log.NativeLogPrintf("[UIAutomation] getFocusedTextInfo: browser TP auto-window failed after %d attempts, "
                            "text will be empty",
                            kBrowserAutoAttempts);
      }
    } else if (!windowed && !wants_window) {
      log.NativeLogPrintf("[UIAutomation] getFocusedTextInfo: no window params; skipping TextPattern document "
                          "text read (policy=no_full_doc_text). Pass windowBeforeChars/windowAfterChars for "
                          "bounded TextPattern reads, or use getFocusedSelectionInfo.");
    }
  }

  // The field's value, when no slice was read: its editable text, with the
  // selection of the field itself where it can be read.
  if (text.empty() && !snapshot.password) {
    value_pattern = snapshot.interfaces.editable_text;
    if (value_pattern) {
      const std::optional<FieldDocument> value = ReadRememberedFieldDocument(context, element);
      if (value && !value->document.characters().empty()) {
        text = value->document.characters();
        log.NativeLogPrintf("[UIAutomation] Got text via ValuePattern: %zu chars", text.size());
        // Whatever a failed read left is no offset of this text.
        selection_start = selection_end = caret = slice_start = 0;
        clipped_start = clipped_end = false;
        windowed = false;
        native_selected.clear();
        if (browser_read_failed || windowed_read_failed || !value->selection) {
          precise = false;
          if (browser_read_failed) {
            log.NativeLogPrintf("[UIAutomation] getFocusedTextInfo: DEGRADED - browser TextPattern read failed, "
                                "serving %zu chars from ValuePattern with no caret; reported caret/selection "
                                "offsets are not real",
                                text.size());
          }
        } else {
          selection_start = value->selection->start;
          selection_end = caret = value->selection->end;
        }
      }
    }
  }

  std::string reason;
  const bool browser_surface = ClassifyFocusSurface(SurfaceInputsOf(snapshot), &reason);
  ChannelMap map;
  putCapabilities(map, snapshot, text_pattern, value_pattern, browser_surface);
  map.set("text", ReplaceLeadingBom(base::u32_to_utf8(text)));
  map.set("caretPosition", caret);
  map.set("selectionStart", selection_start);
  map.set("selectionEnd", selection_end);
  if (!native_selected.empty()) map.set("nativeSelectedText", base::u32_to_utf8(native_selected));
  map.set("isTextWindowed", windowed);
  map.set("textSliceStartOffset", slice_start);
  map.set("textWindowClippedStart", clipped_start);
  map.set("textWindowClippedEnd", clipped_end);
  map.set("hasPreciseSelectionOffsets", precise);

  log.NativeLogPrintf("[UIAutomation] Returning: text=%zu chars, caret=%d, sel=%d-%d, valuePattern=%d, "
                      "textPattern=%d, isTextField=%d",
                      text.size(), caret, selection_start, selection_end, value_pattern ? 1 : 0, text_pattern ? 1 : 0,
                      *map.find("isTextField")->get<bool>() ? 1 : 0);
  log.NativeLogPrintf("[UIAutomation] Focused text surface: browserTextPattern=%d reason=%s", browser_surface ? 1 : 0,
                      reason.empty() ? "none" : reason.c_str());
  // This program's own window (a button, a page of its own) is no field
  // text is injected into, unless the in-app text target is on: no warning
  // for what it focuses.
  if (!text_pattern && !snapshot.interfaces.editable_text &&
      (context.target.in_app_text_target_active || !snapshot.application ||
       context.accessibility.processId(snapshot.application) != static_cast<int>(::getpid()))) {
    log.NativeLogPrintf("[UIAutomation] WARNING: Element supports NEITHER TextPattern nor ValuePattern - text "
                        "injection will likely fail!");
  }
  log.NativeLogPrintf("[UIAutomation] ========== getFocusedTextInfo END ==========");
  context.RestoreTargetIfDrifted(foreground, "getFocusedTextInfo");
  return map;
}

}  // namespace runner::text_automation
