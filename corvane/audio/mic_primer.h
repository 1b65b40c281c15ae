#pragma once
// Resumes the microphone into the ring buffer ahead of a session start, so
// that the first words are captured while the start is still on its way.
// Only capture starts; nothing else of the pipeline.
#include <memory>

#include "base/json_fwd.h"

namespace corvane {
class MicCapture;
}

namespace corvane::audio {

class AudioRingBuffer;

// How a capture start brought the microphone up.
enum class CaptureStartKind { cold_open, warm_resume };

// The capture as the primer drives it.
class PrimeableCapture {
 public:
  virtual ~PrimeableCapture() = default;
  // True while capturing; false while a stream is only held warm.
  virtual bool is_running() const = 0;
  virtual bool is_warm_held() const = 0;
  // Starts capture as a session start does; its failures propagate.
  virtual CaptureStartKind start_capture() = 0;
};

// The capture itself when it tells how it started; otherwise a start that
// found a warm hold and left capture running counts as its resume.
std::unique_ptr<PrimeableCapture> primeable(corvane::MicCapture& mic);

class MicCapturePrimer {
 public:
  MicCapturePrimer(PrimeableCapture& capture, AudioRingBuffer& ring) : capture_(capture), ring_(ring) {}
  MicCapturePrimer(corvane::MicCapture& mic, AudioRingBuffer& ring);
  ~MicCapturePrimer();

  // On the audio thread. Already capturing: {success true, warm_resume
  // false, already_running true}, the ring untouched. Otherwise resets the
  // ring (a new reader generation), starts capture and gives success =
  // whether capture now runs, warm_resume = whether a held stream resumed,
  // already_running false. Failures of the reset or the start propagate.
  base::Json prime();

 private:
  std::unique_ptr<PrimeableCapture> owned_;
  PrimeableCapture& capture_;
  AudioRingBuffer& ring_;
};

}  // namespace corvane::audio
