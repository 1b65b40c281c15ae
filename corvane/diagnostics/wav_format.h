#pragma once
// The bytes of a session recording: the canonical 44-byte PCM WAV header
// (mono, 16-bit), the ceiling its 32-bit RIFF sizes put on the sample data,
// and the JSON sidecar's text.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/diagnostics/session_recording.h"

namespace corvane {

inline constexpr std::size_t kWavHeaderBytes = 44;
// The RIFF size (36 + data bytes) must fit in 32 bits; whole samples only.
inline constexpr std::uint64_t kWavMaxDataBytes = (0xFFFF'FFFFull - 36) & ~std::uint64_t{1};

std::array<char, kWavHeaderBytes> wav_header(std::int64_t sample_rate, std::uint64_t data_bytes);
// The header's two size fields, written at these offsets.
inline constexpr std::size_t kWavRiffSizeOffset = 4;
inline constexpr std::size_t kWavDataSizeOffset = 40;
std::array<char, 4> le32(std::uint32_t value);

// total / rate rounded to 2 decimals, exact halves to the even digit.
double recording_duration_s(std::int64_t total_samples, std::int64_t sample_rate);
// "2026-12-20T07:41:25.123456+00:00"; no fraction when its microseconds are 0.
std::string utc_timestamp(std::chrono::system_clock::time_point at);
// The sidecar: one key per line in field order, two-space indent, ASCII only,
// no line break after the closing brace.
std::string sidecar_text(const RecordingMetadata& metadata);

}  // namespace corvane
