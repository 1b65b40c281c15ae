#include "app/injection/range_edit/range_selection.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/transcript/ecma_text.h"
#include "base/text_forms.h"

namespace app {

namespace {

std::string number(std::int64_t value) { return std::to_string(value); }
std::string flag(bool value) { return value ? "true" : "false"; }
// Appended piece by piece: a literal put in front of a temporary string
// trips g++ 12's false overflow warnings at -O3.
std::string range(std::int64_t start, std::int64_t end) {
  std::string text = "[";
  text += number(start);
  text += ',';
  text += number(end);
  text += ']';
  return text;
}
std::string lengthOf(TextView text) { return number(static_cast<std::int64_t>(text.size())) + " chars"; }

// A search for the edit's expected text from `start`, `window` characters
// each side, carrying the anchor the caller knows.
SelectionByTextQuery textQuery(const RangeEdit& edit, std::int64_t start, std::int64_t window,
                               const SelectionAnchor& anchor) {
  return {.text = edit.expectedText,
          .start = start,
          .windowBefore = window,
          .windowAfter = window,
          .targetStart = anchor.targetStart,
          .targetEnd = anchor.targetEnd,
          .anchorLedgerStart = anchor.anchorLedgerStart,
          .anchorText = anchor.anchorText};
}

bool isDroppedMark(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || c == 0x2060 ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c == 0xFFFC;
}

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The text without a leading list number: white space, digits, one of
// ".):," and white space.
TextView withoutListNumber(TextView text) {
  std::size_t i = 0;
  while (i < text.size() && isEcmaSpace(text[i])) ++i;
  const std::size_t digits = i;
  while (i < text.size() && isAsciiDigit(text[i])) ++i;
  if (i == digits) return text;
  if (i < text.size() && (text[i] == U'.' || text[i] == U')' || text[i] == U':' || text[i] == U',')) ++i;
  while (i < text.size() && isEcmaSpace(text[i])) ++i;
  return text.substr(i);
}

TextView withoutTrailingLineFeeds(TextView text) {
  while (!text.empty() && text.back() == U'\n') text.remove_suffix(1);
  return text;
}

// The selection's ends in ascending order (a reversed selection counts
// the same).
OffsetRange selectionOf(const FocusedTextInfo& info) {
  return {std::min(info->selectionStart, info->selectionEnd), std::max(info->selectionStart, info->selectionEnd)};
}

std::optional<Text> nativeText(const FocusedTextInfo& info) { return info->nativeSelectedText; }

// What the host said when it refused deterministically, from the refusal's
// marker up to the next colon and never longer than the longest refusal a
// host names; empty when the message carries neither marker.
constexpr std::size_t kLongestRefusal = 159;
std::string deterministicRefusal(const std::string& message) {
  for (const std::string_view marker : {std::string_view("block-boundary snap"), std::string_view("selection text mismatch")}) {
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) continue;
    std::string refusal = message.substr(at, std::min(message.find(':', at), message.size()) - at);
    if (refusal.size() > kLongestRefusal) refusal.resize(kLongestRefusal);
    return refusal;
  }
  return {};
}

std::string wireName(SelectionByTextStrategy strategy) { return std::string(wireText(strategy)); }

std::string detailOf(const SelectionByTextResult& result) {
  return result->detail && !result->detail->empty() ? toUtf8(*result->detail) : "none";
}

}  // namespace

std::vector<std::string> RangeApplyTags::sorted() const {
  std::set<std::string> all = risk;
  all.insert(path.begin(), path.end());
  return {all.begin(), all.end()};
}

NormalisedText normaliseWithOffsets(TextView text) {
  // Written through raw buffers sized for the worst case and cut after:
  // reads of several thousand characters go through here per recovery.
  NormalisedText out;
  out.text.resize(text.size());
  out.offsets.resize(text.size() + 1);
  char32_t* kept = out.text.data();
  std::int64_t* offsets = out.offsets.data();
  std::size_t count = 0;
  offsets[0] = 0;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    char32_t c = text[i];
    if (isDroppedMark(c)) continue;
    if (c == U'\r') {
      if (i + 1 < size && text[i + 1] == U'\n') ++i;
      c = U'\n';
    } else if (c == 0x2028 || c == 0x2029) {
      c = U'\n';
    }
    kept[count] = c;
    offsets[++count] = static_cast<std::int64_t>(i + 1);
  }
  out.text.resize(count);
  out.offsets.resize(count + 1);
  return out;
}

Text normaliseForCompare(TextView text) { return normaliseWithOffsets(text).text; }

Text normaliseCollapsed(TextView text) {
  Text out;
  bool gap = false;
  for (const char32_t c : text) {
    if (isDroppedMark(c)) continue;
    if (isTrimSpace(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out.push_back(U' ');
    gap = false;
    out.push_back(c);
  }
  return out;
}

std::int64_t offsetMapAt(const std::vector<std::int64_t>& offsets, std::int64_t index) {
  if (offsets.empty()) return 0;
  return offsets[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, std::ssize(offsets) - 1))];
}

bool textsEqual(const std::optional<Text>& actual, TextView expected) {
  if (!actual) return false;
  const Text a = normaliseForCompare(*actual);
  const Text e = normaliseForCompare(expected);
  if (a == e) return true;
  const TextView strippedActual = withoutTrailingLineFeeds(a);
  return !strippedActual.empty() && strippedActual == withoutTrailingLineFeeds(e);
}

std::optional<NearbyMatch> nearbyNormalisedMatch(std::int64_t start, TextView needle, const FocusedTextInfo& info,
                                                 std::int64_t maxDistance) {
  const Text n = normaliseForCompare(needle);
  if (n.empty()) return std::nullopt;
  const NormalisedText t = normaliseWithOffsets(info->text);
  const std::int64_t local = info->toLocalOffset(start);
  const auto past = std::upper_bound(t.offsets.begin(), t.offsets.end(), local);
  const std::int64_t p = std::max<std::int64_t>(past - t.offsets.begin() - 1, 0);
  std::optional<std::int64_t> best;
  std::int64_t bestDistance = 0;
  bool ambiguous = false;
  for (std::size_t j = t.text.find(n); j != Text::npos; j = t.text.find(n, j + 1)) {
    const std::int64_t distance = std::llabs(static_cast<std::int64_t>(j) - p);
    if (!best || distance < bestDistance) {
      best = static_cast<std::int64_t>(j);
      bestDistance = distance;
      ambiguous = false;
    } else if (distance == bestDistance) {
      ambiguous = true;
    }
    // Occurrences only move away from p once past it.
    if (static_cast<std::int64_t>(j) > p && distance > bestDistance) break;
  }
  if (!best || ambiguous || bestDistance > maxDistance) return std::nullopt;
  const std::int64_t end = *best + static_cast<std::int64_t>(n.size());
  return NearbyMatch{info->toDocumentOffset(offsetMapAt(t.offsets, *best)),
                     info->toDocumentOffset(offsetMapAt(t.offsets, end)), bestDistance};
}

bool selectionMatches(const RangeEdit& edit, const FocusedTextInfo& info, std::int64_t tolerance,
                      std::optional<OffsetRange> askedFor) {
  const OffsetRange selection = selectionOf(info);
  if (selection.start == selection.end) return false;
  const std::optional<Text> selected = info->textBetween(selection.start, selection.end);
  const std::optional<Text> native = nativeText(info);
  if (std::llabs(selection.start - edit.start) <= tolerance && std::llabs(selection.end - edit.end) <= tolerance &&
      (textsEqual(selected, edit.expectedText) || textsEqual(native, edit.expectedText))) {
    return true;
  }
  if (edit.expectedText.empty() || !native) return false;
  // The host's own selected text counts only near the range asked for: the
  // same words elsewhere in the note ("the", a repeated drug name) would
  // otherwise pass, and the edit would overwrite that other occurrence.
  const OffsetRange asked = askedFor.value_or(OffsetRange{edit.start, edit.end});
  if (std::llabs(selection.start - asked.start) > kNearbyMatchReach ||
      std::llabs(selection.end - asked.end) > kNearbyMatchReach) {
    return false;
  }
  return textsEqual(native, edit.expectedText) || textsEqual(Text(withoutListNumber(*native)), edit.expectedText);
}

bool exactSelectionMatches(const RangeEdit& edit, const FocusedTextInfo& info) {
  const OffsetRange selection = selectionOf(info);
  if (selection.start == selection.end || selection.start != edit.start || selection.end != edit.end) return false;
  return textsEqual(info->textBetween(selection.start, selection.end), edit.expectedText) ||
         textsEqual(nativeText(info), edit.expectedText);
}

std::int64_t detectSelectionShift(const RangeEdit& edit, const FocusedTextInfo& info) {
  const OffsetRange selection = selectionOf(info);
  const std::int64_t d = selection.start - edit.start;
  if (d < 1 || d > kNearbyMatchReach) return 0;
  const Text shown = info->nativeSelectedText && !info->nativeSelectedText->empty()
                         ? *info->nativeSelectedText
                         : info->textBetween(selection.start, selection.end);
  if (shown.empty()) return 0;
  const Text q = normaliseCollapsed(edit.expectedText);
  const Text r = normaliseCollapsed(shown);
  const auto qLength = static_cast<std::int64_t>(q.size());
  if (d >= qLength || r.empty()) return 0;
  const std::int64_t k = std::min(qLength - d, static_cast<std::int64_t>(r.size()));
  if (k <= 3) return 0;
  return TextView(q).substr(static_cast<std::size_t>(d), static_cast<std::size_t>(k)) ==
                 TextView(r).substr(0, static_cast<std::size_t>(k))
             ? d
             : 0;
}

bool isShortStructured(const RangeEdit& edit) {
  const TextView trimmed = trimSpace(edit.expectedText);
  if (trimmed.empty() || trimmed.size() > 12) return false;
  bool digit = false;
  for (const char32_t c : trimmed) {
    if (isAsciiDigit(c)) {
      digit = true;
    } else if (c != U'.' && c != U'/' && c != U':' && c != U'+' && c != U'-') {
      return false;
    }
  }
  return digit;
}

std::vector<std::string> strategyTags(const SelectionByTextResult& result) {
  std::vector<std::string> tags{"text_selection_strategy_" + wireName(result->strategy)};
  if (result->windowWidened) tags.emplace_back("text_selection_window_widened");
  if (result->offsetFallbackUsed) tags.emplace_back("text_selection_offset_fallback");
  if (result->usedWin32Fallback) tags.emplace_back("text_selection_win32_fallback");
  if (result->markerAdjusted) tags.emplace_back("text_selection_marker_adjusted");
  if (result->risky) tags.emplace_back("text_selection_native_risky");
  if (!result->exactTextVerified) tags.emplace_back("text_selection_not_exact");
  return tags;
}

RangeSelection::RangeSelection(Dependencies deps, Scope scope) : deps_(deps), scope_(std::move(scope)) {}

QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::rereadRange(std::int64_t start, std::int64_t end,
                                                                        std::int64_t contextChars) const {
  const auto read =
      co_await deps_.automation.readFocusedSnapshot(targetWindowRequest(start, end, {.contextChars = contextChars}))();
  if (!read.ok() || !read.value()) co_return std::nullopt;
  co_return (*read.value())->info;
}

QCoro::Task<bool> RangeSelection::selectRange(RangeEdit edit) {
  const std::string at = range(edit.start, edit.end);
  const bool browser = !edit.expectedText.empty() && scope_.baseline->browserTextPattern && scope_.baseline->textPattern;
  if (!edit.expectedText.empty() && !browser) {
    const TextSelectionOutcome outcome = co_await selectByText(edit);
    if (outcome.abort) co_return false;
    if (outcome.selected) {
      tags().addPath("selection_path_text_selection");
      co_return true;
    }
  }
  if (browser) {
    tags().addPath("selection_path_browser_exact_text");
    debug("using exact-text positional selection as primary path for browser surface " + at + " (expected=" +
          base::text_shape(edit.expectedText) + ", windowed=" + flag(scope_.baseline->windowed) +
          ", preciseOffsets=" + flag(scope_.baseline->preciseOffsets) + ")");
  } else {
    tags().addRisk("positional_selection_fallback");
    tags().addPath("selection_path_positional_fallback");
    tags().risky = true;
    warning("falling back to positional selection for " + at + " (expected=" + lengthOf(edit.expectedText) + ")");
  }
  std::optional<Text> expected;
  if (!edit.expectedText.empty()) expected = edit.expectedText;
  const auto selected = co_await deps_.automation.setSelection(edit.start, edit.end, expected)();
  bool verified = false;
  if (!selected.ok()) {
    const std::string refusal = deterministicRefusal(toUtf8(selected.failure().message()));
    if (!refusal.empty()) {
      warning("host would not select " + at + " as requested (\"" + refusal +
              "\") — deterministic, skipping selection recovery");
      co_return false;
    }
    const auto recovered = co_await verifySelection(edit, std::nullopt);
    if (recovered) {
      const OffsetRange selection = selectionOf(*recovered);
      warning("setSelection returned false for " + at + " but verification recovered selection (sel=" +
              number(selection.start) + "-" + number(selection.end) + ")");
      co_return true;
    }
    warning("setSelection failed for " + at);
  } else {
    verified = (co_await verifySelection(edit, scope_.anchor)).has_value();
  }
  if (verified) co_return true;
  if (!browser) co_return false;
  tags().addRisk("browser_exact_text_selection_unverified");
  warning("exact-text positional selection did not verify for browser surface " + at +
          " (expected=" + lengthOf(edit.expectedText) + ") — trying setSelectionByText recovery");
  const TextSelectionOutcome recovery = co_await selectByText(edit);
  if (recovery.abort || !recovery.selected) co_return false;
  tags().addPath("selection_path_text_selection_recovery");
  co_return true;
}

QCoro::Task<TextSelectionOutcome> RangeSelection::selectByText(RangeEdit edit) {
  TextSelectionOutcome outcome;
  if (edit.expectedText.empty()) co_return outcome;
  const std::string at = range(edit.start, edit.end);
  const auto note = [&](bool risk, std::string tag) {
    (risk ? outcome.riskTags : outcome.pathTags).push_back(tag);
    if (risk) {
      tags().addRisk(std::move(tag));
    } else {
      tags().addPath(std::move(tag));
    }
  };
  const auto markRisky = [&] {
    outcome.risky = true;
    tags().risky = true;
  };
  SelectionByTextQuery query = textQuery(edit, edit.start, 4096, scope_.anchor);
  const auto reply = co_await deps_.automation.setSelectionByText(std::move(query))();
  if (!reply.ok() || !reply.value()->selected) {
    if (!reply.ok()) {
      note(true, "text_selection_transport_failed");
    } else {
      const SelectionByTextResult& result = reply.value();
      note(true, "text_selection_false");
      for (std::string& tag : strategyTags(result)) note(true, std::move(tag));
      warning("setSelectionByText returned false for " + at + " (expected=" + lengthOf(edit.expectedText) +
              ", strategy=" + wireName(result->strategy) + ", detail=" + detailOf(result) + ")");
      if (result->strategy == SelectionByTextStrategy::none) note(false, "text_selection_native_exhausted");
    }
    markRisky();
    const auto recovered = co_await verifySelection(edit, scope_.anchor);
    if (recovered) {
      const OffsetRange selection = selectionOf(*recovered);
      warning("setSelectionByText returned false for " + at + " but verification recovered selection (sel=" +
              number(selection.start) + "-" + number(selection.end) + ")");
      outcome.selected = true;
    }
    co_return outcome;
  }
  const SelectionByTextResult& result = reply.value();
  const bool clean = !result->offsetFallbackUsed && !result->usedWin32Fallback &&
                     (result->exactTextVerified || (!result->risky && !result->windowWidened));
  if (clean) {
    outcome.selected = true;
    co_return outcome;
  }
  for (std::string& tag : strategyTags(result)) note(true, std::move(tag));
  warning("setSelectionByText succeeded via risky path for " + at + " (strategy=" + wireName(result->strategy) +
          ", widened=" + flag(result->windowWidened) + ", offsetFallback=" + flag(result->offsetFallbackUsed) +
          ", detail=" + detailOf(result) + ")");
  note(false, "risky_selection_spot_check");
  markRisky();
  if (!(co_await riskySelectionSpotCheck(edit))) {
    note(false, "risky_selection_spot_check_failed");
    warning("risky selection spot check failed for " + at + " — aborting edit (fail-closed)");
    outcome.abort = true;
    co_return outcome;
  }
  note(false, "risky_selection_spot_check_passed");
  outcome.selected = true;
  co_return outcome;
}

QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::verifySelection(RangeEdit edit,
                                                                            std::optional<SelectionAnchor> anchor) {
  const std::string at = range(edit.start, edit.end);
  const auto info = co_await rereadRange(edit.start, edit.end);
  if (!info) {
    warning("unable to refresh focused text info for " + at + " verification");
    co_return std::nullopt;
  }
  if (selectionMatches(edit, *info, 0)) co_return co_await shortStructuredStability(edit, *info, 0, std::nullopt);
  if (edit.expectedText.empty()) {
    warning("selection verification failed for " + at + " and no expected text was available");
    co_return std::nullopt;
  }
  const std::int64_t tolerance = isShortStructured(edit) ? 0 : kNearbyMatchReach;
  const SelectionAnchor given = anchor.value_or(SelectionAnchor{});
  SelectionByTextQuery query = textQuery(edit, std::max<std::int64_t>(edit.start - 128, 0), 4096, given);
  const auto reply = co_await deps_.automation.setSelectionByText(std::move(query))();
  if (!reply.ok() || !reply.value()->selected) {
    warning("text-anchored selection fallback failed for " + at + " (result=" +
            (reply.ok() ? "false" : "transport_failure") +
            ", strategy=" + (reply.ok() ? wireName(reply.value()->strategy) : "none") +
            ", detail=" + (reply.ok() ? detailOf(reply.value()) : "none") + ")");
    co_return co_await revalidationWindow(edit, tolerance, std::nullopt);
  }
  const auto second = co_await rereadRange(edit.start, edit.end);
  if (second && selectionMatches(edit, *second, tolerance)) {
    co_return co_await shortStructuredStability(edit, *second, tolerance, std::nullopt);
  }
  if (second) {
    if (auto recovered = co_await browserRecovery(edit, *second, tolerance)) co_return recovered;
  }
  if (auto recovered = co_await revalidationWindow(edit, tolerance, anchor)) co_return recovered;
  std::string state = "no focused text info";
  if (second) {
    const OffsetRange selection = selectionOf(*second);
    state = "sel=" + number(selection.start) + "-" + number(selection.end) +
            ", selected=" + lengthOf((*second)->textBetween(selection.start, selection.end)) +
            ", native=" + lengthOf((*second)->nativeSelectedText.value_or(Text()));
  }
  warning("selection verification still failed after fallback for " + at + " (expected=" +
          lengthOf(edit.expectedText) + ", " + state + ")");
  co_return std::nullopt;
}

QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::revalidationWindow(RangeEdit edit,
                                                                               std::int64_t tolerance,
                                                                               std::optional<SelectionAnchor> anchor) {
  const auto info = co_await rereadRange(edit.start, edit.end, 768);
  if (!info) co_return std::nullopt;
  const auto match = nearbyNormalisedMatch(edit.start, edit.expectedText, *info, 640);
  if (!match) co_return std::nullopt;
  const OffsetRange asked{match->start, match->end};
  const std::string matched = number(match->start) + "-" + number(match->end);
  const std::int64_t anchorStart = std::max<std::int64_t>(match->start - 24, 0);
  const SelectionAnchor given = anchor.value_or(SelectionAnchor{});
  SelectionByTextQuery query = textQuery(edit, anchorStart, 8192, given);
  const auto reply = co_await deps_.automation.setSelectionByText(std::move(query))();
  if (reply.ok() && reply.value()->selected) {
    const auto second = co_await rereadRange(match->start, match->end);
    if (second && selectionMatches(edit, *second, tolerance, asked)) {
      warning("recovered selection via revalidation window (match=" + matched +
              ", anchorStart=" + number(anchorStart) + ")");
      co_return second;
    }
  }
  const auto absolute = co_await deps_.automation.setSelection(match->start, match->end, edit.expectedText)();
  if (absolute.ok()) {
    const auto third = co_await rereadRange(match->start, match->end);
    if (third && selectionMatches(edit, *third, tolerance, asked)) {
      warning("recovered selection via absolute revalidation (match=" + matched + ")");
      co_return third;
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::browserRecovery(RangeEdit edit, FocusedTextInfo info,
                                                                            std::int64_t tolerance) {
  if (!info->textPattern || info->valuePattern) co_return std::nullopt;
  if (const auto match = nearbyNormalisedMatch(edit.start, edit.expectedText, info, kNearbyMatchReach)) {
    const auto selected = co_await deps_.automation.setSelection(match->start, match->end)();
    if (selected.ok()) {
      const auto second = co_await rereadRange(match->start, match->end);
      if (second && selectionMatches(edit, *second, tolerance, OffsetRange{match->start, match->end})) {
        warning("recovered browser selection via normalized nearby match (" + number(match->start) + "-" +
                number(match->end) + ", distance=" + number(match->distance) + ")");
        co_return second;
      }
    }
  }
  const std::int64_t k = detectSelectionShift(edit, info);
  const OffsetRange adjusted{edit.start - k, edit.end - k};
  if (k > 0 && adjusted.start >= 0 && adjusted.start < adjusted.end) {
    const auto selected = co_await deps_.automation.setSelection(adjusted.start, adjusted.end)();
    if (selected.ok()) {
      const auto second = co_await rereadRange(adjusted.start, adjusted.end);
      if (second && selectionMatches(edit, *second, tolerance, adjusted)) {
        warning("recovered shifted browser selection (shift=" + number(k) + ", adjusted=" + number(adjusted.start) +
                "-" + number(adjusted.end) + ", original=" + number(edit.start) + "-" + number(edit.end) + ")");
        co_return second;
      }
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::shortStructuredStability(
    RangeEdit edit, FocusedTextInfo info, std::int64_t tolerance, std::optional<OffsetRange> askedFor) {
  if (!isShortStructured(edit)) co_return info;
  co_await sleepFor(deps_.scheduler, kStabilityWait);
  const auto again = co_await rereadRange(edit.start, edit.end);
  if (again && selectionMatches(edit, *again, tolerance, askedFor)) co_return again;
  warning("short structured selection was not stable for " + range(edit.start, edit.end));
  co_return std::nullopt;
}

QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::riskySelectionSpotCheck(RangeEdit edit) {
  const std::string at = range(edit.start, edit.end);
  const auto info = co_await rereadRange(edit.start, edit.end, 48);
  if (!info) {
    warning("risky selection spot check unavailable for " + at);
    co_return std::nullopt;
  }
  if (exactSelectionMatches(edit, *info)) co_return info;
  const OffsetRange selection = selectionOf(*info);
  warning("risky selection spot check failed for " + at + " (actual=" + number(selection.start) + "-" +
          number(selection.end) + ", expected=" + number(edit.start) + "-" + number(edit.end) +
          ", selected=" + lengthOf((*info)->textBetween(selection.start, selection.end)) + ")");
  co_return std::nullopt;
}

void RangeSelection::debug(std::string_view line) const {
  deps_.logging.debug(scope_.label + ": " + std::string(line), kRangeApplyLogTag);
}
void RangeSelection::info(std::string_view line) const {
  deps_.logging.info(scope_.label + ": " + std::string(line), kRangeApplyLogTag);
}
void RangeSelection::warning(std::string_view line) const {
  deps_.logging.warning(scope_.label + ": " + std::string(line), kRangeApplyLogTag, LogDetails{});
}
void RangeSelection::error(std::string_view line) const {
  deps_.logging.error(scope_.label + ": " + std::string(line), kRangeApplyLogTag, LogDetails{});
}

}  // namespace app
