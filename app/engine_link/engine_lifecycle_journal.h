#pragma once
// EngineLifecycleJournal: engine_lifecycle.json, what the app last knew of
// its engine. Operations run one after another on the UI thread; a write
// replaces the file through a rename, so a kill during a write leaves the
// old record or the new one, never a torn file.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/core/failures/failures.h"
#include "app/store/records/engine_crash_records.h"

namespace app {

class EngineLifecycleJournal {
 public:
  using Now = std::function<TimePoint()>;

  EngineLifecycleJournal(std::filesystem::path file, std::string appVersion, Now now)
      : file_(std::move(file)), app_version_(std::move(appVersion)), now_(std::move(now)) {}

  Outcome<Unit> write(const EngineLifecycleRecord& record);
  Outcome<std::optional<EngineLifecycleRecord>> read();
  Outcome<Unit> clear();
  // The record read (or a new one for `spawnedAt`) with the state, the time
  // and what is given replaced, written.
  Outcome<EngineLifecycleRecord> update(EngineLifecycleState state, std::optional<std::int64_t> exitCode,
                                        std::optional<EngineExitClass> exitClass,
                                        std::optional<TimePoint> spawnedAt);
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string app_version_;
  Now now_;
};

}  // namespace app
