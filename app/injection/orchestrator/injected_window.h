#pragma once
// Where a commit's written text landed in the field, worked out from the
// reads before and after the write, and its window recorded in the recent
// edit ledger. The after-read gives the exact place when it can be trusted
// (same field, collapsed caret, precise offsets); else the place is the
// insertion point minus what the seam rules deleted before it. Without a
// read before the write, only a trusted after-read whose text ends at its
// caret with the written text places it. The
// accessibility diff is for macOS accessibility fields only, whose reads
// may move a line break around the written text.
#include <cstdint>
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"

namespace app {

class RecentEditLedger;

struct InjectedWindowWrite {
  std::optional<FocusedTextInfo> before{};
  Text boundaryKind{};
  List<CommandTextSpan> commandSpans{};
  Text commitId{};
  Text writtenText{};
  // Characters before the caret that the write replaced.
  std::int64_t insertionOffset = 0;
  std::optional<FocusedTextInfo> after{};
  List<ProtectedSpan> protectedSpans{};
  RecentEditSource source = RecentEditSource::dareduzivCommit;
};

// The written text as it stands in the field and where it starts.
struct LocatedText {
  std::int64_t start = 0;
  Text text{};
};

// The ledger window of what the diff of two accessibility reads shows as
// written.
struct DiffedWindow {
  Text after{};
  Text before{};
  std::int64_t start = 0;
};

// The focus key of a macOS accessibility field.
bool isAccessibilityFocusKey(TextView focusKey);

std::optional<DiffedWindow> diffAccessibilityInsertion(const FocusedTextInfo& before,
                                                       const std::optional<FocusedTextInfo>& after, TextView written);

// The written text found in the after-read, given the insertion range in
// the before-read; none when the reads cannot place it.
std::optional<LocatedText> locateInsertedText(const FocusedTextInfo& before, const std::optional<FocusedTextInfo>& after,
                                              const Text& written, std::int64_t insertionStart,
                                              std::int64_t insertionEnd);

std::optional<RecentEditWindow> buildInjectedWindow(RecentEditLedger& ledger, const InjectedWindowWrite& write);

}  // namespace app
