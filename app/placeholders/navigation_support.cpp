#include "app/placeholders/navigation_support.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/placeholders/macro_range.h"
#include "app/placeholders/placeholder_tokens.h"
#include "app/store/records/hash_mix.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Placeholder";

const char* boolText(bool value) { return value ? "true" : "false"; }

Text markerOf(const Text& label) { return U"{{" + label + U"}}"; }

}  // namespace

std::int64_t navigationCaret(const FocusedTextInfo& info) {
  return info->selectionStart != info->selectionEnd ? info->selectionEnd : info->caret;
}

std::size_t navigationTextFingerprint(const FocusedTextInfo& info) {
  std::size_t hash = std::hash<Text>{}(info->text);
  hash = hashMix(hash, std::hash<std::int64_t>{}(info->textSliceStartOffset));
  hash = hashMix(hash, std::hash<std::int64_t>{}(info->selectionStart));
  hash = hashMix(hash, std::hash<std::int64_t>{}(info->selectionEnd));
  hash = hashMix(hash, info->textWindowClippedStart ? 1 : 2);
  hash = hashMix(hash, info->textWindowClippedEnd ? 1 : 2);
  return hash;
}

bool NavigationRearm::rearm(const std::string& reason) {
  logging_.debug("rearm_reason=" + reason, kTag);
  return true;
}

bool NavigationRearm::shouldRearm(const FocusedTextInfo& info, bool forward) {
  if (!fingerprint_.focusKey || !fingerprint_.caretPosition) return rearm("no_previous_no_nearby");
  if (info->focusKey != *fingerprint_.focusKey) return rearm("focus_changed");
  if (!fingerprint_.forward || forward != *fingerprint_.forward) return rearm("direction_changed");
  if (fingerprint_.textFingerprint && *fingerprint_.textFingerprint != navigationTextFingerprint(info)) {
    return rearm("text_changed");
  }
  if (passThroughs_ >= kForcedRetryCount) {
    return rearm("forced_same_region_retry count=" + std::to_string(passThroughs_));
  }
  const std::int64_t delta = std::llabs(navigationCaret(info) - *fingerprint_.caretPosition);
  if (delta < kSameRegionDelta) {
    logging_.debug("same_region_skip_count=" + std::to_string(passThroughs_ + 1), kTag);
    logging_.debug("rearm_reason=same_region_quick_pass delta=" + std::to_string(delta), kTag);
    return false;
  }
  return rearm("caret_moved delta=" + std::to_string(delta));
}

void NavigationRearm::recordNoNearby(const FocusedTextInfo& info, bool forward) {
  const std::int64_t caret = navigationCaret(info);
  fingerprint_ = {.focusKey = info->focusKey,
                  .caretPosition = caret,
                  .textFingerprint = navigationTextFingerprint(info),
                  .forward = forward};
  logging_.debug("no_nearby_placeholder_fingerprint=" + focusKeyForLog(info->focusKey) + "|caret=" + std::to_string(caret) +
                     "|direction=" + (forward ? "forward" : "backward"),
                 kTag);
}

void NavigationRearm::recordTemporaryPassThrough(const FocusedTextInfo& info, bool forward) {
  ++passThroughs_;
  recordNoNearby(info, forward);
  logging_.debug("temporary_pass_through_count=" + std::to_string(passThroughs_) + " (forward=" + boolText(forward) +
                     ")",
                 kTag);
}

void NavigationRearm::forget() {
  fingerprint_ = {};
  passThroughs_ = 0;
}

std::optional<Placeholder> currentPlaceholder(const PlaceholderSession& macro) {
  const std::int64_t index = macro->activeIndex;
  if (index < 0 || index >= static_cast<std::int64_t>(macro->placeholders.size())) return std::nullopt;
  return *macro->placeholders[static_cast<std::size_t>(index)];
}

bool allPlaceholdersFilled(const PlaceholderSession& macro) {
  return std::all_of(macro->placeholders.begin(), macro->placeholders.end(),
                     [](const Shared<Placeholder>& placeholder) { return (*placeholder)->filled; });
}

int sameNameOrdinal(const PlaceholderSession& macro, const Placeholder& placeholder) {
  const Text marker = markerOf(placeholder->label);
  int ordinal = 0;
  for (const auto& shared : macro->placeholders) {
    const Placeholder& other = *shared;
    if (other->index >= placeholder->index) break;
    if (!other->filled && markerOf(other->label) == marker) ++ordinal;
  }
  return ordinal;
}

std::vector<PlaceholderMatch> navigationPlaceholders(const FocusedTextInfo& info, std::int64_t anchorEnd,
                                                     std::int64_t anchorStart,
                                                     const std::optional<PlaceholderSession>& macro,
                                                     LoggingService& logging) {
  const std::int64_t base = info->sliceBase();
  const auto length = static_cast<std::int64_t>(info->text.size());
  const auto range = trackedMacroRange(macro);
  if (!range) return findPlaceholderMatches(info->text);
  const std::int64_t low = std::min(anchorStart, anchorEnd);
  const std::int64_t high = std::max(anchorStart, anchorEnd);
  if (low >= range->start && range->end >= high) {
    const std::int64_t lo = std::max(range->start, base);
    const std::int64_t hi = std::min(range->end, base + length);
    if (lo < hi) {
      auto inside = findPlaceholdersInRange(info->text, lo - base, hi - base);
      if (!inside.empty()) return inside;
    }
    return findPlaceholderMatches(info->text);
  }
  logging.debug("Navigation anchor " + std::to_string(anchorStart) + "-" + std::to_string(anchorEnd) +
                    " is outside active macro range " + std::to_string(range->start) + "-" +
                    std::to_string(range->end) + "; falling back to slice-wide placeholders",
                kTag);
  return findPlaceholderMatches(info->text);
}

bool sliceCoversDirection(const FocusedTextInfo& info, bool forward, const std::optional<PlaceholderSession>& macro,
                          const std::optional<LastSelection>& lastSelection, LoggingService& logging) {
  if (info->text.empty()) return false;
  std::int64_t selStart = info->selectionStart;
  std::int64_t selEnd = info->selectionEnd;
  if (selStart == 0 && selEnd == 0 && lastSelection) {
    selStart = lastSelection->start;
    selEnd = lastSelection->end;
  }
  const std::int64_t position = forward ? (selEnd < 1 ? info->caret : selEnd) : selStart;
  const std::int64_t base = info->sliceBase();
  const auto length = static_cast<std::int64_t>(info->text.size());
  auto local = [&](std::int64_t offset) { return std::clamp<std::int64_t>(offset - base, 0, length); };
  const std::int64_t localPosition = local(position);
  const std::int64_t localSelStart = local(selStart);
  const std::int64_t localSelEnd = local(selEnd);
  const bool selected = selStart < selEnd;
  const auto matches =
      navigationPlaceholders(info, selected ? selEnd : position, selected ? selStart : position, macro, logging);
  if (matches.empty()) return false;
  for (const PlaceholderMatch& match : matches) {
    const bool encloses = match->start <= localSelStart && match->end >= localSelEnd;
    if (encloses) continue;
    if (forward ? match->start >= localPosition : match->start < localPosition) return true;
  }
  return !(forward ? info->textWindowClippedEnd : info->textWindowClippedStart);
}

std::optional<PlaceholderMatch> targetOccurrence(const FocusedTextInfo& info, const PlaceholderSession& macro,
                                                 const Placeholder& placeholder) {
  if (placeholder->filled) return std::nullopt;
  const auto range = nominalMacroRange(macro);
  if (!range) return std::nullopt;
  const std::int64_t base = info->sliceBase();
  const std::int64_t lo = std::max(range->start, base);
  const std::int64_t hi = std::min(range->end, base + static_cast<std::int64_t>(info->text.size()));
  if (lo >= hi) return std::nullopt;
  const Text marker = markerOf(placeholder->label);
  std::vector<PlaceholderMatch> candidates;
  for (auto& match : findPlaceholdersInRange(info->text, lo - base, hi - base)) {
    if (match->text == marker) candidates.push_back(std::move(match));
  }
  if (candidates.empty()) return std::nullopt;
  const int ordinal = sameNameOrdinal(macro, placeholder);
  if (ordinal >= 0 && ordinal < static_cast<int>(candidates.size())) return candidates[static_cast<std::size_t>(ordinal)];
  const std::int64_t expected =
      macro->anchorOffset < 0 ? placeholder->start : macro->anchorOffset + placeholder->start;
  const PlaceholderMatch* nearest = &candidates.front();
  for (const PlaceholderMatch& candidate : candidates) {
    if (std::llabs(base + candidate->start - expected) < std::llabs(base + (*nearest)->start - expected)) {
      nearest = &candidate;
    }
  }
  return *nearest;
}

std::optional<PlaceholderMatch> filledValueOccurrence(const FocusedTextInfo& info, const PlaceholderSession& macro,
                                                      const Placeholder& placeholder) {
  if (!placeholder->filled || !placeholder->filledText || placeholder->filledText->empty()) return std::nullopt;
  const Text& value = *placeholder->filledText;
  std::size_t namesakes = 0;
  for (const auto& shared : macro->placeholders) {
    const Placeholder& other = *shared;
    if (other->index < placeholder->index && other->label == placeholder->label) ++namesakes;
  }
  const std::int64_t base = info->sliceBase();
  const auto length = static_cast<std::int64_t>(info->text.size());
  const auto range = nominalMacroRange(macro);
  const std::int64_t from = range ? range->start : std::max<std::int64_t>(macro->anchorOffset, 0);
  const std::int64_t to = range ? range->end : base + length;
  const auto lo = static_cast<std::size_t>(std::clamp<std::int64_t>(from - base, 0, length));
  const auto hi = static_cast<std::size_t>(std::clamp<std::int64_t>(to - base, static_cast<std::int64_t>(lo), length));
  std::size_t at = lo;
  for (std::size_t seen = 0;; ++seen) {
    at = info->text.find(value, at);
    if (at == Text::npos || at + value.size() > hi) return std::nullopt;
    if (seen == namesakes) break;
    at += value.size();
  }
  return PlaceholderMatch({.start = static_cast<std::int64_t>(at),
                           .end = static_cast<std::int64_t>(at + value.size()),
                           .text = value,
                           .label = placeholder->label});
}

std::optional<PlaceholderSession> syncedCurrentIndex(const PlaceholderSession& macro, const PlaceholderMatch& match) {
  if (macro->anchorOffset < 0) return std::nullopt;
  for (const auto& shared : macro->placeholders) {
    const Placeholder& placeholder = *shared;
    if (macro->anchorOffset + placeholder->start == match->start &&
        macro->anchorOffset + placeholder->end == match->end) {
      return withActiveIndex(macro, placeholder->index);
    }
  }
  return std::nullopt;
}

Text fallbackTextForLabel(const std::optional<PlaceholderSession>& macro, const Text& label) {
  if (!macro) return label;
  for (const auto& shared : (*macro)->placeholders) {
    const Placeholder& placeholder = *shared;
    if (placeholder->label == label) return displayValue(placeholder);
  }
  return label;
}

PlaceholderSession withActiveIndex(const PlaceholderSession& macro, std::int64_t index) {
  PlaceholderSessionFields fields = macro.fields();
  fields.activeIndex = index;
  return PlaceholderSession(std::move(fields));
}

PlaceholderSession withPlaceholders(const PlaceholderSession& macro, std::vector<Shared<Placeholder>> placeholders) {
  PlaceholderSessionFields fields = macro.fields();
  fields.placeholders = List<Shared<Placeholder>>(std::move(placeholders));
  return PlaceholderSession(std::move(fields));
}

PlaceholderSession withAnchorOffset(const PlaceholderSession& macro, std::int64_t anchorOffset) {
  PlaceholderSessionFields fields = macro.fields();
  fields.anchorOffset = anchorOffset;
  return PlaceholderSession(std::move(fields));
}

}  // namespace app
