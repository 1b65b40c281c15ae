/*
 * Keeps a local copy of the macro list by turning macros into stored rows and rows back into
 * macros. cacheMacros converts the whole list and then replaces the box's contents;
 * getCachedMacros reads the rows and rebuilds the list. Both catch whatever is thrown, log it and
 * return a failure outcome, so their callers check the outcome instead of catching.
 */
#include "app/macros/macro_local_ds.h"

#include <exception>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/store/records/clock.h"
#include "base/failure.h"
#include "base/json.h"

namespace app {
namespace {

constexpr std::string_view kTag = "MacroLocalDS";

}  // namespace

// Has to stay in step with macroFromCachedRow: a field copied in only one of the two is lost on
// the way through the cache. dareduzivStatus has no place in the row and reads back as unset.
MacroEntity macroEntityOf(const Macro& m, TimePoint syncedAt) {
  MacroEntity row;
  row.macroId = m->id;
  row.name = m->name;
  row.text = m->text;
  row.textType = m->textType;
  row.audioTrigger = m->audioTrigger;
  row.isReadOnly = m->isReadOnly;
  row.isActive = m->isActive;
  row.originalText = m->originalText;
  row.linkId = m->linkId;
  row.linkLevel = m->linkLevel;
  row.triggerType = m->triggerType;
  row.replacesOrbiskMacro = m->replacesOrbiskMacro;
  // Stored as JSON text; a macro without placeholders leaves the column unset, which keeps it
  // distinct from an empty object.
  if (m->placeholders) row.placeholdersJson = m->placeholders->get().dump();
  row.lastSyncedAt = syncedAt;
  return row;
}

Macro macroFromCachedRow(const MacroEntity& row) {
  std::optional<JsonMap> placeholders;
  if (row.placeholdersJson) {
    base::Json parsed = base::parse_json(*row.placeholdersJson);
    // JSON that is not an object, such as a list or null, leaves the macro without placeholders.
    if (parsed.is_object()) placeholders = JsonMap(std::move(parsed));
  }
  // A row without an audio trigger yields an empty one, which findDuplicateMacroGroups skips.
  return Macro({.id = row.macroId,
                .name = row.name,
                .text = row.text,
                .textType = row.textType,
                .audioTrigger = row.audioTrigger.value_or(Text()),
                .isReadOnly = row.isReadOnly,
                .isActive = row.isActive,
                .placeholders = std::move(placeholders),
                .originalText = row.originalText,
                .linkId = row.linkId,
                .linkLevel = row.linkLevel,
                .replacesOrbiskMacro = row.replacesOrbiskMacro,
                .triggerType = row.triggerType,
                .dareduzivStatus = std::nullopt});
}

QCoro::Task<Outcome<Unit>> MacroLocalDS::cacheMacros(const std::vector<Macro>& macros) {
  std::exception_ptr failure;
  try {
    std::vector<MacroEntity> rows;
    rows.reserve(macros.size());
    // Read once, so all rows of one call carry the same sync time.
    const TimePoint now = clock_.now();
    for (const Macro& m : macros) rows.push_back(macroEntityOf(m, now));
    // Every row is built before this call, so an exception during conversion leaves the stored
    // rows as they were.
    box_.replaceAll(rows);
    logging_.info("Cached " + std::to_string(rows.size()) + " macros", kTag);
    co_return Unit{};
  } catch (...) {
    // Holding the exception keeps it alive past the handler for the log entry and the failure's
    // message.
    failure = std::current_exception();
  }
  logging_.error("Failed to cache macros", kTag,
                 LogDetails{.code = "macro_save_failed", .context = {{"source", "local"}}, .data = {},
                            .error = failure, .stackTrace = {}});
  co_return makeFailure<UnknownFailure>("Failed to cache macros: " + base::failure_message(failure));
}

QCoro::Task<Outcome<std::vector<Macro>>> MacroLocalDS::getCachedMacros() {
  std::exception_ptr failure;
  try {
    const std::vector<MacroEntity> rows = box_.query().find();
    logging_.debug("Retrieved " + std::to_string(rows.size()) + " cached macros", kTag);
    std::vector<Macro> macros;
    macros.reserve(rows.size());
    // One row that throws fails the whole read; no partial list is returned.
    for (const MacroEntity& row : rows) macros.push_back(macroFromCachedRow(row));
    co_return macros;
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to get cached macros", kTag,
                 LogDetails{.code = "macro_load_failed", .context = {{"source", "local"}}, .data = {},
                            .error = failure, .stackTrace = {}});
  co_return makeFailure<UnknownFailure>("Failed to get cached macros: " + base::failure_message(failure));
}

// Has no catch of its own, so an exception from the box reaches the caller.
std::int64_t MacroLocalDS::clearAll() { return box_.removeAll(); }

}  // namespace app
