#include "corvane/diagnostics/wav_format.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/json.h"

namespace corvane {

std::array<char, 4> le32(std::uint32_t value) {
  return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
          static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff)};
}

std::array<char, kWavHeaderBytes> wav_header(std::int64_t sample_rate, std::uint64_t data_bytes) {
  const auto data = static_cast<std::uint32_t>(std::min(data_bytes, kWavMaxDataBytes));
  const auto rate = static_cast<std::uint32_t>(sample_rate);
  std::array<char, kWavHeaderBytes> header{};
  std::size_t at = 0;
  const auto put = [&](const auto& bytes) {
    for (char c : bytes) header[at++] = c;
  };
  const auto put16 = [&](std::uint16_t value) {
    header[at++] = static_cast<char>(value & 0xff);
    header[at++] = static_cast<char>(value >> 8);
  };
  put(std::string_view("RIFF"));
  put(le32(36 + data));
  put(std::string_view("WAVEfmt "));
  put(le32(16));
  put16(1);  // PCM
  put16(1);  // mono
  put(le32(rate));
  put(le32(rate * 2));
  put16(2);   // block align
  put16(16);  // bits per sample
  put(std::string_view("data"));
  put(le32(data));
  return header;
}

double recording_duration_s(std::int64_t total_samples, std::int64_t sample_rate) {
  if (sample_rate <= 0) return 0.0;
  // printf rounds the exact binary value, ties to even.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(total_samples) / static_cast<double>(sample_rate));
  return std::strtod(text, nullptr);
}

std::string utc_timestamp(std::chrono::system_clock::time_point at) {
  const auto micros = std::chrono::floor<std::chrono::microseconds>(at.time_since_epoch()).count();
  auto seconds = static_cast<std::time_t>(micros / 1'000'000);
  auto fraction = micros % 1'000'000;
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string out(text, length);
  if (fraction != 0) {
    std::snprintf(text, sizeof text, ".%06lld", static_cast<long long>(fraction));
    out += text;
  }
  return out + "+00:00";
}

std::string sidecar_text(const RecordingMetadata& metadata) {
  return base::Json(metadata).dump(2, ' ', true);
}

}  // namespace corvane
