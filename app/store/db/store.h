#pragma once
// The open local database: the model applied to one SQLite file, one box
// per entity type (asking again for a type gives the same box), prepared
// statements kept for reuse. It belongs to the thread that opened it (the
// main engine's); a call from any other thread is a state error.
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/store/db/app_logger.h"
#include "app/store/db/model_definition.h"
#include "app/store/db/sql_statement.h"

struct sqlite3;

namespace uiruntime {
class ObjectDatabaseFile;
}

namespace app {

template <class T>
class Box;

class Store {
 public:
  // Applies the model (see store_schema.h); throws StoreError, and then the
  // file is released before the error leaves.
  Store(std::shared_ptr<uiruntime::ObjectDatabaseFile> file, StoreModelDefinition definition, AppLogger& logger);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  template <class T>
  Box<T>& box();

  const StoreModelDefinition& definition() const { return definition_; }
  const TaggedLogger& logger() const { return logger_; }

  // Throws StateError on any thread but the one that opened the store.
  void requireOwnerThread() const;
  sqlite3* connection() const;
  // Rows changed by the last statement.
  std::int64_t changes() const;
  // The statement for this SQL, prepared on first use.
  SqlStatement& statement(const std::string& sql);

  // A write transaction (BEGIN IMMEDIATE), rolled back unless committed.
  class Transaction {
   public:
    explicit Transaction(Store& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    Store& store_;
    bool done_ = false;
  };

 private:
  std::shared_ptr<uiruntime::ObjectDatabaseFile> file_;
  StoreModelDefinition definition_;
  TaggedLogger logger_;
  std::thread::id owner_;
  std::map<std::string, std::unique_ptr<SqlStatement>> statements_;
  std::map<int, std::shared_ptr<void>> boxes_;
};

}  // namespace app
