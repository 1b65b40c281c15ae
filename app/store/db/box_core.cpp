#include "app/store/db/box_core.h"

#include "app/store/db/store.h"
#include "app/store/db/store_errors.h"
#include "app/store/db/store_schema.h"

namespace app {

BoxCore::BoxCore(Store& store, const ModelEntity& entity)
    : store_(store), entity_(entity), table_(tableName(entity)) {
  std::string columns = "id, record";
  std::string marks = "?, ?";
  std::string updates = "record = excluded.record";
  for (const ModelProperty& property : entity.properties) {
    if (!property.indexed()) continue;
    indexed_.push_back(&property);
    columns += ", " + columnName(property);
    marks += ", ?";
    updates += ", " + columnName(property) + " = excluded." + columnName(property);
  }
  // An upsert on the id only: a clash on a unique column fails the write
  // instead of deleting the other row (as INSERT OR REPLACE would).
  upsertSql_ = "INSERT INTO " + table_ + " (" + columns + ") VALUES (" + marks + ") ON CONFLICT (id) DO UPDATE SET " +
               updates;
}

std::int64_t BoxCore::nextId() {
  SqlStatement& statement = store_.statement("SELECT seq FROM sqlite_sequence WHERE name = ?");
  statement.bind(1, entity_.name);
  const std::int64_t last = statement.step() ? statement.int64(0) : 0;
  statement.reset();
  return last + 1;
}

void BoxCore::requireAssigned(std::int64_t id) {
  if (id < 0 || id >= nextId()) {
    throw StoreError(StoreErrorKind::idSequence,
                     "the object's id was never assigned by the id sequence of " + std::string(entity_.name));
  }
}

void BoxCore::write(std::int64_t id, std::span<const std::uint8_t> record, const std::vector<ColumnValue>& values) {
  SqlStatement& statement = store_.statement(upsertSql_);
  statement.bind(1, id).bind(2, record);
  for (std::size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i) + 3, values[i]);
  statement.run();
}

void BoxCore::writeColumns(std::int64_t id, const std::vector<ColumnValue>& values) {
  std::string sql = "UPDATE " + table_ + " SET ";
  for (std::size_t i = 0; i < indexed_.size(); ++i) sql += (i == 0 ? "" : ", ") + columnName(*indexed_[i]) + " = ?";
  sql += " WHERE id = ?";
  SqlStatement& statement = store_.statement(sql);
  for (std::size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i) + 1, values[i]);
  statement.bind(static_cast<int>(values.size()) + 1, id);
  statement.run();
}

std::string BoxCore::where(const Condition* condition) const {
  if (condition == nullptr || condition->terms().empty()) return {};
  if (condition->entityId() != entity_.id) throw std::invalid_argument("a condition of another entity");
  std::string sql = " WHERE ";
  for (std::size_t i = 0; i < condition->terms().size(); ++i) {
    sql += (i == 0 ? "" : " AND ") + columnName(*condition->terms()[i].property) + " = ?";
  }
  return sql;
}

void BoxCore::bindCondition(SqlStatement& statement, const Condition* condition, int first) const {
  if (condition == nullptr) return;
  for (const Condition::Term& term : condition->terms()) statement.bind(first++, term.value);
}

void BoxCore::scan(const Condition* condition, std::optional<std::int64_t> limit, const RowVisitor& visit) {
  store_.requireOwnerThread();
  std::string sql = "SELECT id, record FROM " + table_ + where(condition) + " ORDER BY id";
  if (limit) sql += " LIMIT " + std::to_string(*limit);
  SqlStatement& statement = store_.statement(sql);
  bindCondition(statement, condition, 1);
  while (statement.step()) visit(statement.int64(0), statement.blob(1));
  statement.reset();
}

bool BoxCore::contains(std::int64_t id) {
  store_.requireOwnerThread();
  SqlStatement& statement = store_.statement("SELECT 1 FROM " + table_ + " WHERE id = ?");
  statement.bind(1, id);
  const bool found = statement.step();
  statement.reset();
  return found;
}

void BoxCore::read(std::int64_t id, const RowVisitor& visit) {
  store_.requireOwnerThread();
  SqlStatement& statement = store_.statement("SELECT id, record FROM " + table_ + " WHERE id = ?");
  statement.bind(1, id);
  if (statement.step()) visit(statement.int64(0), statement.blob(1));
  statement.reset();
}

std::int64_t BoxCore::remove(const Condition* condition) {
  Store::Transaction transaction(store_);
  const std::int64_t removed = removeInTransaction(condition);
  transaction.commit();
  return removed;
}

std::int64_t BoxCore::removeInTransaction(const Condition* condition) {
  SqlStatement& statement = store_.statement("DELETE FROM " + table_ + where(condition));
  bindCondition(statement, condition, 1);
  statement.run();
  return sqlite3Changes();
}

bool BoxCore::removeId(std::int64_t id) {
  Store::Transaction transaction(store_);
  SqlStatement& statement = store_.statement("DELETE FROM " + table_ + " WHERE id = ?");
  statement.bind(1, id);
  statement.run();
  const bool removed = sqlite3Changes() > 0;
  transaction.commit();
  return removed;
}

std::int64_t BoxCore::count(const Condition* condition) {
  store_.requireOwnerThread();
  SqlStatement& statement = store_.statement("SELECT count(*) FROM " + table_ + where(condition));
  bindCondition(statement, condition, 1);
  statement.step();
  const std::int64_t counted = statement.int64(0);
  statement.reset();
  return counted;
}

void BoxCore::warnUnreadable(const std::exception& error) {
  store_.logger().warning(std::string("Skipped an unreadable record: ") + error.what());
}

std::int64_t BoxCore::sqlite3Changes() const { return store_.changes(); }

}  // namespace app
