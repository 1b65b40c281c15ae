#pragma once
// JSON values held by records: a value of any JSON kind, and a JSON object
// (a map from text keys to values of any kind). Both are held shared and
// read-only like the other collections, keep the keys in the order they
// arrived, and compare deeply without regard to key order: numbers by value
// (1 equals 1.0 and hashes alike; 0.0 equals -0.0), lists element by
// element, objects by key and value.
#include <cstddef>
#include <memory>
#include <string>

#include "base/json_fwd.h"

namespace app {

class JsonValue {
 public:
  // JSON null.
  JsonValue() = default;
  explicit JsonValue(base::Json&& value);
  explicit JsonValue(const base::Json& value);

  const base::Json& get() const;
  bool operator==(const JsonValue& other) const;
  std::size_t hash() const;
  // Text unchanged, numbers, true/false, null, [a, b] and {key: value}.
  void appendTo(std::string& out) const;

 private:
  std::shared_ptr<const base::Json> value_;
};

class JsonMap {
 public:
  // The empty object.
  JsonMap() = default;
  // Anything but an object gives the empty object.
  explicit JsonMap(base::Json&& object);
  explicit JsonMap(const base::Json& object);

  const base::Json& get() const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  bool operator==(const JsonMap& other) const;
  std::size_t hash() const;
  void appendTo(std::string& out) const;
  const std::shared_ptr<const base::Json>& storage() const { return value_; }

 private:
  std::shared_ptr<const base::Json> value_;
};

// Deep equality and hash of JSON values as described above.
bool jsonDeepEqual(const base::Json& a, const base::Json& b);
std::size_t jsonDeepHash(const base::Json& value);
void appendJson(std::string& out, const base::Json& value);

}  // namespace app
