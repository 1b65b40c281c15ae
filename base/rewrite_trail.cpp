#include "base/rewrite_trail.h"

#include <algorithm>

namespace base {

namespace {

thread_local RewriteTrail* t_recording = nullptr;
thread_local int t_replace_depth = 0;

}  // namespace

RewriteTrail::RewriteTrail(std::size_t size) : size_(size) {
  if (size > 0) kept_.push_back(MatchingBlock{0, 0, size});
}

void RewriteTrail::rewrite(std::size_t from_size, std::span<const Replacement> replacements) {
  if (!intact_) return;
  if (from_size != size_) {
    intact_ = false;
    kept_.clear();
    return;
  }
  if (replacements.empty()) return;
  // A kept character at p of the latest text moves by what the
  // replacements ending at or before p added or took away; a kept block is
  // cut where a replacement overlaps it or inserts inside it.
  std::vector<MatchingBlock> next;
  next.reserve(kept_.size() + replacements.size());
  std::size_t r = 0;
  std::ptrdiff_t shift = 0;
  const auto grows_by = [](const Replacement& rep) {
    return static_cast<std::ptrdiff_t>(rep.size) - static_cast<std::ptrdiff_t>(rep.end - rep.start);
  };
  for (const MatchingBlock& block : kept_) {
    std::size_t pos = block.b;
    const std::size_t end = block.b + block.size;
    while (pos < end) {
      while (r < replacements.size() && replacements[r].end <= pos) shift += grows_by(replacements[r++]);
      const bool cut = r < replacements.size() && replacements[r].start < end;
      const std::size_t piece_end = cut ? std::max(pos, replacements[r].start) : end;
      if (piece_end > pos) {
        next.push_back(MatchingBlock{block.a + (pos - block.b), static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos) + shift),
                                     piece_end - pos});
      }
      pos = cut ? std::max(pos, replacements[r].end) : end;
    }
  }
  for (; r < replacements.size(); ++r) shift += grows_by(replacements[r]);
  size_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(size_) + shift);
  kept_ = std::move(next);
}

RewriteTrail::Recording::Recording(RewriteTrail& trail) : outer_(t_recording) { t_recording = &trail; }

RewriteTrail::Recording::~Recording() { t_recording = outer_; }

void RewriteTrail::note(std::size_t from_size, std::span<const Replacement> replacements) {
  if (recording()) t_recording->rewrite(from_size, replacements);
}

// Inside a replace call's replacement function the text at hand is not the
// trail's.
bool RewriteTrail::recording() { return t_recording != nullptr && t_replace_depth == 0; }

namespace detail {

ReplaceDepth::ReplaceDepth() : trail_(t_replace_depth == 0 ? t_recording : nullptr) { ++t_replace_depth; }

ReplaceDepth::~ReplaceDepth() { --t_replace_depth; }

}  // namespace detail

}  // namespace base
