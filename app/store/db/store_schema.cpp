/*
 * Brings a SQLite file to the shape of the model within one transaction. applyModel first settles
 * whether the file may be used at all, then compares the recorded ids and uids, and only then adds
 * tables, columns and indexes. An exception at any step rolls back everything, so a refused file
 * keeps its former schema. The connection must have no transaction open, as BEGIN does not nest.
 */
#include "app/store/db/store_schema.h"

#include <set>

#include <sqlite3.h>

#include "app/store/db/sql_statement.h"
#include "app/store/db/store_errors.h"

namespace app {

namespace {

constexpr const char* kModelTable = "store_model";

// Does not double a quote inside the name, so it is for the model's own identifiers only.
std::string quoted(std::string_view name) {
  std::string out(1, '"');
  out += name;
  out += '"';
  return out;
}

bool tableExists(sqlite3* connection, std::string_view name) {
  SqlStatement statement(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  statement.bind(1, name);
  return statement.step();
}

// SQLite's internal tables, such as the one AUTOINCREMENT creates, do not count.
bool hasOtherTables(sqlite3* connection) {
  SqlStatement statement(connection,
                         "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' LIMIT 1");
  return statement.step();
}

std::set<std::string> columnsOf(sqlite3* connection, const std::string& table) {
  // Here the table name is a bound value and not an identifier, so it must be passed unquoted;
  // with quotes no column would be found.
  SqlStatement statement(connection, "SELECT name FROM pragma_table_info(?)");
  statement.bind(1, std::string_view(table));
  std::set<std::string> columns;
  while (statement.step()) columns.insert(statement.text(0));
  return columns;
}

bool hasRows(sqlite3* connection, const std::string& quotedTable) {
  SqlStatement statement(connection, "SELECT 1 FROM " + quotedTable + " LIMIT 1");
  return statement.step();
}

// Records the element's uid, or checks it against the one recorded.
void checkElement(SqlStatement& find, SqlStatement& insert, std::string_view kind, int scope, const IdUid& element) {
  // The two statements are reused for every element, so each use starts with a reset.
  find.reset().bind(1, kind).bind(2, std::int64_t{scope}).bind(3, std::int64_t{element.id});
  if (find.step()) {
    // SQLite integers are signed; the cast back restores the same 64 bits that the insert stored.
    if (static_cast<std::uint64_t>(find.int64(0)) != element.uid) {
      throw StoreError(StoreErrorKind::unusableFile, "the database was written with an incompatible model");
    }
    return;
  }
  insert.reset()
      .bind(1, kind)
      .bind(2, std::int64_t{scope})
      .bind(3, std::int64_t{element.id})
      .bind(4, static_cast<std::int64_t>(element.uid));
  insert.run();
}

// Property ids repeat between entities, so their scope is the entity id: property 2 of entities 1
// and 2 becomes (property, 1, 2) and (property, 2, 2). Entities and indexes are numbered
// store-wide and use scope 0. Rows of retired elements are not visited and remain.
void checkModelRows(sqlite3* connection, const StoreModel& model) {
  SqlStatement find(connection, std::string("SELECT uid FROM ") + kModelTable + " WHERE kind = ? AND scope = ? AND id = ?");
  SqlStatement insert(connection,
                      std::string("INSERT INTO ") + kModelTable + " (kind, scope, id, uid) VALUES (?, ?, ?, ?)");
  for (const ModelEntity& entity : model.entities) {
    checkElement(find, insert, "entity", 0, IdUid{entity.id, entity.uid});
    for (const ModelProperty& property : entity.properties) {
      checkElement(find, insert, "property", entity.id, IdUid{property.id, property.uid});
      if (property.indexed()) checkElement(find, insert, "index", 0, IdUid{property.indexId, property.indexUid});
    }
  }
}

}  // namespace

std::string tableName(const ModelEntity& entity) { return quoted(entity.name); }
std::string columnName(const ModelProperty& property) { return quoted(property.name); }

std::vector<int> applyModel(sqlite3* connection, const StoreModel& model) {
  // Takes the write lock before the first check, so no other connection can change the schema
  // between check and creation.
  execSql(connection, "BEGIN IMMEDIATE");
  try {
    if (!tableExists(connection, kModelTable)) {
      // Without the model table, only a file with no tables at all is accepted as new.
      if (hasOtherTables(connection)) {
        throw StoreError(StoreErrorKind::unusableFile, "the database belongs to another application");
      }
      execSql(connection, std::string("CREATE TABLE ") + kModelTable +
                              " (kind TEXT NOT NULL, scope INTEGER NOT NULL, id INTEGER NOT NULL, uid INTEGER NOT NULL,"
                              " PRIMARY KEY (kind, scope, id))");
    }
    checkModelRows(connection, model);
    std::vector<int> refill;
    for (const ModelEntity& entity : model.entities) {
      const std::string table = tableName(entity);
      execSql(connection, "CREATE TABLE IF NOT EXISTS " + table +
                              " (id INTEGER PRIMARY KEY AUTOINCREMENT, record BLOB NOT NULL)");
      const std::set<std::string> columns = columnsOf(connection, std::string(entity.name));
      bool added = false;
      for (const ModelProperty& property : entity.properties) {
        if (!property.indexed()) continue;
        if (columns.count(std::string(property.name)) == 0) {
          // Booleans and integers share INTEGER.
          const char* type = property.kind == PropertyKind::text ? "TEXT" : "INTEGER";
          execSql(connection, "ALTER TABLE " + table + " ADD COLUMN " + columnName(property) + " " + type);
          added = true;
        }
        // Index names are shared by the whole database, hence the entity prefix, as in
        // MacroEntity_macroId.
        const std::string index = quoted(std::string(entity.name) + "_" + std::string(property.name));
        execSql(connection, std::string("CREATE ") + (property.has(PropertyFlag::unique) ? "UNIQUE " : "") +
                                "INDEX IF NOT EXISTS " + index + " ON " + table + " (" + columnName(property) + ")");
      }
      // A table created just now also gains columns but has no rows, so it needs no refill. In
      // older rows the new columns are NULL.
      if (added && hasRows(connection, table)) refill.push_back(entity.id);
    }
    execSql(connection, "COMMIT");
    // The columns exist from here on, so a later call will not report these entities again.
    return refill;
  } catch (...) {
    // The result is ignored so that the first error is the one rethrown.
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace app
