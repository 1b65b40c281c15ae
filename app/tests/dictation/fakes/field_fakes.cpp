/*
 * Simulates a focused text field in memory and lets the injection, range edit and automation fakes
 * act on that one buffer. Text changes go through FakeField::replace, which stores the inverse
 * edit, and applyEdit, which moves the caret and the turns' spans; undo plays the inverses back
 * through applyEdit alone. A fake calls checkpoint() before it edits, so that its edits form an
 * undo step of their own. Calls with a gate are recorded before they wait at it, so a test can see
 * a held call in the list while the field is still unchanged.
 */
#include "app/tests/dictation/fakes/field_fakes.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "app/dictation/spoken_command_tables.h"

namespace app::test {
namespace {

using A = VoiceCommandAction;

// Signed, so that differences such as a shrinking edit's delta or caret - 1 can go below zero
// instead of wrapping.
std::int64_t length(const Text& text) { return static_cast<std::int64_t>(text.size()); }

bool isBlank(char32_t c) { return c == U' ' || c == U'\t'; }

// Marks that attach to the word before them.
bool closesOnPrevious(char32_t c) { return TextView(U".,;:!?)]}%'\u2019\u2026").find(c) != TextView::npos; }

// ASCII only: an accented letter counts as a word boundary. The apostrophe counts as part of the
// word, so a trigger directly before "'s" is not taken as a command.
bool isWordChar(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'\'';
}

char32_t lowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

// Returns a view into the caller's text, not a copy. When the text is all blanks and both sides
// are trimmed, the view is empty and lies at the end of the text.
TextView withoutBlanks(TextView text, bool leading, bool trailing) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (leading && from < to && isBlank(text[from])) ++from;
  while (trailing && to > from && isBlank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

// The app's normal spacing before typed text: none at the start of the
// field or of a line, nor before a mark that closes on the word before it;
// the text's own leading blanks otherwise, else one space.
Text withNormalSpacing(std::optional<char32_t> before, TextView text) {
  // A blank already before the caret stands for the space, so "a " followed by " b" gives "a b"
  // and not two spaces.
  if (!before || *before == U'\n' || isBlank(*before)) return Text(withoutBlanks(text, true, false));
  if (text.empty() || isBlank(text.front()) || text.front() == U'\n' || closesOnPrevious(text.front())) {
    return Text(text);
  }
  // After "Hi", the text "there" is typed as " there".
  return U" " + Text(text);
}

bool isCaretAction(A action) {
  return action == A::moveCaretEnd || action == A::moveCaretStart || action == A::moveCaretLineStart ||
         action == A::moveCaretLineEnd || action == A::moveCaretNextLine;
}

// The command rows the fake carries out, longest trigger first so that
// "new paragraph" wins over a shorter row inside it.
std::vector<const SpokenCommandRow*> fieldCommandRows() {
  std::vector<const SpokenCommandRow*> rows;
  for (auto group : spokenCommandLists()) {
    for (const auto& row : group) {
      // A newline row is taken only with its replacement, because processAndInject dereferences
      // the replacement on the strength of this filter.
      if (isCaretAction(row.action) || (row.action == A::insertNewline && row.replacement)) rows.push_back(&row);
    }
  }
  // Stable, so rows with triggers of equal length keep the order of the tables.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto* a, const auto* b) { return a->trigger.size() > b->trigger.size(); });
  return rows;
}

// The row whose trigger stands as whole words at `at`, ASCII case ignored.
const SpokenCommandRow* commandAt(const Text& text, std::size_t at) {
  static const std::vector<const SpokenCommandRow*> rows = fieldCommandRows();
  // A trigger must not begin inside a word; the check after the trigger does the same for its end.
  if (at > 0 && isWordChar(text[at - 1])) return nullptr;
  for (const auto* row : rows) {
    const auto& trigger = row->trigger;
    if (at + trigger.size() > text.size()) continue;
    bool same = true;
    // Only the field's text is lowered, so a row can match only if its trigger is written in lower
    // case.
    for (std::size_t i = 0; i < trigger.size() && same; ++i) same = lowerAscii(text[at + i]) == trigger[i];
    if (!same) continue;
    const std::size_t after = at + trigger.size();
    if (after < text.size() && isWordChar(text[after])) continue;
    return row;
  }
  return nullptr;
}

// Either a command or a stretch of text: with a command set the text is empty, and a null command
// means text to type.
struct Piece {
  const SpokenCommandRow* command = nullptr;
  Text text;
};

// The commit cut at its commands; the blanks next to a command go, line
// breaks stay; empty stretches are left out.
std::vector<Piece> splitAtCommands(const Text& text) {
  std::vector<Piece> pieces;
  std::size_t from = 0;
  auto flush = [&](std::size_t to, bool beforeCommand) {
    // Text is flushed only before a command or at the end, so if there are pieces already, the
    // last one is a command. "hello next line world" thus becomes "hello", the command and
    // "world", without the blanks round the command.
    const bool afterCommand = !pieces.empty();
    Text part(withoutBlanks(TextView(text).substr(from, to - from), afterCommand, beforeCommand));
    if (!part.empty()) pieces.push_back({nullptr, std::move(part)});
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto* row = commandAt(text, at);
    if (!row) continue;
    flush(at, true);
    pieces.push_back({row, {}});
    // Stops on the trigger's last character, since the loop's own step moves past it. Matching
    // goes on after the trigger, so a shorter trigger inside it is not found again.
    at += row->trigger.size() - 1;
    from = at + 1;
  }
  flush(text.size(), false);
  return pieces;
}

// In "ab\ncd" a caret at 4 gives 3, the offset just after the break; on the first line the result
// is 0.
std::int64_t lineStartBefore(const Text& text, std::int64_t caret) {
  while (caret > 0 && text[static_cast<std::size_t>(caret - 1)] != U'\n') --caret;
  return caret;
}

// Gives the offset of the line break itself, or the field's length on the last line: in "ab\ncd" a
// caret at 0 gives 2.
std::int64_t lineEndAfter(const Text& text, std::int64_t caret) {
  while (caret < length(text) && text[static_cast<std::size_t>(caret)] != U'\n') ++caret;
  return caret;
}

}  // namespace

void FakeField::reset(Text text, std::optional<std::int64_t> caret) {
  text_ = std::move(text);
  turns_.clear();
  undo_.clear();
  // Comes after the new text is in place, because placeCaret clamps to the current length.
  placeCaret(caret.value_or(length(text_)));
}

void FakeField::placeCaret(std::int64_t offset) {
  caret_ = std::clamp<std::int64_t>(offset, 0, length(text_));
  selectionStart_ = selectionEnd_ = caret_;
}

void FakeField::select(std::int64_t start, std::int64_t end) {
  // Takes the ends in either order; equal ends leave a collapsed selection.
  selectionStart_ = std::clamp<std::int64_t>(std::min(start, end), 0, length(text_));
  selectionEnd_ = std::clamp<std::int64_t>(std::max(start, end), 0, length(text_));
  caret_ = selectionEnd_;
}

void FakeField::replace(std::int64_t start, std::int64_t end, const Text& replacement) {
  start = std::clamp<std::int64_t>(start, 0, length(text_));
  end = std::clamp<std::int64_t>(end, start, length(text_));
  if (!undo_.empty()) {
    // Recorded before the text changes, while the removed part can still be read. Replacing [2, 5)
    // of "abcdef" with "X" stores start 2, inserted length 1 and "cde". Without an open step the
    // edit is made but cannot be undone.
    undo_.back().edits.push_back(
        {start, length(replacement),
         text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))});
  }
  applyEdit(start, end, replacement);
}

// Changes the text without touching the history, which lets undo use it without recording its own
// edits. The range must already be clamped.
void FakeField::applyEdit(std::int64_t start, std::int64_t end, const Text& replacement) {
  const std::int64_t delta = length(replacement) - (end - start);
  text_.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), replacement);
  // A caret at or behind the end of the edit moves with the text: replacing [2, 5) by one
  // character takes a caret at 5 to 3. Typing at the caret also lands here, so the caret ends up
  // behind what was typed.
  if (caret_ >= end) {
    caret_ += delta;
  } else if (caret_ > start) {
    // A caret inside the replaced range has no place of its own any more and goes to the end of
    // the replacement.
    caret_ = start + length(replacement);
  }
  selectionStart_ = selectionEnd_ = caret_;
  for (auto& [turn, span] : turns_) {
    // An edit that only touches a span's edge does not widen it: at its start the span is pushed
    // along, at its end it stays. processAndInject widens the span itself when the turn types
    // more.
    if (end <= span.start) {
      span.start += delta;
      span.end += delta;
    } else if (start >= span.end) {
      continue;
    } else if (start >= span.start && end <= span.end) {
      // The edit lies wholly inside the turn, so the start holds and only the end moves.
      span.end += delta;
    } else {
      // The edit cut across the turn's text: where it lies is no longer
      // known.
      span.end = std::max(span.start, std::min(span.end + delta, length(text_)));
      span.disqualified = true;
    }
  }
}

void FakeField::typeAtCaret(const Text& text) { replace(selectionStart_, selectionEnd_, text); }

void FakeField::checkpoint() {
  // Keeps the caret from before the edits, which undo puts back after the text is restored.
  undo_.push_back({caret_, {}});
  if (undo_.size() > kUndoSteps) undo_.pop_front();
}

bool FakeField::undo() {
  if (undo_.empty()) return false;
  UndoStep last = std::move(undo_.back());
  undo_.pop_back();
  // Newest edit first, because each stored offset is true only for the text as it stood right
  // after that edit.
  for (auto edit = last.edits.rbegin(); edit != last.edits.rend(); ++edit) {
    applyEdit(edit->start, edit->start + edit->insertedLength, edit->removedText);
  }
  placeCaret(last.caret);
  return true;
}

FocusedTextInfo FakeField::read(std::optional<std::int64_t> before, std::optional<std::int64_t> after) const {
  FocusedTextInfoFields fields{};
  fields.focusKey = U"fake-field";
  fields.isTextField = true;
  fields.textPattern = true;
  fields.canSetSelection = true;
  fields.canReplaceSelection = true;
  fields.browserTextPattern = browserTextPattern;
  fields.caret = caret_;
  fields.selectionStart = selectionStart_;
  fields.selectionEnd = selectionEnd_;
  if (selectionEnd_ > selectionStart_) {
    fields.nativeSelectedText =
        text_.substr(static_cast<std::size_t>(selectionStart_), static_cast<std::size_t>(selectionEnd_ - selectionStart_));
  }
  if (!before && !after) {
    fields.text = text_;
    return FocusedTextInfo(std::move(fields));
  }
  // A side without a size counts as 0 once the other is given. With the caret at 10 in a field of
  // 12, a window of 4 each way gives [6, 12): slice offset 6, the end flag set and the start flag
  // not.
  const std::int64_t lo = std::max<std::int64_t>(0, caret_ - before.value_or(0));
  const std::int64_t hi = std::min<std::int64_t>(length(text_), caret_ + after.value_or(0));
  fields.text = text_.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
  fields.windowed = true;
  fields.textSliceStartOffset = lo;
  fields.textWindowClippedStart = lo == 0;
  fields.textWindowClippedEnd = hi == length(text_);
  return FocusedTextInfo(std::move(fields));
}

QCoro::Task<InjectionResult> FakeInjectionOrchestration::processAndInject(
    Text text, Text /*boundaryKind*/, Text commitId, List<Macro> /*macros*/, std::optional<SessionTurn> turn,
    List<std::int64_t> /*commandPositions*/) {
  // The field's turns are known by number alone.
  const std::optional<std::int64_t> turnOrder = turn ? std::optional(turn->order) : std::nullopt;
  const Text id = commitId.empty() ? Text(U"anon") : commitId;
  field_.calls.push_back("inject " + toUtf8(id) + " " + inQuotes(text));
  if (gate) co_await gate->wait();
  // Runs after the gate, so a held commit affects the turn tracking only when it is let through.
  if (turnOrder) trackTurnOrder(*turnOrder);
  if (failNextInjectWith) {
    InjectionResultFields failed{};
    failed.error = U"Injection failed";
    failed.failureReason = *std::exchange(failNextInjectWith, std::nullopt);
    // Creates the turn's entry if there is none yet, so that a later finalizeTurnReplace leaves
    // the field alone for a turn with a failed commit.
    if (turnOrder) field_.mutableTurns()[*turnOrder].disqualified = true;
    co_return InjectionResult(std::move(failed));
  }

  // One step for the whole commit: a single Ctrl+Z takes back all its pieces, including the line
  // breaks its commands added.
  field_.checkpoint();
  InjectionResultFields result{};
  std::vector<ExecutedVoiceCommand> executed;
  std::optional<std::int64_t> typedFrom;
  std::int64_t typedTo = 0;
  bool actionRan = false;
  for (const auto& piece : splitAtCommands(text)) {
    if (!piece.command) {
      const std::int64_t at = field_.selectionStart();
      const std::optional<char32_t> before =
          at > 0 ? std::optional(field_.text()[static_cast<std::size_t>(at - 1)]) : std::nullopt;
      const Text typed = withNormalSpacing(before, piece.text);
      field_.typeAtCaret(typed);
      // The turn's text starts after the space the spacing added.
      if (!typedFrom) typedFrom = at + (typed.size() > piece.text.size() ? 1 : 0);
      typedTo = at + length(typed);
      result.injectedText += typed;
      continue;
    }
    const auto& row = *piece.command;
    executed.push_back(ExecutedVoiceCommand({.trigger = Text(row.trigger), .action = row.action}));
    const Text& now = field_.text();
    switch (row.action) {
      case A::insertNewline: {
        const std::int64_t at = field_.selectionStart();
        const Text inserted(*row.replacement);
        field_.typeAtCaret(inserted);
        if (!typedFrom) typedFrom = at;
        typedTo = at + length(inserted);
        result.injectedText += inserted;
        break;
      }
      case A::moveCaretEnd:
        field_.placeCaret(length(now));
        break;
      case A::moveCaretStart:
        field_.placeCaret(0);
        break;
      case A::moveCaretLineStart:
        field_.placeCaret(lineStartBefore(now, field_.caret()));
        break;
      case A::moveCaretLineEnd:
        field_.placeCaret(lineEndAfter(now, field_.caret()));
        break;
      // Only moveCaretNextLine gets here, since fieldCommandRows lets no other action through.
      default: {
        // Next line: the start of the following line; at the end of the
        // last one a new line, without a blank left behind.
        const std::int64_t end = lineEndAfter(now, field_.caret());
        if (end < length(now)) {
          field_.placeCaret(end + 1);
        } else {
          // On the last line of "one  " kept is 3: the two blanks are replaced by the break and
          // the caret goes to 4.
          const std::int64_t kept = length(Text(withoutBlanks(now, false, true)));
          field_.replace(kept, end, U"\n");
          field_.placeCaret(kept + 1);
          // The break is not part of injectedText, so the edit log gets its position there
          // instead.
          editLog_.recordTypedBreak({.at = result.injectedText.size(), .text = "\n"});
        }
        break;
      }
    }
    // A line break command is not a caret action, so a turn that contains one can still be
    // replaced.
    if (isCaretAction(row.action)) actionRan = true;
  }
  if (turnOrder) {
    auto& span = field_.mutableTurns()[*turnOrder];
    // A turn seen for the first time has the empty default span, which must not be merged, or its
    // start at 0 would win in min(). Later commits widen the span: [0, 5) and a commit typed at
    // [5, 11) give [0, 11).
    const bool fresh = span.start == span.end && !span.disqualified;
    if (typedFrom) {
      span.start = fresh ? *typedFrom : std::min(span.start, *typedFrom);
      span.end = fresh ? typedTo : std::max(span.end, typedTo);
    }
    span.disqualified = span.disqualified || actionRan;
  }
  injectedCommitIds.push_back(id);
  result.commandsExecuted = List<ExecutedVoiceCommand>(std::move(executed));
  result.success = true;
  co_return InjectionResult(std::move(result));
}

void FakeInjectionOrchestration::trackTurnOrder(std::int64_t turnOrder) {
  // With a highest turn of 30, turn 25 counts as a late one and turn 24 as a new count, which
  // starts again from 24.
  if (highestTurn_ >= 0 && turnOrder < highestTurn_ - 5) {
    field_.calls.push_back("turn order regressed");
    field_.mutableTurns().clear();
    reconciledTurns_.clear();
    highestTurn_ = turnOrder;
    return;
  }
  highestTurn_ = std::max(highestTurn_, turnOrder);
  constexpr std::int64_t kTrackedTurns = 20;
  auto& turns = field_.mutableTurns();
  // lower_bound keeps the limit itself: with a highest turn of 30, turns below 10 go and turn 10
  // stays.
  turns.erase(turns.begin(), turns.lower_bound(highestTurn_ - kTrackedTurns));
  reconciledTurns_.erase(reconciledTurns_.begin(), reconciledTurns_.lower_bound(highestTurn_ - kTrackedTurns));
}

bool FakeInjectionOrchestration::dropLateCommitForReconciledTurn(const SessionTurn& turn, const Text& commitId) {
  const std::int64_t turnOrder = turn.order;
  field_.calls.push_back("late? " + std::to_string(turnOrder) + " " + toUtf8(commitId.empty() ? U"anon" : commitId));
  // Goes before the lookup, so that when the count starts again, a reused number is not taken for
  // the turn reconciled under it earlier.
  trackTurnOrder(turnOrder);
  return reconciledTurns_.contains(turnOrder);
}

QCoro::Task<Outcome<std::int64_t>> FakeInjectionOrchestration::finalizeTurnReplace(List<Macro> /*macros*/,
                                                                                      Text text, SessionTurn turn,
                                                                                      bool /*wordsOnly*/) {
  const std::int64_t turnOrder = turn.order;
  field_.calls.push_back("reconcile " + std::to_string(turnOrder) + " " + inQuotes(text));
  if (gate) co_await gate->wait();
  if (failNextReconcileWith) {
    co_return Outcome<std::int64_t>(
        makeFailure<TextAutomationFailure>(*std::exchange(failNextReconcileWith, std::nullopt)));
  }
  auto& turns = field_.mutableTurns();
  const auto found = turns.find(turnOrder);
  // An unknown, sealed or disqualified turn is a success with no change in length. It is not
  // marked as reconciled, so its late commits are not dropped.
  if (found == turns.end() || found->second.disqualified) co_return Outcome<std::int64_t>(std::int64_t{0});
  // A copy, because replace() below shifts the tracked span while the old offsets are still needed
  // for the new span and the returned difference.
  const FakeField::TurnSpan span = found->second;
  // The final keeps the blanks the turn's text has at either end: typed at
  // a line's start, the turn has no leading blank, whatever the final's
  // own spacing.
  const TextView live = TextView(field_.text()).substr(static_cast<std::size_t>(span.start),
                                                       static_cast<std::size_t>(span.end - span.start));
  const TextView liveWords = withoutBlanks(live, true, true);
  // If the turn holds only blanks, all of them count as leading, so none are added a second time
  // behind the final text.
  const std::size_t lead = liveWords.empty() ? live.size() : static_cast<std::size_t>(liveWords.data() - live.data());
  Text laid(live.substr(0, lead));
  // With " helo" live and "Hello." as the final, lead is 1 and the result is " Hello.", which
  // returns a growth of 2.
  laid += withoutBlanks(text, true, true);
  laid += live.substr(std::min(live.size(), lead + liveWords.size()));
  field_.checkpoint();
  field_.replace(span.start, span.end, laid);
  // The replaced turn keeps its new text as its span.
  turns[turnOrder] = {span.start, span.start + length(laid), false};
  // From here on dropLateCommitForReconciledTurn answers true for this turn, so its late words are
  // not typed again behind the final text.
  reconciledTurns_.insert(turnOrder);
  editLog_.setPendingReconciledTurn({turnOrder, toUtf8(laid)});
  co_return Outcome<std::int64_t>(length(laid) - (span.end - span.start));
}

void FakeInjectionOrchestration::sealTurn(const SessionTurn& turn) {
  const std::int64_t turnOrder = turn.order;
  field_.calls.push_back("seal " + std::to_string(turnOrder));
  // The text stays in the field; without its span the turn can no longer be replaced.
  field_.mutableTurns().erase(turnOrder);
}

QCoro::Task<RangeApplyResult> FakeRangeEditApplier::applyEdits(std::vector<RangeEdit> edits, FocusedTextInfo info,
                                                               Text label, RangeApplyOptions options) {
  const std::optional<RecentEditSource> source = options.source;
  field_.calls.push_back("apply " + toUtf8(label) + " " + std::to_string(edits.size()) + " edits" +
                         (source ? " " + std::string(memberName(*source)) : std::string()));
  labels.push_back(label);
  if (gate) co_await gate->wait();
  RangeApplyResult result;
  auto fail = [&](VerifiedRangeApplyFailureReason reason) {
    result.failureReason = reason;
    return result;
  };
  // The exchange clears the scripted failure, so it hits one call only.
  if (failNextWith) co_return fail(*std::exchange(failNextWith, std::nullopt));
  if (edits.empty()) co_return result;

  // Edits use offsets in the whole field while the read may be a window: a slice of 6 characters
  // from offset 6 covers [6, 12).
  const std::int64_t readFrom = info->sliceBase();
  const std::int64_t readTo = readFrom + length(info->text);
  std::vector<RangeEdit> kept;
  for (auto& edit : edits) {
    if (edit.start > edit.end) co_return fail(VerifiedRangeApplyFailureReason::invalidEditRange);
    // Outside the read, or no longer what the read showed: left out.
    if (edit.start < readFrom || edit.end > readTo) continue;
    if (info->textBetween(edit.start, edit.end) != edit.expectedText) continue;
    kept.push_back(std::move(edit));
  }
  // The kept edits were moved out one by one, but the vector has its old size, so this still tells
  // whether any were given. If only some are stale, the others are applied.
  if (!edits.empty() && kept.empty()) co_return fail(VerifiedRangeApplyFailureReason::staleExpectedText);
  // From the back of the field to the front, so that an edit never shifts the offsets of those
  // still to be made.
  std::ranges::sort(kept, [](const RangeEdit& a, const RangeEdit& b) { return a.start > b.start; });
  for (std::size_t i = 1; i < kept.size(); ++i) {
    // Neighbours may touch but not overlap: [2, 5) and [5, 7) pass, [2, 6) and [5, 7) fail the
    // whole call.
    if (kept[i].end > kept[i - 1].start) co_return fail(VerifiedRangeApplyFailureReason::invalidEditRange);
  }
  // The live field must still hold what each edit expects.
  for (const auto& edit : kept) {
    // The field may have changed since the read, for instance while the gate was closed. All edits
    // are checked before the first is written, so a mismatch leaves the field untouched.
    const Text& live = field_.text();
    if (edit.end > length(live) ||
        live.compare(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start),
                     edit.expectedText) != 0) {
      co_return fail(VerifiedRangeApplyFailureReason::staleExpectedText);
    }
  }
  if (!kept.empty()) field_.checkpoint();
  for (auto& edit : kept) {
    field_.replace(edit.start, edit.end, edit.replacement);
    result.delta += length(edit.replacement) - (edit.end - edit.start);
    // Moved only after its offsets and text have been used; the applied edits are therefore listed
    // from the back of the field to the front.
    result.appliedEdits.push_back(std::move(edit));
  }
  result.success = true;
  result.refreshedInfo = field_.read(std::nullopt, std::nullopt);
  co_return result;
}

QCoro::Task<std::optional<FocusedTextInfo>> FakeTextAutomation::getFocusedTextInfo(
    std::optional<std::int64_t> windowBefore, std::optional<std::int64_t> windowAfter) {
  field_.calls.push_back(windowBefore || windowAfter ? "read " + std::to_string(windowBefore.value_or(0)) + "/" +
                                                           std::to_string(windowAfter.value_or(0))
                                                     : std::string("read"));
  if (gate) co_await gate->wait();
  if (readFails) co_return std::nullopt;
  if (!windowBefore && !windowAfter && defaultWindow) co_return field_.read(defaultWindow, defaultWindow);
  // Read after the gate, so the result shows the field as it is when the call is let through, not
  // when it was made.
  co_return field_.read(windowBefore, windowAfter);
}

QCoro::Task<Outcome<Unit>> FakeTextAutomation::insertText(Text text) {
  field_.calls.push_back("insert " + inQuotes(text));
  if (gate) co_await gate->wait();
  if (writesFail) co_return Outcome<Unit>(makeFailure<TextAutomationFailure>("Insert text returned false"));
  field_.checkpoint();
  // Types the text as it is, without the spacing that processAndInject adds.
  field_.typeAtCaret(text);
  co_return Outcome<Unit>(Unit{});
}

QCoro::Task<Outcome<Unit>> FakeTextAutomation::moveCaretTo(std::int64_t offset) {
  field_.calls.push_back("caret " + std::to_string(offset));
  if (gate) co_await gate->wait();
  if (writesFail) co_return Outcome<Unit>(makeFailure<TextAutomationFailure>("Move caret returned false"));
  // No checkpoint: a caret move alone makes no undo step.
  field_.placeCaret(offset);
  co_return Outcome<Unit>(Unit{});
}

namespace {

std::string chordName(int virtualKey, bool ctrl, bool shift, bool alt) {
  return std::to_string(virtualKey) + (ctrl ? " ctrl" : "") + (shift ? " shift" : "") + (alt ? " alt" : "");
}

}  // namespace

QCoro::Task<Outcome<Unit>> FakeTextAutomation::simulateKeyPress(int virtualKey, bool ctrl, bool shift, bool alt) {
  field_.calls.push_back("key " + chordName(virtualKey, ctrl, shift, alt));
  if (gate) co_await gate->wait();
  if (writesFail) co_return Outcome<Unit>(makeFailure<TextAutomationFailure>("Simulate key press returned false"));
  // Chords with Alt are only recorded; they do not carry out a waiting paste either.
  if (!alt) press(virtualKey, ctrl, shift);
  co_return Outcome<Unit>(Unit{});
}

QCoro::Task<Outcome<Unit>> FakeTextAutomation::simulateKeyPressBatch(int virtualKey, int count, bool shift,
                                                                     bool ctrl) {
  field_.calls.push_back("keys " + chordName(virtualKey, ctrl, shift, false) + " x" + std::to_string(count));
  if (gate) co_await gate->wait();
  if (writesFail) co_return Outcome<Unit>(makeFailure<TextAutomationFailure>("Simulate key press returned false"));
  // One entry in the list of calls, but each press acts for itself: three backspaces make three
  // undo steps. Note that press() takes ctrl before shift, the other way round from this method.
  for (int i = 0; i < count; ++i) press(virtualKey, ctrl, shift);
  co_return Outcome<Unit>(Unit{});
}

void FakeTextAutomation::press(int virtualKey, bool ctrl, bool shift) {
  namespace vk = virtual_key;
  // The waiting paste is carried out before the new key, with the clipboard as it is now, so text
  // put there after Ctrl+V is what gets typed.
  if (std::exchange(pastePending_, false) && clipboard && !clipboard->empty()) {
    field_.checkpoint();
    field_.typeAtCaret(*clipboard);
  }
  // Read after the late paste, which may have moved the caret and replaced the selection.
  const std::int64_t caret = field_.caret();
  const bool selection = field_.selectionEnd() > field_.selectionStart();
  switch (virtualKey) {
    case vk::kZ:
      if (ctrl && !shift) field_.undo();
      return;
    case vk::kBackspace:
    case vk::kDelete:
      if (ctrl) return;
      // At the field's edge there is nothing to delete. Returning before the checkpoint keeps an
      // empty step out of the history, which would use up the next Ctrl+Z.
      if (!selection && (virtualKey == vk::kBackspace ? caret == 0 : caret == length(field_.text()))) return;
      field_.checkpoint();
      if (selection) {
        field_.typeAtCaret({});
      } else if (virtualKey == vk::kBackspace) {
        field_.replace(caret - 1, caret, {});
      } else {
        field_.replace(caret, caret + 1, {});
      }
      return;
    case 0x41:  // A
      if (ctrl && !shift) field_.select(0, length(field_.text()));
      return;
    case 0x43:  // C
      // Without a selection the clipboard keeps what it held.
      if (ctrl && !shift && selection) {
        clipboard = field_.text().substr(static_cast<std::size_t>(field_.selectionStart()),
                                         static_cast<std::size_t>(field_.selectionEnd() - field_.selectionStart()));
      }
      return;
    case 0x56:  // V
      if (ctrl && !shift && pasteFetchedLater) {
        pastePending_ = true;
      } else if (ctrl && !shift && clipboard && !clipboard->empty()) {
        field_.checkpoint();
        field_.typeAtCaret(*clipboard);
      }
      return;
    case vk::kEnter:
    case vk::kTab:
      if (ctrl) return;
      field_.checkpoint();
      field_.typeAtCaret(virtualKey == vk::kEnter ? U"\n" : U"\t");
      return;
    default:
      break;
  }
  if (shift && !ctrl && virtualKey == vk::kLeft) {
    // Extends the selection one character to the left of its start.
    const std::int64_t start = selection ? field_.selectionStart() : caret;
    field_.select(start - 1, selection ? field_.selectionEnd() : caret);
    return;
  }
  // Other shifted keys must not reach the plain caret moves below, which would collapse the
  // selection.
  if (shift) return;
  switch (virtualKey) {
    case vk::kLeft:
      field_.placeCaret(caret - 1);
      break;
    case vk::kRight:
      field_.placeCaret(caret + 1);
      break;
    case vk::kHome:
      field_.placeCaret(ctrl ? 0 : lineStartBefore(field_.text(), caret));
      break;
    case vk::kEnd:
      field_.placeCaret(ctrl ? length(field_.text()) : lineEndAfter(field_.text(), caret));
      break;
    default:
      break;
  }
}

}  // namespace app::test
