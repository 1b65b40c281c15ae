#pragma once
// The failures of the local database. Their texts carry neither ids nor
// stored values (only entity names and the reason), so no text can match
// another failure's wording by accident; a record that cannot be read is
// the one error that names the object's id, and it never comes from a write.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace app {

// Misuse of an object in its current state: the store not opened yet, no
// signed-in account, another account's object, a call from another thread.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

enum class StoreErrorKind {
  // Not a database, a corrupt one, or one written with another model: the
  // store may be wiped and made again.
  unusableFile,
  // The file could not be opened or used for another reason (locked by
  // another process, no permission, disk full): the data may be sound.
  openFailed,
  // A unique property's value is held by another object.
  uniqueViolation,
  // An object id that the entity's id sequence never assigned.
  idSequence,
  // Any other failed read or write.
  failed,
};

class StoreError : public std::runtime_error {
 public:
  StoreError(StoreErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  StoreErrorKind kind() const { return kind_; }

 private:
  StoreErrorKind kind_;
};

// A stored record that fails verification, holds a text that is not UTF-8
// or a date out of range. Names the entity and the object id, never the
// content.
class RecordReadError : public StoreError {
 public:
  RecordReadError(const std::string& entityName, std::int64_t objectId, const std::string& reason);
  std::int64_t objectId() const { return objectId_; }

 private:
  std::int64_t objectId_;
};

// Raised by the record reader; the box turns it into a RecordReadError once
// it knows which object it was reading.
class RecordFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace app
