#pragma once
// A slice closer on a fake clock, with every hook recorded: the armed close
// timer, the immediate closes asked for and the slices cut.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/stt/sync/slice_closer.h"

namespace corvane::test {

// `ms` of 16-bit mono samples alternating +amplitude/-amplitude: RMS = amplitude.
inline std::string pcm_of(std::int64_t ms, std::int16_t amplitude) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(ms * kSyncBytesPerMs));
  for (std::int64_t i = 0; i < ms * kSyncBytesPerMs / 2; ++i) {
    auto sample = static_cast<std::uint16_t>(i % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude));
    bytes.push_back(static_cast<char>(sample & 0xff));
    bytes.push_back(static_cast<char>(sample >> 8));
  }
  return bytes;
}

inline constexpr std::int16_t kLoud = 8000;

struct ArmedTimer {
  CloseReason reason;
  double grace_s;
  std::uint64_t token;
};

struct CloserRig {
  explicit CloserRig(CloserSettings settings = {})
      : closer(settings, {.now = [this] { return clock_s; },
                          .arm_timer = [this](CloseReason r, double g, std::uint64_t t) { armed.push_back({r, g, t}); },
                          .close_now = [this](CloseReason r) { immediate.push_back(r); },
                          .launch = [this](SyncSlice s) { slices.push_back(std::move(s)); },
                          .in_flight = [this] { return slices.size() - finished; }}) {}

  // Chunks of 50 ms, the recognition reader's cadence.
  void feed(int chunks, std::int16_t amplitude) {
    for (int i = 0; i < chunks; ++i) {
      clock_s += 0.05;
      closer.on_pcm(pcm_of(50, amplitude));
    }
  }
  // Runs out the grace of the newest armed timer.
  void fire() {
    if (!armed.empty()) closer.fire_timer(armed.back().token);
  }

  double clock_s = 100.0;
  std::vector<ArmedTimer> armed;
  std::vector<CloseReason> immediate;
  std::vector<SyncSlice> slices;
  std::size_t finished = 0;
  SliceCloser closer;
};

}  // namespace corvane::test
