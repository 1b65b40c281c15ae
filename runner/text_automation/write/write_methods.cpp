// This area's automation methods: insertText, replaceSelection, sendKeys,
// applyShortPunctuationKeys, simulateKeyPress and simulateKeyPressBatch.
#include <algorithm>
#include <atomic>
#include <string>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/browser/browser_edit.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/focus/focus_guard.h"
#include "runner/text_automation/focus/input_helpers.h"
#include "runner/text_automation/method_table.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/surface_classification.h"
#include "runner/text_automation/reads/text_window.h"
#include "runner/text_automation/text_log.h"
#include "runner/text_automation/write/clipboard_paste.h"
#include "runner/text_automation/write/insert_decisions.h"
#include "runner/text_automation/write/landing.h"
#include "runner/text_automation/write/line_breaks.h"
#include "runner/text_automation/write/write_field.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

namespace {

constexpr int kMaxBatchCount = 256;
constexpr int kMaxCaretRepairs = 6;
constexpr int kLocalSnapshotChars = 4096;
// The field's moment to handle a Delete before it is read back.
constexpr std::chrono::milliseconds kLocalDeleteSettle{20};
// An insertion's plain-text pastes into a browser editor (a Slate editor's
// single paste, each segment of the segmented paste): 60 ms after Ctrl+V.
// Its rich-text pastes wait in the insertion itself.
constexpr std::chrono::milliseconds kInsertPlainPasteSettle{60};

// The last text insertText injected; automation thread only.
LastInsertMemo g_last_insert;

unsigned long long asLong(std::uint64_t value) { return static_cast<unsigned long long>(value); }

MethodResult unverified(const char* method) {
  return MethodResult::error("TEXT_WRITE_UNVERIFIED",
                             std::string(method) + ": the text was sent but is not in the field after the landing wait");
}

StructuralPasteShape shapeOf(StructuralPasteKind kind) {
  switch (kind) {
    case StructuralPasteKind::slate_fragment:
      return StructuralPasteShape::SlateFragment;
    case StructuralPasteKind::br_html:
      return StructuralPasteShape::LineBreaks;
    case StructuralPasteKind::cf_html:
      return StructuralPasteShape::Paragraphs;
    case StructuralPasteKind::slate_plain_text:
    case StructuralPasteKind::none:
      break;
  }
  return StructuralPasteShape::PlainText;
}

// The browser route a replacement's structural paste is named by in the log.
const char* routeNameOf(StructuralPasteKind kind) {
  switch (kind) {
    case StructuralPasteKind::cf_html:
      return "PasteParagraphHtmlOverSelection";
    case StructuralPasteKind::br_html:
      return "PasteBrHtmlOverSelection";
    case StructuralPasteKind::slate_fragment:
      return "PasteSlateFragmentOverSelection";
    case StructuralPasteKind::slate_plain_text:
    case StructuralPasteKind::none:
      break;
  }
  return "PasteOverSelection";
}

FieldSnapshot takeFieldSnapshot(AutomationContext& context, const Element& element) {
  if (const std::optional<std::u32string> document = ReadFieldText(context, element)) return SnapshotOfText(*document);
  return {};
}

int millisecondsSince(AutomationContext& context, AutomationClock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(context.clock.now() - start).count());
}

// The landing of a structured paste, for the log only: polls every 40 ms
// until the field's length or shape changes or the operation deadline
// passes; `waited` is how long it took.
FieldSnapshot waitForFieldChange(AutomationContext& context, const Element& element, const FieldSnapshot& pre,
                                 AutomationClock::time_point deadline, int& waited) {
  const AutomationClock::time_point start = context.clock.now();
  FieldSnapshot post = takeFieldSnapshot(context, element);
  while (SameField(pre, post) && SleepWithinDeadline(context, deadline, std::chrono::milliseconds(40))) {
    post = takeFieldSnapshot(context, element);
  }
  waited = millisecondsSince(context, start);
  return post;
}

// Reads the selection before a write so that its landing can be checked.
struct LandingCheck {
  FieldSelection before;
  bool readsBack() const { return before.valid; }

  bool textLanded(AutomationContext& context, const Element& element, const std::u32string& text) const {
    if (!readsBack()) return true;
    const std::u32string expected = ToLfOnly(text);
    return WaitForLanding(
        context,
        [&] {
          const std::optional<std::u32string> now = ReadFieldText(context, element);
          return now && InsertionStandsAt(*now, 0, expected, before.start, kLandingSlack);
        },
        kLandingWait);
  }
};

// ---- insertText --------------------------------------------------------

struct InsertRun {
  AutomationContext& context;
  std::u32string text;
  std::uint64_t op = 0;
  std::optional<WindowId> target;
  AutomationClock::time_point deadline{};
  WriteField field;
  LandingCheck landing;
  bool injected = false;
  bool verified = true;  // false once a readable field did not show the text

  NativeLog& log() { return context.log; }

  bool lineBreaksOnly() {
    if (!IsLineBreaksOnly(text)) return false;
    const int n = CountLineFeeds(text);
    log().NativeLogPrintf("[UIAutomation] Newline-only content (%d enters), using VK_RETURN for non-Edit control", n);
    const FieldSelection before = BoundedSelectionCheck(context);
    const bool live_trigger = before.valid && CaretFollowsMenuTrigger(before.document, before.end);
    const bool same_target = g_last_insert.set && target && g_last_insert.window == *target;
    const std::uint64_t age =
        g_last_insert.set ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           context.clock.now() - g_last_insert.at)
                                                           .count())
                          : UINT64_MAX;
    if (ShouldDismissSuggestionMenu(field.surface.browser, field.surface.edit_like, live_trigger,
                                    g_last_insert.set ? g_last_insert.tail : 0, same_target, age)) {
      log().NativeLogPrintf(
          "[UIAutomation] insertText: dismissing possible suggestion menu before newline (live_read_trigger=%d "
          "last_insert_tail=U+%04X last_insert_age_ms=%llu)",
          live_trigger, static_cast<unsigned>(g_last_insert.tail), asLong(age));
      PressKeyChord(context, kVirtualKeyEscape, {});
      SleepWithinDeadline(context, deadline, std::chrono::milliseconds(10));
    }
    for (int i = 0; i < n; ++i) {
      PressKeyChord(context, kVirtualKeyReturn, {});
      if (i + 1 < n && !SleepWithinDeadline(context, deadline, std::chrono::milliseconds(5))) break;
    }
    SleepWithinDeadline(context, deadline, std::chrono::milliseconds(10));

    const int before_length = static_cast<int>(before.document.size());
    const auto entersLanded = [&](const FieldSelection& now) {
      return now.valid && EnterRunLanded(before.end, before_length, now.end, static_cast<int>(now.document.size()), n);
    };
    bool seen = false;
    if (field.surface.slate && before.valid) {
      // A Slate editor takes Enter through its own handlers: its caret is
      // read until the run shows, within the operation deadline.
      const AutomationClock::time_point start = context.clock.now();
      FieldSelection current = BoundedSelectionCheck(context);
      while (!(seen = entersLanded(current)) && SleepWithinDeadline(context, deadline, std::chrono::milliseconds(40))) {
        current = BoundedSelectionCheck(context);
      }
      log().NativeLogPrintf("[UIAutomation] insertText: slate Enter run %s (caret %d -> %d, landing_wait_ms=%d)",
                            seen ? "landed" : "NOT seen", before.end, current.end, millisecondsSince(context, start));
    }

    FieldSelection after = BoundedSelectionCheck(context);
    if (!field.surface.edit_like && !field.surface.slate && after.valid && after.collapsed() && before.valid &&
        before.collapsed()) {
      const int expected = before.end + n;
      const int caret_after_enters = after.end;
      int attempts = 0;
      while (after.end < expected && attempts < kMaxCaretRepairs) {
        PressKeyChord(context, kVirtualKeyRight, {});
        const bool in_time = SleepWithinDeadline(context, deadline, std::chrono::milliseconds(5));
        const FieldSelection again = BoundedSelectionCheck(context);
        ++attempts;
        const bool moved = again.valid && again.collapsed() && again.end > after.end;
        if (moved) after = again;
        if (!moved || !in_time) break;
      }
      if (attempts > 0) {
        log().NativeLogPrintf("[UIAutomation] insertText: textpattern_caret_repair %d -> %d (expected>=%d, attempts=%d)",
                              caret_after_enters, after.end, expected, attempts);
      }
    }
    // The answer says whether the field took the keys: a slow field gets
    // the landing wait, past the operation deadline. A look that overran
    // the selection check's 80 ms (every one of them can, on a busy
    // machine, while the keys have long landed) is made again as the
    // writes read the field, under the accessibility call's own bound:
    // keys that landed are not reported lost for want of a quick answer.
    if (before.valid && !seen) {
      verified = WaitForLanding(
          context,
          [&] {
            const FieldSelection quick = BoundedSelectionCheck(context);
            return entersLanded(quick.valid ? quick : ReadFieldSelection(context, field.element));
          },
          kLandingWait);
    }
    return true;
  }

  bool punctuationToken() {
    if (!field.surface.word || !IsShortPunctuationToken(text)) return false;
    log().NativeLogPrintf(
        "[UIAutomation] Using SendInput punctuation strategy for Word token: \"%s\" (operation_id=%llu "
        "strategy=sendinput_punct)",
        base::u32_to_utf8(text).c_str(), asLong(op));
    if (!SendKeysText(context, base::u32_to_utf8(text))) return false;
    SleepWithinDeadline(context, deadline, std::chrono::milliseconds(12));
    verified = landing.textLanded(context, field.element, text);
    return true;
  }

  void structuralPaste() {
    const bool has_break = HasLineBreak(text);
    const StructuralPasteDecision decision = DecideStructuralPaste(
        {injected, field.surface.browser, field.surface.edit_like, context.target.in_app_text_target_active,
         has_break, HasBlankLineRun(SplitLineBreakRuns(text)), field.surface.slate, field.surface.br_mode});
    if (has_break) {
      log().NativeLogPrintf("[UIAutomation] insertText: structural paste decision=%s (source[%s])", decision.text,
                            TextShapeSignature(text).c_str());
    } else {
      log().NativeLogPrintf("[UIAutomation] insertText: structural paste decision=%s", decision.text);
    }
    if (decision.kind == StructuralPasteKind::none) return;
    StructuralPaste& paste = context.seams.structural_paste;
    if (!paste.available()) {
      log().NativeLogPrintf("[UIAutomation] insertText: %s — structural paste not available, using clipboard paste",
                            decision.text);
      return;
    }
    const FieldSnapshot pre = takeFieldSnapshot(context, field.element);
    const StructuralPasteSent sent =
        paste.paste(base::u32_to_utf8(text), shapeOf(decision.kind),
                    decision.kind == StructuralPasteKind::slate_plain_text ? kInsertPlainPasteSettle
                                                                           : std::chrono::milliseconds::zero());
    if (!sent.sent) {
      if (decision.kind == StructuralPasteKind::slate_plain_text) {
        log().NativeLogPrintf(
            "[UIAutomation] insertText: %s clipboard publish failed (%s) — falling back to segmented paste",
            decision.text, sent.error.c_str());
      } else {
        log().NativeLogPrintf("[UIAutomation] insertText: CF_HTML clipboard publish failed — falling back to segmented paste");
      }
      segmentedPaste(paste);
      return;
    }
    injected = true;
    int waited = 0;
    FieldSnapshot post;
    if (decision.kind == StructuralPasteKind::slate_plain_text || decision.kind == StructuralPasteKind::slate_fragment) {
      post = waitForFieldChange(context, field.element, pre, deadline, waited);
    } else {
      SleepWithinDeadline(context, deadline, std::chrono::milliseconds(60));
      post = takeFieldSnapshot(context, field.element);
    }
    const std::string source = TextShapeSignature(text);
    const std::string landed = LandingSummary(pre, post);
    if (decision.kind == StructuralPasteKind::slate_plain_text) {
      log().NativeLogPrintf("[UIAutomation] insertText: %s — single plain-text paste (source[%s]); %s (landing_wait_ms=%d)",
                            decision.text, source.c_str(), landed.c_str(), waited);
    } else {
      log().NativeLogPrintf(
          "[UIAutomation] insertText: browser rich-text host — single CF_HTML paste (%s, %zu html bytes, source[%s]); %s "
          "(landing_wait_ms=%d)",
          decision.text, sent.html_bytes, source.c_str(), landed.c_str(), waited);
    }
    verified = landing.textLanded(context, field.element, text);
  }

  // The text pasted a line at a time with its breaks typed as Enter keys.
  // Once a segment went in, a later failure ends the loop and nothing
  // falls back: what was sent would be written twice.
  void segmentedPaste(StructuralPaste& paste) {
    const std::vector<LineBreakSegment> segments = SplitLineBreakRuns(text);
    log().NativeLogPrintf(
        "[UIAutomation] insertText: browser rich-text host — pasting %zu segments with typed breaks to preserve line "
        "structure",
        segments.size());
    const FieldSnapshot pre = takeFieldSnapshot(context, field.element);
    const char* status = "complete";
    bool any_sent = false;
    for (const LineBreakSegment& segment : segments) {
      if (!segment.text.empty()) {
        const StructuralPasteSent sent =
            paste.paste(base::u32_to_utf8(segment.text), StructuralPasteShape::PlainText, kInsertPlainPasteSettle);
        if (!sent.sent) {
          log().NativeLogPrintf(
              "[UIAutomation] insertText: segmented paste failed at a segment (%s); anyMutationSent=%d — stopping "
              "segmented loop, will not fall through if any prior segment ran",
              sent.error.c_str(), any_sent);
          status = "PARTIAL";
          break;
        }
        any_sent = true;
      }
      for (int i = 0; i < segment.breaks; ++i) {
        PressKeyChord(context, kVirtualKeyReturn, {});
        SleepWithinDeadline(context, deadline, std::chrono::milliseconds(8));
        any_sent = true;
      }
    }
    const FieldSnapshot post = takeFieldSnapshot(context, field.element);
    const std::string landed = LandingSummary(pre, post);
    if (!any_sent) {
      log().NativeLogPrintf(
          "[UIAutomation] insertText: segmented paste sent zero keystrokes; %s — falling through to Strategy 3",
          landed.c_str());
      return;
    }
    injected = true;
    log().NativeLogPrintf("[UIAutomation] insertText: segmented browser paste %s; %s", status, landed.c_str());
    verified = landing.textLanded(context, field.element, text);
  }

  MethodResult run() {
    field = ProbeWriteField(context, FocusedWriteElement(context));
    if (!field.element) log().NativeLogPrintf("[UIAutomation] insertText: no focused element");
    log().NativeLogPrintf("[UIAutomation] insertText: controlType=%d", field.control_type);
    log().NativeLogPrintf("[UIAutomation] insertText surface: %s", FormatInsertSurface(field.surface).c_str());
    landing.before = ReadFieldSelection(context, field.element);

    if (!RestoreTargetIfDrifted(context, target, "insertText")) return MethodResult::success(false);
    injected = lineBreaksOnly() || punctuationToken();
    structuralPaste();
    if (!injected) {
      PasteRequest request{PasteVariant::Insertion, text, &field, target, op, deadline, &landing.before};
      const PasteOutcome paste = ClipboardPaste(context, request);
      injected = paste.sent;
      verified = !paste.sent || !paste.reads_back || paste.landed;
    }

    RestoreTargetIfDrifted(context, target, "insertText post-injection");
    if (injected && !text.empty()) g_last_insert = {text.back(), target.value_or(0), context.clock.now(), true};
    if (injected && !verified) {
      log().NativeLogPrintf(
          "[UIAutomation] insertText: the text was sent but is not in the field after the landing wait "
          "(operation_id=%llu)",
          asLong(op));
    }
    log().NativeLogPrintf("[UIAutomation] ========== insertText END (operation_id=%llu injected=%d) ==========",
                          asLong(op), injected);
    if (injected && !verified) return unverified("insertText");
    return MethodResult::success(injected);
  }
};

MethodResult insertText(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const auto text = RequireText(std::get<const ChannelMap*>(map), TextRule::String);
  if (const MethodResult* error = ArgumentError(text)) return *error;
  const std::string& utf8 = std::get<std::string>(text);

  context.log.NativeLogPrintf("[UIAutomation] ========== insertText START ==========");
  context.log.NativeLogPrintf("[UIAutomation] insertText: %zu chars", utf8.size());
  const std::uint64_t op = NextOperationId();
  context.log.NativeLogPrintf("[UIAutomation] insertText operation_id=%llu", asLong(op));
  const FocusTarget target = ResolveFocusTarget(context, "insertText");
  // The title by its shape: an EHR window's title can name the patient.
  context.log.NativeLogPrintf("[UIAutomation] Target window: '%s' (HWND: 0x%08x)",
                              WindowTitleForLog(context, target.window).c_str(), target.window.value_or(0));
  if (!target.ready) {
    context.log.NativeLogPrintf("[UIAutomation] ========== insertText END (operation_id=%llu injected=0) ==========",
                                asLong(op));
    return MethodResult::success(false);
  }
  InsertRun run{context, base::utf8_to_u32(utf8), op, target.window, context.clock.now() + kOperationBudget, {}, {}};
  return run.run();
}

// ---- replaceSelection, deletes ------------------------------------------

// The field's text 4096 characters either side of its selection, as the
// delete check reads it.
LocalSnapshot readLocalSnapshot(AutomationContext& context, const Element& element) {
  const std::optional<FieldDocument> field = ReadFieldDocument(context.accessibility, element);
  if (!field) return {};
  const std::optional<TextWindow> window =
      ReadLocalTextWindow(field->document.characters(), field->selection, kLocalSnapshotChars, kLocalSnapshotChars,
                          [&](const char* line) { context.log.NativeLogPrintf("%s", line); });
  if (!window) return {};
  return LocalSnapshot{true, window->text, window->selected_text, window->selection_start, window->selection_end};
}

// The selection deleted with the Delete key and the deletion read back once
// the field had a moment for it.
bool deleteLocalSelection(AutomationContext& context, const Element& element, bool trim_list_marker,
                          const char* label) {
  const LocalSnapshot before = readLocalSnapshot(context, element);
  if (!before.ok) {
    context.log.NativeLogPrintf("[UIAutomation] %s: could not capture local snapshot before delete", label);
    return false;
  }
  if (before.start == before.end) {
    context.log.NativeLogPrintf("[UIAutomation] %s: no active selection to delete", label);
    return true;
  }
  context.log.NativeLogPrintf("[UIAutomation] %s: deleting local selection %d-%d text=%s", label, before.start,
                              before.end, DescribeTextForLog(base::u32_to_utf8(before.selected)).c_str());
  PressKeyChord(context, kVirtualKeyDelete, {});
  context.pause(kLocalDeleteSettle);
  const LocalSnapshot after = readLocalSnapshot(context, element);
  if (!after.ok) {
    context.log.NativeLogPrintf("[UIAutomation] %s: could not capture local snapshot after delete", label);
    return false;
  }
  return VerifyLocalDelete(before, after, trim_list_marker, label, context.log);
}

MethodResult replaceSelection(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const auto text_arg = RequireText(std::get<const ChannelMap*>(map), TextRule::String);
  if (const MethodResult* error = ArgumentError(text_arg)) return *error;
  const std::string& utf8 = std::get<std::string>(text_arg);
  NativeLog& log = context.log;

  const FocusTarget resolved = ResolveFocusTarget(context, "replaceSelection");
  const std::optional<WindowId> target = resolved.window;
  log.NativeLogPrintf("[UIAutomation] replaceSelection: %zu chars", utf8.size());
  const std::uint64_t op = NextOperationId();
  log.NativeLogPrintf("[UIAutomation] replaceSelection operation_id=%llu", asLong(op));
  if (!resolved.ready) {
    log.NativeLogPrintf("[UIAutomation] replaceSelection END (operation_id=%llu replaced=0)", asLong(op));
    return MethodResult::success(false);
  }
  const std::u32string text = base::utf8_to_u32(utf8);
  const AutomationClock::time_point deadline = context.clock.now() + kOperationBudget;

  const WriteField field = ProbeWriteField(context, FocusedWriteElement(context));
  BrowserTextEdit& browser_edit = context.seams.browser_edit;
  if (field.surface.browser && browser_edit.available()) {
    const StructuralPasteDecision decision = DecideStructuralPaste(
        {false, true, false, context.target.in_app_text_target_active, HasLineBreak(text),
         HasBlankLineRun(SplitLineBreakRuns(text)), field.surface.slate, field.surface.br_mode});
    const bool structural = decision.kind != StructuralPasteKind::none &&
                            decision.kind != StructuralPasteKind::slate_plain_text &&
                            context.seams.structural_paste.available();
    log.NativeLogPrintf(
        "[UIAutomation] replaceSelection: browser surface wysihtml5=%d structural paste decision=%s — using "
        "browser_text_edit::%s",
        field.surface.wysihtml5, decision.text, structural ? routeNameOf(decision.kind) : "PasteOverSelection");
    if (!RestoreTargetIfDrifted(context, target, "replaceSelection browser pre-paste")) {
      return MethodResult::success(false);
    }
    BrowserEditOutcome outcome;
    if (structural) {
      const StructuralPasteSent sent =
          context.seams.structural_paste.paste(utf8, shapeOf(decision.kind), kBrowserRouteSettle);
      outcome.ok = sent.sent;
      outcome.error = sent.error;
    } else {
      outcome = browser_edit.pasteOverSelection(utf8);
    }
    const bool on_target = target && context.windows.activeWindow() == target;
    log.NativeLogPrintf("[UIAutomation] replaceSelection browser route: ok=%d err=%s fg_on_target=%d operation_id=%llu",
                        outcome.ok, outcome.error.c_str(), on_target, asLong(op));
    RestoreTargetIfDrifted(context, target, "replaceSelection browser");
    if (outcome.ok) return MethodResult::success(true);
    return MethodResult::error("BROWSER_PASTE_FAILED",
                               outcome.error.empty() ? "browser PasteOverSelection failed" : outcome.error);
  }

  if (field.element) {
    LogFocusSummary(context, field.element, "replaceSelection", "focus_probe", "replace_focus_probe");
    // An element on this desktop has no window handle of its own.
    log.NativeLogPrintf("[UIAutomation] replaceSelection: Focused element hwnd=%p root=%p, skipping focus restore",
                        static_cast<const void*>(nullptr), static_cast<const void*>(nullptr));
  } else {
    log.NativeLogPrintf("[UIAutomation] replaceSelection: No focused element, using last foreground window");
    BringBackSavedWindow(context, deadline);
  }
  const bool value_pattern = field.interfaces.editable_text;
  const bool is_text_field = field.surface.text_pattern || value_pattern || field.surface.edit_like;
  log.NativeLogPrintf(
      "[UIAutomation] replaceSelection: focus capabilities (textPattern=%d valuePattern=%d editLike=%d isTextField=%d "
      "isWordDocument=%d)",
      field.surface.text_pattern, value_pattern, field.surface.edit_like, is_text_field, field.surface.word);

  bool replaced = false;
  bool done = false;
  if (text.empty()) {
    if (field.element && field.surface.text_pattern) {
      replaced = deleteLocalSelection(context, field.element, field.surface.word, "replaceSelection");
      log.NativeLogPrintf("[UIAutomation] replaceSelection: Local delete verification replaced=%d", replaced);
    } else if (field.element) {
      // The interface is missing, not refused: the query itself succeeded.
      log.NativeLogPrintf("[UIAutomation] replaceSelection: Empty replacement missing TextPattern (hr=0x%08lX)", 0UL);
    }
    done = true;
  }
  if (!done && field.element && !is_text_field) {
    log.NativeLogPrintf(
        "[UIAutomation] replaceSelection: aborting clipboard paste -- focused element is not a text field "
        "reasonTag=replace_focus_not_text_field");
    done = true;
  }
  if (!done) {
    PasteRequest request{PasteVariant::Replacement, text, &field, target, op, deadline};
    replaced = ClipboardPaste(context, request).sent;
  }
  RestoreTargetIfDrifted(context, target, "replaceSelection post");
  log.NativeLogPrintf("[UIAutomation] replaceSelection completed (replaced=%d)", replaced);
  log.NativeLogPrintf("[UIAutomation] replaceSelection END (operation_id=%llu replaced=%d)", asLong(op), replaced);
  return MethodResult::success(replaced);
}

// ---- keys ------------------------------------------------------------------

MethodResult sendKeys(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const auto text = RequireText(std::get<const ChannelMap*>(map), TextRule::String);
  if (const MethodResult* error = ArgumentError(text)) return *error;
  const std::string& utf8 = std::get<std::string>(text);
  const FocusTarget resolved = ResolveFocusTarget(context, "sendKeys");
  const std::optional<WindowId> target = resolved.window;
  const std::uint64_t op = NextOperationId();
  context.log.NativeLogPrintf("[UIAutomation] sendKeys op=%llu (forced SendInput): %zu chars", asLong(op), utf8.size());
  if (!resolved.ready) return MethodResult::success(false);
  const bool sent = SendKeysText(context, utf8);
  SleepWithinDeadline(context, context.clock.now() + kOperationBudget, std::chrono::milliseconds(12));
  RestoreTargetIfDrifted(context, target, "sendKeys");
  return MethodResult::success(sent);
}

struct ChordArguments {
  int virtual_key = 0;
  KeyModifiers modifiers;
};

ArgumentOr<ChordArguments> readChord(const ChannelValue& argument, std::string_view missing) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const ChannelMap* m = std::get<const ChannelMap*>(map);
  const auto vk = RequireInt32(m, "vkCode", missing);
  if (const MethodResult* error = ArgumentError(vk)) return *error;
  return ChordArguments{std::get<std::int32_t>(vk), {ReadFlag(m, "ctrl"), ReadFlag(m, "shift"), ReadFlag(m, "alt")}};
}

// While a scratchpad transfer is under way, chords go to its destination
// through the transfer's guard, not to the focus target.
KeyChord trackedChord(const ChordArguments& chord) {
  return KeyChord{static_cast<std::uint16_t>(chord.virtual_key), chord.modifiers.ctrl, chord.modifiers.shift,
                  chord.modifiers.alt};
}

MethodResult simulateKeyPress(AutomationContext& context, const ChannelValue& argument) {
  const auto chord = readChord(argument, "Missing 'vkCode' argument");
  if (const MethodResult* error = ArgumentError(chord)) return *error;
  const ChordArguments& c = std::get<ChordArguments>(chord);
  if (context.seams.scratchpad.isTransferDestinationTracked()) {
    return MethodResult::success(context.seams.scratchpad.sendChordToTrackedDestination(trackedChord(c), 1));
  }
  const FocusTarget resolved = ResolveFocusTarget(context, "simulateKeyPress");
  const std::optional<WindowId> target = resolved.window;
  context.log.NativeLogPrintf("[FocusGuard] simulateKeyPress: vk=0x%X ctrl=%d shift=%d alt=%d fg=0x%x",
                              static_cast<unsigned>(c.virtual_key), c.modifiers.ctrl, c.modifiers.shift,
                              c.modifiers.alt, target.value_or(0));
  if (!resolved.ready) return MethodResult::success(false);
  const bool sent = PressKeyChord(context, c.virtual_key, c.modifiers);
  context.pause(std::chrono::milliseconds(15));
  RestoreTargetIfDrifted(context, target, "simulateKeyPress");
  return MethodResult::success(sent);
}

MethodResult simulateKeyPressBatch(AutomationContext& context, const ChannelValue& argument) {
  const auto chord = readChord(argument, "Missing vkCode");
  if (const MethodResult* error = ArgumentError(chord)) return *error;
  const ChordArguments& c = std::get<ChordArguments>(chord);
  const int requested = ReadInt32Only(uiruntime::ArgumentMap(argument), "count", 1);
  if (requested < 1) return MethodResult::success(true);
  const int count = std::min(requested, kMaxBatchCount);
  if (context.seams.scratchpad.isTransferDestinationTracked()) {
    return MethodResult::success(context.seams.scratchpad.sendChordToTrackedDestination(trackedChord(c), count));
  }
  const FocusTarget resolved = ResolveFocusTarget(context, "simulateKeyPressBatch");
  const std::optional<WindowId> target = resolved.window;
  context.log.NativeLogPrintf("[FocusGuard] simulateKeyPressBatch: vk=0x%X ctrl=%d shift=%d alt=%d count=%d fg=0x%x",
                              static_cast<unsigned>(c.virtual_key), c.modifiers.ctrl, c.modifiers.shift,
                              c.modifiers.alt, count, target.value_or(0));
  if (!resolved.ready) return MethodResult::success(false);
  const bool sent = PressKeyChordRepeated(context, c.virtual_key, c.modifiers, count);
  context.pause(std::chrono::milliseconds(15));
  RestoreTargetIfDrifted(context, target, "simulateKeyPressBatch");
  return MethodResult::success(sent);
}

MethodResult applyShortPunctuationKeys(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const auto text_arg = RequireText(std::get<const ChannelMap*>(map), TextRule::NonEmptyString);
  if (const MethodResult* error = ArgumentError(text_arg)) return *error;
  const std::string& utf8 = std::get<std::string>(text_arg);
  const std::u32string text = base::utf8_to_u32(utf8);
  if (text.size() > 2) return InvalidArgs("applyShortPunctuationKeys: text must be 1-2 characters");
  if (!IsShortPunctuationToken(text)) return InvalidArgs("applyShortPunctuationKeys: only .,;:!? allowed");
  NativeLog& log = context.log;

  const std::uint64_t op = NextOperationId();
  const AutomationClock::time_point deadline = context.clock.now() + kOperationBudget;
  log.NativeLogPrintf("[UIAutomation] applyShortPunctuationKeys START op=%llu text=\"%s\"", asLong(op), utf8.c_str());
  const FocusTarget resolved = ResolveFocusTarget(context, "applyShortPunctuationKeys");
  const std::optional<WindowId> target = resolved.window;
  const WriteField field = ProbeWriteField(context, FocusedWriteElement(context));
  if (!field.element) {
    log.NativeLogPrintf("[UIAutomation] applyShortPunctuationKeys: No focused element");
    BringBackSavedWindow(context, deadline);
  }

  bool ok = false;
  if (!resolved.ready) {
    log.NativeLogPrintf("[UIAutomation] applyShortPunctuationKeys: target not in front op=%llu", asLong(op));
  } else if (field.element && field.surface.text_pattern) {
    ok = deleteLocalSelection(context, field.element, true, "applyShortPunctuationKeys");
    log.NativeLogPrintf("[UIAutomation] applyShortPunctuationKeys: local delete ok=%d", ok);
  }
  if (ok && RestoreTargetIfDrifted(context, target, "applyShortPunctuationKeys pre-sendkeys")) {
    ok = SendKeysText(context, utf8);
    SleepWithinDeadline(context, deadline, std::chrono::milliseconds(12));
    RestoreTargetIfDrifted(context, target, "applyShortPunctuationKeys post");
    log.NativeLogPrintf("[UIAutomation] applyShortPunctuationKeys END op=%llu ok=%d", asLong(op), ok);
    return MethodResult::success(ok);
  }
  log.NativeLogPrintf("[UIAutomation] applyShortPunctuationKeys: clear failed op=%llu", asLong(op));
  RestoreTargetIfDrifted(context, target, "applyShortPunctuationKeys clear-failed");
  return MethodResult::success(false);
}

}  // namespace

void addWriteMethods(MethodTable& table) {
  table.add("insertText", insertText);
  table.add("applyShortPunctuationKeys", applyShortPunctuationKeys);
  table.add("sendKeys", sendKeys);
  table.add("replaceSelection", replaceSelection);
  table.add("simulateKeyPress", simulateKeyPress);
  table.add("simulateKeyPressBatch", simulateKeyPressBatch);
}

}  // namespace runner::text_automation
