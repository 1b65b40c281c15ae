/*
 * Loads a recorded sentence and its per-frame reference values from two files in the source tree.
 * The audio is found by walking the chunks of the WAV file; the text file is then parsed line by
 * line into frames and one duration. Audio without a data chunk, or a table without frames or a
 * positive duration, ends in std::runtime_error.
 */
#pragma once
// The spoken-sentence fixture of the voice-activity tests
// (scripts/make-vad-fixture.sh): its 16 kHz samples and, per 512-sample
// frame, the probability an independent runtime gave and the frame's label.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::test {

struct VadFixtureFrame {
  double reference_prob = 0.0;
  std::string label;  // "voiced", "silence" or "other"
};

struct VadFixture {
  std::vector<std::int16_t> pcm;
  std::vector<VadFixtureFrame> frames;
  std::int64_t voiced_ms = 0;  // the sentence, first to last audible sample
};

inline std::filesystem::path vad_fixture_dir() {
  return std::filesystem::path(CORVANE_SOURCE_DIR) / "tests" / "audio" / "data";
}

// The samples of a 16-bit mono PCM RIFF file.
inline std::vector<std::int16_t> read_pcm_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size check keeps the comparisons in range. A file that cannot be opened reads as empty and
  // is reported here too.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    throw std::runtime_error("not a RIFF/WAVE file: " + path.string());
  }
  const auto u32 = [&](std::size_t at) {
    // The cast to unsigned char prevents sign extension: where char is signed, a byte of 0x80 or
    // more would set all the higher bits.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = u32(at + 4);
    if (bytes.compare(at, 4, "data") == 0 && at + 8 + size <= bytes.size()) {
      std::vector<std::int16_t> pcm(size / 2);
      std::memcpy(pcm.data(), bytes.data() + at + 8, pcm.size() * 2);  // little-endian host
      return pcm;
    }
    // Skips the 8-byte chunk header, the content and the pad byte that follows an odd size: a
    // chunk of 5 bytes advances by 14.
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error("no data chunk in " + path.string());
}

inline VadFixture load_vad_fixture() {
  VadFixture fixture;
  fixture.pcm = read_pcm_wav(vad_fixture_dir() / "vad_sentence.wav");
  std::ifstream in(vad_fixture_dir() / "vad_sentence_probs.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "voiced_ms") {
      fields >> fixture.voiced_ms;
      continue;
    }
    VadFixtureFrame frame;
    // The first column was already consumed by the check for voiced_ms and is not kept, so "7 0.93
    // voiced" gives probability 0.93 and label "voiced".
    fields >> frame.reference_prob >> frame.label;
    fixture.frames.push_back(frame);
  }
  if (fixture.frames.empty() || fixture.voiced_ms <= 0) throw std::runtime_error("the voice-activity fixture is empty");
  return fixture;
}

}  // namespace corvane::test
