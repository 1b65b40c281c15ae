#include "corvane/audio/mic_primer.h"

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/audio/ring_buffer.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.capture_primer");
  return log;
}

class MicCapturePrimeable final : public PrimeableCapture {
 public:
  explicit MicCapturePrimeable(corvane::MicCapture& mic) : mic_(mic) {}
  bool is_running() const override { return mic_.is_running(); }
  bool is_warm_held() const override { return mic_.is_warm_held(); }
  CaptureStartKind start_capture() override {
    const bool held = mic_.is_warm_held();
    mic_.start();
    return held && mic_.is_running() && !mic_.is_warm_held() ? CaptureStartKind::warm_resume
                                                             : CaptureStartKind::cold_open;
  }

 private:
  corvane::MicCapture& mic_;
};

// A capture that tells how it started itself, borrowed.
class BorrowedPrimeable final : public PrimeableCapture {
 public:
  explicit BorrowedPrimeable(PrimeableCapture& inner) : inner_(inner) {}
  bool is_running() const override { return inner_.is_running(); }
  bool is_warm_held() const override { return inner_.is_warm_held(); }
  CaptureStartKind start_capture() override { return inner_.start_capture(); }

 private:
  PrimeableCapture& inner_;
};

base::Json prime_result(bool success, bool warm_resume, bool already_running) {
  base::Json result = base::Json::object();
  result["success"] = success;
  result["warm_resume"] = warm_resume;
  result["already_running"] = already_running;
  return result;
}

}  // namespace

std::unique_ptr<PrimeableCapture> primeable(corvane::MicCapture& mic) {
  if (auto* knows = dynamic_cast<PrimeableCapture*>(&mic)) return std::make_unique<BorrowedPrimeable>(*knows);
  return std::make_unique<MicCapturePrimeable>(mic);
}

MicCapturePrimer::MicCapturePrimer(corvane::MicCapture& mic, AudioRingBuffer& ring)
    : owned_(primeable(mic)), capture_(*owned_), ring_(ring) {}

MicCapturePrimer::~MicCapturePrimer() = default;

base::Json MicCapturePrimer::prime() {
  if (capture_.is_running()) {
    logger().info("mic_prime_capture skipped reason=already_running");
    return prime_result(true, false, true);
  }
  ring_.reset();
  const CaptureStartKind kind = capture_.start_capture();
  const bool running = capture_.is_running();
  logger().info("mic_prime_capture ok running={} warm_held={}", base::bool_text(running),
                base::bool_text(capture_.is_warm_held()));
  // A cold open that runs is a success, not a warm resume: the app tells
  // the two apart.
  return prime_result(running, running && kind == CaptureStartKind::warm_resume, false);
}

}  // namespace corvane::audio
