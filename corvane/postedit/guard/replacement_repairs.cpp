/*
 * Runs one edit through a fixed chain of repairs where its replacement meets the text before and
 * after it. The steps share one string, the edit's own replacement text, so each works on what the
 * earlier ones left. A step that finds the edit has become pointless either returns false or sets
 * the replacement back to the old segment, which the checks between the steps turn into a drop.
 * After a false result the replacement may already have been changed.
 */
#include "corvane/postedit/guard/replacement_repairs.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "corvane/postedit/guard/boundary_repair.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"

namespace corvane::guard {
namespace {

namespace uc = base::unicode;

constexpr std::u32string_view kPrependPunct = U";,.!:?";
constexpr std::size_t kMaxCharOverlap = 30;
constexpr std::size_t kMaxPhraseOverlap = 5;
// These two limits cap only the text borrowed from after the target; the rest of the target itself
// is searched at any length. 40 characters leave room for the longest overlap of 30.
constexpr std::size_t kCharOverlapContext = 40;
constexpr std::size_t kPhraseOverlapContext = 80;

// Lower-cased, without trailing . , ; : ! ?
std::u32string normalized_word(std::u32string_view word) {
  std::u32string lowered = uc::to_lower(word);
  while (!lowered.empty() && is_duplicate_punct(lowered.back())) lowered.pop_back();
  return lowered;
}

// Rebuilds the text from its words, so double spaces, tabs and white space at the edges are lost.
// `count` must not exceed the number of words.
std::u32string joined(const std::vector<std::u32string_view>& words, std::size_t count) {
  std::u32string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += U' ';
    out += words[i];
  }
  return out;
}

// The rest of the target after the span; when that is empty, at most
// `context_chars` of the document text after the target.
std::u32string_view text_after(const GuardCall& call, const EditUnderReview& edit, std::size_t context_chars) {
  // `edit.end` must lie within the target, since substr throws beyond it. The rest and the context
  // are never glued together: one remaining character is enough to keep the context out.
  const std::u32string_view rest = call.target_text.substr(static_cast<std::size_t>(edit.end));
  if (!rest.empty()) return rest;
  return first_chars(call.context_after, context_chars);
}

// The first `count` words after the span on the span's own line. Line
// breaks are white space, so they stand only between words, and the scan
// ends with the last word taken, never reading the whole rest of the text.
std::vector<std::u32string_view> words_after_on_line(std::u32string_view after, std::size_t count) {
  std::vector<std::u32string_view> words = split_words(after, count);
  if (words.empty()) return words;
  const std::u32string_view up_to_last = after.substr(0, static_cast<std::size_t>(words.back().data() - after.data()));
  const auto line_end =
      static_cast<std::size_t>(std::find_if(up_to_last.begin(), up_to_last.end(), is_line_break) - up_to_last.begin());
  // The words are views into `after`, so the pointer difference is a word's offset. For "up\nPlan"
  // the break is at 2 and "Plan" at 3, so only "up" stays. Without a break, line_end equals the
  // last word's offset and nothing is removed.
  std::erase_if(words, [&](std::u32string_view word) {
    return static_cast<std::size_t>(word.data() - after.data()) > line_end;
  });
  return words;
}

class Repairs {
 public:
  Repairs(const GuardCall& call, EditUnderReview& edit) : call_(call), edit_(edit), rep_(edit.replacement_text) {}

  // The order matters: marks and spacing at the front are settled before words are compared, and
  // the overlap steps run before the punctuation and blank checks, because a trim gives the
  // replacement a new right edge.
  bool run() {
    if (!prepended_punctuation()) return false;
    spacing_artifacts();
    if (unchanged()) return false;
    words_repeated_before();
    if (unchanged()) return false;
    trailing_char_overlap();
    trailing_word_overlap();
    phrase_overlap();
    if (unchanged()) return false;
    if (!duplicate_punctuation()) return false;
    double_space_at_right_edge();
    return !unchanged();
  }

 private:
  bool unchanged() const { return edit_.old_segment == rep_; }

  // The document's text before the span (the context, then the target up
  // to the span), as far back as its last `count` words reach.
  std::u32string text_before_span(std::size_t count) const {
    const std::u32string_view prefix = call_.target_text.substr(0, static_cast<std::size_t>(edit_.start));
    const std::u32string_view tail = last_words(prefix, count);
    // Words of the target that start after its first character cannot run
    // into the context.
    if (tail.data() != prefix.data()) return std::u32string(tail);
    // A word may be split between context and target: with the context ending in "of hypo" and the
    // prefix "tension ", the result is "of hypotension ", so the word is compared whole.
    std::u32string before(last_words(call_.context_before, count));
    before += prefix;
    return before;
  }

  // The character just before the span in the document, or U+0000 at its
  // start.
  char32_t char_before_span() const {
    if (edit_.start > 0) return call_.target_text[static_cast<std::size_t>(edit_.start - 1)];
    return call_.context_before.empty() ? U'\0' : call_.context_before.back();
  }

  bool prepended_punctuation() {
    // A first character the old segment also began with was in the document already, so it is not
    // the model's addition. An empty replacement, a deletion, has nothing to check.
    if (rep_.empty() || edit_.old_segment.starts_with(rep_.front())) return true;
    const std::size_t punct_len = std::min(rep_.find_first_not_of(kPrependPunct), rep_.size());
    if (punct_len == 0) return true;
    // Marks straight after a word are left alone; it is only after a blank that they would give
    // "pain , mild".
    if (!is_blank(char_before_span())) return true;
    const std::u32string_view leading = std::u32string_view(rep_).substr(0, punct_len);
    std::u32string trimmed = rep_.substr(punct_len);
    trimmed.erase(0, std::min(trimmed.find_first_not_of(U' '), trimmed.size()));
    // After "pain ", the replacement ", and fever" becomes "and fever". If only marks were
    // inserted, or the rest equals the old segment, the marks were the whole edit and it is
    // dropped.
    if (!trimmed.empty() && trimmed != edit_.old_segment) {
      guard_logger().info(
          "Post-edit edit #{}: stripped prepended punct '{}' to avoid space-punct pattern {} -> {} (dispatch_id={})",
          edit_.idx, utf8(leading), base::text_shape(rep_), base::text_shape(trimmed), call_.dispatch_id);
      rep_ = std::move(trimmed);
      return true;
    }
    guard_logger().warning("Post-edit dropped edit #{}: prepends punct '{}' after whitespace (dispatch_id={})",
                           edit_.idx, utf8(leading), call_.dispatch_id);
    return false;
  }

  void spacing_artifacts() {
    std::u32string normalized = normalize_spacing_artifacts(edit_.old_segment, rep_);
    if (normalized == rep_) return;
    guard_logger().info("Post-edit edit #{}: normalized spacing artifacts {} -> {} (dispatch_id={})", edit_.idx,
                        base::text_shape(rep_), base::text_shape(normalized), call_.dispatch_id);
    rep_ = std::move(normalized);
  }

  void words_repeated_before() {
    // Two words of text before the span are handed over, so a longer repeat can be seen only in
    // its last two words.
    std::optional<std::u32string> stripped = strip_boundary_word_duplication(text_before_span(2), rep_);
    if (!stripped) return;
    guard_logger().info("Post-edit edit #{}: stripped boundary duplication {} -> {} (dispatch_id={})", edit_.idx,
                        base::text_shape(rep_), base::text_shape(*stripped), call_.dispatch_id);
    rep_ = std::move(*stripped);
  }

  void trailing_char_overlap() {
    const std::u32string_view after = text_after(call_, edit_, kCharOverlapContext);
    if (after.empty() || rep_.size() <= edit_.old_segment.size()) return;
    // The added part is found by length, not by comparing texts, so a trim never reaches into the
    // first old_segment.size() characters of the replacement.
    const std::u32string_view added = std::u32string_view(rep_).substr(edit_.old_segment.size());
    std::size_t overlap = 0;
    // Longest overlap first. Old "pain", new "pain in the" and following " the arm" give the added
    // part " in the", whose last four characters match, leaving "pain in". Both texts are
    // non-empty here, so the count starts at 1 or more and ends at 0 without wrapping.
    for (std::size_t ov = std::min({added.size(), after.size(), kMaxCharOverlap}); ov >= 1; --ov) {
      if (uc::to_lower(added.substr(added.size() - ov)) == uc::to_lower(after.substr(0, ov))) {
        overlap = ov;
        break;
      }
    }
    if (overlap == 0) return;
    std::u32string trimmed = rep_.substr(0, rep_.size() - overlap);
    if (trimmed != edit_.old_segment) {
      guard_logger().info("Post-edit edit #{}: trimmed trailing char overlap {} -> {} (overlap={}, dispatch_id={})",
                          edit_.idx, base::text_shape(rep_), base::text_shape(trimmed), overlap, call_.dispatch_id);
      rep_ = std::move(trimmed);
      return;
    }
    guard_logger().info("Post-edit dropped edit #{}: became no-op after trailing overlap trim (dispatch_id={})",
                        edit_.idx, call_.dispatch_id);
    // Setting the old text back is how this step reports a drop: the two word steps then return at
    // once and run() sees no change.
    rep_ = edit_.old_segment;
  }

  void trailing_word_overlap() {
    if (unchanged() || contains_line_break(rep_)) return;
    const std::vector<std::u32string_view> rep_words = split_words(rep_);
    const std::vector<std::u32string_view> after_words =
        words_after_on_line(text_after(call_, edit_, kCharOverlapContext), 1);
    if (rep_words.size() < 2 || after_words.empty()) return;
    // Catches repeats that the character comparison misses because the closing marks differ:
    // "severe pain." before " pain, worse" becomes "severe".
    if (normalized_word(rep_words.back()) != normalized_word(after_words.front())) return;
    // With a blank or empty old segment, as for an insertion, this step leaves a single repeated
    // word in place.
    if (uc::rstrip(edit_.old_segment).empty()) return;
    std::u32string trimmed = joined(rep_words, rep_words.size() - 1);
    guard_logger().info("Post-edit edit #{}: trimmed trailing word overlap {} -> {} (dup_word={}, dispatch_id={})",
                        edit_.idx, base::text_shape(rep_), base::text_shape(trimmed),
                        base::text_shape(rep_words.back()), call_.dispatch_id);
    // This may turn out equal to the old segment; phrase_overlap then returns early and run()
    // drops the edit.
    rep_ = std::move(trimmed);
  }

  void phrase_overlap() {
    if (unchanged() || contains_line_break(rep_)) return;
    const std::vector<std::u32string_view> rep_words = split_words(rep_);
    const std::vector<std::u32string_view> after_words =
        words_after_on_line(text_after(call_, edit_, kPhraseOverlapContext), kMaxPhraseOverlap);
    if (rep_words.size() < 2 || after_words.empty()) return;
    // The minus one keeps at least one word of the replacement, so a full repeat of the following
    // text is not trimmed to nothing.
    const std::size_t max_phrase = std::min({rep_words.size() - 1, after_words.size(), kMaxPhraseOverlap});
    // Longest phrase first, so a short match does not hide a longer one. "pain in the left arm."
    // before " in the left arm today" matches at four words and leaves "pain"; the single-word
    // step finds nothing there, as "arm" differs from "in".
    for (std::size_t len = max_phrase; len >= 1; --len) {
      bool same = true;
      for (std::size_t k = 0; k < len && same; ++k) {
        same = normalized_word(rep_words[rep_words.size() - len + k]) == normalized_word(after_words[k]);
      }
      if (!same) continue;
      std::u32string trimmed = joined(rep_words, rep_words.size() - len);
      if (trimmed == edit_.old_segment) {
        guard_logger().info("Post-edit dropped edit #{}: became no-op after phrase dedup (dispatch_id={})",
                            edit_.idx, call_.dispatch_id);
        rep_ = edit_.old_segment;
        return;
      }
      std::vector<std::u32string_view> removed(rep_words.end() - static_cast<std::ptrdiff_t>(len), rep_words.end());
      guard_logger().info(
          "Post-edit edit #{}: trimmed phrase-level cross-boundary overlap {} -> {} (dup_phrase={}, dispatch_id={})",
          edit_.idx, base::text_shape(rep_), base::text_shape(trimmed),
          base::text_shape(joined(removed, removed.size())), call_.dispatch_id);
      rep_ = std::move(trimmed);
      return;
    }
  }

  bool duplicate_punctuation() {
    std::optional<std::u32string> trimmed = fix_duplicate_punctuation({
        .target_text = call_.target_text,
        .start = edit_.start,
        .end = edit_.end,
        .replacement_text = rep_,
        .context_after = call_.context_after,
    });
    if (!trimmed) return true;
    guard_logger().info("Post-edit edit #{}: trimmed duplicate punctuation {} -> {} (dispatch_id={})", edit_.idx,
                        base::text_shape(rep_), base::text_shape(*trimmed), call_.dispatch_id);
    rep_ = std::move(*trimmed);
    // A difference in white space alone also drops the edit here; the plain comparison in run()
    // would let it through.
    if (unchanged() || is_whitespace_normalized_noop(edit_.old_segment, rep_)) {
      guard_logger().info("Post-edit dropped edit #{}: became no-op after punctuation trim (dispatch_id={})",
                          edit_.idx, call_.dispatch_id);
      return false;
    }
    return true;
  }

  void double_space_at_right_edge() {
    if (rep_.empty() || !is_blank(rep_.back())) return;
    const std::u32string_view after = text_after(call_, edit_, std::u32string_view::npos);
    if (after.empty() || !is_blank(after.front())) return;
    std::u32string trimmed = rep_.substr(0, rep_.find_last_not_of(U" \t") + 1);
    // "mild " before " pain" becomes "mild". A replacement of blanks alone, or one whose trim
    // would give back the old text, keeps its blanks, so this step cannot empty an edit or turn it
    // into a no-op.
    if (trimmed.empty() || trimmed == edit_.old_segment) return;
    guard_logger().info(
        "Post-edit edit #{}: trimmed trailing whitespace to avoid double space {} -> {} (dispatch_id={})", edit_.idx,
        base::text_shape(rep_), base::text_shape(trimmed), call_.dispatch_id);
    rep_ = std::move(trimmed);
  }

  const GuardCall& call_;
  EditUnderReview& edit_;
  // Refers to the replacement inside the caller's edit, so an assignment to it is at once visible
  // there; the call and the edit must outlive this object.
  std::u32string& rep_;
};

}  // namespace

bool repair_replacement(const GuardCall& call, EditUnderReview& edit) { return Repairs(call, edit).run(); }

}  // namespace corvane::guard
