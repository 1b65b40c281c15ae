#include "app/postedit/background/shaping.h"
#include "app/postedit/background/post_edit_text.h"

#include <algorithm>
#include <tuple>

#include "app/injection/transcript/ecma_text.h"
#include "app/postedit/background/counters.h"
#include "app/postedit/background/post_edit_log.h"
#include "base/regex.h"

namespace app {

namespace {

// ECMAScript's ASCII word boundary.
constexpr std::u32string_view kBoundary =
    U"(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";
constexpr std::int64_t kWordStep = 20;
constexpr std::int64_t kSentenceReach = 96;
constexpr std::int64_t kSmallLength = 48;

bool isWordChar(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'\'' || c == U'-';
}
bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

const base::Regex& numberedLine() {
  static const base::Regex regex(
      patternOf({U"^", kEcmaSpaceClass, U"*[0-9]+[.):,]?", kEcmaSpaceClass, U"+"}));
  return regex;
}
const base::Regex& paragraphBreak() {
  static const base::Regex regex(U"(?:\\r\\n|\\r|\\n){2,}");
  return regex;
}
const base::Regex& wordPattern() {
  static const base::Regex regex(U"[A-Za-z]+(?:[-'][A-Za-z]+)*");
  return regex;
}

// A view of T clamped to [from, to).
TextView slice(TextView text, std::int64_t from, std::int64_t to) {
  const auto length = static_cast<std::int64_t>(text.size());
  from = std::clamp<std::int64_t>(from, 0, length);
  to = std::clamp<std::int64_t>(to, from, length);
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

class Shaper {
 public:
  Shaper(TextView text) : t_(text), l_(static_cast<std::int64_t>(text.size())) {}

  std::int64_t lineStart(std::int64_t p) const {
    p = std::clamp<std::int64_t>(p, 0, l_);
    while (p > 0 && !isLineBreak(t_[static_cast<std::size_t>(p - 1)])) --p;
    return p;
  }
  std::int64_t lineEnd(std::int64_t p) const {
    p = std::clamp<std::int64_t>(p, 0, l_);
    while (p < l_ && !isLineBreak(t_[static_cast<std::size_t>(p)])) ++p;
    return p;
  }
  std::int64_t paragraphBoundBefore(std::int64_t p) const {
    const std::int64_t f = std::max<std::int64_t>(p - 48, 0);
    std::int64_t out = f;
    for (const base::Match& m : paragraphBreak().find_all(slice(t_, f, p))) out = f + static_cast<std::int64_t>(m.end());
    return out;
  }
  std::int64_t paragraphBoundAfter(std::int64_t p) const {
    const std::int64_t c = std::min(p + 72, l_);
    const auto m = paragraphBreak().search(slice(t_, p, c));
    return m ? p + static_cast<std::int64_t>(m->start()) : c;
  }
  std::int64_t wordStartBefore(std::int64_t p, std::int64_t floor) const {
    p = std::max(std::min(p, l_), floor);
    while (p > floor && isWordChar(t_[static_cast<std::size_t>(p - 1)])) --p;
    return p;
  }
  std::int64_t wordEndAfter(std::int64_t p, std::int64_t ceiling) const {
    p = std::min(p, ceiling);
    while (p < ceiling && p < l_ && isWordChar(t_[static_cast<std::size_t>(p)])) ++p;
    return p;
  }
  std::int64_t clauseEnd(std::int64_t p, std::int64_t ceiling) const {
    for (std::int64_t i = std::max<std::int64_t>(p, 0); i < std::min(ceiling, l_); ++i) {
      const char32_t c = t_[static_cast<std::size_t>(i)];
      if (c == U'.' || c == U';' || c == U':' || isLineBreak(c)) return i + 1;
    }
    return ceiling;
  }
  std::optional<std::int64_t> sectionLabelStartBefore(std::int64_t p) const {
    const std::int64_t q = lineStart(p);
    if (q >= p || !isSectionLabel(trimTrailingSpace(slice(t_, q, p)))) return std::nullopt;
    for (std::int64_t i = p; i < l_; ++i) {
      const char32_t c = t_[static_cast<std::size_t>(i)];
      if (isEcmaSpace(c)) continue;
      if (c >= U'A' && c <= U'Z') return q;
      return std::nullopt;
    }
    return q;
  }
  bool numbered(std::int64_t s) const { return numberedLine().match_at(slice(t_, lineStart(s), lineEnd(s))).has_value(); }

  TextView t_;
  std::int64_t l_;
};

bool leadingParenthetical(TextView x) {
  const TextView y = trimLeadingSpace(x);
  return !y.empty() && (y.front() == U'(' || y.front() == U'[' || y.front() == U'{');
}

bool leadingListConjunction(TextView x) {
  static const base::Regex firstWord(patternOf({U"^([A-Za-z]+)", kBoundary}));
  const auto m = firstWord.search(trimLeadingSpace(x));
  if (!m) return false;
  Text word(m->str(1));
  for (char32_t& c : word) {
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
  }
  return word == U"and" || word == U"or" || word == U"but";
}

bool endsWithTerminalPunctuation(TextView x) {
  const TextView y = trimSpace(x);
  if (y.empty() || leadingParenthetical(x) || leadingListConjunction(x)) return false;
  return y.back() == U'.' || y.back() == U':' || y.back() == U'!' || y.back() == U'?';
}

std::size_t wordsOf(TextView y) {
  static const base::Regex run(patternOf({kEcmaSpaceClass, U"+"}));
  std::size_t words = 0;
  for (const Text& piece : run.split(trimSpace(y))) words += piece.empty() ? 0 : 1;
  return words;
}

bool medicationItemFragment(TextView x) {
  static const base::Regex capital(patternOf({kBoundary, U"[A-Z][a-z]+"}));
  static const base::Regex lowerWord(patternOf({kBoundary, U"[a-z]{3,}", kBoundary}));
  const TextView y = trimLeadingSpace(x);
  if (y.empty()) return false;
  const bool hasCapital = capital.contains(y);
  const bool hasNumber = std::any_of(y.begin(), y.end(), [](char32_t c) { return c == U'%' || (c >= U'0' && c <= U'9'); });
  const std::size_t words = wordsOf(y);
  if (leadingListConjunction(y)) {
    if (!hasCapital) return false;
    if (hasNumber) return true;
    if (words > 8 || y.size() > 96) return false;
  } else {
    if (hasNumber && hasCapital) return true;
    if (words > 8 || y.size() > 96 || !hasCapital) return false;
  }
  return lowerWord.contains(y);
}

std::string joined(const std::set<std::string>& reasons) {
  std::string out;
  for (const std::string& reason : reasons) {
    if (!out.empty()) out += ',';
    out += reason;
  }
  return out;
}

struct Protected {
  std::int64_t start;
  std::int64_t end;
  std::string kind;
  bool operator<(const Protected& o) const { return std::tie(start, end, kind) < std::tie(o.start, o.end, o.kind); }
};

}  // namespace

bool isSectionLabel(TextView text) {
  static const base::Regex run(patternOf({kEcmaSpaceClass, U"+"}));
  const TextView s = trimSpace(text);
  if (s.empty() || (s.back() != U'.' && s.back() != U':')) return false;
  const TextView body = trimSpace(s.substr(0, s.size() - 1));
  if (body.empty() || body.size() > 60) return false;
  const std::size_t words = run.split(body).size();
  if (words < 1 || words > 6) return false;
  if (body.find_first_of(U",;()?!") != TextView::npos) return false;
  return std::any_of(body.begin(), body.end(), [](char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); });
}

std::optional<std::int64_t> sentenceStartBefore(TextView text, std::int64_t p) {
  if (p <= 0) return std::nullopt;
  const std::int64_t from = std::max<std::int64_t>(p - kSentenceReach, 0);
  const std::vector<std::int64_t> starts = findSentenceStarts(slice(text, from, p));
  if (starts.empty()) return std::nullopt;
  std::int64_t at = from + starts.back();
  while (at < p && isEcmaSpace(text[static_cast<std::size_t>(at)])) ++at;
  if (at < p) return at;
  return std::nullopt;
}

bool isSmallTarget(TextView target) {
  return target.size() < static_cast<std::size_t>(kSmallLength) || wordPattern().find_all(target).size() < 5;
}

bool isPunctuationSensitive(TextView text, std::int64_t start, std::int64_t end) {
  static const base::Regex decimal(patternOf({U"\\.", kEcmaSpaceClass, U"*[0-9]"}));
  static const base::Regex measure(patternOf({kBoundary, U"[0-9]+(?:\\.[0-9]+)?", kEcmaSpaceClass,
                                              U"*(?:%|cm\u00B2|mmHg)", kBoundary}),
                                   base::RegexFlags::case_insensitive);
  static const base::Regex qualifier(patternOf({U"\\([^)\\r\\n]{0,48}\\)", kEcmaSpaceClass, U"*:"}));
  static const base::Regex measures(patternOf({kBoundary, U"(?:ejection fraction|aortic valve area|mean gradient)",
                                               kBoundary}),
                                    base::RegexFlags::case_insensitive);
  const TextView x = trimSpace(slice(text, start, end));
  if (x.empty()) return false;
  if (x.find_first_of(U"():;") != TextView::npos || decimal.contains(x) || measure.contains(x)) return true;
  const auto length = static_cast<std::int64_t>(text.size());
  if (qualifier.contains(slice(text, std::max<std::int64_t>(start - 64, 0), std::min(end + 64, length)))) return true;
  return measures.contains(x);
}

std::optional<ShapedTarget> shapeTarget(const ShapingDeps& deps, const FocusedTextInfo& read,
                                        const PostEditCandidate& candidate) {
  const TextView text = read->text;
  const Shaper t(text);
  const std::int64_t length = t.l_;
  const std::int64_t base = read->sliceBase();
  const auto doc = [&](std::int64_t local) { return read->toDocumentOffset(local); };
  const auto debug = [&](const std::string& line) { deps.log.debug(line); };

  // 1-3: the range in the read, on word boundaries.
  const std::int64_t docStart = std::clamp(candidate.start, base, base + length);
  const std::int64_t docEnd = std::clamp(candidate.end, base, base + length);
  const std::int64_t s0 = read->toLocalOffset(docStart);
  const std::int64_t e0 = read->toLocalOffset(docEnd);
  ShapedTarget out;
  out.rangeStart = docStart;
  out.rangeEnd = docEnd;
  std::int64_t s1 = s0;
  if (0 < s0 && s0 < e0) {
    while (s1 > 0 && s0 - s1 < kWordStep && isWordChar(text[static_cast<std::size_t>(s1 - 1)])) --s1;
    if (s1 != s0) {
      debug("Extended rangeStart backward to word boundary: " + std::to_string(s0) + " -> " + std::to_string(s1));
      out.rangeStart = doc(s1);
    }
  }
  std::int64_t e1 = e0;
  if (e0 < length && s1 < e0) {
    while (e1 < length && e1 - e0 < kWordStep && isWordChar(text[static_cast<std::size_t>(e1)])) ++e1;
    if (e1 != e0) {
      debug("Extended rangeEnd to word boundary: " + std::to_string(e0) + " -> " + std::to_string(e1));
      out.rangeEnd = doc(e1);
    }
  }

  // 4: structural context.
  std::int64_t s2 = s1;
  if (s1 < e1 && s1 >= 1 && s1 <= length) {
    const std::int64_t q = t.lineStart(s1);
    const TextView line = slice(text, q, t.lineEnd(s1));
    const auto marker = numberedLine().match_at(line);
    std::int64_t c = s1;
    if (marker && q < s1) {
      const std::int64_t depth = s1 - q;
      if (depth <= 192 || (depth <= 320 && depth <= static_cast<std::int64_t>(marker->end()) + 128)) c = q;
    }
    std::int64_t r = c;
    if (marker) {
      std::int64_t p = q;
      // The nearest non-blank line above the numbered one.
      while (p > 0) {
        while (p > 0 && isLineBreak(text[static_cast<std::size_t>(p - 1)])) --p;
        const std::int64_t ls = t.lineStart(p);
        const TextView above = slice(text, ls, p);
        if (!trimSpace(above).empty()) {
          if (c - ls <= 256 && isSectionLabel(above)) r = ls;
          break;
        }
        p = ls;
      }
    }
    const std::optional<std::int64_t> h = t.sectionLabelStartBefore(s1);
    if (h && *h < r) {
      s2 = r - *h <= 96 ? *h : r;
    } else {
      const std::optional<std::int64_t> st = sentenceStartBefore(text, s1);
      s2 = st && *st < r && r - *st <= 96 ? *st : r;
    }
  }
  if (s2 != s1) {
    debug("Extended rangeStart backward for structural context: " + std::to_string(s1) + " -> " + std::to_string(s2));
    out.rangeStart = doc(s2);
  }

  // Protected ranges a widening may not swallow.
  std::set<Protected> guarded;
  for (const RecentEditWindow& window : candidate.windows) {
    for (const CommandTextSpan& span : window->commandSpans) {
      if (span->start < span->end) guarded.insert({window->start + span->start, window->start + span->end, "command"});
    }
    for (const ProtectedSpan& span : window->protectedSpans) {
      if (span->start < span->end) guarded.insert({window->start + span->start, window->start + span->end, toUtf8(span->kind)});
    }
  }
  for (const base::Match& m : placeholderPattern().find_all(text)) {
    guarded.insert({doc(static_cast<std::int64_t>(m.start())), doc(static_cast<std::int64_t>(m.end())), "placeholder"});
  }
  const auto clip = [&](std::int64_t os, std::int64_t oe, std::int64_t ps, std::int64_t pe) {
    ps = std::clamp<std::int64_t>(ps, 0, length);
    pe = std::clamp<std::int64_t>(pe, 0, length);
    for (const Protected& range : guarded) {
      if (range.end <= doc(os) && doc(ps) < range.end) ps = read->toLocalOffset(range.end);
      if (range.start >= doc(oe) && range.start < doc(pe)) pe = read->toLocalOffset(range.start);
    }
    const std::int64_t a = std::min(os, ps);
    const std::int64_t b = std::max(oe, pe);
    return a < b ? std::pair(a, b) : std::pair(os, oe);
  };

  // 5: advisory widening.
  std::int64_t cs = s2;
  std::int64_t ce = e1;
  if (s2 < e1 && s2 >= 0 && e1 <= length) {
    const TextView x = slice(text, s2, e1);
    const bool small = isSmallTarget(x);
    const bool lead = leadingParenthetical(x);
    const bool conj = leadingListConjunction(x);
    const bool med = medicationItemFragment(x);
    const bool sens = isPunctuationSensitive(text, s2, e1);
    const bool term = endsWithTerminalPunctuation(x);
    const bool mid = lead || conj || med;
    if (small || mid || sens) {
      out.small = small;
      out.midConstruct = mid;
      std::set<std::string> advisory;
      const std::int64_t floor = t.paragraphBoundBefore(s2);
      const std::int64_t ceiling = t.paragraphBoundAfter(e1);
      std::int64_t v = s2;
      std::int64_t u = e1;
      if (small && !term) {
        const std::int64_t w = t.wordStartBefore(std::max(floor, s2 - 16), floor);
        const std::int64_t a = t.wordEndAfter(std::min(ceiling, e1 + 16), ceiling);
        if (w < s2 || e1 < a) {
          advisory.insert("small_target_floor");
          v = std::min(s2, w);
          u = std::max(e1, a);
        }
      }
      if (lead && floor < v) {
        advisory.insert("leading_parenthetical");
        v = floor;
      }
      if (conj && floor < v) {
        advisory.insert("leading_list_conjunction");
        v = floor;
      }
      if (med || (small && conj)) {
        const std::int64_t a = t.clauseEnd(e1, ceiling);
        if (u < a) {
          advisory.insert("med_item_fragment");
          u = a;
        }
      }
      if (sens) {
        std::int64_t w = floor;
        if (const auto h = t.sectionLabelStartBefore(s2); h && *h < w) w = *h;
        if (const auto st = sentenceStartBefore(text, s2); st && *st < w) w = *st;
        const std::int64_t a = t.clauseEnd(e1, ceiling);
        if (w < v || u < a) {
          advisory.insert("punctuation_sensitive_construct");
          v = std::min(v, w);
          u = std::max(u, a);
        }
      }
      out.reasons.insert(advisory.begin(), advisory.end());
      if (v != s2 || u != e1) {
        const auto [a, b] = clip(s2, e1, v, u);
        if (a != s2 || b != e1) {
          deps.counters.increment("span_widened");
          debug("Advisory span widening for candidate " + candidate.key + ": local=" + std::to_string(s2) + "-" +
                std::to_string(e1) + " -> " + std::to_string(a) + "-" + std::to_string(b) +
                " (reasons=" + joined(advisory) + ")");
          cs = a;
          ce = b;
          out.rangeStart = doc(cs);
          out.rangeEnd = doc(ce);
        }
      }
    }
  }

  // 6: boundary hardening.
  if (cs < ce && cs >= 0 && ce <= length) {
    std::set<std::string> hardening;
    const std::int64_t floor = t.paragraphBoundBefore(cs);
    const std::int64_t ceiling = t.paragraphBoundAfter(ce);
    std::int64_t s = cs;
    std::int64_t e = ce;
    if (0 < s && s < length && isWordChar(text[static_cast<std::size_t>(s - 1)]) &&
        isWordChar(text[static_cast<std::size_t>(s)])) {
      const std::int64_t moved = t.wordStartBefore(s, floor);
      if (moved < s) {
        hardening.insert("start_inside_word");
        s = moved;
      }
    }
    if (0 < e && e < length && isWordChar(text[static_cast<std::size_t>(e - 1)]) &&
        isWordChar(text[static_cast<std::size_t>(e)])) {
      const std::int64_t moved = t.wordEndAfter(e, ceiling);
      if (moved > e) {
        hardening.insert("end_inside_word");
        e = moved;
      }
    }
    if (isPunctuationSensitive(text, s, e)) {
      const bool numbered = t.numbered(s);
      std::int64_t to = s;
      if (const auto h = t.sectionLabelStartBefore(s); h && *h < to) to = *h;
      if (!numbered) {
        if (const auto st = sentenceStartBefore(text, s); st && *st < to) to = *st;
      }
      if (to < s) {
        hardening.insert("punctuation_context_start");
        s = to;
      }
      if (!numbered) {
        const std::int64_t moved = t.clauseEnd(e, ceiling);
        if (moved > e) {
          hardening.insert("punctuation_context_end");
          e = moved;
        }
      }
    }
    if (s != cs || e != ce) {
      const auto [a, b] = clip(cs, ce, s, e);
      if (a != cs || b != ce) {
        out.reasons.insert(hardening.begin(), hardening.end());
        deps.counters.increment("span_boundary_hardened");
        debug("Boundary hardening for candidate " + candidate.key + ": local=" + std::to_string(cs) + "-" +
              std::to_string(ce) + " -> " + std::to_string(a) + "-" + std::to_string(b) +
              " (reasons=" + joined(hardening) + ")");
        cs = a;
        ce = b;
        out.rangeStart = doc(cs);
        out.rangeEnd = doc(ce);
      }
    }
  }

  // 7: only sealed text.
  const std::int64_t sealedStart = doc(cs);
  const std::int64_t sealedEnd = doc(ce);
  std::optional<std::int64_t> limit = sealedEnd;
  for (const auto& [turnStart, turnEnd] : deps.openTurns) {
    if (turnEnd <= sealedStart) continue;
    if (turnStart <= sealedStart) {
      limit.reset();
      break;
    }
    limit = std::min(*limit, turnStart);
  }
  if (!limit) {
    deps.counters.increment("deferred_open_turn");
    debug("Deferring candidate " + candidate.key + ": target start " + std::to_string(sealedStart) +
          " lies inside an open turn");
    return std::nullopt;
  }
  if (*limit < sealedEnd) {
    static const base::Regex listNumber(patternOf({kEcmaSpaceClass, U"*[0-9]+\\.", kEcmaSpaceClass, U"*\\z"}));
    std::int64_t m = read->toLocalOffset(*limit);
    if (const auto tail = listNumber.search(slice(text, cs, m))) m = cs + static_cast<std::int64_t>(tail->start());
    const bool split = 0 < m && m < length && isWordChar(text[static_cast<std::size_t>(m - 1)]) &&
                       isWordChar(text[static_cast<std::size_t>(m)]);
    const TextView kept = cs < m ? trimSpace(slice(text, cs, m)) : TextView();
    if (!split && kept.size() >= static_cast<std::size_t>(kSmallLength)) {
      deps.counters.increment("clamped_to_sealed");
      debug("Clamped candidate " + candidate.key + " to sealed text: end " + std::to_string(sealedEnd) + " -> " +
            std::to_string(doc(m)));
      ce = m;
      out.rangeEnd = doc(ce);
    } else {
      deps.counters.increment("deferred_clamp_too_small");
      debug("Deferring candidate " + candidate.key + ": clamping to sealed text (" + std::to_string(sealedEnd) +
            " -> " + std::to_string(*limit) + ") leaves " +
            (split ? std::string("a split word") : std::to_string(kept.size()) + " chars"));
      return std::nullopt;
    }
  }
  out.localStart = cs;
  out.localEnd = ce;
  out.widened = cs != s2 || ce != e1;
  return out;
}

}  // namespace app
