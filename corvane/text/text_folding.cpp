/*
 * Builds comparison views of text by replacing accented characters with their base characters. The
 * word helpers lower-case first, then fold each character through fold_char, then keep only
 * letters and numbers. Folds of non-ASCII characters go through one process-wide memo guarded by a
 * mutex, while ASCII never reaches it.
 */
#include "corvane/text/text_folding.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/unicode.h"

namespace corvane {
namespace {

// Least-recently-used memo of single-character folds, shared by all threads.
class FoldMemo {
 public:
  // One slot more than the capacity, because insert adds the new entry before it evicts the
  // oldest.
  explicit FoldMemo(std::size_t capacity) : capacity_(capacity) { index_.reserve(capacity + 1); }

  std::optional<char32_t> find(char32_t c) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(c);
    if (it == index_.end()) return std::nullopt;
    // Splicing moves the list node without invalidating iterators, so the ones stored in index_
    // stay usable.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  void insert(char32_t c, char32_t folded) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(c);
    if (it != index_.end()) {
      // Another thread computed the same fold meanwhile.
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    order_.emplace_front(c, folded);
    index_.emplace(c, order_.begin());
    if (order_.size() > capacity_) {
      // The index entry has to go first, as its key is read from the list node that pop_back
      // destroys.
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

  // Leaves the order of use untouched, unlike find, so looking does not change what is evicted
  // next.
  bool contains(char32_t c) const {
    std::lock_guard lock(mutex_);
    return index_.count(c) != 0;
  }

 private:
  using Entry = std::pair<char32_t, char32_t>;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<char32_t, std::list<Entry>::iterator> index_;
};

FoldMemo& fold_memo() {
  static FoldMemo memo(detail::kFoldMemoCapacity);
  return memo;
}

// U+00E9 decomposes to "e" and a combining acute, leaving the single starter "e". A Hangul
// syllable decomposes to several starters and a lone combining mark to none; both come back
// unchanged, which keeps the fold one character to one.
char32_t compute_fold(char32_t c) {
  const std::u32string decomposed = base::unicode::nfd(std::u32string_view(&c, 1));
  char32_t base_char = 0;
  std::size_t starters = 0;
  for (char32_t d : decomposed) {
    if (base::unicode::combining_class(d) != 0) continue;
    base_char = d;
    ++starters;
  }
  return starters == 1 ? base_char : c;
}

// Lower-cased, folded view shared by the two word-run helpers.
std::u32string lower_folded(std::u32string_view text) {
  // Full lower-casing can change the length, so an index into the result need not fit the original
  // text.
  return fold_diacritics(base::unicode::to_lower(text));
}

}  // namespace

char32_t fold_char(char32_t c) {
  if (c < 0x80) return c;
  FoldMemo& memo = fold_memo();
  if (auto hit = memo.find(c)) return *hit;
  // Computed without holding the lock, so two threads may fold the same character at once; insert
  // copes with the second arrival.
  const char32_t folded = compute_fold(c);
  memo.insert(c, folded);
  return folded;
}

std::u32string fold_diacritics(std::u32string_view text) {
  // ASCII, nearly all of dictated text, stays as it is: blocks holding
  // nothing higher are passed over without a branch per character.
  std::u32string out(text);
  constexpr std::size_t kBlock = 16;
  const std::size_t n = out.size();
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    char32_t any = 0;
    // The OR of a block reaches 0x80 exactly when one of its characters does. The break leaves i
    // at the start of that block, so the loop below covers it and the rest, including a tail
    // shorter than 16.
    for (std::size_t k = 0; k < kBlock; ++k) any |= out[i + k];
    if (any >= 0x80) break;
  }
  for (; i < n; ++i) {
    if (out[i] >= 0x80) out[i] = fold_char(out[i]);
  }
  return out;
}

std::u32string folded_letters(std::u32string_view text) {
  std::u32string folded = lower_folded(text);
  std::erase_if(folded, [](char32_t c) { return !base::unicode::is_alnum(c); });
  return folded;
}

std::vector<std::u32string> folded_word_pieces(std::u32string_view text) {
  const std::u32string folded = lower_folded(text);
  std::vector<std::u32string> pieces;
  std::size_t i = 0;
  const std::size_t n = folded.size();
  while (i < n) {
    while (i < n && !base::unicode::is_alnum(folded[i])) ++i;
    const std::size_t start = i;
    while (i < n && base::unicode::is_alnum(folded[i])) ++i;
    // Trailing separators end the outer loop with an empty run, which must not become a piece.
    if (i > start) pieces.emplace_back(folded, start, i - start);
  }
  return pieces;
}

namespace detail {
std::size_t fold_memo_size() { return fold_memo().size(); }
bool fold_memo_contains(char32_t c) { return fold_memo().contains(c); }
}  // namespace detail

}  // namespace corvane
