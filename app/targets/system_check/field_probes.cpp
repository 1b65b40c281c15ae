#include "app/targets/system_check/field_probes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/targets/system_check/field_probe_kit.h"
#include "app/targets/system_check/system_check_texts.h"
#include "base/json.h"
#include "base/unicode.h"

namespace app {
namespace {

using S = DiagnosticCheckStatus;
using Mutation = Outcome<DiagnosticFieldMutationResult>;

constexpr std::u32string_view kLidocaine = U"1% lidocaine";
constexpr std::u32string_view kLidocaineFixed = U"2% lidocaine";
constexpr std::u32string_view kDisposable = U"XYZ";
constexpr std::u32string_view kBlank = U" [] ";
constexpr std::u32string_view kFill = U"filled";
// Characters of the field compared on each side of a removed range.
constexpr std::int64_t kContext = 32;

std::int64_t length(std::u32string_view text) { return static_cast<std::int64_t>(text.size()); }

Text normalised(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r') {
      out += U'\n';
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The read's caret as a document offset inside the read text.
std::int64_t clampedCaret(const FocusedTextInfo& read) {
  return read->toDocumentOffset(read->toLocalOffset(read->caret));
}

// The read holds exactly `text` at the document offset.
bool holdsAt(const FocusedTextInfo& read, std::int64_t at, TextView text) {
  return read->textBetween(at, at + length(text)) == text;
}

DiagnosticFieldMutationResult passed(std::optional<std::int64_t> caret = std::nullopt) {
  return DiagnosticFieldMutationResult({.success = true, .caretPosition = caret});
}

DiagnosticFieldMutationResult missed(const char* code, const char* message,
                                     std::optional<std::int64_t> caret = std::nullopt) {
  return DiagnosticFieldMutationResult(
      {.success = false, .detailCode = toText(code), .detailMessage = toText(message), .caretPosition = caret});
}

DiagnosticCheckResult result(std::string_view id, S status, std::int64_t durationMs, std::optional<Text> code = {},
                             Text message = {}, base::Json metrics = base::Json::object()) {
  const DiagnosticCheckInfo* check = diagnosticCheck(id);
  return DiagnosticCheckResult({.id = toText(id),
                                .group = check != nullptr ? check->group : DiagnosticCheckGroup::inject,
                                .status = status,
                                .durationMs = durationMs,
                                .detailCode = std::move(code),
                                .detailMessage = std::move(message),
                                .metrics = JsonMap(std::move(metrics))});
}

// A mutation's value as the check's result: pass with the metrics, else
// fail with its code; a failed step as the check's task-failure code.
DiagnosticCheckResult judged(std::string_view id, const Mutation& outcome, std::int64_t durationMs,
                             const char* taskFailureCode, base::Json metrics = base::Json::object()) {
  if (!outcome.ok()) return result(id, S::fail, durationMs, toText(taskFailureCode), outcome.failure().message());
  const DiagnosticFieldMutationResult& value = outcome.value();
  if (value->success) return result(id, S::pass, durationMs, std::nullopt, {}, std::move(metrics));
  return result(id, S::fail, durationMs, value->detailCode.empty() ? std::optional<Text>() : value->detailCode,
                value->detailMessage);
}

std::string_view capabilityModeOf(const FocusedTextInfo& read) {
  if (read->textPattern) return read->browserTextPattern ? "browser_textPattern" : "textPattern";
  if (read->valuePattern) return "valuePattern";
  if (read->win32Edit) return "win32";
  return "unknown";
}

}  // namespace

void FieldProbeWrites::apply(std::int64_t at, std::int64_t removed, const Text& inserted) {
  if (lost) return;
  if (!start) {
    if (removed != 0) {
      lost = true;
      return;
    }
    start = at;
    text = inserted;
    return;
  }
  const std::int64_t offset = at - *start;
  if (offset < 0 || offset + removed > length(text)) {
    lost = true;
    return;
  }
  text.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(removed), inserted);
}

DiagnosticFocusKeyParts parseFocusKey(const Text& focusKey) {
  DiagnosticFocusKeyPartsFields parts;
  if (focusKey.empty()) return DiagnosticFocusKeyParts(parts);
  constexpr std::u32string_view kMeditech = U"meditech:";
  if (TextView(focusKey).starts_with(kMeditech)) {
    parts.isMeditech = true;
    const Text id = focusKey.substr(kMeditech.size());
    if (!id.empty()) parts.meditechControlId = id;
    return DiagnosticFocusKeyParts(parts);
  }
  std::size_t from = 0;
  while (from <= focusKey.size()) {
    const std::size_t bar = std::min(focusKey.find(U'|', from), focusKey.size());
    const TextView part = TextView(focusKey).substr(from, bar - from);
    const std::size_t colon = part.find(U':');
    if (colon != TextView::npos && colon > 0) {
      const TextView name = part.substr(0, colon);
      const Text value(part.substr(colon + 1));
      if (name == U"type") parts.controlTypeId = value;
      if (name == U"class") parts.className = value;
    }
    from = bar + 1;
  }
  return DiagnosticFocusKeyParts(parts);
}

std::optional<Text> controlTypeLabel(const std::optional<Text>& typeId) {
  if (!typeId || typeId->empty()) return std::nullopt;
  const Text& id = *typeId;
  // UI Automation's control type ids, and the accessibility roles of the
  // desktop's toolkits.
  if (id == U"50004" || id == U"entry" || id == U"text") return Text(U"Edit");
  if (id == U"50030" || id == U"document-web" || id == U"document-text") return Text(U"Document");
  if (id == U"50020") return Text(U"Text");
  if (id == U"50003") return Text(U"Combo box");
  return U"Control " + id;
}

std::string surfaceSummary(const DiagnosticFieldSurfaceSnapshot& surface) {
  std::vector<std::string> lines;
  const auto text = [&](const char* label, const Text& value) {
    if (!value.empty()) lines.push_back(label + toUtf8(value));
  };
  const auto number = [&](const char* label, const std::optional<std::int64_t>& value) {
    if (value) lines.push_back(label + std::to_string(*value));
  };
  text("exe: ", surface->exeBasename);
  text("environment: ", surface->environmentLabel);
  text("field: ", surface->controlTypeName);
  text("class: ", surface->className);
  text("capability: ", surface->capabilityMode);
  text("meditechControlId: ", surface->meditechControlId);
  number("textLength: ", surface->textLength);
  number("caretPosition: ", surface->caretPosition);
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

Text syntheticNoteText(const std::string& runLabel) {
  return U"TESTING ONLY \u2014 Ovelin Dareduziv system check (" + toText(runLabel) +
         U")\n\nCardiology progress note (sample):\nChief complaint: [] chest discomfort.\nProcedure: Informed "
         U"consent obtained. Skin prepped. Local anesthesia with 1% lidocaine.\nFindings: []\nAssessment: Stable. "
         U"Continue current regimen.\nPlan: Follow up in [] weeks.\n";
}

bool containsSyntheticMarker(const Text& expected, const Text& read) {
  const Text want = normalised(expected);
  const Text have = normalised(read);
  if (want.empty()) return false;
  if (have.find(want) != Text::npos) return true;
  std::size_t from = 0;
  while (from < want.size()) {
    const std::size_t end = std::min(want.find(U'\n', from), want.size());
    const Text line(base::unicode::strip(TextView(want).substr(from, end - from)));
    if (!line.empty()) return have.find(line) != Text::npos;
    from = end + 1;
  }
  return false;
}

QCoro::Task<Outcome<DiagnosticFieldSurfaceSnapshot>> readFieldSurface(FieldProbeKit& kit) {
  const Outcome<std::optional<FocusedTextInfo>> read = co_await kit.readCaretWindow(256, 256);
  if (!read.ok()) co_return read.failurePtr();
  if (!read.value()) co_return DiagnosticFieldSurfaceSnapshot{};
  const FocusedTextInfo& info = *read.value();
  const DiagnosticFocusKeyParts parts = parseFocusKey(info->focusKey);
  DiagnosticFieldSurfaceSnapshotFields surface;
  surface.capabilityMode = toText(capabilityModeOf(info));
  surface.controlTypeName =
      parts->isMeditech ? Text(U"Meditech note") : controlTypeLabel(parts->controlTypeId).value_or(U"Note field");
  const std::optional<std::string> exe = co_await kit.foregroundExecutable();
  if (exe) surface.exeBasename = toText(*exe);
  const TextAutomationMode mode = kit.targetMode();
  if (parts->isMeditech && mode == TextAutomationMode::citrix) {
    surface.environmentLabel = U"Citrix + Meditech";
  } else if (parts->isMeditech || mode == TextAutomationMode::meditechBridge) {
    surface.environmentLabel = U"Meditech";
  } else if (mode == TextAutomationMode::citrix) {
    surface.environmentLabel = U"Citrix";
  } else {
    surface.environmentLabel = U"This computer";
  }
  surface.hasFocusedField = info->isTextField || !info->text.empty();
  surface.caretPosition = clampedCaret(info);
  surface.textLength = length(info->text);
  surface.className = parts->className;
  surface.meditechControlId = parts->meditechControlId.value_or(Text{});
  co_return DiagnosticFieldSurfaceSnapshot(std::move(surface));
}

QCoro::Task<DiagnosticCheckResult> FieldProbes::run(std::string_view id, const std::string& runLabel) {
  const auto began = now_();
  const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(now_() - began).count(); };
  if (id == "surface_classify") {
    const Outcome<DiagnosticFieldSurfaceSnapshot> surface = co_await readFieldSurface(kit_);
    if (!surface.ok()) {
      co_return result(id, S::fail, elapsed(), Text(U"surface_classify_failed"), surface.failure().message());
    }
    const DiagnosticFieldSurfaceSnapshot& s = surface.value();
    if (!s->hasFocusedField) {
      co_return result(id, S::fail, elapsed(), Text(U"no_focused_field"),
                       U"No focused text field. Click into the target field and retry.");
    }
    std::string summary = surfaceSummary(s);
    std::replace(summary.begin(), summary.end(), '\n', ';');
    std::string message;
    for (char c : summary) {
      message += c;
      if (c == ';') message += ' ';
    }
    base::Json metrics = base::Json::object();
    metrics["exe"] = toUtf8(s->exeBasename);
    metrics["control_type"] = toUtf8(s->controlTypeName);
    metrics["class_name"] = toUtf8(s->className);
    metrics["capability_mode"] = toUtf8(s->capabilityMode);
    metrics["meditech_control_id"] = toUtf8(s->meditechControlId);
    metrics["text_length"] = s->textLength ? base::Json(*s->textLength) : base::Json(nullptr);
    metrics["environment"] = toUtf8(s->environmentLabel);
    co_return result(id, S::pass, elapsed(), std::nullopt, toText(message), std::move(metrics));
  }
  if (id == "inject_marker") {
    const Mutation done = co_await injectMarker(runLabel);
    base::Json metrics = base::Json::object();
    if (done.ok() && done.value()->caretPosition) metrics["caret"] = *done.value()->caretPosition;
    co_return judged(id, done, elapsed(), "inject_failed", std::move(metrics));
  }
  if (id == "caret_move") {
    const Mutation done = co_await moveCaret();
    base::Json metrics = base::Json::object();
    if (done.ok() && done.value()->caretPosition) metrics["caret"] = *done.value()->caretPosition;
    co_return judged(id, done, elapsed(), "caret_failed", std::move(metrics));
  }
  if (id == "delete_chars") {
    const Mutation done = co_await deleteChars();
    co_return judged(id, done, elapsed(), "delete_failed");
  }
  if (id == "bpe_replace") {
    const Mutation done = co_await replaceInPlace();
    base::Json metrics = base::Json::object();
    if (done.ok() && done.value()->lengthDelta) metrics["length_delta"] = *done.value()->lengthDelta;
    if (done.ok() && done.value()->caretPosition) metrics["caret"] = *done.value()->caretPosition;
    co_return judged(id, done, elapsed(), "bpe_failed", std::move(metrics));
  }
  if (id == "placeholder_nav") {
    const Mutation done = co_await fillPlaceholder();
    co_return judged(id, done, elapsed(), "placeholder_failed");
  }
  co_return result(id, S::skipped, 0);
}

QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> FieldProbes::caretWithoutSelection(std::int64_t before,
                                                                                         std::int64_t after) {
  // A write at the caret replaces a selection: the user's selected note
  // text would be lost. The caret goes to the selection's end first, and
  // nothing is written while the field still shows a selection.
  const Outcome<Unit> collapsed = co_await kit_.collapseSelectionToEnd();
  if (!collapsed.ok()) co_return collapsed.failurePtr();
  Outcome<std::optional<FocusedTextInfo>> read = co_await kit_.readCaretWindow(before, after);
  if (read.ok() && read.value() && (*read.value())->hasSelection()) {
    co_return makeFailure<TextAutomationFailure>(
        "The note field keeps a selection; nothing was written so that the selected text stays.");
  }
  co_return read;
}

QCoro::Task<Mutation> FieldProbes::injectMarker(const std::string& runLabel) {
  const Text note = syntheticNoteText(runLabel);
  const Outcome<std::optional<FocusedTextInfo>> before = co_await caretWithoutSelection(512, 512);
  if (!before.ok()) co_return before.failurePtr();
  const std::optional<std::int64_t> at =
      before.value() ? std::optional<std::int64_t>(clampedCaret(*before.value())) : std::nullopt;
  const Outcome<Unit> typed = co_await kit_.insertText(note);
  if (!typed.ok()) co_return typed.failurePtr();
  const Outcome<std::optional<FocusedTextInfo>> after = co_await kit_.readCaretWindow(512, 512);
  if (!after.ok()) co_return after.failurePtr();
  const std::optional<FocusedTextInfo>& read = after.value();
  const bool found = read && (at ? holdsAt(*read, *at, note) : containsSyntheticMarker(note, (*read)->text));
  if (found && at) {
    writes_.apply(*at, 0, note);
  } else {
    // Something may have been typed where it cannot be told apart.
    writes_.lost = true;
  }
  const std::optional<std::int64_t> caret = read ? std::optional<std::int64_t>(clampedCaret(*read)) : std::nullopt;
  if (!found) co_return missed("inject_verify_failed", "Synthetic marker not found in caret window.", caret);
  DiagnosticFieldMutationResult value = passed(caret);
  co_return DiagnosticFieldMutationResult([&] {
    DiagnosticFieldMutationResultFields f = value.fields();
    f.markerFound = true;
    return f;
  }());
}

QCoro::Task<Mutation> FieldProbes::moveCaret() {
  const Outcome<DiagnosticFieldSurfaceSnapshot> surface = co_await readFieldSurface(kit_);
  const std::int64_t base = surface.ok() ? surface.value()->caretPosition.value_or(0) : 0;
  const std::int64_t target = base < 5 ? base : base - 3;
  const Outcome<Unit> collapsed = co_await kit_.collapseSelectionToEnd();
  if (!collapsed.ok()) co_return collapsed.failurePtr();
  const Outcome<Unit> moved = co_await kit_.moveCaretTo(target);
  if (!moved.ok()) co_return moved.failurePtr();
  const Outcome<std::optional<FocusedTextInfo>> read = co_await kit_.readCaretWindow(32, 32);
  if (!read.ok()) co_return read.failurePtr();
  if (!read.value()) co_return missed("caret_unreadable", "Could not read caret after move.");
  const std::int64_t caret = clampedCaret(*read.value());
  const std::int64_t drift = std::abs(caret - target);
  if (drift < 3) co_return passed(caret);
  const std::string message = "Caret drift=" + std::to_string(drift) + " (expected ~" + std::to_string(target) + ").";
  co_return missed("caret_drift", message.c_str(), caret);
}

QCoro::Task<Mutation> FieldProbes::deleteChars() {
  const Outcome<std::optional<FocusedTextInfo>> before = co_await caretWithoutSelection(64, 16);
  if (!before.ok()) co_return before.failurePtr();
  // Without a reading there is no offset to verify the delete at: nothing
  // is written.
  if (!before.value()) co_return missed("delete_verify_failed", "No focused text to delete in.");
  const FocusedTextInfo& pre = *before.value();
  const std::int64_t at = clampedCaret(pre);
  const Text disposable(kDisposable);
  const Outcome<Unit> typed = co_await kit_.insertText(disposable);
  if (!typed.ok()) co_return typed.failurePtr();
  const Outcome<Unit> deleted = co_await kit_.deleteCharacters(length(kDisposable));
  if (!deleted.ok()) {
    writes_.lost = true;
    co_return deleted.failurePtr();
  }
  const Outcome<std::optional<FocusedTextInfo>> after = co_await kit_.readCaretWindow(64, 16);
  if (!after.ok()) {
    writes_.lost = true;
    co_return after.failurePtr();
  }
  // The field around the written offset is as it was before the write,
  // and the caret is back where the text went in.
  bool restored = false;
  if (after.value()) {
    const FocusedTextInfo& post = *after.value();
    const std::int64_t from = std::max(pre->sliceBase(), post->sliceBase());
    const std::int64_t to = std::min(pre->sliceBase() + length(pre->text), post->sliceBase() + length(post->text));
    restored = clampedCaret(post) == at && pre->textBetween(from, to) == post->textBetween(from, to);
  }
  if (!restored) {
    writes_.lost = true;
    co_return missed("delete_verify_failed", "Disposable text still present after delete.");
  }
  co_return passed();
}

QCoro::Task<Mutation> FieldProbes::replaceInPlace() {
  const Outcome<std::optional<FocusedTextInfo>> read = co_await kit_.readCaretWindow(512, 256);
  if (!read.ok() || !read.value()) co_return missed("bpe_no_field", "No focused text for background edit.");
  const FocusedTextInfo& info = *read.value();
  // Only the fixture of this step's own note: another note in the field
  // (an earlier run's, say) is never edited.
  std::optional<std::int64_t> start;
  if (writes_.tracked()) {
    const std::size_t index = writes_.text.find(kLidocaine);
    if (index != Text::npos) start = *writes_.start + static_cast<std::int64_t>(index);
  }
  if (!start || !holdsAt(info, *start, kLidocaine)) {
    co_return missed("bpe_select_miss", "Target substring not found. Run Inject first so the fixture exists.");
  }
  const std::int64_t end = *start + length(kLidocaine);
  const Outcome<Unit> selected = co_await kit_.setSelection(*start, end, Text(kLidocaine));
  if (!selected.ok()) co_return selected.failurePtr();
  const Outcome<Unit> replaced = co_await kit_.replaceSelection(Text(kLidocaineFixed));
  if (!replaced.ok()) {
    writes_.lost = true;
    co_return replaced.failurePtr();
  }
  const Outcome<Unit> moved = co_await kit_.moveCaretTo(*start + length(kLidocaineFixed));
  if (!moved.ok()) {
    writes_.lost = true;
    co_return moved.failurePtr();
  }
  const Outcome<std::optional<FocusedTextInfo>> after = co_await kit_.readCaretWindow(512, 256);
  if (!after.ok()) {
    writes_.lost = true;
    co_return after.failurePtr();
  }
  const bool fixed = after.value() && holdsAt(*after.value(), *start, kLidocaineFixed);
  const std::optional<std::int64_t> caret =
      after.value() ? std::optional<std::int64_t>(clampedCaret(*after.value())) : std::nullopt;
  if (!fixed) {
    writes_.lost = true;
    co_return missed("bpe_verify_failed", "Replacement not found after edit.", caret);
  }
  writes_.apply(*start, length(kLidocaine), Text(kLidocaineFixed));
  co_return DiagnosticFieldMutationResult(
      {.success = true, .caretPosition = caret, .lengthDelta = length(kLidocaineFixed) - length(kLidocaine)});
}

QCoro::Task<Mutation> FieldProbes::fillPlaceholder() {
  const Outcome<std::optional<FocusedTextInfo>> before = co_await caretWithoutSelection(128, 64);
  if (!before.ok()) co_return before.failurePtr();
  if (!before.value()) {
    co_return missed("placeholder_select_miss", "No placeholder selection after navigation.");
  }
  const std::int64_t at = clampedCaret(*before.value());
  const Text blank(kBlank);
  const Outcome<Unit> typed = co_await kit_.insertText(blank);
  if (!typed.ok()) co_return typed.failurePtr();
  writes_.apply(at, 0, blank);
  // From the start of the inserted text, so that the blank found is the
  // one just typed, never one of the user's note.
  const Outcome<Unit> moved = co_await kit_.moveCaretTo(at);
  if (!moved.ok()) co_return moved.failurePtr();
  const Outcome<std::optional<FocusedTextInfo>> selection = co_await kit_.selectNearestPlaceholder(512, 512);
  if (!selection.ok()) co_return selection.failurePtr();
  const std::optional<FocusedTextInfo>& sel = selection.value();
  const std::int64_t blankStart = at + 1;
  const std::int64_t blankEnd = blankStart + 2;
  if (!sel || (*sel)->selectionStart != blankStart || (*sel)->selectionEnd != blankEnd ||
      ((*sel)->selectedText() != U"[]" && (*sel)->nativeSelectedText != std::optional<Text>(U"[]"))) {
    co_return missed("placeholder_select_miss", "No placeholder selection after navigation.");
  }
  const Outcome<Unit> replaced = co_await kit_.replaceSelection(Text(kFill));
  if (!replaced.ok()) {
    writes_.lost = true;
    co_return replaced.failurePtr();
  }
  const Outcome<std::optional<FocusedTextInfo>> after = co_await kit_.readCaretWindow(128, 64);
  if (!after.ok()) {
    writes_.lost = true;
    co_return after.failurePtr();
  }
  if (!after.value() || !holdsAt(*after.value(), blankStart, kFill)) {
    writes_.lost = true;
    co_return missed("placeholder_fill_miss", "Fill value not found after placeholder replace.");
  }
  writes_.apply(blankStart, 2, Text(kFill));
  co_return passed();
}

QCoro::Task<std::optional<DiagnosticCheckResult>> FieldProbes::removeWrites() {
  const auto left = [](const char* why) {
    return result("test_text_left", S::fail, 0, Text(U"test_text_left"),
                  toText(std::string("The check's test text is still in the field (") + why +
                         "); delete it by hand before you use the note."));
  };
  if (!writes_.start && !writes_.lost) co_return std::nullopt;
  if (!writes_.tracked()) co_return left("a write could not be verified");
  const std::int64_t start = *writes_.start;
  const Text expected = writes_.text;
  if (expected.empty()) co_return std::nullopt;
  const std::int64_t end = start + length(expected);
  const Outcome<std::optional<FocusedTextInfo>> read = co_await kit_.readRange(start, end);
  if (!read.ok() || !read.value() || !holdsAt(*read.value(), start, expected)) {
    co_return left("the field no longer holds exactly it");
  }
  const FocusedTextInfo& info = *read.value();
  const Text outside = info->textBetween(start - kContext, start) + info->textBetween(end, end + kContext);
  const std::int64_t before = length(info->textBetween(start - kContext, start));
  const Outcome<Unit> selected = co_await kit_.setSelection(start, end, expected);
  if (!selected.ok()) co_return left("it could not be selected");
  const Outcome<Unit> cleared = co_await kit_.replaceSelection(Text{});
  if (!cleared.ok()) co_return left("it could not be deleted");
  const Outcome<std::optional<FocusedTextInfo>> after = co_await kit_.readRange(start, start);
  if (!after.ok() || !after.value() ||
      (*after.value())->textBetween(start - before, start - before + length(outside)) != outside) {
    co_return left("the field did not change as asked");
  }
  writes_ = FieldProbeWrites{};
  co_return std::nullopt;
}

}  // namespace app
