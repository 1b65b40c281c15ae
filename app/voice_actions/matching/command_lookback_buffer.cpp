#include "app/voice_actions/matching/command_lookback_buffer.h"

#include <algorithm>
#include <vector>

#include "app/injection/transcript/ecma_text.h"
#include "base/regex.h"

namespace app {
namespace {

bool isBlank(TextView text) { return trimSpace(text).empty(); }

std::vector<TextView> words(TextView text) {
  std::vector<TextView> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isEcmaSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isEcmaSpace(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

TextView clampedFrom(TextView text, std::int64_t from) {
  const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(from, 0, static_cast<std::int64_t>(text.size())));
  return text.substr(at);
}

}  // namespace

CommandLookbackText CommandLookbackBuffer::joinWithHeld(const Text& commit) {
  if (commit.empty()) return {};
  if (isBlank(commit)) return {.joined = commit, .current = commit};
  recordedThisCommit_ = false;
  if (heldText_.empty()) return {.joined = commit, .current = commit};
  const Text joiner = isEcmaSpace(commit.front()) ? Text{} : Text{U" "};
  return {.joined = heldText_ + joiner + commit,
          .current = commit,
          .held = heldText_,
          .boundary = heldText_.size() + joiner.size()};
}

void CommandLookbackBuffer::recordTail(const Text& commit, const std::optional<Text>& textOverride,
                                       std::int64_t lookbackConsumed) {
  if (recordedThisCommit_) return;
  recordedThisCommit_ = true;
  const TextView tail = trimSpace(textOverride ? TextView{*textOverride} : TextView{commit});
  if (!tail.empty()) {
    const std::vector<TextView> all = words(tail);
    const std::size_t from = all.size() > kHeldWords ? all.size() - kHeldWords : 0;
    Text held;
    for (std::size_t i = from; i < all.size(); ++i) {
      if (!held.empty()) held += U' ';
      held += all[i];
    }
    heldText_ = std::move(held);
  } else if (textOverride || lookbackConsumed > 0) {
    heldText_.clear();
  }
}

void CommandLookbackBuffer::reset() {
  heldText_.clear();
  recordedThisCommit_ = true;
}

bool isLookbackSeparator(char32_t c) {
  return TextView{U" \t\n\r.!?,;:()[]{}\"'"}.find(c) != TextView::npos;
}

Text maskHeldPunctuation(TextView text, std::size_t boundary) {
  if (boundary < 1 || boundary > text.size()) return Text{text};
  static const base::Regex kPunctuation(U"\\p{P}");
  return kPunctuation.replace(text.substr(0, boundary), U" ") + Text{text.substr(boundary)};
}

std::optional<LookbackMapping> mapLookbackMatch(const CommandLookbackText& lookback, TextView searchText,
                                                std::size_t start, std::size_t end) {
  const std::size_t b = lookback.boundary;
  if (start < b && end <= b) return std::nullopt;
  LookbackMapping out;
  out.crossChunk = start < b && end >= b;
  out.lookbackConsumed = out.crossChunk ? static_cast<std::int64_t>(b - start) : 0;
  if (out.crossChunk && start < lookback.held.size()) out.lookbackText = lookback.held.substr(start) + U" ";
  std::size_t p = end;
  while (p < searchText.size() && isLookbackSeparator(searchText[p])) ++p;
  out.afterSeparators = p;
  const TextView current{lookback.current};
  const auto bi = static_cast<std::int64_t>(b);
  out.textAfter = Text{trimLeadingSpace(p < b ? current : clampedFrom(current, static_cast<std::int64_t>(p) - bi))};
  if (!out.crossChunk) {
    const auto upTo = static_cast<std::size_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(start) - bi, 0, static_cast<std::int64_t>(current.size())));
    out.textBefore = Text{trimTrailingSpace(current.substr(0, upTo))};
  }
  return out;
}

}  // namespace app
