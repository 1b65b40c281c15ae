#pragma once
// Finds the stretches of speech in a stream of 16-bit little-endian mono PCM
// at 16 kHz by level alone: 10 ms frames whose level reaches a threshold are
// loud. A stretch opens after `onset_ms` of loud frames in a row (dated from
// the first of them) and closes after `end_silence_ms` of quiet ones (dated
// at the end of its last loud frame). Times are milliseconds of audio
// received, so they follow the audio as it arrives, however it is paced.
// This says where someone spoke, never what was said.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::tools {

inline constexpr int kReplaySampleRate = 16000;
inline constexpr std::int64_t kLevelFrameMs = 10;

struct StretchOptions {
  double speech_dbfs = -40.0;
  std::int64_t onset_ms = 30;
  std::int64_t end_silence_ms = 600;
};

struct StretchEvent {
  enum class Kind {
    opened,  // `at_ms`: the stretch's start; `peak_dbfs` the loudest quiet frame before it
    heard,   // the open stretch now covers `at_ms` into it
    closed,  // `at_ms`: the stretch's end; `peak_dbfs` its loudest frame
  };
  Kind kind = Kind::heard;
  std::int64_t at_ms = 0;
  double peak_dbfs = 0.0;
  bool operator==(const StretchEvent&) const = default;
};

// The level of one frame in dB below full scale; silence gives -120.
double frame_dbfs(std::span<const std::int16_t> samples);

class SpeechStretches {
 public:
  explicit SpeechStretches(StretchOptions options = {});

  // Bytes in any split (an odd byte waits for its partner); the events of
  // every frame they complete, in order.
  std::vector<StretchEvent> feed(std::span<const std::uint8_t> bytes);
  // Closes an open stretch at the end of the audio received so far.
  std::vector<StretchEvent> close();

  std::int64_t received_ms() const { return frames_ * kLevelFrameMs; }
  bool open() const { return open_; }

 private:
  void frame_done(std::vector<StretchEvent>& events);

  StretchOptions options_;
  std::vector<std::int16_t> frame_;
  int odd_byte_ = -1;
  std::int64_t frames_ = 0;
  bool open_ = false;
  std::int64_t loud_run_ = 0;
  std::int64_t quiet_run_ = 0;
  std::int64_t start_ms_ = 0;
  std::int64_t last_loud_end_ms_ = 0;
  double peak_dbfs_ = -120.0;
  double run_peak_dbfs_ = -120.0;
  double quiet_peak_dbfs_ = -120.0;
};

}  // namespace corvane::tools
