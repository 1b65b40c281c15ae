#pragma once
// Which stretches of each field were written by dictation or macros and
// not overwritten by the user since. Every window the edit ledger records
// moves, trims or widens the ranges; the post-edit service is the only
// writer, passive learning reads the same instance. Field offsets, end
// exclusive; the ranges of one field never overlap nor touch.
#include <cstdint>
#include <vector>

#include "app/store/records/injection_records.h"

namespace app {

struct VoiceOwnedRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text focusKey;
  bool operator==(const VoiceOwnedRange&) const = default;
};

class VoiceOwnedRanges {
 public:
  // Shifts the ranges for the edit, then adds what a dictation commit or
  // macro insert with a focus key wrote. A window with a negative start
  // says nothing trustworthy and is skipped.
  void recordWindow(const RecentEditWindow& window);
  // Ordered by start; none for an empty key.
  std::vector<VoiceOwnedRange> rangesFor(const TextView& focusKey) const;
  // The non-empty intersections of the field's ranges with [start, end).
  std::vector<VoiceOwnedRange> overlapping(std::int64_t start, std::int64_t end, const TextView& focusKey) const;
  // Whether any voice-owned text of the field lies in [start, end).
  bool ownsAny(std::int64_t start, std::int64_t end, const TextView& focusKey) const;
  // That field's ranges, or every range for an empty key.
  void clearField(const TextView& focusKey = {});

 private:
  void merge(const TextView& focusKey);

  std::vector<VoiceOwnedRange> ranges_;
};

}  // namespace app
