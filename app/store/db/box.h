#pragma once
// The typed access to one entity's objects: put (insert or update by id),
// get, remove, count and queries on indexed properties. Reads give new
// objects; a record that cannot be read fails a get, and a query skips it
// with a warning.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "app/store/db/box_core.h"
#include "app/store/db/store.h"
#include "app/store/db/store_errors.h"

namespace app {

template <class T>
class Query;

template <class T>
class Box {
 public:
  Box(Store& store, const EntityBinding<T>& binding) : core_(store, *binding.entity), binding_(binding) {}

  const ModelEntity& entity() const { return core_.entity(); }
  Condition equals(std::string_view property, ColumnValue value) const {
    return Condition::equals(entity(), property, std::move(value));
  }

  // Writes the object; a new one (id 0) gets the next id, set on it.
  std::int64_t put(T& object) {
    Store::Transaction transaction(core_.store());
    const std::int64_t id = putInTransaction(object);
    transaction.commit();
    return id;
  }
  // All in one transaction: all are written or none.
  std::vector<std::int64_t> putMany(std::vector<T>& objects) { return writeMany(nullptr, objects); }
  // The rows the condition selects replaced by the objects, in one
  // transaction: a reader sees the old rows or the new ones, never neither.
  std::vector<std::int64_t> replaceMany(const Condition& condition, std::vector<T>& objects) {
    return writeMany(&condition, objects);
  }

  std::optional<T> get(std::int64_t id) {
    std::optional<T> found;
    core_.read(id, [&](std::int64_t rowId, std::span<const std::uint8_t> record) { found = decode(rowId, record); });
    return found;
  }
  std::vector<T> getAll() { return collect(nullptr, std::nullopt); }
  bool contains(std::int64_t id) { return core_.contains(id); }
  bool remove(std::int64_t id) { return core_.removeId(id); }
  std::int64_t removeAll() { return core_.remove(nullptr); }
  std::int64_t count() { return core_.count(nullptr); }

  Query<T> query(std::optional<Condition> condition = std::nullopt);

  // Rewrites the indexed columns from the records (after the model added
  // an indexed property to a table that already had rows).
  void refillColumns() {
    Store::Transaction transaction(core_.store());
    std::vector<std::pair<std::int64_t, std::vector<ColumnValue>>> rows;
    core_.scan(nullptr, std::nullopt, [&](std::int64_t id, std::span<const std::uint8_t> record) {
      try {
        rows.emplace_back(id, binding_.indexedValues(decode(id, record)));
      } catch (const RecordReadError& error) {
        core_.warnUnreadable(error);
      }
    });
    for (const auto& [id, values] : rows) core_.writeColumns(id, values);
    transaction.commit();
  }

 private:
  friend class Query<T>;

  std::vector<std::int64_t> writeMany(const Condition* removeFirst, std::vector<T>& objects) {
    std::vector<std::int64_t> ids;
    ids.reserve(objects.size());
    std::vector<std::int64_t> before;
    for (const T& object : objects) before.push_back(binding_.getId(object));
    try {
      Store::Transaction transaction(core_.store());
      if (removeFirst) core_.removeInTransaction(removeFirst);
      for (T& object : objects) ids.push_back(putInTransaction(object));
      transaction.commit();
    } catch (...) {
      for (std::size_t i = 0; i < objects.size(); ++i) binding_.setId(objects[i], before[i]);
      throw;
    }
    return ids;
  }

  std::int64_t putInTransaction(T& object) {
    const std::int64_t given = binding_.getId(object);
    std::int64_t id = given;
    if (id == 0) id = core_.nextId();
    else core_.requireAssigned(id);
    binding_.setId(object, id);
    try {
      builder_.Clear();
      binding_.writeRecord(object, builder_);
      core_.write(id, {builder_.GetBufferPointer(), builder_.GetSize()}, binding_.indexedValues(object));
    } catch (...) {
      binding_.setId(object, given);
      throw;
    }
    return id;
  }

  T decode(std::int64_t rowId, std::span<const std::uint8_t> record) {
    // SQLite's blob need not be aligned for the record's 64-bit fields.
    aligned_.assign(record.begin(), record.end());
    try {
      T object = binding_.readRecord(aligned_);
      binding_.setId(object, rowId);
      return object;
    } catch (const std::exception& error) {
      throw RecordReadError(std::string(entity().name), rowId, error.what());
    }
  }

  std::vector<T> collect(const Condition* condition, std::optional<std::int64_t> limit) {
    std::vector<T> out;
    core_.scan(condition, limit, [&](std::int64_t id, std::span<const std::uint8_t> record) {
      try {
        out.push_back(decode(id, record));
      } catch (const RecordReadError& error) {
        core_.warnUnreadable(error);
      }
    });
    return out;
  }

  BoxCore core_;
  const EntityBinding<T>& binding_;
  flatbuffers::FlatBufferBuilder builder_;
  std::vector<std::uint8_t> aligned_;
};

template <class T>
class Query {
 public:
  Query(Box<T>& box, std::optional<Condition> condition) : box_(box), condition_(std::move(condition)) {
    if (condition_ && condition_->entityId() != box_.entity().id) {
      throw std::invalid_argument("a condition of another entity");
    }
  }

  std::vector<T> find() { return box_.collect(conditionPtr(), std::nullopt); }
  std::optional<T> findFirst() {
    std::vector<T> found = box_.collect(conditionPtr(), std::nullopt);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
  }
  std::vector<std::int64_t> findIds() {
    std::vector<std::int64_t> ids;
    box_.core_.scan(conditionPtr(), std::nullopt,
                    [&](std::int64_t id, std::span<const std::uint8_t>) { ids.push_back(id); });
    return ids;
  }
  std::int64_t count() { return box_.core_.count(conditionPtr()); }
  std::int64_t remove() { return box_.core_.remove(conditionPtr()); }

 private:
  const Condition* conditionPtr() const { return condition_ ? &*condition_ : nullptr; }

  Box<T>& box_;
  std::optional<Condition> condition_;
};

template <class T>
Query<T> Box<T>::query(std::optional<Condition> condition) {
  return Query<T>(*this, std::move(condition));
}

template <class T>
Box<T>& Store::box() {
  requireOwnerThread();
  const EntityBinding<T>& binding = definition_.binding<T>();
  auto& slot = boxes_[binding.entity->id];
  if (!slot) slot = std::make_shared<Box<T>>(*this, binding);
  return *static_cast<Box<T>*>(slot.get());
}

}  // namespace app
