#pragma once
// Audio for the replay proxy's tests: 16 kHz 16-bit little-endian mono PCM
// made of loud tone and faint noise, in whole milliseconds.
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane::tools::test {

class PcmBuilder {
 public:
  // A 440 Hz tone of peak `amplitude` (about -20 dBFS by default).
  PcmBuilder& tone(int ms, double amplitude = 4000.0) {
    for (int i = 0; i < ms * 16; ++i, ++sample_) {
      push(static_cast<std::int16_t>(amplitude * std::sin(2.0 * M_PI * 440.0 * sample_ / 16000.0)));
    }
    return *this;
  }
  // Alternating +-`step` (about -70 dBFS by default): never digital silence.
  PcmBuilder& quiet(int ms, std::int16_t step = 10) {
    for (int i = 0; i < ms * 16; ++i, ++sample_) push(static_cast<std::int16_t>(sample_ % 2 ? step : -step));
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // The same audio as samples, as the ring buffer takes it.
  std::vector<std::int16_t> samples() const {
    std::vector<std::int16_t> out(bytes_.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes_[2 * i]) |
                                         static_cast<std::uint16_t>(bytes_[2 * i + 1] << 8));
    }
    return out;
  }

 private:
  void push(std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    bytes_.push_back(static_cast<std::uint8_t>(bits & 0xff));
    bytes_.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  std::vector<std::uint8_t> bytes_;
  long sample_ = 0;
};

}  // namespace corvane::tools::test
