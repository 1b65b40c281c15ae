#pragma once
// A field that compares by identity: a value of a type without value
// equality (a failure, a download's progress), held shared and read-only.
// Two fields are equal when they hold the same object.
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace app {

template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(std::shared_ptr<const T> object) : object_(std::move(object)) {}
  template <class U>
    requires std::derived_from<U, T>
  Shared(std::shared_ptr<const U> object) : object_(std::move(object)) {}

  template <class... Args>
  static Shared make(Args&&... args) {
    return Shared(std::make_shared<const T>(std::forward<Args>(args)...));
  }

  const T* get() const { return object_.get(); }
  const T& operator*() const { return *object_; }
  const T* operator->() const { return object_.get(); }
  explicit operator bool() const { return object_ != nullptr; }

  bool operator==(const Shared& other) const { return object_ == other.object_; }
  std::size_t hash() const { return std::hash<const T*>{}(object_.get()); }

 private:
  std::shared_ptr<const T> object_;
};

}  // namespace app
