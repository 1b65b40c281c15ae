#include "app/postedit/background/contiguity.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/injection/range_edit/range_selection.h"
#include "app/postedit/background/scheduling.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr std::int64_t kRightEdgeSlack = 8;
constexpr std::int64_t kExactReach = 256;
constexpr std::int64_t kNormalizedReach = 256;
constexpr std::int64_t kNearby = 64;
constexpr std::chrono::milliseconds kFreshDispatchDelay{500};

bool isCollapsibleWhitespace(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\r' || c == U' ' || c == U'\u00A0' || c == U'\u2028' || c == U'\u2029';
}

bool keptInToken(char32_t c) {
  return c == U'\'' || (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= U'\u00A1' && c <= U'\u024F');
}

char32_t asciiLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

std::string hex(char32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  auto value = static_cast<std::uint32_t>(c);
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

// ", liveCodeUnit=0x..., snapshotCodeUnit=0x..." where each text reaches
// the first difference.
std::string unitParts(TextView live, TextView snapshot, std::optional<std::int64_t> w) {
  std::string out;
  if (!w) return out;
  const auto at = static_cast<std::size_t>(*w);
  if (at < live.size()) out += ", liveCodeUnit=0x" + hex(live[at]);
  if (at < snapshot.size()) out += ", snapshotCodeUnit=0x" + hex(snapshot[at]);
  return out;
}

std::string position(std::optional<std::int64_t> w) { return w ? std::to_string(*w) : std::string("none"); }

std::string rangeText(std::int64_t start, std::int64_t end) { return std::to_string(start) + "-" + std::to_string(end); }

// A field text as the lines carry it, quoted: its shape, never its words.
std::string quotedShape(TextView text) { return "\"" + base::text_shape(text) + "\""; }

struct Found {
  std::int64_t start = 0;  // document offsets
  std::int64_t end = 0;
  std::int64_t distance = 0;
};

// The occurrence nearest to `centre`, when no other lies at the same
// distance.
template <class Visit>
std::optional<std::int64_t> nearestUnique(std::int64_t centre, Visit&& visitOccurrences) {
  std::optional<std::int64_t> best;
  bool ambiguous = false;
  visitOccurrences([&](std::int64_t p) {
    if (!best || std::llabs(p - centre) < std::llabs(*best - centre)) {
      best = p;
      ambiguous = false;
    } else if (std::llabs(p - centre) == std::llabs(*best - centre)) {
      ambiguous = true;
    }
  });
  if (!best || ambiguous) return std::nullopt;
  return best;
}

std::optional<Found> reanchorExact(const FocusedTextInfo& live, std::int64_t start, TextView target) {
  const TextView text = live->text;
  const auto n = static_cast<std::int64_t>(target.size());
  if (n == 0 || static_cast<std::int64_t>(text.size()) < n) return std::nullopt;
  const std::int64_t c = live->toLocalOffset(start);
  const std::int64_t lo = std::max<std::int64_t>(c - kExactReach, 0);
  const std::int64_t hi = std::min(static_cast<std::int64_t>(text.size()) - n, c + kExactReach);
  if (hi < lo) return std::nullopt;
  const auto p = nearestUnique(c, [&](auto&& note) {
    for (std::size_t at = text.find(target, static_cast<std::size_t>(lo));
         at != TextView::npos && static_cast<std::int64_t>(at) <= hi; at = text.find(target, at + 1)) {
      note(static_cast<std::int64_t>(at));
    }
  });
  if (!p) return std::nullopt;
  return Found{live->toDocumentOffset(*p), live->toDocumentOffset(*p + n), std::llabs(*p - c)};
}

std::optional<Found> reanchorNormalized(const FocusedTextInfo& live, std::int64_t start, TextView target) {
  const Text needle = normalizeForSearch(target);
  if (needle.empty()) return std::nullopt;
  const NormalizedSearchText haystack = normalizeWithOffsetMap(live->text);
  const std::int64_t c = live->toLocalOffset(start);
  const auto upper = std::upper_bound(haystack.offsets.begin(), haystack.offsets.end(), c);
  const std::int64_t k = std::max<std::int64_t>(upper - haystack.offsets.begin() - 1, 0);
  const TextView text = haystack.text;
  const auto p = nearestUnique(k, [&](auto&& note) {
    for (std::size_t at = text.find(needle); at != TextView::npos; at = text.find(needle, at + 1)) {
      note(static_cast<std::int64_t>(at));
    }
  });
  if (!p || std::llabs(*p - k) > kNormalizedReach) return std::nullopt;
  const auto length = static_cast<std::int64_t>(needle.size());
  return Found{live->toDocumentOffset(offsetMapAt(haystack.offsets, *p)),
               live->toDocumentOffset(offsetMapAt(haystack.offsets, *p + length)), std::llabs(*p - k)};
}

void logAccepted(PostEditScheduler& service, const std::string& how, const ContiguityTarget& target,
                 std::int64_t start, std::int64_t end, TextView live) {
  const std::optional<std::int64_t> w = firstDifference(live, target.targetText);
  service.log().debug("BPE contiguity: accepted after " + how + " (dispatchId=" + target.dispatchId +
                      ", range=" + rangeText(start, end) + ", firstDiffPos=" + position(w) +
                      unitParts(live, target.targetText, w) + ")");
}

}  // namespace

bool isInvisibleFormat(char32_t c) {
  return c == U'\u00AD' || (c >= U'\u200B' && c <= U'\u200F') || (c >= U'\u202A' && c <= U'\u202E') ||
         c == U'\u2060' || (c >= U'\u2066' && c <= U'\u2069') || c == U'\uFEFF' || c == U'\uFFFC' ||
         c == U'\uFFFD';
}

Text collapseWhitespaceRuns(TextView text) {
  Text out;
  out.reserve(text.size());
  bool inRun = false;
  for (char32_t c : text) {
    if (isInvisibleFormat(c)) continue;
    if (isCollapsibleWhitespace(c)) {
      if (!inRun) out += U' ';
      inRun = true;
      continue;
    }
    out += c;
    inRun = false;
  }
  return out;
}

Text normalizeToken(TextView token) {
  Text out;
  for (char32_t c : token) {
    if (keptInToken(c)) out += asciiLower(c);
  }
  return out;
}

Text semanticTokenKey(TextView text) {
  const Text collapsed = collapseWhitespaceRuns(text);
  Text out;
  Text piece;
  const auto flush = [&] {
    const Text token = normalizeToken(piece);
    piece.clear();
    if (token.empty()) return;
    if (!out.empty()) out += U' ';
    out += token;
  };
  for (char32_t c : collapsed) {
    if (base::unicode::is_whitespace(c)) {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return out;
}

std::optional<std::int64_t> firstDifference(TextView a, TextView b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shorter; ++i) {
    if (a[i] != b[i]) return static_cast<std::int64_t>(i);
  }
  if (a.size() == b.size()) return std::nullopt;
  return static_cast<std::int64_t>(shorter);
}

NormalizedSearchText normalizeWithOffsetMap(TextView text) {
  NormalizedSearchText out;
  out.text.reserve(text.size());
  out.offsets.reserve(text.size() + 1);
  out.offsets.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (isInvisibleFormat(c)) continue;
    if (c == U'\r') {
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      out.text += U' ';
    } else if (c == U'\n' || c == U'\u00A0' || c == U'\u2028' || c == U'\u2029') {
      out.text += U' ';
    } else {
      out.text += c;
    }
    out.offsets.push_back(static_cast<std::int64_t>(i + 1));
  }
  return out;
}

Text normalizeForSearch(TextView text) { return normalizeWithOffsetMap(text).text; }

std::int64_t maxReplyEditEnd(const std::vector<DocumentPostEditSpan>& edits) {
  std::int64_t out = 0;
  for (const DocumentPostEditSpan& edit : edits) out = std::max(out, edit->end);
  return out;
}

std::optional<TargetContiguity> checkTargetContiguity(PostEditScheduler& service, const FocusedTextInfo& live,
                                                      std::int64_t safeEditBoundary, std::int64_t end,
                                                      std::int64_t start, const ContiguityTarget& target) {
  const TextView text = live->text;
  const TextView snapshot = target.targetText;
  const std::int64_t h = live->toLocalOffset(start);
  const std::int64_t l = std::max(h, live->toLocalOffset(end));
  const TextView current = text.substr(static_cast<std::size_t>(h), static_cast<std::size_t>(l - h));
  const TargetContiguity inPlace{.liveEnd = l, .start = start, .end = end};
  const auto accept = [&](ContiguityMatch match) {
    TargetContiguity out = inPlace;
    out.match = match;
    return out;
  };
  if (current == snapshot) return accept(ContiguityMatch::exact);
  PostEditCounters& counters = service.counters();
  const Text collapsedLive = collapseWhitespaceRuns(current);
  const Text collapsedSnapshot = collapseWhitespaceRuns(snapshot);
  if (collapsedLive == collapsedSnapshot) {
    counters.increment("contiguity_accepted_after_browser_normalization");
    logAccepted(service, "browser whitespace normalization", target, start, end, current);
    return accept(ContiguityMatch::whitespace);
  }
  if (base::unicode::strip(collapsedLive) == base::unicode::strip(collapsedSnapshot)) {
    counters.increment("contiguity_accepted_after_browser_edge_whitespace");
    logAccepted(service, "browser edge whitespace normalization", target, start, end, current);
    return accept(ContiguityMatch::edgeWhitespace);
  }
  if (semanticTokenKey(current) == semanticTokenKey(snapshot)) {
    counters.increment("contiguity_accepted_after_browser_semantic_tokens");
    logAccepted(service, "browser semantic token normalization", target, start, end, current);
    return accept(ContiguityMatch::semanticTokens);
  }
  const std::optional<std::int64_t> w = firstDifference(current, snapshot);
  const auto snapshotLength = static_cast<std::int64_t>(snapshot.size());
  const std::int64_t boundary = std::clamp<std::int64_t>(safeEditBoundary, 0, snapshotLength);
  if (w && *w >= boundary && *w >= snapshotLength - kRightEdgeSlack) {
    counters.increment("contiguity_accepted_right_edge_drift");
    service.log().warning("BPE contiguity: accepted right-edge drift after edit boundary (dispatchId=" +
                          target.dispatchId + ", range=" + rangeText(start, end) + ", firstDiffPos=" +
                          std::to_string(*w) + ", safeEditBoundary=" + std::to_string(boundary) + ")");
    return accept(ContiguityMatch::rightEdgeDrift);
  }
  bool exact = true;
  std::optional<Found> found = reanchorExact(live, start, snapshot);
  if (!found) {
    exact = false;
    found = reanchorNormalized(live, start, snapshot);
  }
  if (found) {
    counters.increment(exact ? "stale_target_reanchored_exact" : "stale_target_reanchored_normalized");
    const std::string where = "dispatchId=" + target.dispatchId + ", distance=" + std::to_string(found->distance) +
                              ", exact=" + (exact ? "true" : "false") + ", old=" + rangeText(start, end) +
                              ", new=" + rangeText(found->start, found->end);
    service.log().warning("Reanchored background post-edit target before apply (" + where + ", snapshot=" +
                          quotedShape(snapshot) + ", live=" + quotedShape(live->textBetween(found->start, found->end)) +
                          ")");
    return TargetContiguity{.liveEnd = live->toLocalOffset(found->end),
                            .start = found->start,
                            .end = found->end,
                            .reanchored = true,
                            .match = exact ? ContiguityMatch::reanchoredExact : ContiguityMatch::reanchoredNormalized};
  }

  service.retire(target.targetRevision);
  counters.increment("stale_noncontiguous_target_suppressed");
  counters.increment("dropped_stale_noncontiguous_target");
  const std::string mismatch = current.size() == snapshot.size() ? "semantic_drift" : "length_changed";
  const std::string head = "dispatchId=" + target.dispatchId + ", expectedRange=" + rangeText(start, end) +
                           ", mismatchClass=" + mismatch + ", lenSnapshot=" + std::to_string(snapshotLength) +
                           ", lenLive=" + std::to_string(current.size()) + ", firstDiffPos=" + position(w) +
                           unitParts(current, snapshot, w);
  const auto nearbyFrom = static_cast<std::size_t>(std::max<std::int64_t>(h - kNearby, 0));
  const auto nearbyTo = std::min(text.size(), static_cast<std::size_t>(l + kNearby));
  service.log().warning("Discarding background post-edit result: target no longer contiguous near live range (" +
                        head + ", snapshot=" + quotedShape(snapshot) + ", live=" + quotedShape(current) +
                        ", nearby=" + quotedShape(TextView(text).substr(nearbyFrom, nearbyTo - nearbyFrom)) + ")");
  service.scheduleDispatch("stale noncontiguous target fresh re-dispatch", kFreshDispatchDelay);
  return std::nullopt;
}

namespace {

// The positions of the characters both texts must share, and the mapping
// of a target offset onto the live text through them.
class SharedCharacters {
 public:
  SharedCharacters(TextView target, TextView live, bool tokensOnly)
      : target_(target), live_(live), tokensOnly_(tokensOnly) {
    collect(target, targetAt_);
    collect(live, liveAt_);
    aligned_ = targetAt_.size() == liveAt_.size();
    for (std::size_t i = 0; aligned_ && i < targetAt_.size(); ++i) {
      aligned_ = fold(target[static_cast<std::size_t>(targetAt_[i])]) == fold(live[static_cast<std::size_t>(liveAt_[i])]);
    }
  }
  bool aligned() const { return aligned_; }

  std::int64_t mapStart(std::int64_t a) const {
    const auto r = rankBefore(a);
    if (r < size() && targetAt_[r] == a) return liveAt_[r];
    return std::min(liveAfter(r) + (a - targetAfter(r)), liveNext(r));
  }
  std::int64_t mapEnd(std::int64_t b) const {
    const auto r = rankBefore(b);
    if (r > 0 && targetAt_[r - 1] + 1 == b) return liveAt_[r - 1] + 1;
    return std::min(liveAfter(r) + (b - targetAfter(r)), liveNext(r));
  }

 private:
  bool shared(char32_t c) const {
    if (tokensOnly_) return keptInToken(c);
    return !isCollapsibleWhitespace(c) && !isInvisibleFormat(c);
  }
  char32_t fold(char32_t c) const { return tokensOnly_ ? asciiLower(c) : c; }
  void collect(TextView text, std::vector<std::int64_t>& at) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (shared(text[i])) at.push_back(static_cast<std::int64_t>(i));
    }
  }
  std::size_t size() const { return targetAt_.size(); }
  // How many shared characters lie before target offset `a`.
  std::size_t rankBefore(std::int64_t a) const {
    return static_cast<std::size_t>(std::lower_bound(targetAt_.begin(), targetAt_.end(), a) - targetAt_.begin());
  }
  std::int64_t targetAfter(std::size_t r) const { return r > 0 ? targetAt_[r - 1] + 1 : 0; }
  std::int64_t liveAfter(std::size_t r) const { return r > 0 ? liveAt_[r - 1] + 1 : 0; }
  std::int64_t liveNext(std::size_t r) const {
    return r < size() ? liveAt_[r] : static_cast<std::int64_t>(live_.size());
  }

  TextView target_;
  TextView live_;
  bool tokensOnly_;
  std::vector<std::int64_t> targetAt_;
  std::vector<std::int64_t> liveAt_;
  bool aligned_ = false;
};

}  // namespace

std::vector<LiveEdit> mapEditsToLive(PostEditScheduler& service, const TargetContiguity& contiguity,
                                     const FocusedTextInfo& live, TextView targetText,
                                     const std::vector<DocumentPostEditSpan>& edits) {
  const TextView text = live->text;
  const std::int64_t base = live->toLocalOffset(contiguity.start);
  const std::int64_t liveEnd = std::clamp<std::int64_t>(contiguity.liveEnd, base, static_cast<std::int64_t>(text.size()));
  const TextView current = text.substr(static_cast<std::size_t>(base), static_cast<std::size_t>(liveEnd - base));
  const bool identical = current == targetText;
  const bool identity = identical || contiguity.match == ContiguityMatch::rightEdgeDrift;
  const SharedCharacters shared(targetText, current, contiguity.match == ContiguityMatch::semanticTokens);
  const auto targetLength = static_cast<std::int64_t>(targetText.size());
  std::vector<LiveEdit> out;
  for (const DocumentPostEditSpan& edit : edits) {
    const std::int64_t a = edit->start;
    const std::int64_t b = edit->end;
    if (a < 0 || b < a || b > targetLength) continue;
    std::int64_t from = a;
    std::int64_t to = b;
    if (!identity && shared.aligned()) {
      from = shared.mapStart(a);
      to = std::max(from, shared.mapEnd(b));
    }
    const auto liveLength = static_cast<std::int64_t>(current.size());
    const TextView wanted = targetText.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    bool mapped = (identity || shared.aligned()) && to <= liveLength;
    TextView standing;
    if (mapped) {
      standing = current.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
      // Only whitespace and invisible characters may differ from what
      // the model saw; anything else is the user's and stays.
      mapped = identical ? true : collapseWhitespaceRuns(standing) == collapseWhitespaceRuns(wanted);
    }
    if (!mapped) {
      service.counters().increment("edit_unmapped_after_normalization");
      service.log().debug("Dropping background post-edit edit: live text differs beyond normalization (target=" +
                          rangeText(a, b) + ")");
      continue;
    }
    out.push_back(LiveEdit{.start = live->toDocumentOffset(base + from),
                           .end = live->toDocumentOffset(base + to),
                           .expected = Text(standing),
                           .replacement = edit->replacementText,
                           .targetStart = a,
                           .targetEnd = b});
  }
  return out;
}

}  // namespace app
