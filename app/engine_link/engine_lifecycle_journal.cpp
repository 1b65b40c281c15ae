/*
 * Keeps one engine lifecycle record as a JSON file and turns it back into a typed record. write()
 * fills a partial file and renames it over the journal; read() checks the required fields and
 * treats a missing file as no record rather than a failure. update() joins the two: it reads,
 * changes some fields and writes the whole record back, so two updates must not overlap.
 */
#include "app/engine_link/engine_lifecycle_journal.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/store/records/json_fields.h"
#include "base/json.h"
#include "platform/files/private_files.h"

namespace app {

namespace {

FailurePtr journalFailure(std::string_view operation, std::string_view error) {
  return makeFailure<StorageFailure>("Engine lifecycle journal " + std::string(operation) + " failed: " +
                                     std::string(error));
}

}  // namespace

Outcome<Unit> EngineLifecycleJournal::write(const EngineLifecycleRecord& record) {
  std::error_code ec;
  // An existing folder leaves ec clear, so only a real failure ends the write here.
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return journalFailure("write", ec.message());
  // It sits beside the journal, so the rename stays within one folder.
  const std::filesystem::path partial = file_.string() + ".partial";
  {
    // The user's alone, as what else the module keeps per user.
    try {
      // Made before any content is written; the truncating open below empties an existing file but
      // keeps its permissions.
      platform::files::make_private_file(partial, platform::files::IfMissing::create);
    } catch (const std::system_error& error) {
      return journalFailure("write", error.what());
    }
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << toJson(record).dump();
    // Flushing brings a failed buffered write, such as one on a full disk, to the check below;
    // without it the rename could put a short file over the good record. The end of the block
    // closes the stream before the rename.
    out.flush();
    if (!out) return journalFailure("write", "cannot write " + partial.string());
  }
  std::filesystem::rename(partial, file_, ec);
  if (ec) return journalFailure("write", ec.message());
  return Unit{};
}

Outcome<std::optional<EngineLifecycleRecord>> EngineLifecycleJournal::read() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return std::optional<EngineLifecycleRecord>();
  std::ifstream in(file_, std::ios::binary);
  if (!in) return journalFailure("read", "cannot open the file");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return journalFailure("read", "cannot read the file");
  base::JsonParseError parseError;
  const base::Json json = base::parse_outside_json(text, parseError);
  if (json.is_discarded() || !json.is_object()) return journalFailure("read", "the file is not a JSON object");
  JsonFields fields(json, "engine_lifecycle");
  EngineLifecycleRecordFields f;
  const std::optional<std::string> state = fields.rawText("state");
  const std::optional<EngineLifecycleState> parsedState =
      state ? memberByName<EngineLifecycleState>(*state) : std::nullopt;
  if (!parsedState) return journalFailure("read", "\"state\" is missing or unknown");
  f.state = *parsedState;
  const std::optional<Text> version = fields.optionalText("app_version");
  if (!version) return journalFailure("read", "\"app_version\" is missing");
  f.appVersion = *version;
  const std::optional<std::string> updated = fields.rawText("updated_at");
  const std::optional<TimePoint> updatedAt = updated ? TimePoint::parseIso8601(*updated) : std::nullopt;
  if (!updatedAt) return journalFailure("read", "\"updated_at\" is missing or not a date-time");
  f.updatedAt = *updatedAt;
  f.pid = fields.optionalIntegerPart("pid");
  // An unparsable spawn time is dropped, whereas an unparsable updated_at fails the read.
  if (const std::optional<std::string> spawned = fields.rawText("spawned_at")) {
    f.spawnedAt = TimePoint::parseIso8601(*spawned);
  }
  f.exitCode = fields.optionalIntegerPart("exit_code");
  // A name this build doesn't know becomes unknown, while an absent field stays unset.
  if (const std::optional<std::string> exitClass = fields.rawText("exit_class")) {
    f.exitClass = memberByName<EngineExitClass>(*exitClass).value_or(EngineExitClass::unknown);
  }
  f.reported = fields.boolean("reported");
  if (fields.failed()) return journalFailure("read", fields.failure().message());
  return std::optional<EngineLifecycleRecord>(EngineLifecycleRecord(std::move(f)));
}

Outcome<Unit> EngineLifecycleJournal::clear() {
  std::error_code ec;
  // Removing a file that isn't there sets no error, so clearing twice succeeds.
  std::filesystem::remove(file_, ec);
  if (ec) return journalFailure("clear", ec.message());
  return Unit{};
}

Outcome<EngineLifecycleRecord> EngineLifecycleJournal::update(EngineLifecycleState state,
                                                              std::optional<std::int64_t> exitCode,
                                                              std::optional<EngineExitClass> exitClass,
                                                              std::optional<TimePoint> spawnedAt) {
  Outcome<std::optional<EngineLifecycleRecord>> current = read();
  EngineLifecycleRecordFields f;
  // A failed read counts as no record, so the update starts afresh. With a record present, its app
  // version and spawn time stay and the spawnedAt argument is unused.
  if (current.ok() && current.value()) {
    f = current.value()->fields();
  } else {
    f.appVersion = toText(app_version_);
    f.spawnedAt = spawnedAt;
  }
  f.state = state;
  f.updatedAt = now_();
  // Values left out keep what was read: a record with exit code 9, updated without one, still says
  // 9.
  if (exitCode) f.exitCode = exitCode;
  if (exitClass) f.exitClass = exitClass;
  EngineLifecycleRecord record(std::move(f));
  Outcome<Unit> written = write(record);
  if (!written.ok()) return written.failurePtr();
  return record;
}

}  // namespace app
