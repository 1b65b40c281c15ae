#include "app/injection/reconcile/words_only_reconciler.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/regex.h"
#include "base/unicode.h"
#include "app/injection/reconcile/word_diff.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/store/db/app_logger.h"

namespace app {

namespace {

constexpr std::string_view kTag = "TextInjectionOrchestrator";
// Shares of the smaller and of the larger word count that must be common to
// both texts before the final's words are trusted in place.
constexpr double kLeastSharedOfSmaller = 0.6;
constexpr double kLeastSharedOfLarger = 0.4;

const base::Regex& capitalisedWord() {
  static const base::Regex pattern(U"^\\p{Lu}\\p{M}*\\p{Ll}[\\p{Ll}\\p{M}\\p{N}]*\\z");
  return pattern;
}

const base::Regex& lowerCaseWord() {
  static const base::Regex pattern(U"^[\\p{Ll}\\p{M}\\p{N}]+\\z");
  return pattern;
}

const base::Regex& lineBreakRun() {
  static const base::Regex pattern(U"[\\r\\n]+");
  return pattern;
}

bool isCapitalised(TextView word) { return capitalisedWord().contains(word); }
bool isLowerCase(TextView word) { return lowerCaseWord().contains(word); }

bool hasLineBreak(TextView text) { return text.find_first_of(U"\r\n") != TextView::npos; }
bool isBlank(TextView text) { return std::all_of(text.begin(), text.end(), isEcmaSpace); }
bool isSpacesOnly(TextView text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return c == U' ' || c == U'\t'; });
}
bool isNumber(TextView word) { return !word.empty() && std::all_of(word.begin(), word.end(), base::unicode::is_numeric); }

TextView withoutTrailingSpace(TextView text) {
  std::size_t end = text.size();
  while (end > 0 && isEcmaSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

// Whether `prefix` followed by `lead` ends a sentence or a line, white space
// after it aside.
bool endsSentence(TextView prefix, TextView lead) {
  for (const TextView part : {lead, prefix}) {
    const TextView trimmed = withoutTrailingSpace(part);
    if (hasLineBreak(part.substr(trimmed.size()))) return true;
    if (trimmed.empty()) continue;
    const char32_t last = trimmed.back();
    return last == U'.' || last == U'!' || last == U'?' || last == U':';
  }
  return false;
}

Text lowered(TextView word) { return base::unicode::to_lower(word); }

Text withFirstUpper(TextView word) {
  if (word.empty()) return Text();
  Text out = base::unicode::to_upper(word.substr(0, 1));
  out += word.substr(1);
  return out;
}

std::size_t at(std::int64_t offset) { return static_cast<std::size_t>(offset); }

struct WordEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  Text replacement;
};

// The final text as the reconciler reads it: its words and what stands
// between them.
class FinalWordView {
 public:
  FinalWordView(TextView text, const std::vector<WordToken>& words) : text_(text), words_(words) {}

  std::optional<Text> joinSeparatorBefore(std::int64_t j) const {
    const auto between = gap(j);
    if (!between || between->size() != 1) return std::nullopt;
    const char32_t c = (*between)[0];
    const TextView before = words_[at(j - 1)]->text;
    const TextView after = words_[at(j)]->text;
    if (c == U'/' || c == U'-' || c == U'\u2013' || c == U'\u2014') return Text(*between);
    if ((c == U'.' || c == U',' || c == U':') && isNumber(before) && isNumber(after)) return Text(*between);
    if ((c == U'\u00B0' || c == U'%') && isNumber(before)) return Text(*between);
    return std::nullopt;
  }

  std::optional<Text> lineBreakBefore(std::int64_t j) const {
    const auto between = gap(j);
    if (!between) return std::nullopt;
    const auto run = lineBreakRun().search(*between);
    if (!run) return std::nullopt;
    return Text(run->str());
  }

  bool hasTextBefore(std::int64_t j) const {
    const auto between = gap(j);
    return between && !isBlank(*between);
  }

  Text joinWords(const std::vector<Text>& words, std::int64_t j0) const {
    Text out;
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (k > 0) {
        const auto j = j0 + static_cast<std::int64_t>(k);
        if (auto join = joinSeparatorBefore(j)) {
          out += *join;
        } else if (auto lineBreak = lineBreakBefore(j)) {
          out += *lineBreak;
        } else {
          out += U' ';
        }
      }
      out += words[k];
    }
    return out;
  }

 private:
  std::optional<TextView> gap(std::int64_t j) const {
    if (j <= 0 || at(j) >= words_.size()) return std::nullopt;
    const std::size_t from = at(words_[at(j - 1)]->end);
    return text_.substr(from, at(words_[at(j)]->start) - from);
  }

  TextView text_;
  const std::vector<WordToken>& words_;
};

// One plan: the diff's operations turned into edits of the live text.
class WordReconciler {
 public:
  WordReconciler(TextView live, const std::vector<WordToken>& liveWords, const FinalWordView& final,
                 const std::vector<WordToken>& finalWords)
      : live_(live), t_(liveWords), u_(finalWords), final_(final), n_(static_cast<std::int64_t>(liveWords.size())) {}

  void applyOp(const WordDiffOp& op) {
    switch (op->kind) {
      case WordDiffKind::equal:
        keepEqualWords(op);
        break;
      case WordDiffKind::replace:
        replaceWords(op);
        break;
      case WordDiffKind::insert:
        insertWords(op);
        break;
      case WordDiffKind::delete_:
        if (!joinDeletedWords(op)) deleteWords(op->aStart, op->aEnd - 1);
        break;
    }
  }

  WordsOnlyMergeResult finish() {
    std::stable_sort(edits_.begin(), edits_.end(), [](const WordEdit& x, const WordEdit& y) {
      return x.start != y.start ? x.start < y.start : x.end < y.end;
    });
    Text out;
    std::size_t cursor = 0;
    for (const WordEdit& edit : edits_) {
      // An edit overlapping one already written is dropped.
      if (edit.start < cursor) continue;
      out += live_.substr(cursor, edit.start - cursor);
      out += edit.replacement;
      cursor = edit.end;
    }
    out += live_.substr(cursor);
    return WordsOnlyMergeResult({.text = std::move(out),
                                 .applied = true,
                                 .substitutions = sub_,
                                 .insertions = ins_,
                                 .deletions = del_,
                                 .joiners = join_,
                                 .breaks = brk_});
  }

 private:
  const WordToken& t(std::int64_t i) const { return t_[at(i)]; }
  const WordToken& u(std::int64_t j) const { return u_[at(j)]; }
  TextView slice(std::size_t from, std::size_t to) const { return live_.substr(from, to - from); }
  TextView prefix(std::size_t to) const { return live_.substr(0, to); }
  TextView gapBefore(std::int64_t i) const { return slice(i == 0 ? 0 : at(t(i - 1)->end), at(t(i)->start)); }

  void record(std::size_t start, std::size_t end, Text replacement) {
    edits_.push_back(WordEdit{start, end, std::move(replacement)});
  }

  std::vector<Text> finalWords(const WordDiffOp& op, Text first) const {
    std::vector<Text> words{std::move(first)};
    for (std::int64_t j = op->bStart + 1; j < op->bEnd; ++j) words.push_back(u(j)->text);
    return words;
  }

  // The separator to write over the live gap [a, d) where the final has a
  // joiner or a line break before its word j; none keeps the gap.
  std::optional<Text> seamSeparator(std::size_t a, std::size_t d, std::int64_t j) {
    const TextView between = slice(a, d);
    if (auto join = final_.joinSeparatorBefore(j)) {
      if (!isSpacesOnly(between)) return std::nullopt;
      ++join_;
      return join;
    }
    const auto lineBreak = final_.lineBreakBefore(j);
    if (!lineBreak || hasLineBreak(between)) return std::nullopt;
    ++brk_;
    Text out(withoutTrailingSpace(between));
    out += *lineBreak;
    return out;
  }

  std::size_t deletionEndAfter(std::int64_t i) const {
    if (i + 1 >= n_) return at(t(i)->end);
    const TextView after = slice(at(t(i)->end), at(t(i + 1)->start));
    return isBlank(after) && !hasLineBreak(after) ? at(t(i + 1)->start) : at(t(i)->end);
  }

  bool touchesEdit(const WordToken& token) const {
    return std::any_of(edits_.begin(), edits_.end(), [&](const WordEdit& edit) {
      return edit.start < at(token->end) && at(token->start) < edit.end;
    });
  }

  void recaseFollowingWord(const WordDiffOp& op, const WordToken& q) {
    if (at(op->bEnd) >= u_.size()) return;
    Text recased = adaptWordCase(u(op->bEnd)->text, q->text);
    if (recased != q->text) record(at(q->start), at(q->end), std::move(recased));
  }

  void keepEqualWords(const WordDiffOp& op) {
    for (std::int64_t k = 1; k < op->aEnd - op->aStart; ++k) {
      const std::size_t e = at(t(op->aStart + k - 1)->end);
      const std::size_t h = at(t(op->aStart + k)->start);
      if (auto separator = seamSeparator(e, h, op->bStart + k)) record(e, h, std::move(*separator));
    }
  }

  void replaceWords(const WordDiffOp& op) {
    const WordToken& firstLive = t(op->aStart);
    const WordToken& lastLive = t(op->aEnd - 1);
    // A replacement never spans a line break.
    if (op->aEnd - op->aStart >= 2 && hasLineBreak(slice(at(firstLive->end), at(lastLive->start)))) return;

    std::size_t start = at(firstLive->start);
    std::size_t end = at(lastLive->end);
    Text lead;
    Text tail;
    if (op->aStart >= 1) {
      if (auto x = seamSeparator(at(t(op->aStart - 1)->end), start, op->bStart)) {
        lead = std::move(*x);
        start = at(t(op->aStart - 1)->end);
      }
    }
    if (op->aEnd < n_) {
      if (auto y = seamSeparator(end, at(t(op->aEnd)->start), op->bEnd)) {
        tail = std::move(*y);
        end = at(t(op->aEnd)->start);
      }
    }
    const TextView firstFinal = u(op->bStart)->text;
    Text first = hasLineBreak(lead) ? caseForContextAfter(firstFinal, prefix(start), lead)
                                    : adaptWordCase(firstLive->text, firstFinal);
    Text replacement = std::move(lead);
    replacement += final_.joinWords(finalWords(op, std::move(first)), op->bStart);
    replacement += tail;
    record(start, end, std::move(replacement));
    ++sub_;
  }

  void insertWords(const WordDiffOp& op) {
    const WordToken* p = op->aStart >= 1 ? &t(op->aStart - 1) : nullptr;
    const WordToken* q = op->aEnd < n_ ? &t(op->aEnd) : nullptr;
    if (insertAtSeam(op, p, q)) return;
    const TextView firstFinal = u(op->bStart)->text;
    if (p == nullptr || (q != nullptr && final_.hasTextBefore(op->bStart))) {
      Text first;
      if (p == nullptr) {
        first = adaptWordCase((*q)->text, firstFinal);
        recaseFollowingWord(op, *q);
      } else {
        first = caseForContext(firstFinal, prefix(at((*q)->start)));
      }
      Text inserted = final_.joinWords(finalWords(op, std::move(first)), op->bStart);
      inserted += U' ';
      record(at((*q)->start), at((*q)->start), std::move(inserted));
    } else {
      const TextView before = prefix(at((*p)->end));
      std::vector<Text> words;
      for (std::int64_t j = op->bStart; j < op->bEnd; ++j) words.push_back(caseForContext(u(j)->text, before));
      Text inserted(1, U' ');
      inserted += final_.joinWords(words, op->bStart);
      record(at((*p)->end), at((*p)->end), std::move(inserted));
    }
    ins_ += op->bEnd - op->bStart;
  }

  // Inserted words that meet a joiner or a line break of the final at one of
  // their ends: written over the live gap with those separators.
  bool insertAtSeam(const WordDiffOp& op, const WordToken* p, const WordToken* q) {
    const std::size_t a = p != nullptr ? at((*p)->end) : at((*q)->start);
    const std::size_t d = q != nullptr ? at((*q)->start) : at((*p)->end);
    const TextView between = slice(a, d);
    const std::size_t e = withoutTrailingSpace(between).size();
    const std::optional<Text> x = p != nullptr ? seamSeparator(a, d, op->bStart) : std::nullopt;
    const std::optional<Text> y = q != nullptr ? seamSeparator(a + e, d, op->bEnd) : std::nullopt;
    if (!x && !y) return false;

    Text lead;
    if (p != nullptr) {
      if (x) {
        lead = *x;
      } else {
        lead = Text(withoutTrailingSpace(between));
        lead += U' ';
      }
    }
    Text tail;
    if (q != nullptr) tail = y ? *y : Text(1, U' ');

    const TextView firstFinal = u(op->bStart)->text;
    Text first;
    if (p == nullptr) {
      first = adaptWordCase((*q)->text, firstFinal);
      recaseFollowingWord(op, *q);
    } else if (x || q == nullptr) {
      first = caseForContextAfter(firstFinal, prefix(a), lead);
    } else {
      first = caseForContext(firstFinal, prefix(at((*q)->start)));
    }
    Text replacement = std::move(lead);
    replacement += final_.joinWords(finalWords(op, std::move(first)), op->bStart);
    replacement += tail;
    record(a, d, std::move(replacement));
    ins_ += op->bEnd - op->bStart;
    return true;
  }

  // Deleted words between two kept words that the final joins ("120 over
  // 80" against "120/80") become the joiner.
  bool joinDeletedWords(const WordDiffOp& op) {
    if (op->aStart < 1 || op->aEnd >= n_) return false;
    const auto join = final_.joinSeparatorBefore(op->bStart);
    if (!join) return false;
    for (std::int64_t k = op->aStart; k <= op->aEnd; ++k) {
      if (!isSpacesOnly(slice(at(t(k - 1)->end), at(t(k)->start)))) return false;
    }
    record(at(t(op->aStart - 1)->end), at(t(op->aEnd)->start), *join);
    del_ += op->aEnd - op->aStart;
    ++join_;
    return true;
  }

  // Removes live words [first, last] with the white space that would
  // otherwise be doubled, keeping punctuation and line structure.
  void deleteWords(std::int64_t first, std::int64_t last) {
    const TextView before = gapBefore(first);
    const bool blankGap = first >= 1 && isBlank(before);
    if (blankGap && hasLineBreak(before)) {
      // A word repeated across a line break: the copy ending the earlier
      // line goes, so the new line keeps its first word.
      if (first == last && t(first - 1)->key == t(first)->key && !touchesEdit(t(first - 1))) {
        deleteWords(first - 1, first - 1);
        return;
      }
      record(at(t(first)->start), deletionEndAfter(last), Text());
    } else {
      std::size_t start = at(t(first)->start);
      std::size_t end = at(t(last)->end);
      if (blankGap) {
        start = at(t(first - 1)->end);
      } else if (last + 1 < n_ && !hasLineBreak(slice(at(t(last)->end), at(t(last + 1)->start)))) {
        end = at(t(last + 1)->start);
      } else {
        start -= before.size() - withoutTrailingSpace(before).size();
      }
      record(start, end, Text());
    }
    del_ += last - first + 1;
  }

  static Text caseForContextAfter(TextView word, TextView prefix, TextView lead) {
    if (!isCapitalised(word) || endsSentence(prefix, lead)) return Text(word);
    return lowered(word);
  }

  TextView live_;
  const std::vector<WordToken>& t_;
  const std::vector<WordToken>& u_;
  const FinalWordView& final_;
  std::int64_t n_;
  std::vector<WordEdit> edits_;
  std::int64_t sub_ = 0;
  std::int64_t ins_ = 0;
  std::int64_t del_ = 0;
  std::int64_t join_ = 0;
  std::int64_t brk_ = 0;
};

WordsOnlyMergeResult refused(TextView liveText, std::string reason) {
  return WordsOnlyMergeResult({.text = Text(liveText), .applied = false, .skippedReason = toText(reason)});
}

}  // namespace

Text caseForContext(TextView word, TextView precedingText) {
  if (!isCapitalised(word) || endsSentence(precedingText, TextView())) return Text(word);
  return lowered(word);
}

Text adaptWordCase(TextView liveWord, TextView finalWord) {
  if (isLowerCase(liveWord) && isCapitalised(finalWord)) return lowered(finalWord);
  if (!isCapitalised(liveWord)) return Text(finalWord);
  if (!isLowerCase(finalWord)) return Text(finalWord);
  return withFirstUpper(finalWord);
}

WordsOnlyMergeResult reconcileWordsOnly(TextView liveText, TextView finalText) {
  const std::vector<WordToken> live = tokenizeWords(liveText);
  const std::vector<WordToken> final = tokenizeWords(finalText);
  if (live.empty() || final.empty()) return refused(liveText, "empty");

  const auto ops = diffWordKeys(wordKeys(live), wordKeys(final));
  const auto existing = static_cast<std::int64_t>(live.size());
  const auto finalCount = static_cast<std::int64_t>(final.size());
  const AnchorStats stats = countAnchoredWords(ops, existing, finalCount);
  const auto anchored = static_cast<double>(stats->anchored);
  const auto smaller = static_cast<double>(std::min(existing, finalCount));
  const auto larger = static_cast<double>(std::max(existing, finalCount));
  if (anchored / smaller < kLeastSharedOfSmaller || anchored / larger < kLeastSharedOfLarger) {
    return refused(liveText, stats.toString());
  }

  const FinalWordView view(finalText, final);
  WordReconciler reconciler(liveText, live, view, final);
  for (const WordDiffOp& op : ops) reconciler.applyOp(op);
  return reconciler.finish();
}

std::string wordsOnlySummary(const WordsOnlyMergeResult& result) {
  std::string out = "sub=" + std::to_string(result->substitutions);
  out += " ins=";
  out += std::to_string(result->insertions);
  out += " del=";
  out += std::to_string(result->deletions);
  out += " join=";
  out += std::to_string(result->joiners);
  out += " brk=";
  out += std::to_string(result->breaks);
  if (result->skippedReason) {
    out += " skipped=";
    out += toUtf8(*result->skippedReason);
  }
  return out;
}

TurnReplacementPlan planWordsOnlyTurnReplacement(TextView liveText, std::int64_t turnOrder, TextView finalText,
                                                 AppLogger& logger) {
  WordsOnlyMergeResult result = reconcileWordsOnly(liveText, finalText);
  std::string line = "Turn reconcile (words only) turn=";
  line += std::to_string(turnOrder);
  line += ": ";
  line += wordsOnlySummary(result);
  logger.info(line, kTag);
  if (!result->applied) return ReconcileRefusal({.code = Text(kWordsOnlyMismatch)});
  return result->text;
}

}  // namespace app
