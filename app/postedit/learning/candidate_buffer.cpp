#include "app/postedit/learning/candidate_buffer.h"

#include "app/postedit/learning/edit_regions.h"

namespace app {

BufferAddResult CandidateBuffer::add(const LearnedEditCandidate& candidate, std::chrono::milliseconds now) {
  const Text key = candidateKey(candidate->originalSpan, candidate->editedSpan);
  if (blocked_.contains(key) || inFlight_.contains(key)) return {};
  if (const auto* cached = verdicts_.find(key); cached && (*cached)->decision != U"LEARN") {
    // Classified as not learnable: a new occurrence is judged again.
    verdicts_.erase(key);
    lastBufferedAt_.erase(key);
  }
  const auto* last = lastBufferedAt_.find(key);
  const bool eligible = !last || now - *last >= kRepeatWindow || verdicts_.find(key) != nullptr;
  if (!eligible) return {};
  std::erase_if(pending_, [&](const LearnedEditCandidate& held) {
    return held->originalSpan == candidate->originalSpan ||
           candidateKey(held->originalSpan, held->editedSpan) == key;
  });
  BufferAddResult result{.added = true, .overflowed = pending_.size() >= kMaxPending};
  if (result.overflowed) pending_.erase(pending_.begin());
  pending_.push_back(candidate);
  lastBufferedAt_.put(key, now, false);
  lastAddedAt_ = now;
  return result;
}

void CandidateBuffer::block(const Text& key) {
  blocked_.insert(key);
  verdicts_.erase(key);
  lastBufferedAt_.erase(key);
  inFlight_.erase(key);
  std::erase_if(pending_, [&](const LearnedEditCandidate& held) {
    return candidateKey(held->originalSpan, held->editedSpan) == key;
  });
}

std::vector<LearnedEditCandidate> CandidateBuffer::takeAll() { return std::exchange(pending_, {}); }

void CandidateBuffer::markInFlight(const std::vector<Text>& keys) { inFlight_.insert(keys.begin(), keys.end()); }

void CandidateBuffer::clearInFlight(const std::vector<Text>& keys) {
  for (const Text& key : keys) inFlight_.erase(key);
}

void CandidateBuffer::rememberVerdict(const Text& key, ClassifyEditVerdict verdict) {
  verdicts_.put(key, std::move(verdict), true);
}

void CandidateBuffer::reset() {
  pending_.clear();
  inFlight_.clear();
  verdicts_.clear();
  lastBufferedAt_.clear();
  blocked_.clear();
  lastAddedAt_.reset();
}

}  // namespace app
