#pragma once
// A read-only view of captured samples. A write into the ring stores its
// samples once; both of the ring's accumulators hold views of that one copy,
// and trimming or draining moves a view's start instead of copying.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace corvane::audio {

class SampleBlock {
 public:
  SampleBlock() = default;
  // A copy of `samples`, in one allocation.
  static SampleBlock copy_of(std::span<const std::int16_t> samples);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::int16_t> samples() const { return {data_.get() + offset_, size_}; }
  // The same block without its first `n` samples (n <= size()).
  SampleBlock without_first(std::size_t n) const;

 private:
  std::shared_ptr<const std::int16_t[]> data_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

}  // namespace corvane::audio
