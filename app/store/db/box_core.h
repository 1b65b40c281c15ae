#pragma once
// The SQL side of one entity's box, shared by every entity type: rows of
// (id, record, indexed columns). Ids come from the table's AUTOINCREMENT
// sequence; a write with an id the sequence never handed out is refused.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/store/db/condition.h"
#include "app/store/db/entity_binding.h"

namespace app {

class SqlStatement;
class Store;

class BoxCore {
 public:
  BoxCore(Store& store, const ModelEntity& entity);

  Store& store() const { return store_; }
  const ModelEntity& entity() const { return entity_; }

  // Inside a write transaction: the id the next new object gets.
  std::int64_t nextId();
  // Throws StoreError(idSequence) for an id the table never assigned.
  void requireAssigned(std::int64_t id);
  // Inserts or replaces the row of this id; a unique column held by
  // another row fails the write (that row stays).
  void write(std::int64_t id, std::span<const std::uint8_t> record, const std::vector<ColumnValue>& values);
  void writeColumns(std::int64_t id, const std::vector<ColumnValue>& values);

  using RowVisitor = std::function<void(std::int64_t id, std::span<const std::uint8_t> record)>;
  // Rows in id order, all of them or those meeting the condition.
  void scan(const Condition* condition, std::optional<std::int64_t> limit, const RowVisitor& visit);
  bool contains(std::int64_t id);
  void read(std::int64_t id, const RowVisitor& visit);
  std::int64_t remove(const Condition* condition);
  // The same inside a transaction the caller holds.
  std::int64_t removeInTransaction(const Condition* condition);
  bool removeId(std::int64_t id);
  std::int64_t count(const Condition* condition);

  // A record that could not be read: the warning a query logs before it
  // skips the object.
  void warnUnreadable(const std::exception& error);

 private:
  std::string where(const Condition* condition) const;
  std::int64_t sqlite3Changes() const;
  void bindCondition(SqlStatement& statement, const Condition* condition, int first) const;

  Store& store_;
  const ModelEntity& entity_;
  std::string table_;
  std::vector<const ModelProperty*> indexed_;
  std::string upsertSql_;
};

}  // namespace app
