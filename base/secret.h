#pragma once
// A secret value (a token, a signed URL) that cannot print itself: there is
// no stream operator and no fmt formatter, so it cannot reach a log line by
// accident. Code that must use the value calls reveal() explicitly. The
// memory is wiped when the value is destroyed.
#include <string>
#include <string_view>

namespace base {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}
  Secret(const Secret&) = default;
  Secret(Secret&& other) noexcept;
  Secret& operator=(const Secret& other);
  Secret& operator=(Secret&& other) noexcept;
  ~Secret();

  bool empty() const { return value_.empty(); }
  const std::string& reveal() const { return value_; }

  // Compares with `candidate` in time that depends on neither value's
  // content nor on where they first differ.
  bool matches(std::string_view candidate) const;

 private:
  void wipe() noexcept;

  std::string value_;
};

// Constant-time equality of two byte strings: both are hashed and the
// digests compared with CRYPTO_memcmp, so neither the contents nor the
// lengths leak through timing beyond the cost of hashing.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace base
