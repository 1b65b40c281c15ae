#pragma once
// The decisions of the service's field reads: whether a read is fit for
// verified range edits and covers a range, why a target-window read missed
// it, the text anchor a read asks the field for, the 500 ms cache of the
// last good range read and the generation that makes an overtaken read
// give nothing.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/postedit/background/candidates.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class BoundedReads {
 public:
  static constexpr std::chrono::milliseconds kTimeout{450};
  static constexpr std::chrono::milliseconds kCacheLife{500};
  static constexpr std::int64_t kWindowBefore = 1024;
  static constexpr std::int64_t kWindowAfter = 512;
  static constexpr std::int64_t kFirstMaximum = 8192;
  static constexpr std::int64_t kRetryMaximum = 16384;

  // A text-pattern or Win32-edit surface, or one that is not a
  // value-pattern one and can both set and replace the selection.
  static bool supportsRangeEdits(const FocusedTextInfo& read);
  static bool covers(const FocusedTextInfo& read, std::int64_t start, std::int64_t end);
  // "no_snapshot", "non_windowed_miss", "window_clipped_end",
  // "stale_ledger_or_live_doc_shorter", "window_clipped_start",
  // "start_shifted", "unknown_misalignment" or "end_shifted".
  static std::string missReason(const std::optional<FocusedTextInfo>& read, std::int64_t start, std::int64_t end);
  static constexpr std::string_view kFieldShorter = "stale_ledger_or_live_doc_shorter";
  // Where the field ends when the read missed [start, end) because the
  // field's end cut its window before `end` (the miss reason above): the
  // field holds nothing from there on. None for any other read.
  static std::optional<std::int64_t> fieldEndBefore(const std::optional<FocusedTextInfo>& read, std::int64_t start,
                                                    std::int64_t end);

  // The windows whose id is in `ids`, in their order; all of them when
  // `ids` is empty.
  static std::vector<RecentEditWindow> withIds(std::vector<RecentEditWindow> windows, const std::set<Text>& ids);

  struct Anchor {
    std::int64_t start = 0;
    Text text;
  };
  // A 4 to 220 character text the field is expected to hold at an offset
  // in [start, end), from the window that wrote most of the range.
  static std::optional<Anchor> readAnchor(const std::vector<RecentEditWindow>& windows, std::int64_t start,
                                          std::int64_t end);
};

// Bumped by every bounded read; a read whose number is no longer the
// newest when it ends gives nothing.
class ReadGeneration {
 public:
  std::int64_t begin() { return ++generation_; }
  bool current(std::int64_t generation) const { return generation == generation_; }
  std::int64_t latest() const { return generation_; }

 private:
  std::int64_t generation_ = 0;
};

// The last good range read, answering the same range at the same work
// version for 500 ms.
class RangeReadCache {
 public:
  void store(PostEditInstant readAt, std::int64_t start, std::int64_t end, std::int64_t version, FocusedTextInfo read);
  std::optional<FocusedTextInfo> lookup(PostEditInstant now, std::int64_t start, std::int64_t end,
                                        std::int64_t version) const;
  // Whether the apply may take the cached read: same range, version and
  // field (an empty focus key on either side counts as the same).
  bool holds(std::int64_t start, std::int64_t end, std::int64_t version, const Text& focusKey) const;

 private:
  struct Entry {
    PostEditInstant readAt{};
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t version = 0;
    FocusedTextInfo read;
  };
  std::optional<Entry> entry_;
};

}  // namespace app
