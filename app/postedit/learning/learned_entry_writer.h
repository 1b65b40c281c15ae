#pragma once
// Writes what learning accepted as personal-dictionary entries marked as
// passively learned, and deletes them again on undo. Failures are logged by
// their kind, never with the entry's text.
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/records/dictionary_records.h"
#include "app/store/records/learning_records.h"

namespace app {

class LoggingService;
class PersonalDictionaryRepository;

inline constexpr std::string_view kLearningTag = "PassiveLearning";
inline constexpr std::string_view kPassiveLearningSource = "passive_learning";

// The correct-text metadata of a learned entry: "source" and "learned_at"
// (local time, extended ISO 8601 without a zone).
JsonMap learnedEntryMetadata(TimePoint now);

// The entries learned on the local day of `now`: metadata with the source
// and a readable "learned_at" on that day (a UTC time read locally).
int countLearnedToday(const std::vector<PersonalDictionaryEntry>& entries, TimePoint now);

struct UndoDeleteOutcome {
  int failed = 0;
  std::vector<LearnedEntryRecord> undone;
};

class LearnedEntryWriter {
 public:
  LearnedEntryWriter(PersonalDictionaryRepository& repository, LoggingService& logging,
                     std::function<TimePoint()> localNow)
      : repository_(repository), logging_(logging), localNow_(std::move(localNow)) {}

  // None when an entry already has the misspelled text (any case) or the
  // write failed.
  QCoro::Task<std::optional<LearnedEntryRecord>> createLearnedEntry(ClassifyEditVerdict verdict,
                                                                    std::vector<PersonalDictionaryEntry> entries);
  QCoro::Task<bool> deleteEntry(LearnedEntryRecord record);
  QCoro::Task<UndoDeleteOutcome> deleteEntries(std::vector<LearnedEntryRecord> records);

  TimePoint localNow() const { return localNow_(); }

 private:
  PersonalDictionaryRepository& repository_;
  LoggingService& logging_;
  std::function<TimePoint()> localNow_;
};

}  // namespace app
