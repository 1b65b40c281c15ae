#pragma once
// Resumes the microphone into the ring buffer ahead of a session start, so
// that the first words are captured while the start is still on its way.
// Only capture starts; nothing else of the pipeline.
#include "base/json_fwd.h"

namespace corvane {
class MicCapture;
}

namespace corvane::audio {

class AudioRingBuffer;

class MicCapturePrimer {
 public:
  MicCapturePrimer(corvane::MicCapture& mic, AudioRingBuffer& ring) : mic_(mic), ring_(ring) {}

  // On the audio thread. Already capturing: {success true, warm_resume
  // false, already_running true}, the ring untouched. Otherwise resets the
  // ring (a new reader generation), starts capture (a held stream resumes,
  // else the microphone opens cold) and gives success and warm_resume both
  // = whether capture now runs, already_running false. Failures of the
  // reset or the start propagate.
  base::Json prime();

 private:
  corvane::MicCapture& mic_;
  AudioRingBuffer& ring_;
};

}  // namespace corvane::audio
