/*
 * Builds sample blocks and trims them by moving a start offset while the reference-counted buffer
 * stays shared.
 */
#include "corvane/audio/sample_block.h"

#include <algorithm>
#include <cstring>

namespace corvane::audio {

SampleBlock SampleBlock::copy_of(std::span<const std::int16_t> samples) {
  SampleBlock block;
  if (samples.empty()) return block;
  auto data = std::make_shared_for_overwrite<std::int16_t[]>(samples.size());
  std::memcpy(data.get(), samples.data(), samples.size_bytes());
  block.data_ = std::move(data);
  block.size_ = samples.size();
  return block;
}

SampleBlock SampleBlock::without_first(std::size_t n) const {
  SampleBlock rest = *this;
  // Clamped so that an oversized n gives an empty block; size_ is unsigned and would otherwise
  // wrap.
  n = std::min(n, size_);
  rest.offset_ += n;
  rest.size_ -= n;
  return rest;
}

}  // namespace corvane::audio
