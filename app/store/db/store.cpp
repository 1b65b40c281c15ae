/*
 * Ties one database file to its model, boxes and cached statements. Opening applies the model,
 * then refills columns through the boxes of the entities it reports. Boxes and statements are
 * released before the file.
 */
#include "app/store/db/store.h"

#include <algorithm>

#include <sqlite3.h>

#include "app/store/db/box.h"
#include "app/store/db/store_errors.h"
#include "app/store/db/store_schema.h"
#include "uiruntime/plugins/object_database/object_database.h"

namespace app {

namespace {

// Expands to one check per entity type, in tuple order; the tuple only supplies the types.
template <class... T>
void refillColumns(Store& store, const std::vector<int>& entityIds, const std::tuple<EntityBinding<T>...>&) {
  (
      [&] {
        const int id = store.definition().binding<T>().entity->id;
        if (std::find(entityIds.begin(), entityIds.end(), id) != entityIds.end()) store.box<T>().refillColumns();
      }(),
      ...);
}

}  // namespace

Store::Store(std::shared_ptr<uiruntime::ObjectDatabaseFile> file, StoreModelDefinition definition, AppLogger& logger)
    : file_(std::move(file)),
      definition_(std::move(definition)),
      logger_(logger, "ObjectBoxStore"),
      owner_(std::this_thread::get_id()) {
  try {
    const std::vector<int> refill = applyModel(connection(), *definition_.model);
    refillColumns(*this, refill, definition_.bindings);
  } catch (...) {
    // The connection closes before the caller sees the error, so that a
    // wipe that follows finds no open file.
    boxes_.clear();
    // A throwing constructor never reaches the destructor, so this is done here. Statements go
    // before the file because SQLite will not fully close a connection with unfinalized
    // statements.
    statements_.clear();
    file_.reset();
    throw;
  }
}

Store::~Store() {
  boxes_.clear();
  statements_.clear();
}

void Store::requireOwnerThread() const {
  if (std::this_thread::get_id() != owner_) {
    throw StateError("The local store is used only on the thread that opened it.");
  }
}

sqlite3* Store::connection() const { return file_->connection(); }

std::int64_t Store::changes() const { return sqlite3_changes64(connection()); }

// Equal SQL text shares one statement, and asking again resets it, so don't request the same text
// while still stepping through its rows.
SqlStatement& Store::statement(const std::string& sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    found = statements_.emplace(sql, std::make_unique<SqlStatement>(connection(), sql)).first;
  }
  return found->second->reset();
}

Store::Transaction::Transaction(Store& store) : store_(store) {
  store_.requireOwnerThread();
  execSql(store_.connection(), "BEGIN IMMEDIATE");
}

Store::Transaction::~Transaction() {
  // Calls SQLite directly because execSql could throw from a destructor. A failed COMMIT leaves
  // done_ false, so it is rolled back here too.
  if (!done_) sqlite3_exec(store_.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::Transaction::commit() {
  execSql(store_.connection(), "COMMIT");
  done_ = true;
}

}  // namespace app
