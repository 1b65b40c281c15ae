#pragma once
// The stretches of a text that a chain of rewrites left as they were.
//
// A rewrite of a text is a list of replacements: each takes a stretch of the
// text before it and puts other characters in its place. A trail starts on
// one text and follows every rewrite of it, keeping the blocks (start in the
// first text, start in the latest one, length) that no replacement touched.
// A caller that aligns the first text with the latest one can hand those
// blocks to the aligner, which then need not find them itself.
//
// While a Recording is open on a thread, every replace call of base::Regex
// made on that thread reports its replacements to the trail (a replace made
// from inside a replacement function of another does not: it rewrites some
// other text); a rewrite written by hand reports itself through note(). A
// rewrite of a text whose length is not the latest one's breaks the trail:
// it was a rewrite of some other text, or one went unreported.
#include <cstddef>
#include <span>
#include <vector>

#include "base/matching_blocks.h"

namespace base {

// [start, end) of the text before the rewrite gave way to `size` characters.
struct Replacement {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t size = 0;
  bool operator==(const Replacement&) const = default;
};

class RewriteTrail {
 public:
  // A trail on a text of `size` characters: all of it kept.
  explicit RewriteTrail(std::size_t size);

  // One rewrite of the latest text, which has `from_size` characters;
  // `replacements` are ascending and do not overlap (each starts at or after
  // the end of the one before). A `from_size` other than the latest text's
  // length breaks the trail.
  void rewrite(std::size_t from_size, std::span<const Replacement> replacements);

  // False once the trail was broken: nothing it says can be trusted.
  bool intact() const { return intact_; }
  // The length of the latest text.
  std::size_t size() const { return size_; }
  // The kept blocks, ascending in both texts; empty once broken.
  const std::vector<MatchingBlock>& kept() const { return kept_; }

  // Reports the replace calls of base::Regex on this thread to `trail`
  // while it is open. Recordings nest: the innermost one is reported to.
  class Recording {
   public:
    explicit Recording(RewriteTrail& trail);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

   private:
    RewriteTrail* outer_;
  };

  // A rewrite of `from_size` characters made by hand, reported to the trail
  // recording on this thread, if any.
  static void note(std::size_t from_size, std::span<const Replacement> replacements);
  // Whether a trail is recording on this thread, for a rewrite that must
  // work out its replacements before it can note them.
  static bool recording();

 private:
  std::vector<MatchingBlock> kept_;
  std::size_t size_ = 0;
  bool intact_ = true;
};

namespace detail {
// Held by base::Regex's replace calls around their work: only the outermost
// one on a thread reports.
class ReplaceDepth {
 public:
  ReplaceDepth();
  ~ReplaceDepth();
  ReplaceDepth(const ReplaceDepth&) = delete;
  ReplaceDepth& operator=(const ReplaceDepth&) = delete;
  // Whether this call's replacements are to be reported.
  bool reports() const { return trail_ != nullptr; }
  // Reports this call's rewrite of a text of `from_size` characters.
  void report(std::size_t from_size, std::span<const Replacement> replacements) const {
    if (trail_ != nullptr) trail_->rewrite(from_size, replacements);
  }

 private:
  RewriteTrail* trail_;
};
}  // namespace detail

}  // namespace base
