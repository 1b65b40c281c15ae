// The processor's tracking: the session hooks, the rebase on a read, the
// focus and alignment resets, and the writes and deletions reported to it.
// The chunk processing itself is in commit_chunk.cpp.
#include "app/injection/transcript/transcript_processor.h"

#include <algorithm>
#include <limits>

#include "app/core/logging/logging_service.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/transcript/text_context.h"
#include "base/regex.h"

namespace app {
namespace {

constexpr std::string_view kTag = "TranscriptProcessor";

std::int64_t length(const Text& text) { return static_cast<std::int64_t>(text.size()); }

// a + b for b >= 0, held at the largest offset instead of wrapping round.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

TranscriptProcessor::TranscriptProcessor(LoggingService& logging, const ChunkRuleSet& rules)
    : logging_(logging), rules_(&rules) {}

void TranscriptProcessor::debug(const std::string& message) const { logging_.debug(message, kTag); }

void TranscriptProcessor::clearTracking() {
  trackedBefore_.clear();
  trackedAfter_.clear();
  windowStart_ = 0;
  aligned_ = false;
}

std::int64_t TranscriptProcessor::globalCaret() const { return saturatingAdd(windowStart_, length(trackedBefore_)); }

void TranscriptProcessor::startSession(bool verbatim) {
  clearTracking();
  focusKey_.clear();
  skipLeadingSpaceNext_ = false;
  allCaps_ = false;
  verbatim_ = verbatim;
  debug("Transcript processor session started (verbatim=" + flag(verbatim) + ")");
}

void TranscriptProcessor::endSession() {
  debug("Transcript processor session ended (injected " + std::to_string(trackedBefore_.size()) + " chars)");
  clearTracking();
  focusKey_.clear();
}

void TranscriptProcessor::rebaseSessionContext(const FocusedTextInfo& read, std::optional<std::int64_t> caretOverride) {
  if (!read->isTextField) return;
  const bool selected = read->hasSelection();
  const std::int64_t caret = caretOverride ? *caretOverride : selected ? read->selectionStart : read->caret;
  const std::int64_t local = read->toLocalOffset(caret);
  const std::int64_t clampedCaret = read->toDocumentOffset(local);
  trackedBefore_ = read->text.substr(0, static_cast<std::size_t>(local));
  const std::int64_t afterFrom = selected ? read->toLocalOffset(read->selectionEnd) : local;
  trackedAfter_ = read->text.substr(static_cast<std::size_t>(afterFrom));
  windowStart_ = clampedCaret - local;
  aligned_ = true;
  if (const TextView key = trimSpace(read->focusKey); !key.empty()) focusKey_ = Text(key);
  debug("Rebased transcript session context (focus=" + focusKeyForLog(focusKey_) + ", globalCaret=" +
        std::to_string(clampedCaret) + ", windowStart=" + std::to_string(windowStart_) +
        ", trackedChars=" + std::to_string(trackedBefore_.size()) + ")");
}

void TranscriptProcessor::updateDictionary(const std::vector<PersonalDictionaryEntry>& entries) {
  logging_.info("Updated dictionary with " + std::to_string(entries.size()) + " entries", kTag);
}

void TranscriptProcessor::resetOnFocusChange(TextView focusKey) {
  const TextView key = trimSpace(focusKey);
  if (key.empty() || key == focusKey_) return;
  if (!focusKey_.empty() && (aligned_ || !trackedBefore_.empty())) {
    debug("Resetting transcript session context after focus change (from=" + focusKeyForLog(focusKey_) + ", to=" +
          focusKeyForLog(key) + ", chars=" + std::to_string(trackedBefore_.size()) + ")");
    trackedBefore_.clear();
    windowStart_ = 0;
    aligned_ = false;
    skipLeadingSpaceNext_ = false;
  }
  focusKey_ = Text(key);
}

void TranscriptProcessor::invalidateAlignment(std::string_view reason) {
  if (trackedBefore_.empty() && !aligned_) return;
  logging_.warning("Invalidating transcript session alignment (focus=" + focusKeyForLog(focusKey_) + ", chars=" +
                       std::to_string(trackedBefore_.size()) + ", reason=" + std::string(reason) + ")",
                   kTag, LogDetails{});
  clearTracking();
  skipLeadingSpaceNext_ = false;
}

void TranscriptProcessor::trackExternalInjection(TextView text) {
  if (text.empty()) return;
  trackedBefore_ += text;
  aligned_ = true;
  debug("External injection tracked: " + std::to_string(text.size()) + " chars (session total: " +
        std::to_string(trackedBefore_.size()) + " chars, globalCaret=" + std::to_string(globalCaret()) + ")");
}

void TranscriptProcessor::trackExternalDeletion(std::int64_t count) {
  if (count <= 0) return;
  trackedAfter_.clear();
  const std::int64_t tracked = length(trackedBefore_);
  if (count > tracked) {
    // The excess was before the tracked text: the window starts that much
    // earlier, never before the document's start.
    const std::int64_t excess = count - tracked;
    windowStart_ = excess >= windowStart_ ? 0 : windowStart_ - excess;
    trackedBefore_.clear();
  } else {
    trackedBefore_.resize(static_cast<std::size_t>(tracked - count));
  }
  debug("External deletion tracked: " + std::to_string(count) + " chars (session total: " +
        std::to_string(trackedBefore_.size()) + " chars, globalCaret=" + std::to_string(globalCaret()) + ")");
}

void TranscriptProcessor::trackRewriteEndingAt(std::int64_t end, std::int64_t deletedCount, TextView inserted,
                                               std::string_view reason) {
  if (!aligned_) return;
  if (globalCaret() != end) {
    invalidateAlignment(reason);
    return;
  }
  trackExternalDeletion(deletedCount);
  trackExternalInjection(inserted);
}

void TranscriptProcessor::skipLeadingSpaceOnNextChunk() {
  skipLeadingSpaceNext_ = true;
  debug("Will skip leading space on next chunk");
}

void TranscriptProcessor::restoreSkipLeadingSpace(bool on) { skipLeadingSpaceNext_ = on; }

void TranscriptProcessor::setAllCaps(bool on) {
  allCaps_ = on;
  logging_.info(on ? "All-caps mode ON" : "All-caps mode OFF", kTag);
}

TextContext TranscriptProcessor::trackedTextContext(bool hasSelection) const {
  return TextContext({.textBeforeCursor = trackedBefore_,
                      .textAfterCursor = trackedAfter_,
                      .caretPosition = globalCaret(),
                      .hasSelection = hasSelection,
                      .selectionStartsWithSeparator = false,
                      .readSucceeded = true});
}

Text TranscriptProcessor::recentText(std::int64_t n) const {
  if (n <= 0) return {};
  const std::size_t keep = std::min(trackedBefore_.size(), static_cast<std::size_t>(n));
  return trackedBefore_.substr(trackedBefore_.size() - keep);
}

bool TranscriptProcessor::sessionContextApplies(const TextContext& context) const {
  static const base::Regex trailingLineBreaks(U"(?<![\\r\\n])[\\r\\n]+\\z");
  if (trackedBefore_.empty() || context->hasSelection) return false;
  const Text& fieldBefore = context->textBeforeCursor;
  if (endsAtLineBreak(fieldBefore)) return false;
  if (!context->readSucceeded || (context->caretPosition == 0 && fieldBefore.empty())) return true;
  if (!context->textAfterCursor.empty()) return false;
  // A field that drops the line breaks dictation wrote last still shows
  // the session's text.
  if (const auto breaks = trailingLineBreaks.search(trackedBefore_);
      breaks && TextView(trackedBefore_).substr(0, breaks->start()) == fieldBefore) {
    return true;
  }
  return TextView(fieldBefore).ends_with(trackedBefore_);
}

Text TranscriptProcessor::effectiveTextBefore(const TextContext& context) const {
  return effectiveTextBefore(context, aligned_ && sessionContextApplies(context));
}

Text TranscriptProcessor::effectiveTextBefore(const TextContext& context, bool sessionContext) const {
  return Text(withoutTrailingInvisibles(sessionContext ? trackedBefore_ : context->textBeforeCursor));
}

}  // namespace app
