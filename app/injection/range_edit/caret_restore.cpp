#include "app/injection/range_edit/caret_restore.h"

namespace app {

std::string caretRestoreModeName(CaretRestoreMode) { return "CaretRestoreMode.auto"; }
std::int64_t mapThroughEdits(std::int64_t offset, const std::vector<RangeEdit>&) { return offset; }
OffsetRange mapThroughEdits(OffsetRange range, const std::vector<RangeEdit>&) { return range; }

CaretRestore::CaretRestore(RangeSelection& selection) : selection_(selection) {}

QCoro::Task<CaretRestoreOutcome> CaretRestore::restoreCaretAfterEdits(CaretRestoreInput) {
  co_return CaretRestoreOutcome{};
}
QCoro::Task<std::optional<std::int64_t>> CaretRestore::restoreCaret(std::int64_t, std::string) {
  co_return std::nullopt;
}
QCoro::Task<std::optional<FocusedTextInfo>> CaretRestore::verifyRestore(std::int64_t, std::string,
                                                                        std::optional<Text>) {
  co_return std::nullopt;
}
QCoro::Task<std::optional<FocusedTextInfo>> CaretRestore::riskyCaretSpotCheck(std::optional<OffsetRange>,
                                                                              std::int64_t,
                                                                              std::optional<FocusedTextInfo>) {
  co_return std::nullopt;
}

}  // namespace app
