/*
 * Walks the chunks of a WAV file held whole in memory, picks up the rate and the samples, and
 * interpolates when the rate is not 16 kHz; a file that can't be opened gives an empty result.
 */
#pragma once
// The samples of a 16-bit mono WAV file at 16 kHz, resampled linearly from
// the file's own rate (the synthesised passages are at the synthesiser's).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane::test {

inline std::vector<std::int16_t> read_pcm_16k(const std::filesystem::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  std::uint32_t rate = 16000;
  std::vector<std::int16_t> samples;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") rate = u32(at + 12);
    if (id == "data") {
      // A data size larger than what the file holds is cut to the bytes present.
      samples.resize(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
    }
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  if (rate == 16000) return samples;
  std::vector<std::int16_t> out(samples.size() * 16000 / rate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // At 24000 Hz, 3 samples become 2, and output 1 sits at source 1.5, halfway between samples 1
    // and 2.
    const double source = static_cast<double>(i) * rate / 16000.0;
    const std::size_t k = static_cast<std::size_t>(source);
    const double t = source - static_cast<double>(k);
    const double a = samples[k];
    // When upsampling, positions past the final sample repeat it.
    const double b = k + 1 < samples.size() ? samples[k + 1] : a;
    out[i] = static_cast<std::int16_t>(a + (b - a) * t);
  }
  return out;
}

}  // namespace corvane::test
