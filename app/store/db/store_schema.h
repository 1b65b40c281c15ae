#pragma once
// The tables the model maps to: per entity a table of
// `id INTEGER PRIMARY KEY AUTOINCREMENT` (an id is never handed out twice),
// the record as a BLOB (the source of truth) and one column per indexed
// property, with its index (UNIQUE for a unique property, store-wide). The
// model's ids and uids are kept in the file: another uid for a known id
// means another model wrote the file, which cannot be read as ours.
#include <string>
#include <vector>

#include "app/store/db/store_model.h"

struct sqlite3;

namespace app {

// Creates what is missing (tables, columns, indexes, model rows) and checks
// what is there. Throws StoreError(unusableFile) for a foreign database or
// one of another model. Returns the ids of entities whose existing rows
// need their new columns filled from their records.
std::vector<int> applyModel(sqlite3* connection, const StoreModel& model);

// The quoted table and column names.
std::string tableName(const ModelEntity& entity);
std::string columnName(const ModelProperty& property);

}  // namespace app
