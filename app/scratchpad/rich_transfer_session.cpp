/*
 * Writes text into a field that is reachable only by keys and the clipboard, and counts a write as
 * done once a copy of the field reads as wanted. attempt() saves the clipboard, settles any write
 * left open earlier, tries one formatted paste, falls back to range edits, and ends by collapsing
 * the selection and writing the clipboard back. The steps share the confirmed text held by the
 * walks, the pending text of a write not yet seen, and the flags from which run() picks its
 * outcome. Edit offsets count in the confirmed text, so it has to match the field before a range
 * is selected.
 */
#include "app/scratchpad/rich_transfer_session.h"

#include <exception>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "app/scratchpad/richtext/graphemes.h"
#include "app/scratchpad/scratchpad_native_bridge.h"

namespace app {

namespace {

constexpr int kKeyC = 67;
constexpr int kKeyV = 86;
constexpr int kKeyDelete = 46;
// Nearby range edits are merged only when there are this many: a few
// separate edits cost fewer keys than rewriting the text between them.
constexpr std::size_t kMergeFrom = 4;

std::string_view yesNo(bool value) { return value ? "true" : "false"; }

// A log line from its parts, built by appends (see docs/CONVENTIONS.md on
// literals in front of temporaries).
std::string line(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out += part;
  return out;
}

std::string number(std::int64_t value) { return std::to_string(value); }
// Log lines carry lengths and not the text itself; "null" (no text read) stays distinct from "0"
// (an empty text).
std::string lengthOf(const std::optional<Text>& text) {
  return text ? std::to_string(text->size()) : std::string("null");
}

// The clipboard's line breaks are CR LF.
Text withCrLf(TextView text) {
  Text out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    // Expects LF-only input: a CR that is already there is copied too, so "a\r\n" would come out
    // as "a\r\r\n".
    if (c == U'\n') out += U'\r';
    out += c;
  }
  return out;
}

std::int64_t millisBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

// ops_ is declared before walks_, so it is already filled when the walks copy their callbacks from
// it; the parameter `ops` has been moved from by then. The lambda holds `this`, which is why the
// session must stay at one address.
RichTransferSession::RichTransferSession(Text sourceText, std::optional<std::string> templateRtf, RichTransferOps ops)
    : ops_(std::move(ops)),
      walks_(normalizeLineEndings(sourceText),
             SelectionWalkOps{.sendKey = ops_.sendKey,
                              .delay = ops_.delay,
                              .copySelection =
                                  [this](std::optional<Text> expected, bool smallText, bool rejectUnchanged) {
                                    return copySelection(std::move(expected), smallText, rejectUnchanged);
                                  },
                              .isActive = ops_.isActive,
                              .log = ops_.log}),
      templateRtf_(std::move(templateRtf)) {}

std::optional<Text> RichTransferSession::takeKeptClipboard() {
  // Read before the resets: keptClipboard() answers none as soon as clipboardSaved_ is false.
  // Afterwards the duty to write the text back lies with the caller.
  std::optional<Text> kept = keptClipboard();
  savedClipboard_.reset();
  clipboardSaved_ = false;
  restoreDeferred_ = false;
  return kept;
}

QCoro::Task<RichTransferOutcome> RichTransferSession::run(Text newText) {
  bool written = false;
  bool timedOut = false;
  try {
    written = co_await attempt(std::move(newText));
  } catch (const ScratchpadCallTimeout&) {
    timedOut = true;
  }
  if (timedOut) co_return RichTransferOutcome::timedOut;
  if (written) co_return RichTransferOutcome::completed;
  // Tested before the flags, since a transfer that went stale also makes copies return none and so
  // sets readbackFailed_; the other order would report a lost focus.
  if (!active()) co_return RichTransferOutcome::interrupted;
  if (readbackFailed_) co_return RichTransferOutcome::focusUnavailable;
  // The remaining failures all land here unless the source changed, including a range that could
  // not be selected or a clipboard that could not be staged.
  if (!sourceChanged_) co_return RichTransferOutcome::pasteUnconfirmed;
  co_return RichTransferOutcome::sourceChanged;
}

QCoro::Task<bool> RichTransferSession::attempt(Text newText) {
  readbackFailed_ = false;
  sourceChanged_ = false;
  pasteUnconfirmed_ = false;
  walks_.clearProbeMismatch();
  Text wanted = normalizeLineEndings(newText);
  // Nothing to write: no key, no clipboard.
  if (wanted == sourceText() && !pendingText_) co_return true;
  // A clipboard still held from an earlier attempt must not be read again: the system clipboard
  // may by now hold this session's own copy or paste, and the user's text would be lost. The flag
  // is set after the read, so a read that throws leaves nothing marked as saved.
  if (!clipboardSaved_) {
    std::optional<Text> saved = co_await ops_.readClipboardFast();
    savedClipboard_ = std::move(saved);
    clipboardSaved_ = true;
  }
  bool written = false;
  // co_await is not allowed in a catch handler, so the error is parked here, endAttempt() runs on
  // both paths, and the error is thrown on afterwards.
  std::exception_ptr error;
  try {
    written = co_await attemptSteps(std::move(wanted));
  } catch (...) {
    error = std::current_exception();
  }
  co_await endAttempt();
  if (error) std::rethrow_exception(error);
  co_return written;
}

QCoro::Task<bool> RichTransferSession::attemptSteps(Text newText) {
  // An open write is settled first. If it landed, verifySource() makes it the confirmed text, and
  // the new edits are computed from what the field now holds.
  if (pendingText_) {
    const bool confirmed = co_await verifySource();
    if (!confirmed) co_return false;
  }
  const bool pasted = co_await formattedPaste(newText);
  if (pasted) co_return true;
  // Any of these flags means that the field may hold something other than the confirmed text, so
  // range offsets would be unreliable. With none set, nothing was pasted, the paste had no effect,
  // or it was rolled back.
  if (pasteUnconfirmed_ || sourceChanged_ || readbackFailed_) co_return false;
  co_return co_await applyRangeEdits(std::move(newText), true);
}

QCoro::Task<> RichTransferSession::endAttempt() {
  if (!active()) walks_.clearProbeSpent();
  co_await collapseSelection();
  // A paste key was pressed and no copy of the field has come back since. The target might still
  // be about to read the clipboard, and writing the old text now could make it paste that instead.
  if (restoreDeferred_) {
    ops_.log("clipboard restoration deferred until paste readback");
    co_return;
  }
  bool restored = false;
  try {
    // A failure here is swallowed so that it cannot replace the attempt's result or the error that
    // attempt() is about to rethrow. A clipboard that had no text is written back as empty text.
    co_await ops_.writeClipboard(savedClipboard_.value_or(Text()));
    restored = true;
  } catch (...) {
  }
  if (!restored) {
    // Kept for a later attempt, or for the controller when it drops the
    // session: the user's clipboard must not stay holding patient text.
    ops_.log("could not restore the clipboard");
    co_return;
  }
  savedClipboard_.reset();
  clipboardSaved_ = false;
}

QCoro::Task<bool> RichTransferSession::press(int key, bool ctrl, bool shift) {
  return ops_.sendKey(key, ctrl, shift, 1);
}

// copyWholeField() leaves everything selected, and the next key typed there would replace the
// whole field. Ctrl+End drops the selection.
QCoro::Task<> RichTransferSession::collapseSelection() {
  if (!active()) co_return;
  const bool collapsed = co_await press(walk_key::kEnd, true);
  if (!collapsed) ops_.log("could not collapse the destination selection");
}

// Presses Ctrl+C and polls until the clipboard shows a new, non-empty text, which is returned with
// normalized line breaks. What was there before is told apart by the sequence number where there
// is one, otherwise by emptying the clipboard first. `rejectUnchanged` refuses a text equal to the
// earlier one, and `expected` helps to judge such a text.
QCoro::Task<std::optional<Text>> RichTransferSession::copySelection(std::optional<Text> expected, bool smallText,
                                                                    bool rejectUnchanged) {
  if (!active()) co_return std::nullopt;
  const auto started = ops_.now();
  const bool sequenced = static_cast<bool>(ops_.clipboardSequence);
  std::optional<Text> before;
  if (sequenced || rejectUnchanged) {
    std::optional<Text> read = co_await ops_.readClipboardFast();
    before = std::move(read);
  }
  std::optional<std::int64_t> sequence;
  if (sequenced) {
    // The baseline has to be read before the key is pressed; read later, it could already include
    // the new copy, which would then not look fresh.
    std::optional<std::int64_t> read = co_await ops_.clipboardSequence();
    sequence = read;
  } else {
    // Without a sequence number only an emptied clipboard tells a new copy
    // from what was there.
    co_await ops_.writeClipboard(Text());
    co_await ops_.delay(kClearedClipboardSettle);
  }
  if (!active()) co_return std::nullopt;
  const bool copied = co_await press(kKeyC, true);
  if (!copied) co_return std::nullopt;
  const auto copiedAt = ops_.now();
  std::optional<std::size_t> lastLength = before ? std::optional<std::size_t>(before->size()) : std::nullopt;
  int primes = 0;
  int copyRetries = 0;
  std::chrono::steady_clock::duration readsTime{};
  for (int attempt = 0; attempt < kCopyPolls; ++attempt) {
    co_await ops_.delay(kCopyPoll);
    if (!active()) break;
    // The length last seen stands in for the size of the coming copy; with nothing read yet it
    // counts as 0, hence as small.
    const bool small = smallText && lastLength.value_or(0) <= kSmallCopy;
    // Polls 0 to 4 read fast. After that polls 5, 11, 17 and so on read in full, as (11 - 5) % 6
    // is 0, while poll 12 does so only for a small text.
    const bool full = attempt >= 5 && ((attempt - 5) % 6 == 0 || small);
    const auto readStarted = ops_.now();
    std::optional<Text> read;
    if (full) {
      ++primes;
      std::optional<Text> got = co_await ops_.readClipboardFull();
      read = std::move(got);
    } else {
      std::optional<Text> got = co_await ops_.readClipboardFast();
      read = std::move(got);
    }
    readsTime += ops_.now() - readStarted;
    lastLength = read ? std::optional<std::size_t>(read->size()) : std::nullopt;
    bool fresh = true;
    if (sequenced) {
      const std::optional<std::int64_t> now = co_await ops_.clipboardSequence();
      fresh = now != sequence;
    }
    if (attempt == 0 || attempt == kCopyPolls - 1) {
      ops_.log(line({"copy poll attempt=", number(attempt), " length=", lengthOf(read), " before=", lengthOf(before),
                     " fresh=", yesNo(fresh)}));
    }
    const bool differs = read && expected && normalizeLineEndings(*read) != *expected;
    // Copying the same text twice moves the sequence number but not the text. A full read that
    // equals the earlier text is therefore accepted, unless the caller rejects that or expected
    // another text; a fast read that equals it is polled again.
    const bool unchanged = read == before && (rejectUnchanged || !full || differs);
    if (!fresh || unchanged) {
      const auto waited = ops_.now() - copiedAt;
      // The copy key is repeated at most twice, in case a press was lost. Both waits count from
      // the first press. Twelve polls of 40 ms make 480 ms and thirty-two make 1280 ms, so
      // attempts 11 and 31 mark the same moments by count as the clock does.
      const bool repeat = (copyRetries == 0 && (waited >= kFirstCopyRepeat || attempt > 10)) ||
                          (copyRetries == 1 && (waited >= kSecondCopyRepeat || attempt > 30));
      if (repeat) {
        ++copyRetries;
        const bool again = co_await press(kKeyC, true);
        if (!again) break;
      }
      continue;
    }
    // A fresh but empty or missing text is no result, and polling goes on; it may have been read
    // between the clearing and the filling of the clipboard.
    if (read && !read->empty()) {
      ops_.log(line({"copy ready elapsedMs=", number(millisBetween(started, ops_.now())), " polls=", number(attempt + 1),
                     " primes=", number(primes), " readsMs=",
                     number(std::chrono::duration_cast<std::chrono::milliseconds>(readsTime).count()),
                     " copyRetries=", number(copyRetries)}));
      co_return normalizeLineEndings(*read);
    }
  }
  // Reached after 60 polls, at least 2.4 s of waiting, or after a break because the transfer went
  // stale or a repeated key was refused. Callers cannot tell these apart from the result.
  co_return std::nullopt;
}

// Leaves the whole field selected, so a caller that goes on to edit has to make its own selection
// first. A failed copy is tried once more on the same selection.
QCoro::Task<std::optional<Text>> RichTransferSession::copyWholeField() {
  if (!active()) co_return std::nullopt;
  const bool all = co_await press(walk_key::kA, true);
  if (!all) co_return std::nullopt;
  co_await ops_.delay(kSelectSettle);
  std::optional<Text> copy = co_await copySelection(std::nullopt, false, false);
  if (!copy) {
    std::optional<Text> again = co_await copySelection(std::nullopt, false, false);
    copy = std::move(again);
  }
  // This copy was asked for after the paste key, so the paste no longer needs the clipboard. Its
  // arrival is enough; whether the text matches is for the caller to judge.
  if (copy) restoreDeferred_ = false;
  co_return copy;
}

// Copies the field and sorts the result: no copy sets readbackFailed_, a text that is neither the
// confirmed nor the pending one sets sourceChanged_, and the pending one becomes the confirmed
// text.
QCoro::Task<bool> RichTransferSession::verifySource() {
  const std::optional<Text> copied = co_await copyWholeField();
  readbackFailed_ = !copied;
  // Without a pending write pendingText_ is none, which differs from every text, so the comparison
  // with the confirmed text decides alone.
  sourceChanged_ = copied && *copied != sourceText() && copied != pendingText_;
  // The write that was not yet seen did land.
  if (pendingText_ && copied == pendingText_) setSourceText(*pendingText_);
  const bool matched = copied && *copied == sourceText();
  ops_.log(line({"source matched=", yesNo(matched), " expected=", number(static_cast<std::int64_t>(sourceText().size())),
                 " copied=", lengthOf(copied)}));
  if (!matched) co_return false;
  // Also cleared when the field still reads the old text: the earlier write did not land, and it
  // is given up.
  pendingText_.reset();
  co_return true;
}

// Tries the whole change as one paste. True means that text and fields were both read back; false
// without a flag set leaves the way open for range edits. formattedPasteSpent_ is not set back
// here, so after a failed selection or a mismatch later attempts go straight to range edits.
QCoro::Task<bool> RichTransferSession::formattedPaste(Text newText) {
  if (!templateRtf_ || formattedPasteSpent_) co_return false;
  const std::string rtf = *templateRtf_;
  const Text source = sourceText();
  const RtfTemplateRewrite rewrite = rewriteRtfTemplate(newText, rtf, source);
  if (!rewrite.rtf || rewrite.outcome != rewrite_outcome::kRewritten) {
    ops_.log(line({"formatted paste skipped reason=", rewrite.outcome, " edits=", number(rewrite.edits),
                   " source=", number(static_cast<std::int64_t>(source.size())),
                   " draft=", number(static_cast<std::int64_t>(newText.size()))}));
    co_return false;
  }
  const std::optional<FormattedPastePlan> plan = planFormattedPaste(rewrite, rtf, source, newText);
  if (!plan) {
    ops_.log(line({"formatted paste skipped reason=template-field fields=", number(rewrite.fields),
                   " fieldEnd=", number(rewrite.fieldEnd), " firstEdit=", number(rewrite.firstEdit),
                   " fieldEdits=", number(rewrite.fieldEdits)}));
    co_return false;
  }
  // The plan is made without sending a key. Once it exists, the field is checked, because the
  // offset and both RTF texts were derived from `source`.
  const bool confirmed = co_await verifySource();
  if (!confirmed) co_return false;
  // The returned position is kept for rollBackToSource(), which selects the body from it again.
  const std::optional<std::int64_t> start = co_await walks_.selectFromOffset(plan->from);
  if (!start) {
    formattedPasteSpent_ = true;
    ops_.log(line({"formatted paste could not select from=", number(plan->from)}));
    co_return false;
  }
  const bool pasted = co_await pasteStaged(plan->rtf, plan->text, newText);
  if (!pasted) co_return false;
  const std::optional<Text> copied = co_await copyWholeField();
  const bool fields = co_await fieldsKept();
  const bool kept = copied == newText && fields;
  ops_.log(line({"formatted paste matched=", yesNo(copied == newText), " fieldsKept=", yesNo(fields),
                 " edits=", number(rewrite.edits), " from=", number(plan->from),
                 " characters=", number(static_cast<std::int64_t>(newText.size())),
                 " strategy=", plan->from != 0 ? "body-paste" : "single-paste"}));
  if (kept) {
    setSourceText(std::move(newText));
    pendingText_.reset();
    co_return true;
  }
  formattedPasteSpent_ = true;
  ops_.log(line({"formatted paste mismatch ", explainPasteMismatch(copied, newText, source, savedClipboard_),
                 " markup: ", summarizeRtfMarkup(rtf)}));
  // A copy that failed is none and equals no text, so it goes on to the rollback and is not taken
  // for an unchanged field.
  if (copied == source) {
    pendingText_.reset();
    ops_.log("formatted paste left the note unchanged; using range edits");
    co_return false;
  }
  const bool rolledBack = co_await rollBackToSource(*plan, *start);
  if (rolledBack) {
    pendingText_.reset();
    restoreDeferred_ = false;
    ops_.log("formatted paste rolled back to range edits");
  } else {
    // pendingText_ stays set, so the next attempt can still recognise the new text if the paste
    // shows up late.
    pasteUnconfirmed_ = true;
    ops_.log("formatted paste unconfirmed");
  }
  co_return false;
}

// `text` goes on the clipboard with the RTF, while `newText` is what the whole field should read
// afterwards; they differ when only the body is pasted.
QCoro::Task<bool> RichTransferSession::pasteStaged(std::string rtf, Text text, Text newText) {
  const bool staged = co_await stageClipboard(std::move(rtf), std::move(text));
  if (!staged) co_return false;
  co_await ops_.delay(kSelectSettle);
  // Both are recorded before the key. If the press throws or is refused, the next attempt knows
  // which text may have landed, and endAttempt() leaves the clipboard alone.
  pendingText_ = std::move(newText);
  restoreDeferred_ = true;
  bool pressed = false;
  if (active()) pressed = co_await press(kKeyV, true);
  if (!pressed) {
    pasteUnconfirmed_ = true;
    co_return false;
  }
  co_await ops_.delay(kPasteSettle);
  co_return true;
}

QCoro::Task<bool> RichTransferSession::stageClipboard(std::string rtf, Text text) {
  bool written = false;
  try {
    written = co_await ops_.writeRichText(std::move(rtf), withCrLf(text));
  } catch (const ScratchpadCallTimeout&) {
    throw;
  } catch (...) {
    written = false;
  }
  if (!written) {
    ops_.log("formatted paste could not stage the clipboard");
    co_return false;
  }
  // The write's own success is not enough: a paste sent before the clipboard shows the new text
  // could insert the former contents.
  const bool shown = co_await awaitStagedText(std::move(text));
  if (!shown) ops_.log("formatted paste staged text did not match");
  co_return shown;
}

// `text` has to be LF-only, since it is compared with a normalized read. The first poll does not
// wait, so the 14 polls add up to 13 waits of 25 ms, 325 ms in all.
QCoro::Task<bool> RichTransferSession::awaitStagedText(Text text) {
  for (int poll = 0; poll < kStagePolls; ++poll) {
    if (poll > 0) co_await ops_.delay(kStagePoll);
    if (!active()) co_return false;
    const std::optional<Text> read = co_await ops_.readClipboardFast();
    if (read && normalizeLineEndings(*read) == text) co_return true;
  }
  co_return false;
}

// Selects what the paste replaced, pastes the old RTF over it, and succeeds only when both the
// text and the field counts read back as before. `start` matters only for a body paste; a plan
// from 0 selects everything.
QCoro::Task<bool> RichTransferSession::rollBackToSource(const FormattedPastePlan& plan, std::int64_t start) {
  bool selected = false;
  if (plan.from != 0) {
    selected = co_await walks_.selectBody(start);
  } else if (active()) {
    selected = co_await press(walk_key::kA, true);
  }
  if (!selected) co_return false;
  const bool staged = co_await stageClipboard(plan.sourceRtf, plan.sourceText);
  if (!staged) co_return false;
  restoreDeferred_ = true;
  if (!active()) co_return false;
  const bool pasted = co_await press(kKeyV, true);
  if (!pasted) co_return false;
  co_await ops_.delay(kPasteSettle);
  const std::optional<Text> copied = co_await copyWholeField();
  if (copied != sourceText()) co_return false;
  co_return co_await fieldsKept();
}

// Reads whatever RTF the clipboard holds, so a copy of the whole field has to come directly before
// it. No RTF, or no template to compare with, counts as fields lost.
QCoro::Task<bool> RichTransferSession::fieldsKept() {
  if (!templateRtf_) co_return false;
  const std::optional<std::string> read = co_await ops_.readRichText();
  co_return read && rtfFieldCountsMatch(*read, *templateRtf_);
}

QCoro::Task<bool> RichTransferSession::applyRangeEdits(Text newText, bool allowReverify) {
  std::vector<TextEdit> edits = computeTextEdits(sourceText(), newText);
  if (edits.size() >= kMergeFrom) edits = coalesceTextEdits(edits, sourceText());
  // From the last edit to the first, so that a write moves no offset still to be used: with edits
  // at 3 and 10, writing at 10 leaves 3 where it was.
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    TextEdit edit = *it;
    // Taken anew in each round, because writeRange() replaces the text this view points into.
    const TextView source = sourceText();
    if (edit.start == edit.end && !source.empty()) {
      // An empty range cannot be selected: take a grapheme beside it along.
      const auto at = static_cast<std::size_t>(edit.start);
      // Inserting "x" at 2 in "abcd" becomes the range 1 to 2 with "bx"; at 0 it becomes 0 to 1
      // with "xa". The borrowed grapheme is written back with the insertion.
      if (at == 0) {
        const TextView first = firstGraphemes(source, 1);
        edit.end = static_cast<std::int64_t>(first.size());
        edit.text += first;
      } else {
        const TextView before = lastGraphemes(source.substr(0, at), 1);
        edit.start -= static_cast<std::int64_t>(before.size());
        edit.text.insert(0, before);
      }
    }
    if (!active()) co_return false;
    bool selected = co_await walks_.selectRange(edit);
    // A range that begins just after a line break gets a second try that takes the break along: 5
    // to 8 with "new" becomes 4 to 8 with "\nnew". The edit is swapped only if that selection
    // worked, so writeRange() replaces exactly what is selected.
    if (!selected && !walks_.probeMismatch() && edit.start > 0 &&
        sourceText()[static_cast<std::size_t>(edit.start - 1)] == U'\n') {
      ops_.log("selection retrying from the line break before it");
      TextEdit moved{edit.start - 1, edit.end, U"\n" + edit.text};
      selected = co_await walks_.selectRange(moved);
      if (selected) edit = std::move(moved);
    }
    if (!selected) {
      // The repeated call passes false, which limits this to one restart. Edits already confirmed
      // are part of sourceText() by then, so the new diff covers only the rest.
      if (!allowReverify) co_return false;
      const bool confirmed = co_await verifySource();
      if (!confirmed) co_return false;
      // A fresh diff from the text the field was just seen to hold.
      walks_.clearProbeMismatch();
      co_return co_await applyRangeEdits(std::move(newText), false);
    }
    const bool written = co_await writeRange(edit);
    if (!written) co_return false;
  }
  co_return sourceText() == newText;
}

// Needs the range to be selected already. The expected text of the whole field is worked out first
// and becomes the confirmed text only when a copy equals it.
QCoro::Task<bool> RichTransferSession::writeRange(const TextEdit& edit) {
  Text expected = sourceText();
  expected.replace(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start), edit.text);
  bool pressed = false;
  if (!edit.text.empty()) {
    co_await ops_.writeClipboard(withCrLf(edit.text));
    const bool staged = co_await awaitStagedText(edit.text);
    if (!staged) co_return false;
    pendingText_ = expected;
    restoreDeferred_ = true;
    pressed = co_await press(kKeyV, true);
  } else {
    // Deleting needs no clipboard, so restoreDeferred_ is not raised on this path.
    pendingText_ = expected;
    pressed = co_await press(kKeyDelete, false);
  }
  if (!pressed) co_return false;
  co_await ops_.delay(kPasteSettle);
  const std::optional<Text> copied = co_await copyWholeField();
  const bool matched = copied == expected;
  ops_.log(line({"write matched=", yesNo(matched), " expected=", number(static_cast<std::int64_t>(expected.size())),
                 " copied=", lengthOf(copied)}));
  // pendingText_ is left in place, so a write that shows up later is settled by verifySource() in
  // the next attempt.
  if (!matched) co_return false;
  setSourceText(std::move(expected));
  pendingText_.reset();
  co_return true;
}

}  // namespace app
