#include "app/store/records/history_records.h"

#include <string>

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(DareduzivSession);
APP_RECORD_INSTANCE(DareduzivPage);
APP_RECORD_INSTANCE(HistorySearchHit);
APP_RECORD_INSTANCE(HistoryWeekOption);
APP_RECORD_INSTANCE(HistorySearchState);
APP_RECORD_INSTANCE(HistoryDateFilter);
APP_RECORD_INSTANCE(HistoryDayGroup);
APP_RECORD_INSTANCE(HistoryState);

Text durationText(const DareduzivSession& session) {
  const std::int64_t ms = session->durationMs;
  const std::int64_t seconds = ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
  if (seconds < 60) return toText(std::to_string(seconds) + "s");
  const std::int64_t minutes = seconds / 60;
  const std::int64_t rest = seconds % 60;
  if (rest == 0) return toText(std::to_string(minutes) + "m");
  return toText(std::to_string(minutes) + "m " + std::to_string(rest) + "s");
}

}  // namespace app
