/*
 * Stands in for the desktop side of the UI Automation channel, with an in-memory field in place of
 * a real window. A call enters through the function from invoke, is logged by answer, which also
 * takes the next scripted fault for that method, and then goes to handle, which picks the action
 * by method name. Writes change the shared field, and reads build a reply from a snapshot of it.
 * Two older snapshots, one from the last read and one from before the last write, let a read lag
 * behind, while the surface setting decides which calls work and how much text a read shows.
 */
#include "app/tests/injection/fakes/fake_ui_automation_host.h"

#include <algorithm>
#include <stdexcept>

#include "app/placeholders/placeholder_tokens.h"
#include "uiruntime/channel/channel_args.h"

namespace app::test {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// Signed, so that window arithmetic can fall below zero and be clamped afterwards.
std::int64_t lengthOf(const Text& text) { return static_cast<std::int64_t>(text.size()); }

// Offsets are 64-bit in the field but leave as 32-bit channel integers, so a test text has to stay
// within that range.
ChannelValue wireInt(std::int64_t value) { return ChannelValue(static_cast<std::int32_t>(value)); }

MethodResult invalid(const char* message) { return MethodResult::error("INVALID_ARGS", message); }

MethodResult yes() { return MethodResult::success(ChannelValue(true)); }

constexpr int kBackspace = 0x08;

}  // namespace

// The returned function keeps a plain pointer to this host, so the host must outlive everything
// that may still call it.
ChannelInvoke FakeUiAutomationHost::invoke() {
  return [this](std::string method, ChannelValue arguments) {
    return answer(this, std::move(method), std::move(arguments));
  };
}

std::vector<FakeUiAutomationHost::Call> FakeUiAutomationHost::callsOf(const std::string& method) const {
  std::vector<Call> out;
  for (const auto& call : calls) {
    if (call.method == method) out.push_back(call);
  }
  return out;
}

// Method and arguments are taken by value, because the coroutine may wait at a gate long after the
// caller's own objects are gone. The host itself is held by pointer and must still exist then.
QCoro::Task<std::optional<MethodResult>> FakeUiAutomationHost::answer(FakeUiAutomationHost* self, std::string method,
                                                                      ChannelValue arguments) {
  // Logged before any wait or fault, so failed and held calls show up in the log too.
  self->calls.push_back(Call{method, arguments});
  Fault fault;
  // One fault is used up by each call to its method, in the order they were scripted. With an
  // empty queue the call is answered normally.
  auto scripted = self->faults_.find(method);
  if (scripted != self->faults_.end() && !scripted->second.empty()) {
    fault = std::move(scripted->second.front());
    scripted->second.pop_front();
  }
  // The fault is taken before the wait, so overlapping calls get theirs in call order. The field
  // is read after the wait, so a held call answers from the state at its release.
  if (fault.gate != nullptr) co_await fault.gate->wait();
  // Ends the call with an exception instead of a reply, and the after hook does not run.
  if (fault.codecError) throw std::invalid_argument("Message corrupted");
  std::optional<MethodResult> result;
  // The first kind that is set wins. None of the three scripted answers reaches handle, so a
  // scripted true for insertText types nothing.
  if (fault.noHandler) {
    result = MethodResult::notImplemented();
  } else if (fault.error) {
    result = MethodResult::error(fault.error->code, fault.error->message, fault.error->details);
  } else if (fault.reply) {
    result = MethodResult::success(*fault.reply);
  } else {
    result = self->handle(method, arguments, fault.stale);
  }
  // Runs once the reply is complete, so the reply shows the field before this change. It also
  // follows scripted errors, which lets a test pair an error with a changed field.
  if (fault.after) fault.after(self->field_);
  co_return result;
}

FakeUiAutomationHost::Snapshot FakeUiAutomationHost::snapshot() const {
  return Snapshot{field_.text(), field_.caret(), field_.selectionStart(), field_.selectionEnd()};
}

MethodResult FakeUiAutomationHost::handle(const std::string& method, const ChannelValue& arguments, bool stale) {
  const ChannelMap* map = uiruntime::ArgumentMap(arguments);
  if (method == "getFocusedTextInfo") return MethodResult::success(textInfo(map, stale));
  if (method == "getFocusedSelectionInfo") return MethodResult::success(selectionInfo());
  if (method == "insertText" || method == "sendKeys" || method == "replaceSelection") {
    // Without a focused field these calls succeed with the value false; that is a different
    // outcome from an error result, and callers see the two apart.
    if (surface == Surface::none) return MethodResult::success(ChannelValue(false));
    if (method == "replaceSelection" && surface == Surface::browser) {
      return MethodResult::error("BROWSER_PASTE_FAILED", "Paste was not accepted");
    }
    // Claims success but leaves the field and the snapshot before the last write untouched.
    if (method == "replaceSelection" && replaceSilentlyIgnored) return yes();
    // Noted before the write, because typing moves the selection and parkCaret needs the old
    // start.
    const std::int64_t replacedStart = field_.selectionStart();
    MethodResult result = write(arguments, false);
    if (method == "replaceSelection") parkCaret(replacedStart);
    return result;
  }
  if (method == "applyShortPunctuationKeys") return write(arguments, true);
  if (method == "setSelection") {
    if (map == nullptr) return invalid("Expected map argument");
    if (surface == Surface::none || surface == Surface::valuePattern) {
      return MethodResult::error("UNSUPPORTED", "Focused element does not support selection via UI Automation");
    }
    const std::int64_t length = lengthOf(field_.text());
    // The start is held within the text and the end between start and length, so a reversed range
    // becomes a caret: 8 to 3 in ten characters selects 8..8.
    const std::int64_t start = std::clamp<std::int64_t>(uiruntime::ReadMapInt(map, "start", 0), 0, length);
    const std::int64_t end = std::clamp<std::int64_t>(uiruntime::ReadMapInt(map, "end", 0), start, length);
    // Only a range with some length snaps; placing a bare caret still works.
    if (selectionSnaps && end > start) {
      return MethodResult::error("SELECTION_SNAPPED", "block-boundary snap: the range was moved to the paragraph edge");
    }
    // Compares the text at the clamped range, before any late shift is added. On a mismatch the
    // answer is false and the old selection stays.
    if (uiruntime::HasMapKey(map, "expectedText") &&
        field_.text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)) !=
            toText(uiruntime::ReadMapString(map, "expectedText"))) {
      return MethodResult::success(ChannelValue(false));
    }
    if (selectionClaimedOnly) return yes();
    // A browser surface can land the selection too far right while still answering true. With a
    // shift of 2, the range 3..7 in eight characters ends up as 5..8, cut at the text's end.
    const std::int64_t late = surface == Surface::browser ? browserSelectionLate : 0;
    field_.select(std::min(start + late, length), std::min(end + late, length));
    return yes();
  }
  if (method == "setSelectionByText") {
    if (map == nullptr) return invalid("Expected map argument");
    return selectByText(*map);
  }
  if (method == "moveCaretTo") {
    if (!uiruntime::HasMapKey(map, "position")) return invalid("Missing 'position' argument");
    if (surface == Surface::none) return MethodResult::success(ChannelValue(false));
    field_.placeCaret(uiruntime::ReadMapInt(map, "position", 0));
    return yes();
  }
  if (method == "collapseSelectionToEnd") {
    if (surface == Surface::none) return MethodResult::error("COLLAPSE_FAILED", "Could not collapse selection to end");
    field_.placeCaret(field_.selectionEnd());
    return yes();
  }
  if (method == "simulateKeyPress") {
    if (!uiruntime::HasMapKey(map, "vkCode")) return invalid("Missing 'vkCode' argument");
    pressKey(uiruntime::ReadMapInt(map, "vkCode", 0), uiruntime::ReadMapBool(map, "ctrl"));
    return yes();
  }
  if (method == "simulateKeyPressBatch") {
    if (!uiruntime::HasMapKey(map, "vkCode")) return invalid("Missing 'vkCode' argument");
    if (batchUnsupported) return MethodResult::notImplemented();
    // As the desktop program: at most its limit of presses, answered true,
    // and false after a press that failed part-way.
    const int count = std::min(uiruntime::ReadMapInt(map, "count", 1), batchLimit);
    // Counts accepted batch calls, not key presses; a batch refused as unsupported is not counted.
    ++batchCalls;
    for (int i = 0; i < count; ++i) {
      // The counter goes down with each press and is kept across batches. From 2, a batch of five
      // presses twice and then answers false, and later batches fail at their first press.
      if (batchFailsAfter && (*batchFailsAfter)-- <= 0) return MethodResult::success(ChannelValue(false));
      pressKey(uiruntime::ReadMapInt(map, "vkCode", 0), uiruntime::ReadMapBool(map, "ctrl"));
    }
    return yes();
  }
  // These switches check their argument and change nothing here; a test can see them in the call
  // log.
  if (method == "setMacroMode" || method == "setTabInterceptActive" || method == "setDareduzivMode") {
    if (!uiruntime::HasMapKey(map, "active")) return invalid("Missing 'active' argument");
    return yes();
  }
  if (method == "saveFocusedWindow" || method == "restoreFocusedWindow") return yes();
  // The window and focus switches answer as the desktop program does.
  if (method == "setFocusWatchEnabled") {
    if (!uiruntime::HasMapKey(map, "enabled")) return invalid("Missing 'enabled' argument");
    // Succeeds with an empty value rather than true, unlike the mode switches above.
    return MethodResult::success(ChannelValue());
  }
  if (method == "setFieldNavigationKeys") return yes();
  if (method == "startForegroundAppPolling") return MethodResult::success(ChannelValue());
  if (method == "selectNearestPlaceholder") return selectNearest(map);
  if (method == "getSelectionFormatAttributes") {
    if (surface == Surface::none) return MethodResult::success(ChannelValue());
    // The same fixed formatting whatever is selected.
    return MethodResult::success(ChannelValue(ChannelMap{{"fontWeight", ChannelValue(std::int32_t{700})},
                                                         {"isItalic", ChannelValue(true)},
                                                         {"underlineStyle", ChannelValue(std::int32_t{1})}}));
  }
  // A method name not handled above gets the reply of a channel without a handler, so a misspelt
  // name does not pass as success.
  return MethodResult::notImplemented();
}

// Builds the reply to a focused-text read: it chooses which snapshot to show, cuts a window from
// it if asked or if the surface is a browser, and adds the keys of that surface.
ChannelValue FakeUiAutomationHost::textInfo(const ChannelMap* arguments, bool stale) {
  if (surface == Surface::none) return ChannelValue();
  // A stale read shows the field as it was at the previous read, or as it is now when there was
  // none.
  Snapshot now = stale && lastRead_ ? *lastRead_ : snapshot();
  // Takes precedence over a stale read. It shows the state before the last write, however many
  // reads follow, until another write moves it on.
  if (readsOneWriteBehind && beforeLastWrite_) now = *beforeLastWrite_;
  // Stores the live state even when an older one is sent. After a read of "a" and a change to
  // "ab", one stale read gives "a" and the next gives "ab".
  lastRead_ = snapshot();
  const std::int64_t length = lengthOf(now.text);
  std::int64_t from = 0;
  std::int64_t to = length;
  bool windowed = false;
  std::optional<bool> clippedEnd;
  // Both sizes must be present to ask for a window; a browser read is cut even without them.
  const bool sized = uiruntime::HasMapKey(arguments, "windowBeforeChars") &&
                     uiruntime::HasMapKey(arguments, "windowAfterChars");
  if (sized || surface == Surface::browser) {
    // Without a target the window lies around the caret, and a missing end means an empty target
    // at the start.
    const std::int64_t start = uiruntime::ReadMapInt(arguments, "targetStart", static_cast<std::int32_t>(now.caret));
    const std::int64_t end = uiruntime::ReadMapInt(arguments, "targetEnd", static_cast<std::int32_t>(start));
    std::int64_t before = uiruntime::ReadMapInt(arguments, "windowBeforeChars", 0);
    std::int64_t after = uiruntime::ReadMapInt(arguments, "windowAfterChars", 0);
    if (surface == Surface::browser) {
      // The slice limit is shared out: at most half before the target, and what is then left after
      // it. With a limit of 100, a request for 80 and 80 gives 50 and 50, while 10 and 95 gives 10
      // and 90.
      before = std::min(before, browserSliceChars / 2);
      after = std::min(after, browserSliceChars - before);
    }
    from = std::clamp<std::int64_t>(start - before, 0, length);
    // A browser slice counts its after part from the target's start, other surfaces from its end.
    // For target 10..30 with 15 after, that is 25 against 45. Using from as the lower bound keeps
    // the length from going negative.
    to = std::clamp<std::int64_t>(surface == Surface::browser ? start + after : end + after, from, length);
    windowed = from > 0 || to < length;
    // In this mode a sized read is marked windowed even if the whole text fits, and the end counts
    // as clipped when the request runs past the text: length 10, end 4 and 16 after give 10 < 20,
    // so true.
    if (windowsAsDesktopReader && sized) {
      windowed = true;
      clippedEnd = length < end + after;
    }
  }
  // Caret and selection are offsets in the whole text, not in the slice. A reader subtracts
  // textSliceStartOffset to index the slice: caret 201 with a slice from 185 is index 16.
  ChannelMap reply{{"text", ChannelValue(toUtf8(now.text.substr(static_cast<std::size_t>(from),
                                                                 static_cast<std::size_t>(to - from))))},
                   {"caretPosition", wireInt(now.caret)},
                   {"selectionStart", wireInt(now.selectionStart)},
                   {"selectionEnd", wireInt(now.selectionEnd)},
                   {"focusKey", ChannelValue(focusKey)},
                   {"rootWindowHandle", wireInt(4242)},
                   {"isTextField", ChannelValue(true)},
                   {"isTextWindowed", ChannelValue(windowed)},
                   {"textSliceStartOffset", wireInt(windowed ? from : 0)},
                   {"textWindowClippedStart", ChannelValue(from > 0)},
                   {"textWindowClippedEnd", ChannelValue(clippedEnd.value_or(to < length))}};
  // Cut from the whole text, so it is complete even if the selection lies partly outside the
  // slice. A bare caret leaves the key out.
  if (now.selectionEnd > now.selectionStart) {
    reply.set(ChannelValue("nativeSelectedText"),
              ChannelValue(toUtf8(now.text.substr(static_cast<std::size_t>(now.selectionStart),
                                                  static_cast<std::size_t>(now.selectionEnd - now.selectionStart)))));
  }
  switch (surface) {
    case Surface::textPattern:
      reply.set(ChannelValue("supportsTextPattern"), ChannelValue(true));
      break;
    case Surface::browser:
      reply.set(ChannelValue("supportsTextPattern"), ChannelValue(true));
      reply.set(ChannelValue("isBrowserTextPatternSurface"), ChannelValue(true));
      // The offsets sent are still those of the field; this key tells the reader not to rely on
      // them.
      reply.set(ChannelValue("hasPreciseSelectionOffsets"), ChannelValue(false));
      break;
    case Surface::valuePattern:
      reply.set(ChannelValue("supportsValuePattern"), ChannelValue(true));
      break;
    case Surface::none:
      break;
  }
  return ChannelValue(std::move(reply));
}

// Answers from the live field and leaves lastRead_ alone, so the lagging-read settings have no
// effect here. Unlike textInfo, it sends the selected text even when it is empty.
ChannelValue FakeUiAutomationHost::selectionInfo() const {
  if (surface == Surface::none) return ChannelValue();
  const Snapshot now = snapshot();
  ChannelMap reply{
      {"nativeSelectedText", ChannelValue(toUtf8(now.text.substr(
                                 static_cast<std::size_t>(now.selectionStart),
                                 static_cast<std::size_t>(std::max<std::int64_t>(now.selectionEnd - now.selectionStart, 0)))))},
      {"focusKey", ChannelValue(focusKey)},
      {"isTextField", ChannelValue(true)},
      {"supportsTextPattern", ChannelValue(surface == Surface::textPattern || surface == Surface::browser)},
      {"supportsValuePattern", ChannelValue(surface == Surface::valuePattern)},
      {"isBrowserTextPatternSurface", ChannelValue(surface == Surface::browser)}};
  return ChannelValue(std::move(reply));
}

// Checks all arguments before touching any state, so a rejected call leaves both the field and the
// earlier snapshot as they were.
MethodResult FakeUiAutomationHost::write(const ChannelValue& arguments, bool punctuation) {
  const ChannelMap* map = uiruntime::ArgumentMap(arguments);
  if (map == nullptr) return invalid("Expected map argument");
  if (!uiruntime::HasMapKey(map, "text")) return invalid("Missing 'text' argument");
  const ChannelValue* value = map->find("text");
  if (value->string() == nullptr) return invalid("'text' must be a string");
  const Text text = toText(*value->string());
  if (punctuation) {
    // The size counts characters, so "?!" passes and "..." is refused.
    if (text.empty() || text.size() > 2) return invalid("applyShortPunctuationKeys: text must be 1-2 characters");
    if (text.find_first_not_of(U".,;:!?") != Text::npos) {
      return invalid("applyShortPunctuationKeys: only .,;:!? allowed");
    }
  }
  // Must be taken before the typing, as readsOneWriteBehind serves this state. Key presses do not
  // update it.
  beforeLastWrite_ = snapshot();
  field_.typeAtCaret(text);
  return yes();
}

// Moves the caret after a replacement to just past the next blank line, or to the end of the text
// if there is none. In "ab\n\ncd" with start 0 the break is at 2 and the caret goes to 4. The
// search begins at the replaced start, so a blank line inside the new text counts too.
void FakeUiAutomationHost::parkCaret(std::int64_t replacedStart) {
  if (caretAfterReplace != CaretPark::nextBlock) return;
  const Text& text = field_.text();
  const std::size_t block = text.find(U"\n\n", static_cast<std::size_t>(std::max<std::int64_t>(replacedStart, 0)));
  field_.placeCaret(block == Text::npos ? lengthOf(text) : static_cast<std::int64_t>(block) + 2);
}

// Selects the first match at or after start. Finding nothing is still a successful reply, with
// selected set to false and the selection unchanged.
MethodResult FakeUiAutomationHost::selectByText(const ChannelMap& arguments) {
  const Text needle = toText(uiruntime::ReadMapString(&arguments, "text"));
  const std::int64_t start = uiruntime::ReadMapInt(&arguments, "start", 0);
  // An empty needle is treated as not found, because find would otherwise match it at once and
  // select nothing.
  const std::size_t found = needle.empty() ? Text::npos : field_.text().find(needle, static_cast<std::size_t>(
                                                                                        std::max<std::int64_t>(start, 0)));
  ChannelMap reply{{"selected", ChannelValue(found != Text::npos)},
                   {"strategy", ChannelValue(found != Text::npos ? "generic_find_text" : "none")},
                   {"exactTextVerified", ChannelValue(found != Text::npos)},
                   {"risky", ChannelValue(false)}};
  if (found != Text::npos) {
    field_.select(static_cast<std::int64_t>(found), static_cast<std::int64_t>(found + needle.size()));
  } else {
    reply.set(ChannelValue("detail"), ChannelValue("not_found"));
  }
  return MethodResult::success(ChannelValue(std::move(reply)));
}

MethodResult FakeUiAutomationHost::selectNearest(const ChannelMap* arguments) {
  if (nearestPlaceholderNone || surface == Surface::none) return MethodResult::success(ChannelValue());
  const bool forward = uiruntime::ReadMapBool(arguments, "forward");
  const std::int64_t before = uiruntime::ReadMapInt(arguments, "windowBeforeChars", 0);
  const std::int64_t after = uiruntime::ReadMapInt(arguments, "windowAfterChars", 0);
  // Forward search begins at the far edge of the selection and backward search at its start, so
  // the selected text itself is not searched again.
  const std::int64_t origin = forward ? std::max(field_.selectionEnd(), field_.caret()) : field_.selectionStart();
  std::optional<PlaceholderMatch> chosen;
  for (const PlaceholderMatch& match : findPlaceholderMatches(field_.text())) {
    // A match that covers the current selection is skipped, so repeated calls move on instead of
    // choosing the same placeholder. A bare caret inside a match does not count as covering.
    const bool enclosesSelection = match->start <= field_.selectionStart() && match->end >= field_.selectionEnd() &&
                                   field_.selectionEnd() > field_.selectionStart();
    if (enclosesSelection) continue;
    // The distance is measured to the match's start, so a placeholder may reach beyond the window.
    // Matches have to come in text order for the first hit to be the nearest.
    if (forward && match->start >= origin && match->start <= origin + after) {
      chosen = match;
      break;
    }
    // No break here: each later match replaces the earlier one, which leaves the one closest to
    // the origin. With origin 30 and 16 before, starts from 14 to 29 qualify.
    if (!forward && match->start < origin && match->start >= origin - before) chosen = match;
  }
  if (!chosen) return MethodResult::success(ChannelValue());
  field_.select((*chosen)->start, (*chosen)->end);
  ChannelMap window{{"windowBeforeChars", wireInt(before)}, {"windowAfterChars", wireInt(after)}};
  // Read after the selection has moved, so the reply already shows the chosen placeholder as
  // selected.
  return MethodResult::success(textInfo(&window, false));
}

// Applies a key press straight to the field. With ctrl held only A, C and V act, so ctrl with
// backspace deletes nothing.
void FakeUiAutomationHost::pressKey(int vkCode, bool ctrl) {
  constexpr int kKeyA = 0x41;
  constexpr int kKeyC = 0x43;
  constexpr int kKeyV = 0x56;
  if (ctrl) {
    const std::int64_t length = static_cast<std::int64_t>(field_.text().size());
    if (vkCode == kKeyA) field_.select(0, length);
    // Copying without a selection keeps the former clipboard content.
    if (vkCode == kKeyC && field_.selectionEnd() > field_.selectionStart()) {
      clipboard = field_.text().substr(static_cast<std::size_t>(field_.selectionStart()),
                                       static_cast<std::size_t>(field_.selectionEnd() - field_.selectionStart()));
    }
    if (vkCode == kKeyV && clipboard) field_.typeAtCaret(*clipboard);
    return;
  }
  if (vkCode != kBackspace) return;
  // Typing an empty text over a selection deletes it. Without one, backspace removes the character
  // before the caret, and at offset 0 it does nothing.
  if (field_.selectionEnd() > field_.selectionStart()) {
    field_.typeAtCaret(Text());
  } else if (field_.caret() > 0) {
    field_.replace(field_.caret() - 1, field_.caret(), Text());
  }
}

}  // namespace app::test
