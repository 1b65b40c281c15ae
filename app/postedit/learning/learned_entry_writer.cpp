/*
 * Turns an accepted verdict into a personal-dictionary entry, and deletes such entries again on
 * undo. The metadata stamped on a new entry is what the daily count later looks for, so the writer
 * and the reader of "source" and "learned_at" must change together. Repository failures don't
 * leave here as errors: they are logged and come back as an empty result, false or a failure
 * count.
 */
#include "app/postedit/learning/learned_entry_writer.h"

#include "app/core/logging/logging_service.h"
#include "app/macros/dictionary/personal_dictionary_repository.h"
#include "base/json.h"
#include "base/unicode.h"

namespace app {

JsonMap learnedEntryMetadata(TimePoint now) {
  base::Json object = base::json_object_with_room(2);
  object["source"] = std::string(kPassiveLearningSource);
  object["learned_at"] = now.toLocal().toIso8601();
  return JsonMap(std::move(object));
}

int countLearnedToday(const std::vector<PersonalDictionaryEntry>& entries, TimePoint now) {
  // The first ten characters of the ISO text are the date: 2024-05-03T09:15:00 gives 2024-05-03.
  const std::string today = now.toLocal().toIso8601().substr(0, 10);
  int count = 0;
  for (const auto& entry : entries) {
    if (!entry->correctTextMetadata) continue;
    const base::Json& metadata = entry->correctTextMetadata->get();
    const auto source = metadata.find("source");
    const auto learnedAt = metadata.find("learned_at");
    if (source == metadata.end() || !source->is_string() || source->get<std::string>() != kPassiveLearningSource) {
      continue;
    }
    if (learnedAt == metadata.end() || !learnedAt->is_string()) continue;
    const auto at = TimePoint::parseIso8601(learnedAt->get<std::string>());
    // Both dates are cut after conversion to local time, so a stamp of 22:30 UTC counts for the
    // next day where clocks run two hours ahead. A stamp that doesn't parse is not counted.
    if (at && at->toLocal().toIso8601().substr(0, 10) == today) ++count;
  }
  return count;
}

QCoro::Task<std::optional<LearnedEntryRecord>> LearnedEntryWriter::createLearnedEntry(
    ClassifyEditVerdict verdict, std::vector<PersonalDictionaryEntry> entries) {
  Text misspelled(base::unicode::strip(verdict->misspelledText));
  Text correct(base::unicode::strip(verdict->correctText));
  JsonMap metadata = learnedEntryMetadata(localNow_());
  const Text upper = base::unicode::to_upper(misspelled);
  for (const auto& entry : entries) {
    if (base::unicode::to_upper(entry->misspelledText) == upper) co_return std::nullopt;
  }
  auto creation = repository_.create(correct, misspelled, std::move(metadata));
  const auto created = co_await std::move(creation);
  if (!created.ok()) {
    logging_.warning("Entry create failed: " + toUtf8(created.failure().message()), kLearningTag, LogDetails{});
    co_return std::nullopt;
  }
  // The texts are moved out only here, after the awaited create that was given them has finished.
  co_return LearnedEntryRecord({.entryId = created.value()->id,
                                .createdNew = {},
                                .misspelledText = std::move(misspelled),
                                .correctText = std::move(correct)});
}

QCoro::Task<bool> LearnedEntryWriter::deleteEntry(LearnedEntryRecord record) {
  auto removal = repository_.remove(record->entryId);
  const auto removed = co_await std::move(removal);
  if (removed.ok()) co_return true;
  logging_.warning("Undo delete failed for entry " + std::to_string(record->entryId) + ": " +
                       toUtf8(removed.failure().message()),
                   kLearningTag, LogDetails{});
  co_return false;
}

// Deletes one at a time and carries on after a failure, so undone.size() plus failed equals the
// number of records passed in.
QCoro::Task<UndoDeleteOutcome> LearnedEntryWriter::deleteEntries(std::vector<LearnedEntryRecord> records) {
  UndoDeleteOutcome outcome;
  for (auto& record : records) {
    auto removal = deleteEntry(record);
    const bool deleted = co_await std::move(removal);
    if (deleted) {
      outcome.undone.push_back(std::move(record));
    } else {
      ++outcome.failed;
    }
  }
  co_return outcome;
}

}  // namespace app
