#include "app/injection/range_edit/caret_restore.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/injection/automation/text_automation.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/store/enums/enum_table.h"
#include "base/text_forms.h"

namespace app {

namespace {

std::string number(std::int64_t value) { return std::to_string(value); }
std::string number(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "none"; }
std::string flag(bool value) { return value ? "true" : "false"; }

// Host refusals are printed cut to the longest a host names.
constexpr std::size_t kLongestRefusal = 159;
std::string refusalOf(const Failure& failure) {
  std::string message = toUtf8(failure.message());
  if (message.size() > kLongestRefusal) message.resize(kLongestRefusal);
  return message;
}

bool isAsciiAlnum(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

std::int64_t sliceEnd(const FocusedTextInfo& read) {
  return read->sliceBase() + static_cast<std::int64_t>(read->text.size());
}

// Where the read's caret stands: the selection start when something is
// selected.
std::int64_t caretOf(const FocusedTextInfo& read) {
  return read->hasSelection() ? std::min(read->selectionStart, read->selectionEnd) : read->caret;
}

// The shape of the read text within `reach` characters of a document
// offset (how much of it the read holds there); for debug lines.
std::string nearby(const FocusedTextInfo& read, std::int64_t at, std::int64_t reach) {
  return base::text_shape(read->textBetween(at - reach, at + reach));
}

// Untouched word characters on both sides of x, after the edited range.
bool isMidToken(std::int64_t x, const std::optional<FocusedTextInfo>& read, const std::optional<OffsetRange>& edited) {
  if (!read || !edited || x <= edited->end) return false;
  const FocusedTextInfo& info = *read;
  if (x <= info->sliceBase() || x >= sliceEnd(info)) return false;
  const auto local = static_cast<std::size_t>(info->toLocalOffset(x));
  if (local == 0 || local >= info->text.size()) return false;
  return isAsciiAlnum(info->text[local - 1]) && isAsciiAlnum(info->text[local]);
}

// A blank line, or a line starting a list item ("•", "-", "*" or a number
// followed by ".", ")" or ":").
bool hasBlockBreak(TextView text) {
  Text unified;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r') {
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      unified.push_back(U'\n');
    } else {
      unified.push_back(text[i]);
    }
  }
  if (unified.find(U"\n\n") != Text::npos) return true;
  for (std::size_t at = unified.find(U'\n'); at != Text::npos; at = unified.find(U'\n', at + 1)) {
    std::size_t i = at + 1;
    while (i < unified.size() && isEcmaSpace(unified[i])) ++i;
    if (i >= unified.size()) break;
    const char32_t c = unified[i];
    if (c == U'•' || c == U'-' || c == U'*') return true;
    const std::size_t digits = i;
    while (i < unified.size() && unified[i] >= U'0' && unified[i] <= U'9') ++i;
    if (i > digits && i < unified.size() && (unified[i] == U'.' || unified[i] == U')' || unified[i] == U':')) {
      return true;
    }
  }
  return false;
}

// The live caret sits at the replacement's end and the predicted caret
// would jump over a block boundary into text the edit never touched.
bool liveAtEditEnd(const std::optional<std::int64_t>& live, std::int64_t target, const std::optional<OffsetRange>& edited,
                   const std::optional<FocusedTextInfo>& read) {
  if (!live || !edited) return false;
  const std::int64_t end = edited->end;
  if (std::llabs(*live - end) > 3 || end + 8 >= target) return false;
  if (!read) return true;
  const FocusedTextInfo& info = *read;
  if ((!info->windowed || info->textWindowClippedEnd) && target >= sliceEnd(info)) return false;
  if (info->windowed && (end < info->sliceBase() || target > sliceEnd(info))) return true;
  return hasBlockBreak(info->textBetween(end, target));
}

bool isPunctuationMark(char32_t c) {
  return c == U'.' || c == U',' || c == U';' || c == U':' || c == U'(' || c == U')' || c == U'{' || c == U'}' ||
         c == U'[' || c == U']';
}

}  // namespace

std::string caretRestoreModeName(CaretRestoreMode mode) { return "CaretRestoreMode." + std::string(memberName(mode)); }

std::int64_t mapThroughEdits(std::int64_t offset, const std::vector<RangeEdit>& edits) {
  std::int64_t delta = 0;
  for (const RangeEdit& edit : edits) {
    if (edit.end <= offset) {
      delta += static_cast<std::int64_t>(edit.replacement.size()) - (edit.end - edit.start);
    } else if (edit.start < offset) {
      return edit.start + delta + static_cast<std::int64_t>(edit.replacement.size());
    } else {
      break;
    }
  }
  return offset + delta;
}

OffsetRange mapThroughEdits(OffsetRange range, const std::vector<RangeEdit>& edits) {
  return {mapThroughEdits(range.start, edits), mapThroughEdits(range.end, edits)};
}

CaretRestore::CaretRestore(RangeSelection& selection) : selection_(selection) {}

QCoro::Task<CaretRestoreOutcome> CaretRestore::restoreCaretAfterEdits(CaretRestoreInput input) {
  const CaretRestoreOptions& options = input.options;
  const FocusedTextInfo& baseline = selection_.baseline();
  RangeApplyTags& tags = selection_.tags();
  refreshed_ = input.refreshed;
  if (!options.caret) co_return CaretRestoreOutcome{};
  const auto predict = [&](std::int64_t offset) {
    std::int64_t mapped = mapThroughEdits(offset, input.appliedEdits);
    if (input.liveEndOffset != 0 && mapped >= input.predictedEnd) mapped += input.liveEndOffset;
    if (options.caretMapper) mapped = options.caretMapper(input.refreshed, mapped, input.appliedEdits);
    return mapped;
  };
  const std::int64_t c = predict(*options.caret);
  const std::int64_t predicted = std::clamp(c, input.lo, std::max(input.lo, input.hi));
  std::optional<std::int64_t> baselineCaret;
  if (!baseline->hasSelection()) {
    baselineCaret = std::clamp(predict(baseline->caret), input.lo, std::max(input.lo, input.hi));
  }
  std::optional<std::int64_t> live;
  if (input.refreshed) live = (*input.refreshed)->caret;
  live_ = live;
  const std::optional<std::int64_t> editedEnd =
      input.editedRange ? std::optional<std::int64_t>(input.editedRange->end) : std::nullopt;

  if (options.preflightRisk) tags.risky = true;
  CaretRestoreMode mode = options.caretRestoreMode;
  if (tags.risky && !options.forcePredictedRestore && mode == CaretRestoreMode::auto_) {
    std::string risks = options.preflightRisk ? "preflight_risk" : "";
    for (const std::string& tag : tags.risk) risks += (risks.empty() ? "" : ",") + tag;
    selection_.warning("forcing predicted caret restore due to risky apply (risks=" + risks + ")");
  }
  if (options.forcePredictedRestore || (tags.risky && mode == CaretRestoreMode::auto_)) {
    mode = CaretRestoreMode::forcePredicted;
  }

  bool liveEndProtection = true;
  std::optional<std::int64_t> collapsedAt;
  if (mode == CaretRestoreMode::forcePredictedUnlessLiveAdvanced) {
    if (live && editedEnd && *live > *editedEnd + 3 && *live > predicted + 3) {
      mode = CaretRestoreMode::skipRestore;
      tags.addPath("live_caret_advanced_during_edit");
      selection_.info("leaving advanced live caret=" + number(*live) + " beyond editedEnd=" + number(*editedEnd) +
                      " instead of restoring stale predicted=" + number(predicted));
      if (input.refreshed && (*input.refreshed)->hasSelection()) {
        const FocusedTextInfo& read = *input.refreshed;
        const std::int64_t from = std::min(read->selectionStart, read->selectionEnd);
        const std::int64_t to = std::max(read->selectionStart, read->selectionEnd);
        if (from >= input.editedRange->start && from <= *editedEnd && to > *editedEnd) {
          const auto collapsed = co_await selection_.automation().collapseSelectionToEnd()();
          if (collapsed.ok()) {
            tags.addPath("advanced_live_selection_collapsed");
            collapsedAt = to;
          } else {
            tags.addPath("advanced_live_selection_collapse_failed");
            selection_.warning("could not collapse selection spanning the revised turn (failure=" +
                               refusalOf(collapsed.failure()) + ")");
          }
        }
      }
    } else {
      mode = CaretRestoreMode::forcePredicted;
      liveEndProtection = false;
    }
  }
  mode_ = mode;

  std::int64_t target = predicted;
  bool clamped = false;
  if (mode == CaretRestoreMode::forcePredicted && isMidToken(predicted, input.refreshed, input.editedRange)) {
    std::optional<std::int64_t> fallback;
    if (baselineCaret && predicted < *baselineCaret && !isMidToken(*baselineCaret, input.refreshed, input.editedRange)) {
      fallback = baselineCaret;
    } else if (editedEnd && *editedEnd < predicted) {
      fallback = editedEnd;
    }
    if (fallback && *fallback != predicted) {
      target = *fallback;
      clamped = true;
      selection_.warning("clamping forced predicted caret out of untouched mid-token text (predicted=" +
                         number(predicted) + ", fallback=" + number(*fallback) + ")");
      tags.addPath("forced_predicted_mid_token_clamped");
    }
  }
  selection_.debug("restore_mode=" + caretRestoreModeName(mode) + " (predicted=" + number(clamped ? target : c) +
                   ", live=" + number(live) + ", surface=" + std::string(baseline->surfaceKind()) + ")");

  std::int64_t final = target;
  switch (mode) {
    case CaretRestoreMode::skipRestore:
      final = collapsedAt ? *collapsedAt : live ? *live : target;
      selection_.debug("skipping explicit caret restore (predicted=" + number(target) + ", live=" + number(live) + ")");
      break;
    case CaretRestoreMode::forcePredicted:
      if (live && *live == target) {
        selection_.debug("caret already at predicted position " + number(target) + " — no move needed");
      } else if (liveEndProtection && !clamped && liveAtEditEnd(live, target, input.editedRange, input.refreshed)) {
        final = *live;
        selection_.warning("keeping live caret=" + number(*live) + " at edit end over predicted=" + number(target) +
                           " that jumps into untouched AFTER (editedEnd=" + number(editedEnd) + ")");
        tags.addPath("forced_predicted_rejected_live_at_edit_end");
        if (!input.refreshed) tags.addPath("forced_predicted_rejected_no_refresh_info");
      } else {
        final = (co_await restoreCaret(target, "force_predicted_restore")).value_or(target);
        selection_.debug("forced caret restore to predicted=" + number(final) + " (live was " + number(live) +
                         (clamped ? ", midTokenClamped=true" : "") + ")");
      }
      break;
    case CaretRestoreMode::preferLive:
      if (live) {
        const std::int64_t drift = std::llabs(*live - target);
        const std::int64_t cap = baseline->win32Edit ? 72 : baseline->valuePattern ? 56 : baseline->textPattern ? 24 : 40;
        // Hosts leave their caret at the end of the replacement they wrote.
        // Near that end a small drift is the host's imprecision, except
        // when the caret stands exactly there: then it is the host's caret,
        // not the user's, and kept it would end short of where the user
        // left it (one or two characters after a lengthened word).
        const bool atEnd = editedEnd && ((std::llabs(*live - *editedEnd) <= 3 && drift >= 3) ||
                                         (*live == *editedEnd && drift > 0));
        if (drift >= cap || atEnd) {
          final = (co_await restoreCaret(target, "prefer_live_drift_cap")).value_or(target);
          selection_.warning("live caret drift " + number(drift) + " exceeded cap " + number(cap) +
                             " in preferLive mode — restoring to predicted " + number(final) +
                             " (postReplacementCaret=" + number(*live) + (atEnd ? ", atReplacementEndpoint=true" : "") +
                             ")");
        } else {
          final = *live;
          selection_.debug("preserving live caret due to restore mode (live=" + number(*live) + ", predicted=" +
                           number(target) + ", drift=" + number(drift) + ", cap=" + number(cap) + ")");
        }
        break;
      }
      [[fallthrough]];
    case CaretRestoreMode::auto_:
    case CaretRestoreMode::forcePredictedUnlessLiveAdvanced: {
      const std::int64_t trustWithin = baseline->win32Edit ? 32 : 12;
      if (baseline->textPattern && !baseline->valuePattern && input.refreshed && live &&
          std::llabs(caretOf(*input.refreshed) - target) > trustWithin) {
        final = *live;
        selection_.debug("preserving verified live caret " + number(*live) +
                         " instead of predicted offset after Word/text-pattern edit");
      } else if (live && *live == target) {
        selection_.debug("caret already at expected position " + number(target) +
                         " — skipping moveCaretTo to avoid table drift");
      } else {
        co_await selection_.automation().moveCaretTo(target)();
      }
      break;
    }
  }

  const bool verify = options.verifyCaretRestore || mode == CaretRestoreMode::forcePredicted;
  std::optional<FocusedTextInfo> verification;
  std::int64_t position = final;
  const auto rollBack = [&](std::int64_t to) -> QCoro::Task<CaretRestoreOutcome> {
    co_await selection_.automation().setSelection(to, to)();
    tags.addPath("caret_rollback_to_live");
    co_return CaretRestoreOutcome{.verificationFailed = true, .caret = to};
  };
  if (verify) {
    verification = co_await verifyRestore(final, "caret");
    if (!verification) {
      const std::int64_t to = live.value_or(final);
      selection_.warning("caret restore verification unavailable (expected=" + number(final) +
                         ", rolling back to live=" + number(to) + ")");
      co_return co_await rollBack(to);
    }
    const FocusedTextInfo& read = *verification;
    const std::int64_t tolerance = baseline->win32Edit ? 20 : baseline->valuePattern ? 14 : 12;
    const std::int64_t actual = caretOf(read);
    const bool insideEdited = [&](std::int64_t x) {
      return input.editedRange && x >= input.editedRange->start && x <= input.editedRange->end;
    }(final);
    const bool actualInside = input.editedRange && actual >= input.editedRange->start && actual <= input.editedRange->end;
    if (read->hasSelection() || std::llabs(actual - final) > tolerance || (!insideEdited && actualInside)) {
      const std::int64_t to = live.value_or(actual);
      selection_.warning("caret restore verification failed (expected=" + number(final) + ", actual=" +
                         number(actual) + ", rolling back to live=" + number(to) + ")");
      co_return co_await rollBack(to);
    }
    position = actual;
  } else if (input.refreshed) {
    selection_.debug("restore_verified (caret) — expected=" + number(final) + ", actual=" + number(final) +
                     ", drift=0, nearby=" + nearby(*input.refreshed, final, 20));
  } else {
    selection_.debug("restore_unknown (caret) — no cached info available for lightweight verify");
  }

  if (mode == CaretRestoreMode::forcePredicted && tags.risky &&
      isMidToken(position, verification ? verification : input.refreshed, input.editedRange)) {
    const std::int64_t to = live.value_or(position);
    selection_.warning("forced predicted caret landed inside untouched token (caret=" + number(position) +
                       ") — rolling back to live=" + number(to) + " and keeping edit");
    co_await selection_.automation().setSelection(to, to)();
    tags.addPath("forced_predicted_mid_token_rejected");
    tags.addPath("caret_rollback_to_live");
    position = to;
  }

  if (options.maxBackwardCaretRestore && target - position > *options.maxBackwardCaretRestore) {
    selection_.warning("clamping backward caret restore (predicted=" + number(target) + ", restored=" +
                       number(position) + ", backward=" + number(target - position) +
                       ", max=" + number(*options.maxBackwardCaretRestore) + ")");
    position = (co_await restoreCaret(target, "backward_restore_clamp")).value_or(target);
    tags.addPath("backward_caret_restore_clamped");
  }

  if (tags.risky) {
    tags.addPath("risky_caret_spot_check");
    const auto checked = co_await riskyCaretSpotCheck(input.editedRange, position, verification);
    if (!checked) {
      tags.addPath("risky_caret_spot_check_failed");
      if (verify) co_return CaretRestoreOutcome{.verificationFailed = true, .caret = position};
    } else {
      tags.addPath("risky_caret_spot_check_passed");
      position = caretOf(*checked);
    }
  }
  co_return CaretRestoreOutcome{.verificationFailed = false, .caret = position};
}

QCoro::Task<std::optional<std::int64_t>> CaretRestore::restoreCaret(std::int64_t target, std::string reason) {
  const auto moved = co_await selection_.automation().setSelection(target, target)();
  if (moved.ok()) co_return std::nullopt;
  selection_.warning("tier1 setSelection(" + number(target) + ") failed (reason=" + reason +
                     ", failure=" + refusalOf(moved.failure()) + ") — trying text-anchored");
  const bool fromRefreshed = refreshed_.has_value();
  const FocusedTextInfo& source = fromRefreshed ? *refreshed_ : selection_.baseline();
  const std::int64_t index = source->toLocalOffset(target);
  const auto length = static_cast<std::int64_t>(source->text.size());
  if (index <= 0 || source->text.empty()) {
    selection_.warning("tier2 anchor extraction returned null (target=" + number(target) + ", sourceLen=" +
                       number(length) + ", globalStart=" + number(source->sliceBase()) +
                       ", globalEnd=" + number(source->sliceBase() + length) + ")");
  } else {
    const std::int64_t from = std::max<std::int64_t>(index - 32, 0);
    const Text anchor = source->text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(index - from));
    const std::int64_t anchorStart = source->toDocumentOffset(from);
    selection_.debug("tier2 anchor extracted (text=" + base::text_shape(anchor) + ", len=" + number(std::ssize(anchor)) +
                     ", globalStart=" + number(anchorStart) + ", source=" + (fromRefreshed ? "refreshed" : "initial") +
                     ", windowed=" + flag(source->windowed) + ", sliceStart=" + number(source->textSliceStartOffset) +
                     ")");
    if (co_await textAnchoredRestore(anchor, anchorStart, target, "tier2", reason)) co_return std::nullopt;
    if (anchor.size() > 16) {
      const Text shorter = anchor.substr(anchor.size() - 16);
      const std::int64_t shorterStart = anchorStart + static_cast<std::int64_t>(anchor.size()) - 16;
      selection_.debug("tier2b retrying with shorter anchor (text=" + base::text_shape(shorter) +
                       ", len=16, globalStart=" + number(shorterStart) + ")");
      if (co_await textAnchoredRestore(shorter, shorterStart, target, "tier2b", reason)) co_return std::nullopt;
    }
  }
  const std::int64_t retained = live_.value_or(target);
  selection_.tags().addPath("caret_restore_soft_failed");
  selection_.warning("all caret restore tiers exhausted — soft-failing (target=" + number(target) + ", retained=" +
                     number(retained) + ", mode=" + caretRestoreModeName(mode_) + ", reason=" + reason +
                     ", liveBefore=" + number(live_) + ", surface=" +
                     std::string(selection_.baseline()->surfaceKind()) + ")");
  co_return retained;
}

QCoro::Task<bool> CaretRestore::textAnchoredRestore(Text anchor, std::int64_t anchorStart, std::int64_t target,
                                                    std::string tier, std::string reason) {
  const auto length = static_cast<std::int64_t>(anchor.size());
  SelectionByTextQuery query{.text = std::move(anchor), .start = anchorStart, .windowBefore = 4096, .windowAfter = 4096};
  const auto reply = co_await selection_.automation().setSelectionByText(std::move(query))();
  const std::string strategy = reply.ok() ? std::string(memberName(reply.value()->strategy)) : "failure";
  if (reply.ok() && reply.value()->selected) {
    const auto collapsed = co_await selection_.automation().collapseSelectionToEnd()();
    if (collapsed.ok()) {
      selection_.tags().addPath("caret_restore_text_anchored");
      selection_.info("caret restored via " + tier + " (target=" + number(target) + ", anchorLen=" + number(length) +
                      ", strategy=" + strategy + ", reason=" + reason + ")");
      co_return true;
    }
    selection_.warning(tier + " collapseSelectionToEnd failed (failure=" + refusalOf(collapsed.failure()) +
                       ", reason=" + reason + ")");
    co_return false;
  }
  selection_.warning(tier + " setSelectionByText failed (anchorLen=" + number(length) + ", start=" +
                     number(anchorStart) + ", strategy=" + strategy + ", reason=" + reason + ")");
  co_return false;
}

QCoro::Task<std::optional<FocusedTextInfo>> CaretRestore::verifyRestore(std::int64_t position, std::string reason,
                                                                        std::optional<Text> expectedText) {
  const std::int64_t span = std::max<std::int64_t>(expectedText ? std::ssize(*expectedText) : 0, 1);
  const auto read = co_await selection_.rereadRange(position, position + span);
  if (!read) {
    selection_.debug("restore_unknown (" + reason + ") — unable to read text info after restore");
    co_return std::nullopt;
  }
  const std::int64_t actual = caretOf(*read);
  const std::int64_t drift = std::llabs(actual - position);
  std::string line = std::string(drift > 4 ? "restore_drift" : "restore_verified") + " (" + reason +
                     ") — expected=" + number(position) + ", actual=" + number(actual) + ", drift=" + number(drift) +
                     ", nearby=" + nearby(*read, actual, 20);
  if (expectedText) line += ", expectedText=" + base::text_shape(*expectedText);
  selection_.debug(line);
  co_return read;
}

QCoro::Task<std::optional<FocusedTextInfo>> CaretRestore::riskyCaretSpotCheck(std::optional<OffsetRange> editedRange,
                                                                              std::int64_t position,
                                                                              std::optional<FocusedTextInfo> knownRead) {
  const std::int64_t from = std::max<std::int64_t>(position - 24, 0);
  const std::int64_t to = position + 24;
  std::optional<FocusedTextInfo> read;
  if (knownRead && (!(*knownRead)->windowed || ((*knownRead)->sliceBase() <= from && sliceEnd(*knownRead) >= to))) {
    selection_.debug("risky caret spot check reusing prior read (expected=" + number(position) + ", span=" +
                     number(from) + "-" + number(to) + ")");
    read = knownRead;
  } else {
    read = co_await selection_.rereadRange(from, to, 24);
  }
  if (!read) {
    selection_.warning("risky caret spot check unavailable (expected=" + number(position) + ")");
    co_return std::nullopt;
  }
  const FocusedTextInfo& info = *read;
  const std::int64_t actual = caretOf(info);
  const std::int64_t drift = std::llabs(actual - position);
  const auto local = static_cast<std::size_t>(info->toLocalOffset(position));
  const bool punctuationAdjacent = (local > 0 && isPunctuationMark(info->text[local - 1])) ||
                                   (local < info->text.size() && isPunctuationMark(info->text[local]));
  const bool stranded = editedRange && std::llabs(actual - editedRange->end) <= 1 && drift > 0;
  const std::int64_t tolerance = punctuationAdjacent || stranded ? 0 : 1;
  if (drift <= tolerance && !stranded) co_return read;
  selection_.warning("risky caret spot check drift detected (expected=" + number(position) + ", actual=" +
                     number(actual) + ", drift=" + number(drift) + ", tolerance=" + number(tolerance) +
                     ", punctuationAdjacent=" + flag(punctuationAdjacent) + ", strandedAtEditEnd=" + flag(stranded) +
                     ")");
  co_await selection_.automation().setSelection(position, position)();
  const auto again = co_await selection_.rereadRange(from, to, 24);
  if (!again) {
    selection_.warning("risky caret correction verification unavailable (expected=" + number(position) + ")");
    co_return std::nullopt;
  }
  const std::int64_t corrected = caretOf(*again);
  const std::int64_t newDrift = std::llabs(corrected - position);
  if (newDrift <= tolerance) {
    selection_.warning("corrected risky caret drift (expected=" + number(position) + ", actual=" + number(corrected) +
                       ")");
    co_return again;
  }
  selection_.warning("risky caret correction failed (expected=" + number(position) + ", actual=" + number(corrected) +
                     ", drift=" + number(newDrift) + ")");
  co_return std::nullopt;
}

}  // namespace app
