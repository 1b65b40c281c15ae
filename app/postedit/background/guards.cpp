#include "app/postedit/background/guards.h"
#include "app/postedit/background/post_edit_text.h"

#include <algorithm>
#include <functional>

#include "app/injection/range_edit/range_selection.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/postedit/background/counters.h"
#include "app/postedit/background/post_edit_log.h"
#include "app/postedit/background/structural_guards.h"
#include "base/regex.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {

namespace {

bool isLineBreak(char32_t c) { return c == U'\r' || c == U'\n'; }

bool isAsciiLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

Text normalisedForMemory(TextView text) { return base::unicode::to_lower(trimSpace(text)); }

Text upper(TextView text) { return base::unicode::to_upper(text); }

const base::Regex& sentenceEndAndWord() {
  static const base::Regex regex(patternOf({U"[.!?]", kEcmaSpaceClass, U"+([A-Za-z]+)"}));
  return regex;
}

std::size_t occurrences(TextView text, TextView needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != TextView::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

bool isConjunction(TextView lowerWord) { return lowerWord == U"and" || lowerWord == U"but" || lowerWord == U"or"; }

Text asciiLower(TextView text) {
  Text out(text);
  for (char32_t& c : out) {
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
  }
  return out;
}

std::optional<std::size_t> firstAsciiLetter(TextView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isAsciiLetter(text[i])) return i;
  }
  return std::nullopt;
}

bool startsBracketedSegment(TextView text, std::size_t at) {
  const TextView before = text.substr(0, at);
  if (before.empty()) return false;
  const bool opening = std::all_of(before.begin(), before.end(), [](char32_t c) {
    return isEcmaSpace(c) || c == U'(' || c == U'[' || c == U'{' || c == U'"' || c == U'\'';
  });
  const TextView rest = text.substr(at);
  return opening && (rest.find(U')') != TextView::npos || rest.find(U']') != TextView::npos);
}

Text letterRun(TextView text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isAsciiLetter(text[end])) ++end;
  return asciiLower(text.substr(at, end - at));
}

bool overlaps(std::int64_t start, std::int64_t end, std::int64_t rs, std::int64_t re) { return start < re && end > rs; }

}  // namespace

void FlipFlopMemory::remember(const RangeEdit& applied) {
  entries_.push_back({applied.start, applied.end, normalisedForMemory(applied.expectedText),
                      normalisedForMemory(applied.replacement)});
  while (entries_.size() > kEntries) entries_.pop_front();
}

std::string PostEditGuardTally::summary(const std::string& dispatchId, const std::string& applierDrop) const {
  std::string out = "BPE dispatch summary: dispatchId=" + dispatchId + ", kept=" + std::to_string(kept) + "/" +
                    std::to_string(total) + ", drops={";
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (i > 0) out += ", ";
    out += kNames[i];
    out += '=';
    out += std::to_string(drops[i]);
  }
  out += "}, applier_pre_apply_drop=" + applierDrop;
  return out;
}

Text flattenReplacement(TextView replacement) {
  if (replacement.empty() || replacement.find_first_of(U"\r\n") == TextView::npos) return Text(replacement);
  std::size_t from = 0;
  while (from < replacement.size() && isLineBreak(replacement[from])) ++from;
  std::size_t to = replacement.size();
  while (to > from && isLineBreak(replacement[to - 1])) --to;
  const bool trailing = to < replacement.size();
  Text out;
  bool inRun = false;
  for (std::size_t i = from; i < to; ++i) {
    if (isLineBreak(replacement[i])) {
      if (!inRun) out += U' ';
      inRun = true;
      continue;
    }
    out += replacement[i];
    inRun = false;
  }
  if (trailing && !out.empty() && out.back() != U' ' && out.back() != U'\t') out += U' ';
  return out;
}

RangeEdit rangeEditFor(const LiveEdit& edit) {
  const TextView current = edit.expected;
  std::size_t lead = 0;
  while (lead < current.size() && isLineBreak(current[lead])) ++lead;
  std::size_t trail = 0;
  while (trail < current.size() - lead && isLineBreak(current[current.size() - 1 - trail])) ++trail;
  return RangeEdit{.start = edit.start + static_cast<std::int64_t>(lead),
                   .end = edit.end - static_cast<std::int64_t>(trail),
                   .replacement = flattenReplacement(edit.replacement),
                   .expectedText = Text(current.substr(lead, current.size() - lead - trail))};
}

bool hasUnbalancedPlaceholderBraces(TextView text) { return occurrences(text, U"{{") != occurrences(text, U"}}"); }

bool isSentenceStartDecapitalization(const RangeEdit& edit, const FocusedTextInfo& live) {
  const TextView e = edit.expectedText;
  const TextView r = edit.replacement;
  if (e.empty() || r.empty()) return false;
  const std::optional<std::size_t> i = firstAsciiLetter(e);
  const std::optional<std::size_t> j = firstAsciiLetter(r);
  if (!i || !j) return false;
  const char32_t ce = e[*i];
  const char32_t cr = r[*j];
  if (!(ce >= U'A' && ce <= U'Z') || !(cr >= U'a' && cr <= U'z') || ce + (U'a' - U'A') != cr) return false;
  if (startsBracketedSegment(e, *i) && startsBracketedSegment(r, *j)) return false;
  if (isConjunction(letterRun(e, *i)) && isConjunction(letterRun(r, *j))) return false;
  if (*i >= 1 && *j >= 1) {
    const TextView p = trimTrailingSpace(e.substr(0, *i));
    const TextView q = trimTrailingSpace(r.substr(0, *j));
    if (!p.empty() && !q.empty() && (p.back() == U'.' || p.back() == U'!' || p.back() == U'?') &&
        (q.back() == U';' || q.back() == U',')) {
      return false;
    }
  }
  const TextView text = live->text;
  int breaks = 0;
  for (std::int64_t k = live->toLocalOffset(edit.start) - 1; k >= 0; --k) {
    const char32_t c = text[static_cast<std::size_t>(k)];
    if (c == U' ' || c == U'\t') continue;
    if (isLineBreak(c)) {
      if (++breaks == 2) return false;
      continue;
    }
    return c == U'.' || c == U'!' || c == U'?';
  }
  return false;
}

bool isConjunctionDecapitalization(const RangeEdit& edit) {
  if (edit.expectedText.empty() || edit.replacement.empty()) return false;
  const std::vector<base::Match> inExpected = sentenceEndAndWord().find_all(edit.expectedText);
  const std::vector<base::Match> inReplacement = sentenceEndAndWord().find_all(edit.replacement);
  for (std::size_t k = 0; k < std::min(inExpected.size(), inReplacement.size()); ++k) {
    const TextView we = inExpected[k].str(1);
    const TextView wr = inReplacement[k].str(1);
    if (isConjunction(asciiLower(we)) && asciiLower(we) == asciiLower(wr) && we.front() >= U'A' &&
        we.front() <= U'Z' && wr.front() >= U'a' && wr.front() <= U'z') {
      return true;
    }
  }
  return false;
}

PostEditGuardChain::Result PostEditGuardChain::run(const std::vector<RangeEdit>& edits, const GuardInputs& inputs,
                                                   const FocusedTextInfo& live, std::int64_t base) const {
  Result result;
  result.tally.total = static_cast<std::int64_t>(edits.size());
  const auto targetLength = static_cast<std::int64_t>(inputs.targetText.size());
  const std::string widened = inputs.targetSpanWidened ? "true" : "false";
  // The texts by their shapes, quoted as the lines quote them.
  const auto quoted = [](TextView text) { return "\"" + base::text_shape(text) + "\""; };
  const auto pair = [&quoted](const RangeEdit& edit) {
    return quoted(edit.expectedText) + " -> " + quoted(edit.replacement);
  };
  struct Guard {
    std::size_t slot;
    const char* counter;  // "" for none
    std::function<std::optional<std::string>(const RangeEdit&)> drop;  // the info line, or none
  };
  const std::string id = inputs.dispatchId;
  const std::vector<Guard> guards = {
      {0, "",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         const std::optional<std::string> reason = isStructuralNewlineCollapse(edit, live, counters_);
         if (!reason) return std::nullopt;
         counters_.increment("dropped_structural_newline_" + *reason);
         return "Skipping structural newline collapse edit (reason=" + *reason + "): " +
                quoted(expectedTextForLog(edit, live)) + " -> " + quoted(edit.replacement) +
                " (dispatchId=" + id + ", targetSpanWidened=" + widened + ")";
       }},
      {1, "",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         if (!isStructuralHeadingEdit(edit, live)) return std::nullopt;
         return "Skipping structural heading edit: " + pair(edit) + " (dispatchId=" + id + ")";
       }},
      {2, "invented_numbered_list_marker_blocked",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         if (!isInventedListMarker(edit)) return std::nullopt;
         return "Skipping invented numbered-list marker edit: " + pair(edit) + " (dispatchId=" + id + ")";
       }},
      {3, "",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         if (!isWhitespacePunctuationArtifact(edit, live)) return std::nullopt;
         return "Skipping whitespace-punctuation artifact edit: " + pair(edit) + " (dispatchId=" + id + ")";
       }},
      {4, "command_protected",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         if (edit.start >= edit.end) return std::nullopt;
         const std::int64_t rs = edit.start - base;
         const std::int64_t re = edit.end - base;
         for (const auto& [offset, length] : inputs.commandSpans) {
           if (!overlaps(offset, offset + length, rs, re)) continue;
           const std::int64_t from = std::clamp<std::int64_t>(offset, 0, targetLength);
           const std::int64_t to = std::clamp<std::int64_t>(offset + length, 0, targetLength);
           const TextView guarded =
               TextView(inputs.targetText).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(std::max<std::int64_t>(to - from, 0)));
           if (!guarded.empty() && edit.replacement.find(guarded) == Text::npos) {
             return "Skipping command-protected edit: " + pair(edit) + " (dispatchId=" + id +
                    ", reason=command_protected)";
           }
         }
         return std::nullopt;
       }},
      {5, "placeholder_damage_blocked",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         if (edit.start >= edit.end) return std::nullopt;
         const std::int64_t rs = edit.start - base;
         const std::int64_t re = edit.end - base;
         bool damaged = false;
         for (const base::Match& match : placeholderPattern().find_all(inputs.targetText)) {
           if (overlaps(static_cast<std::int64_t>(match.start()), static_cast<std::int64_t>(match.end()), rs, re) &&
               edit.replacement.find(match.str()) == Text::npos) {
             damaged = true;
             break;
           }
         }
         if (!damaged && !edit.expectedText.empty() && hasUnbalancedPlaceholderBraces(edit.expectedText) &&
             !hasUnbalancedPlaceholderBraces(edit.replacement)) {
           damaged = true;
         }
         if (!damaged) return std::nullopt;
         return "Skipping placeholder-damaging edit: " + pair(edit) + " (dispatchId=" + id +
                ", reason=placeholder_boundary)";
       }},
      {8, "caps_protected_blocked",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         const std::int64_t rs = edit.start - base;
         const std::int64_t re = edit.end - base;
         for (const GuardSpan& span : inputs.protectedSpans) {
           if (span.kind != "caps_mode") continue;
           // A pure insertion strictly inside the span overlaps it too.
           if (!overlaps(span.start, span.end, rs, re)) continue;
           if (edit.replacement == upper(edit.replacement)) return std::nullopt;
           return "Skipping caps-mode protected edit: " + pair(edit) + " (dispatchId=" + id +
                  ", reason=caps_protected)";
         }
         return std::nullopt;
       }},
      {6, "decap_guard_blocked",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         if (!isSentenceStartDecapitalization(edit, live) && !isConjunctionDecapitalization(edit)) return std::nullopt;
         return "Skipping sentence-start decapitalization edit: " + pair(edit) + " (dispatchId=" + id + ")";
       }},
      {7, "flip_flop_suppressed",
       [&](const RangeEdit& edit) -> std::optional<std::string> {
         const Text e = normalisedForMemory(edit.expectedText);
         const Text r = normalisedForMemory(edit.replacement);
         if (e == r) return std::nullopt;
         for (const RecentAppliedEdit& entry : memory_.entries()) {
           if (entry.start < edit.end && edit.start < entry.end && entry.replacement == e && entry.expected == r) {
             return "Skipping oscillating edit: " + pair(edit) + " reverts recent " + quoted(entry.expected) +
                    " -> " + quoted(entry.replacement) +
                    " (dispatchId=" + id + ", reason=oscillation_guard)";
           }
         }
         return std::nullopt;
       }},
  };
  std::vector<RangeEdit> survivors = edits;
  for (const Guard& guard : guards) {
    if (survivors.empty()) break;
    std::vector<RangeEdit> next;
    for (const RangeEdit& edit : survivors) {
      const std::optional<std::string> line = guard.drop(edit);
      if (!line) {
        next.push_back(edit);
        continue;
      }
      ++result.tally.drops[guard.slot];
      if (*guard.counter != '\0') counters_.increment(guard.counter);
      log_.info(*line);
    }
    survivors = std::move(next);
  }
  result.tally.kept = static_cast<std::int64_t>(survivors.size());
  result.survivors = std::move(survivors);
  log_.debug(result.tally.summary(inputs.dispatchId));
  return result;
}

}  // namespace app
