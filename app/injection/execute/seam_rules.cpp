/*
 * Fits dictated text to the characters around the live caret, so that spaces, marks, slashes and
 * brackets join cleanly with what the field already holds. prepareSeamText runs the rules for a
 * piece of text in a fixed order: delete from the field first, tidy the text next, then settle its
 * leading and trailing space. The other entry points serve single marks and brackets. Helpers
 * share one optional read by reference, filled by the first rule that needs it and dropped after a
 * deletion, because its offsets no longer fit the field. Each successful change of the field's
 * text is reported to the transcript, which later rules compare with the field.
 */
#include "app/injection/execute/seam_rules.h"

#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/execute/injection_operations.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/voice/voice_phrases.h"
#include "base/regex.h"

namespace app {
bool isSeamMark(char32_t c) {
  return c == U'.' || c == U',' || c == U'!' || c == U'?' || c == U';' || c == U':';
}

namespace {

bool isSentenceMark(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }
bool isSpaceOrTab(char32_t c) { return c == U' ' || c == U'\t'; }
bool isAsciiAlnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}
std::int64_t lengthOf(TextView text) { return static_cast<std::int64_t>(text.size()); }

// The read's index of a document offset, when the read covers it.
std::optional<std::int64_t> localIndex(const FocusedTextInfo& read, std::int64_t documentOffset) {
  // Index 0 is the start of the slice, not of the field. An index equal to the text length is
  // allowed, since a caret may stand after the last character. With a slice base of 100 and ten
  // characters, offset 110 gives 10 and offset 111 gives nothing.
  const std::int64_t local = documentOffset - read->sliceBase();
  if (local < 0 || local > lengthOf(read->text)) return std::nullopt;
  return local;
}
// The live caret: the selection start when text is selected.
std::int64_t liveCaret(const FocusedTextInfo& read) { return read->hasSelection() ? read->selectionStart : read->caret; }
// Where the text after the caret begins: the selection end when text is
// selected.
std::int64_t liveCaretEnd(const FocusedTextInfo& read) {
  return read->hasSelection() ? read->selectionEnd : read->caret;
}
// Gives nothing both for an offset outside the read and for one at the very start of the slice, so
// an empty answer doesn't prove that the field is empty there.
std::optional<char32_t> charBefore(const FocusedTextInfo& read, std::int64_t documentOffset) {
  const std::optional<std::int64_t> local = localIndex(read, documentOffset);
  if (!local || *local < 1) return std::nullopt;
  return read->text[static_cast<std::size_t>(*local - 1)];
}
std::optional<char32_t> charAt(const FocusedTextInfo& read, std::int64_t documentOffset) {
  const std::optional<std::int64_t> local = localIndex(read, documentOffset);
  if (!local || *local >= lengthOf(read->text)) return std::nullopt;
  return read->text[static_cast<std::size_t>(*local)];
}
// A windowed read without precise offsets. The two white-space policies that test for it leave the
// text unchanged rather than judge it by such a read.
bool untrustedSnapshot(const FocusedTextInfo& read) { return read->windowed && !read->preciseOffsets; }

}  // namespace

// Makes a character fit for a log line. Letters and digits collapse to "word" so that typed
// content stays out of the log, while ASCII marks are shown as they are.
std::string seamCharLabel(char32_t c) {
  switch (c) {
    case U'\n':
      return "\\n";
    case U'\r':
      return "\\r";
    case U'\t':
      return "\\t";
    case U'\u2014':
      return "\\u2014";
    default:
      break;
  }
  // Must come before the printable range below, which also covers letters and digits and would
  // print them.
  if (isAsciiAlnum(c)) return "word";
  if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  return "other";
}

namespace {
// Logs stand in the length for the text itself.
std::string chars(TextView text) { return std::to_string(text.size()) + " chars"; }
std::string flag(bool on) { return on ? "true" : "false"; }

// Group 1 is the mark, put back by the replacement. The lookbehind keeps a single space that
// directly follows a line break, but a leading space at the very start of the text does go: " ,
// then" becomes ", then".
const base::Regex& spaceBeforeMark() {
  static const base::Regex pattern(U"(?<![\\r\\n])[ \\t]+([,.;:!?])");
  return pattern;
}
// The words are matched by lookaround and not consumed, so neighbouring slashes can share a word:
// "a / b / c" becomes "a/b/c" in one pass.
const base::Regex& slashBetweenWords() {
  static const base::Regex pattern(U"(?<=[A-Za-z0-9])[ \\t]*/[ \\t]*(?=[A-Za-z0-9])");
  return pattern;
}
// Needs a non-space character on both sides, so leading and trailing runs and indentation after a
// line break stay as they are.
const base::Regex& innerSpaceRun() {
  static const base::Regex pattern(
      patternOf({U"(?<=", kEcmaNonSpaceClass, U")[ \\t]{2,}(?=", kEcmaNonSpaceClass, U")"}));
  return pattern;
}
const base::Regex& leadingSlash() {
  static const base::Regex pattern(U"^[ \\t]*/");
  return pattern;
}
// Matches when a letter or digit follows the slash or the text ends there, so " / or" gives "/or"
// and " / " gives "/". Before anything else, such as an opening bracket, the spaces stay.
const base::Regex& leadingSlashWithSpaces() {
  static const base::Regex pattern(U"^[ \\t]*/[ \\t]*(?=[A-Za-z0-9]|\\z)");
  return pattern;
}
const base::Regex& slashThenSpaces() {
  static const base::Regex pattern(U"^/[ \\t]+(?=[A-Za-z0-9])");
  return pattern;
}
const base::Regex& slashJoiner() {
  static const base::Regex pattern(U"^/[ \\t]*(?=[A-Za-z0-9])");
  return pattern;
}
// Takes the whole run of marks but only looks ahead at the white space after it, so "20?! "
// becomes "20 ".
const base::Regex& trailingSentenceMarks() {
  static const base::Regex pattern(patternOf({U"[.!?]+(?=", kEcmaSpaceClass, U"*\\z)"}));
  return pattern;
}
const base::Regex& leadingSpacesAndTabs() {
  static const base::Regex pattern(U"^[ \\t]+");
  return pattern;
}

bool endsWithSeamMark(TextView text) {
  const TextView trimmed = trimTrailingSpace(text);
  return !trimmed.empty() && isSeamMark(trimmed.back());
}

}  // namespace

std::string_view punctuationActionName(PunctuationAction action) {
  switch (action) {
    case PunctuationAction::insert:
      return "insert";
    case PunctuationAction::skip:
      return "skip";
    case PunctuationAction::replace:
      return "replace";
  }
  return "insert";
}

SeamRules::SeamRules(Dependencies deps) : deps_(std::move(deps)) {}

// Deleted characters counted here are ones removed from the field, not ones trimmed from the text.
// The prepared text can come back empty: a text of spaces alone is trimmed away when the field
// already has a space before the caret.
QCoro::Task<SeamPreparation> SeamRules::prepareSeamText(Text text, std::optional<FocusedTextInfo> read) {
  SeamPreparation prepared;
  const std::int64_t separator = co_await deleteSeparatorShared(text, read);
  if (separator > 0) {
    prepared.liveChanged = true;
    prepared.deletedCount += separator;
    // The caret and all later offsets have moved, so the next rule that needs the field must read
    // it again.
    read.reset();
  }
  Text normalized = co_await normalizeSeamText(std::move(text), read);
  if (!normalized.empty()) {
    // Runs after normalizing, so that a leading " ," has already become "," and only the space
    // held by the field is left to remove.
    const std::int64_t whitespace = co_await deleteLiveWhitespaceBeforeJoiner(normalized, read);
    if (whitespace > 0) {
      prepared.liveChanged = true;
      prepared.deletedCount += whitespace;
      read.reset();
    }
    normalized = co_await applyLeadingWhitespacePolicy(std::move(normalized), read);
    // Comes last because it takes no read of its own. It relies on one passed in or left by an
    // earlier rule, and without one the text keeps its ending.
    normalized = appendTrailingSpaceBeforeWord(std::move(normalized), read);
  }
  prepared.text = std::move(normalized);
  co_return prepared;
}

// Works on its own copy of the read, so the caller's copy isn't reset. A result of 1 tells the
// caller that its read is out of date.
QCoro::Task<std::int64_t> SeamRules::deleteSeparatorBeforeClosingBracket(Text text,
                                                                          std::optional<FocusedTextInfo> read) {
  co_return co_await deleteSeparatorShared(text, read);
}

// Looks only at the character directly before the caret: with "f(a," and caret 4, a text starting
// with ")" deletes the range 3 to 4, while "f(a, " is left alone. Both parameters are references
// held across awaits, so the caller must await this while they are still alive.
QCoro::Task<std::int64_t> SeamRules::deleteSeparatorShared(const Text& text, std::optional<FocusedTextInfo>& read) {
  const TextView lead = trimLeadingSpace(text);
  if (lead.empty() || (lead.front() != U')' && lead.front() != U']' && lead.front() != U'}')) co_return 0;
  // Read only once the text is known to start with a closing bracket, so other text costs no read.
  co_await readIfNone(read);
  if (!read) co_return 0;
  const std::int64_t caret = (*read)->caret;
  const std::optional<char32_t> before = charBefore(*read, caret);
  // An absent character compares unequal to both marks, so it also ends here.
  if (before != U',' && before != U';') co_return 0;
  if (!co_await replaceLiveRange(caret - 1, caret, Text())) co_return 0;
  // Tracked only after the field has really changed; otherwise the transcript would lack a
  // character that is still there.
  deps_.operations.transcript().trackExternalDeletion(1);
  debug("Deleted trailing \"" + seamCharLabel(*before) + "\" before closing bracket");
  co_return 1;
}

QCoro::Task<Text> SeamRules::normalizeSeamText(Text text, std::optional<FocusedTextInfo>& read) {
  if (text.empty()) co_return text;
  // Only the rules for a final mark and a leading slash look at the field, so other text is
  // normalized without a read. Without a read those rules return the text unchanged.
  if (endsWithSeamMark(text) || leadingSlash().contains(text)) co_await readIfNone(read);
  text = stripDuplicatePunctuationBeforeSuffix(std::move(text), read);
  if (text.empty()) co_return text;
  text = stripSentencePunctuationBeforeSuffix(std::move(text), read);
  text = normalizeLeadingSlash(std::move(text), read);
  co_return normalizeSeamSpacing(text);
}

// Works on the text alone. The three passes turn "yes , and / or  no" into "yes, and / or  no",
// then "yes, and/or  no", then "yes, and/or no".
Text SeamRules::normalizeSeamSpacing(TextView text) {
  Text out(text);
  spaceBeforeMark().replace_in_place(out, U"\\1");
  slashBetweenWords().replace_in_place(out, U"/");
  innerSpaceRun().replace_in_place(out, U" ");
  return out;
}

// Drops one final mark when the same mark already follows the insertion point: "Hello, " written
// before a live "," becomes "Hello ", keeping its white space.
Text SeamRules::stripDuplicatePunctuationBeforeSuffix(Text text, const std::optional<FocusedTextInfo>& read) const {
  const TextView trimmed = trimTrailingSpace(text);
  if (!read || trimmed.empty() || !isSeamMark(trimmed.back())) return text;
  const char32_t mark = trimmed.back();
  // Compares with the character after the selection, since the selected text is about to be
  // replaced.
  if (charAt(*read, liveCaretEnd(*read)) != mark) return text;
  const std::size_t markAt = trimmed.size() - 1;
  Text result = text.substr(0, markAt) + text.substr(markAt + 1);
  // A text that is nothing but the mark is kept, as removing it would leave nothing to write.
  if (trimSpace(result).empty()) return text;
  debug("Stripped trailing duplicate punctuation before live suffix (selection=" +
        std::to_string((*read)->localSelectionStart()) + "-" + std::to_string((*read)->localSelectionEnd()) +
        ", caret=" + std::to_string((*read)->toLocalOffset((*read)->caret)) + ", suffix=\"" + seamCharLabel(mark) +
        "\", from=" + chars(text) + ", to=" + chars(result) + ")");
  return result;
}

// Applies only when text is selected. Dictating "20." over the selected "15" in "15% off" gives
// "20", so the field reads "20% off" and not "20.% off". Text made of marks alone is kept.
Text SeamRules::stripSentencePunctuationBeforeSuffix(Text text, const std::optional<FocusedTextInfo>& read) const {
  const TextView trimmed = trimTrailingSpace(text);
  if (!read || trimmed.empty() || !isSentenceMark(trimmed.back()) || !(*read)->hasSelection()) return text;
  const std::optional<char32_t> suffix = charAt(*read, (*read)->selectionEnd);
  if (suffix != U'%' && suffix != U'\u00b0' && suffix != U'/' && suffix != U'+') return text;
  Text result = trailingSentenceMarks().replace(text, U"", 1);
  if (result == text || trimSpace(result).empty()) return text;
  debug("Fast path: stripped trailing sentence punctuation before attached suffix (selection=" +
        std::to_string((*read)->localSelectionStart()) + "-" + std::to_string((*read)->localSelectionEnd()) +
        ", suffix=\"" + (*suffix == U'\u00b0' ? std::string("\u00b0") : seamCharLabel(*suffix)) + "\", from=" +
        chars(text) + ", to=" + chars(result) + ")");
  return result;
}

// Pulls a leading slash tight when a word or closing bracket stands before the caret: after "and
// ", the text " / or" becomes "/or". The field's own space is only stepped over here;
// deleteLiveWhitespaceBeforeJoiner removes it afterwards.
Text SeamRules::normalizeLeadingSlash(Text text, const std::optional<FocusedTextInfo>& read) const {
  if (!read || !leadingSlash().contains(text)) return text;
  const std::optional<std::int64_t> caret = localIndex(*read, liveCaret(*read));
  if (!caret) return text;
  std::int64_t at = *caret;
  while (at > 0 && isSpaceOrTab((*read)->text[static_cast<std::size_t>(at - 1)])) --at;
  // Only spaces, or nothing, precede the caret in the read, so there is no word to join and the
  // slash keeps its spacing.
  if (at == 0) return text;
  const char32_t before = (*read)->text[static_cast<std::size_t>(at - 1)];
  if (!isAsciiAlnum(before) && before != U')' && before != U']' && before != U'}') return text;
  Text result = leadingSlashWithSpaces().replace(text, U"/", 1);
  return slashThenSpaces().replace(result, U"/", 1);
}

// Removes spaces and tabs before the caret when the text begins with something that attaches to
// the word before. With "Hello  " and caret 7, the text ", world" gives from 5 and count 2, so the
// range 5 to 7 is deleted. Line breaks are never crossed.
QCoro::Task<std::int64_t> SeamRules::deleteLiveWhitespaceBeforeJoiner(const Text& text, std::optional<FocusedTextInfo>& read) {
  const TextView lead = trimLeadingSpace(text);
  if (!startsWithAttachingPunctuation(lead) && !slashJoiner().contains(lead)) co_return 0;
  co_await readIfNone(read);
  if (!read) co_return 0;
  const std::int64_t caret = liveCaret(*read);
  const std::optional<std::int64_t> local = localIndex(*read, caret);
  if (!local) co_return 0;
  std::int64_t from = *local;
  while (from > 0 && isSpaceOrTab((*read)->text[static_cast<std::size_t>(from - 1)])) --from;
  const std::int64_t count = *local - from;
  if (count == 0) co_return 0;
  // The deletion works by moving the selection, which would take it off a placeholder waiting to
  // be filled, so this check has to come first.
  if (coversActivePlaceholder(*read)) co_return 0;
  // The walk used slice indexes, so the start is turned back into a document offset; the caret
  // already is one.
  if (!co_await replaceLiveRange((*read)->toDocumentOffset(from), caret, Text())) co_return 0;
  deps_.operations.transcript().trackExternalDeletion(count);
  debug("Deleted live whitespace before leading punctuation/joiner (count=" + std::to_string(count) +
        ", text=" + chars(text) + ")");
  co_return count;
}

// True only when the selection matches the active placeholder exactly. Placeholder offsets count
// from the macro's anchor: with anchor 100 and placeholder 5 to 9, the selection must be 105 to
// 109.
bool SeamRules::coversActivePlaceholder(const FocusedTextInfo& read) const {
  if (!read->hasSelection()) return false;
  const std::optional<PlaceholderSession> macro = deps_.trackedMacro();
  if (!macro) return false;
  const std::int64_t index = (*macro)->activeIndex;
  // The index may point at no placeholder, for instance when it is negative or the list is empty.
  if (index < 0 || index >= static_cast<std::int64_t>((*macro)->placeholders.size())) return false;
  const Placeholder& current = *(*macro)->placeholders[static_cast<std::size_t>(index)];
  const std::int64_t start = (*macro)->anchorOffset + current->start;
  const std::int64_t end = (*macro)->anchorOffset + current->end;
  if (start != read->selectionStart || end != read->selectionEnd) return false;
  debug("Preserving leading whitespace before active placeholder selection (macroOffset=" +
        std::to_string((*macro)->anchorOffset) + ", placeholder=" + std::to_string(start) + "-" +
        std::to_string(end) + ", selection=" + std::to_string(read->selectionStart) + "-" +
        std::to_string(read->selectionEnd) + ")");
  return true;
}

// Avoids a double space: after a live "Hello ", the text " world" becomes "world". The space is
// kept when the read can't settle the matter or when the transcript disagrees with it.
QCoro::Task<Text> SeamRules::applyLeadingWhitespacePolicy(Text text, std::optional<FocusedTextInfo>& read) {
  if (text.empty() || !isSpaceOrTab(text.front())) co_return text;
  co_await readIfNone(read);
  if (!read) co_return text;
  const FocusedTextInfo& live = *read;
  const std::string surface(live->surfaceKind());
  if (untrustedSnapshot(live)) {
    debug("Preserving leading whitespace because live snapshot is untrusted (surface=" + surface +
          ", windowed=" + flag(live->windowed) + ", preciseOffsets=" + flag(live->preciseOffsets) +
          ", text=" + chars(text) + ")");
    co_return text;
  }
  const std::int64_t caret = liveCaret(live);
  const std::optional<char32_t> before = charBefore(live, caret);
  if (!before || !isSpaceOrTab(*before)) co_return text;
  const TranscriptProcessor& transcript = deps_.operations.transcript();
  const Text& tracked = transcript.trackedTextBefore();
  // The index is present here, because charBefore has just found a character for the same caret.
  const TextView liveBefore = TextView(live->text).substr(0, static_cast<std::size_t>(*localIndex(live, caret)));
  // The field shows a space that the aligned transcript never recorded. In the middle of a
  // sentence the text then keeps its own space; at a sentence start, or with nothing tracked, the
  // field's space counts and the text is trimmed.
  if (transcript.aligned() && !tracked.empty() && !isSpaceOrTab(tracked.back()) &&
      !transcript.rules().isSentenceStart(liveBefore)) {
    debug("Preserving leading whitespace: live text ends with space but session context does not (sessionTail=" +
          chars(transcript.recentText(32)) + ", surface=" + surface + ", text=" + chars(text) + ")");
    co_return text;
  }
  // Takes spaces and tabs only, so a line break behind them survives.
  Text trimmed = leadingSpacesAndTabs().replace(text, U"", 1);
  if (trimmed != text) {
    debug("Trimmed leading whitespace because live text already ends with space (surface=" + surface +
          ", windowed=" + flag(live->windowed) + ", preciseOffsets=" + flag(live->preciseOffsets) +
          ", from=" + chars(text) + ", to=" + chars(trimmed) + ")");
  }
  co_return trimmed;
}

// Keeps new text from running into the word after it: "red" written before a live "car" becomes
// "red ". Texts ending in white space, an opening bracket, a slash or a hyphen are left to join
// directly.
Text SeamRules::appendTrailingSpaceBeforeWord(Text text, const std::optional<FocusedTextInfo>& read) const {
  if (!read || text.empty() || untrustedSnapshot(*read)) return text;
  switch (text.back()) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\r':
    case U'(':
    case U'[':
    case U'{':
    case U'/':
    case U'-':
      return text;
    default:
      break;
  }
  const std::optional<char32_t> next = charAt(*read, liveCaretEnd(*read));
  if (!next) return text;
  const bool word = isAsciiAlnum(*next) || *next == U'(' || *next == U'[' || *next == U'{' || *next == U'\'' ||
                    *next == U'"';
  if (!word) return text;
  debug("Appended trailing space because the next live character is a word (surface=" +
        std::string((*read)->surfaceKind()) + ", next=\"" + seamCharLabel(*next) + "\", text=" + chars(text) + ")");
  return text + U" ";
}

// Turns "call" followed by a spoken "(" into "call (". Accepts exactly one opening bracket as the
// replacement. A result of true means the field gained a character, so a read the caller still
// holds is out of date.
QCoro::Task<bool> SeamRules::insertSpaceBeforeOpeningBracket(Text replacement, std::optional<FocusedTextInfo> read) {
  if (replacement != U"(" && replacement != U"[" && replacement != U"{") co_return false;
  co_await readIfNone(read);
  if (!read) co_return false;
  // A space typed now would replace the selected text.
  if ((*read)->hasSelection() && (*read)->localSelectionStart() != (*read)->localSelectionEnd()) co_return false;
  // Nothing before the caret: a space would only lead the field.
  const std::optional<char32_t> before = charBefore(*read, liveCaret(*read));
  if (!before) co_return false;
  const char32_t c = *before;
  // After these characters a bracket either has its gap already or belongs directly against them.
  if (isEcmaSpace(c) || c == U'(' || c == U'[' || c == U'{' || c == U'/' || c == U'-' || c == U'\u2014') {
    debug("Opening bracket spacing: skipped (charBefore=\"" + seamCharLabel(c) + "\")");
    co_return false;
  }
  const Outcome<Unit> written = co_await deps_.operations.automation().insertText(Text(U" "))();
  deps_.operations.throwIfWriteUnverified(written);
  if (!written.ok()) {
    deps_.operations.logging().warning(
        "Failed to insert space before opening bracket: " + toUtf8(written.failure().message()), kInjectionLogTag,
        std::nullopt, nullptr);
    co_return false;
  }
  debug("Inserted space before opening bracket");
  deps_.operations.transcript().trackExternalInjection(U" ");
  co_return true;
}

// Settles what a spoken mark does when the field already ends in one: the same mark is skipped, a
// different one is replaced, and after any other character the new mark is inserted. In the
// replace case the field has already been changed when this returns, so the caller must not write
// the mark again.
QCoro::Task<PunctuationDecision> SeamRules::decidePunctuation(Text replacement, std::optional<FocusedTextInfo> read) {
  if (replacement.size() != 1 || !isSeamMark(replacement.front())) co_return PunctuationDecision{};
  const Text recent = deps_.operations.transcript().recentText(4);
  const TextView tracked = trimTrailingSpace(recent);
  // The transcript alone answers the common case of a mark after a word, which saves a field read.
  if (!tracked.empty() && !isSeamMark(tracked.back())) co_return PunctuationDecision{};
  co_await readIfNone(read);
  if (!read) co_return PunctuationDecision{};
  const FocusedTextInfo& live = *read;
  std::int64_t at = live->caret - live->sliceBase();
  // The caret may lie beyond the text that was read; without this limit the loop would index past
  // its end. A caret before the slice gives a negative value and ends at the test below.
  if (at > lengthOf(live->text)) at = lengthOf(live->text);
  while (at > 0 && isEcmaSpace(live->text[static_cast<std::size_t>(at - 1)])) --at;
  if (at <= 0) co_return PunctuationDecision{};
  const char32_t last = live->text[static_cast<std::size_t>(at - 1)];
  if (!isSeamMark(last)) co_return PunctuationDecision{.action = PunctuationAction::insert, .lastChar = last};
  if (last == replacement.front()) co_return PunctuationDecision{.action = PunctuationAction::skip, .lastChar = last};
  // For "Hello, " with caret 7, the walk stops at 6, the last character is the comma at 5, and a
  // spoken "." replaces the range 5 to 6, giving "Hello. ".
  const std::int64_t start = live->toDocumentOffset(at - 1);
  if (!co_await replaceLiveRange(start, start + 1, replacement)) {
    // The old mark could not be replaced, so the caller is told to insert the new one in the usual
    // way.
    co_return PunctuationDecision{.action = PunctuationAction::insert, .lastChar = last};
  }
  deps_.operations.transcript().trackExternalDeletion(1);
  deps_.operations.transcript().trackExternalInjection(replacement);
  co_return PunctuationDecision{.action = PunctuationAction::replace, .lastChar = last};
}

// Deletes nothing itself. It widens the selection to take in one space before it, so that the mark
// written next replaces that space: with "Hi " and caret 3, the selection becomes 2 to 3. The mark
// has to be the next write. Nothing is tracked, as no text has changed yet.
QCoro::Task<> SeamRules::removeSpaceBeforePunctuation(std::optional<FocusedTextInfo> read) {
  if (!read) read = co_await deps_.operations.readFocusedText(caretWindowRequest(256, 256));
  if (!read) co_return;
  const FocusedTextInfo& live = *read;
  const std::optional<std::int64_t> start = localIndex(live, live->selectionStart);
  if (!start || *start < 1 || live->text[static_cast<std::size_t>(*start - 1)] != U' ') co_return;
  const std::int64_t end = live->localSelectionEnd();
  debug("Removing preceding space before punctuation (sel: " + std::to_string(*start) + "-" + std::to_string(end) +
        ")");
  const Outcome<Unit> selected =
      co_await deps_.operations.automation().setSelection(live->toDocumentOffset(*start - 1), live->toDocumentOffset(end))();
  deps_.operations.throwIfWriteUnverified(selected);
  // A refused selection only leaves the space in place, so it is logged and the punctuation can
  // still go ahead.
  if (!selected.ok()) {
    deps_.operations.logging().warning("Failed to expand selection for punctuation spacing", kInjectionLogTag,
                                       std::nullopt, nullptr);
  }
}

// Fills the caller's own optional, so later rules reuse the same read. It can still be empty
// afterwards, which is why callers test it again.
QCoro::Task<> SeamRules::readIfNone(std::optional<FocusedTextInfo>& read) {
  if (!read) read = co_await deps_.operations.readFocusedText();
}

// Takes document offsets with the end excluded; an empty replacement deletes the range. Selecting
// and replacing are separate steps, so false can also mean that the selection has moved while the
// text stayed the same.
QCoro::Task<bool> SeamRules::replaceLiveRange(std::int64_t start, std::int64_t end, Text replacement) {
  const Outcome<Unit> selected = co_await deps_.operations.automation().setSelection(start, end)();
  deps_.operations.throwIfWriteUnverified(selected);
  if (!selected.ok()) co_return false;
  const Outcome<Unit> replaced = co_await deps_.operations.automation().replaceSelection(std::move(replacement))();
  deps_.operations.throwIfWriteUnverified(replaced);
  co_return replaced.ok();
}

void SeamRules::debug(const std::string& message) const {
  deps_.operations.logging().debug(message, kInjectionLogTag);
}

}  // namespace app
