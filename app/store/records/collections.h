#pragma once
// The collection kinds of a record's fields: a list, a set and a map. A
// record keeps the very collection it was built with, shared and read-only:
// the builder moves it in (a copy does not compile), nobody can change it
// afterwards, and copying a record copies a pointer, never the elements.
// Reading a field gives a read-only view; writing through it does not
// compile.
//
// Equality, hash and string form of the elements live in values.h; a set
// and a map drop repeated elements or keys when they are built (values.h
// defines those constructors).
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace app {

template <class T>
class List {
 public:
  using value_type = T;
  using Storage = std::vector<T>;

  List() = default;
  // Takes the vector over; its elements are not copied.
  List(Storage&& items) : items_(std::make_shared<const Storage>(std::move(items))) {}
  // The builder hands its collection over: it may not keep a copy that it
  // could change.
  List(const Storage&) = delete;
  List(std::initializer_list<T> items) : items_(std::make_shared<const Storage>(items)) {}
  // Shares a collection that is already held read-only.
  explicit List(std::shared_ptr<const Storage> items) : items_(std::move(items)) {}

  std::span<const T> view() const { return items_ ? std::span<const T>(*items_) : std::span<const T>(); }
  const T* begin() const { return view().data(); }
  const T* end() const { return view().data() + size(); }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t index) const { return (*items_)[index]; }
  // The collection held, shared with every copy of the record.
  const std::shared_ptr<const Storage>& storage() const { return items_; }

 private:
  std::shared_ptr<const Storage> items_;
};

// Elements are unique under value equality and keep the order in which
// they were first given.
template <class T>
class Set {
 public:
  using value_type = T;
  using Storage = std::vector<T>;

  Set() = default;
  Set(Storage&& items);
  Set(const Storage&) = delete;
  Set(std::initializer_list<T> items) : Set(Storage(items)) {}

  std::span<const T> view() const { return items_ ? std::span<const T>(*items_) : std::span<const T>(); }
  const T* begin() const { return view().data(); }
  const T* end() const { return view().data() + size(); }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  bool contains(const T& item) const;
  const std::shared_ptr<const Storage>& storage() const { return items_; }

 private:
  std::shared_ptr<const Storage> items_;
};

// Entries keep the order in which their keys were first given; a repeated
// key keeps its place and takes the later value.
template <class K, class V>
class Map {
 public:
  using Entry = std::pair<K, V>;
  using Storage = std::vector<Entry>;

  Map() = default;
  Map(Storage&& entries);
  Map(const Storage&) = delete;
  Map(std::initializer_list<Entry> entries) : Map(Storage(entries)) {}

  std::span<const Entry> view() const {
    return entries_ ? std::span<const Entry>(*entries_) : std::span<const Entry>();
  }
  const Entry* begin() const { return view().data(); }
  const Entry* end() const { return view().data() + size(); }
  std::size_t size() const { return entries_ ? entries_->size() : 0; }
  bool empty() const { return size() == 0; }
  // The value under `key`, or null.
  const V* find(const K& key) const;
  const std::shared_ptr<const Storage>& storage() const { return entries_; }

 private:
  std::shared_ptr<const Storage> entries_;
};

}  // namespace app
