#pragma once
// One value of the standard method codec: what a method call carries as its
// argument and a result as its value. Values are plain data with value
// semantics: copying a value copies everything inside it, so a value handed
// to a channel can never be changed by its sender afterwards.
//
// The kind numbers are the ones handlers test; they equal the index of the
// alternative in ChannelValue::Storage.
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace uiruntime {

enum class ValueKind : int {
  Null = 0,
  Bool = 1,
  Int32 = 2,
  Int64 = 3,
  Double = 4,
  String = 5,
  ByteList = 6,
  Int32List = 7,
  Int64List = 8,
  DoubleList = 9,
  List = 10,
  Map = 11,
  Custom = 12,
  FloatList = 13,
};

class ChannelValue;
struct ChannelMapEntry;

using ChannelList = std::vector<ChannelValue>;

// A map from value to value. Keys keep the order in which they were first
// set; setting a key again replaces its value in place. The argument and
// result maps of the handlers have string keys, which find() looks up by
// exact, case-sensitive equality.
class ChannelMap {
 public:
  ChannelMap();
  ChannelMap(std::initializer_list<std::pair<std::string, ChannelValue>> entries);
  ChannelMap(const ChannelMap& other);
  ChannelMap(ChannelMap&& other) noexcept;
  ChannelMap& operator=(const ChannelMap& other);
  ChannelMap& operator=(ChannelMap&& other) noexcept;
  ~ChannelMap();

  // The value under the string key, or null when there is none.
  const ChannelValue* find(std::string_view key) const;
  ChannelValue* find(std::string_view key);
  void set(ChannelValue key, ChannelValue value);

  std::size_t size() const;
  bool empty() const;
  const std::vector<ChannelMapEntry>& entries() const;

  bool operator==(const ChannelMap& other) const;

 private:
  std::vector<ChannelMapEntry> entries_;
};

// A value of an application-defined type, carried as its type code and
// its bytes.
struct ChannelCustom {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const ChannelCustom&) const = default;
};

class ChannelValue {
 public:
  using Storage = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                               std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                               std::vector<double>, ChannelList, ChannelMap, ChannelCustom, std::vector<float>>;

  ChannelValue() = default;
  ChannelValue(std::nullptr_t) {}
  ChannelValue(bool value) : storage_(std::in_place_type<bool>, value) {}
  ChannelValue(std::int32_t value) : storage_(std::in_place_type<std::int32_t>, value) {}
  ChannelValue(std::int64_t value) : storage_(std::in_place_type<std::int64_t>, value) {}
  ChannelValue(double value) : storage_(std::in_place_type<double>, value) {}
  ChannelValue(std::string value) : storage_(std::move(value)) {}
  ChannelValue(std::string_view value) : storage_(std::string(value)) {}
  ChannelValue(const char* value) : storage_(std::string(value)) {}
  ChannelValue(std::vector<std::uint8_t> value) : storage_(std::move(value)) {}
  ChannelValue(std::vector<std::int32_t> value) : storage_(std::move(value)) {}
  ChannelValue(std::vector<std::int64_t> value) : storage_(std::move(value)) {}
  ChannelValue(std::vector<double> value) : storage_(std::move(value)) {}
  ChannelValue(ChannelList value) : storage_(std::move(value)) {}
  ChannelValue(ChannelMap value) : storage_(std::move(value)) {}
  ChannelValue(ChannelCustom value) : storage_(std::move(value)) {}
  ChannelValue(std::vector<float> value) : storage_(std::move(value)) {}

  ValueKind kind() const { return static_cast<ValueKind>(storage_.index()); }
  bool isNull() const { return kind() == ValueKind::Null; }

  // The held value when it is of type T, else null.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&storage_);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&storage_);
  }
  const ChannelMap* map() const { return get<ChannelMap>(); }
  const ChannelList* list() const { return get<ChannelList>(); }
  const std::string* string() const { return get<std::string>(); }

  const Storage& storage() const { return storage_; }

  bool operator==(const ChannelValue& other) const;

 private:
  Storage storage_;
};

struct ChannelMapEntry {
  ChannelValue key;
  ChannelValue value;
  bool operator==(const ChannelMapEntry&) const = default;
};

// A readable rendering for logs and test failures (not a wire form):
// null, true, 12, 12L, 1.5, "text", [..], {"key": value, ..}, bytes[1, 2].
std::string describe(const ChannelValue& value);

// Lets GoogleTest print values in failure messages.
void PrintTo(const ChannelValue& value, std::ostream* out);

}  // namespace uiruntime
