#pragma once
// Test stand-ins around the capture path: a PortAudio whose streams keep
// their callbacks (so a test delivers blocks into an opened stream) and
// count how many are still open; a validation clock that moves only when the
// code under test waits, running the blocks a test scheduled for that
// moment.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "corvane/audio/stream_validation.h"
#include "platform/portaudio/fake_portaudio.h"

namespace corvane::test {

namespace pa = platform::portaudio;

class StreamingFakePortAudio final : public pa::PortAudio {
 public:
  struct Stream {
    pa::InputStreamParameters parameters;
    pa::InputCallback callback;
    bool active = false;
    bool closed = false;
    int starts = 0;
    int stops = 0;
    int aborts = 0;
    int closes = 0;
    bool fail_stop = false;
    bool fail_close = false;
    void deliver(std::span<const std::int16_t> interleaved, pa::StreamStatus status = 0) {
      callback(interleaved,
               static_cast<unsigned long>(interleaved.size() / static_cast<std::size_t>(parameters.channel_count)),
               status);
    }
  };

  explicit StreamingFakePortAudio(pa::FakePortAudio& inner) : inner_(inner) {}

  pa::FakePortAudio& inner() { return inner_; }
  const std::vector<std::shared_ptr<Stream>>& streams() const { return streams_; }
  int open_streams() const {
    int open = 0;
    for (const auto& s : streams_) open += s->closed ? 0 : 1;
    return open;
  }
  // Called before each open (may throw, or script the inner fake), with
  // each stream right after it opened, right after each start, and when it
  // closes.
  std::function<void(const pa::InputStreamParameters&)> before_open;
  std::function<void(Stream&)> on_open;
  std::function<void(Stream&)> on_start;
  std::function<void(Stream&)> on_close;
  // The next initialise fails as a host error does.
  bool fail_initialize = false;
  // The next this many device reads fail as for a device that went away.
  mutable int failing_device_info_reads = 0;

  void initialize() override {
    if (fail_initialize) throw pa::PortAudioError("Unanticipated host error", -9999);
    inner_.initialize();
  }
  void terminate() override { inner_.terminate(); }
  int device_count() const override { return inner_.device_count(); }
  pa::DeviceInfo device_info(int index) const override {
    if (failing_device_info_reads > 0) {
      --failing_device_info_reads;
      throw pa::PortAudioError("Invalid device", pa::PA_INVALID_DEVICE);
    }
    return inner_.device_info(index);
  }
  int host_api_count() const override { return inner_.host_api_count(); }
  pa::HostApiInfo host_api_info(int index) const override { return inner_.host_api_info(index); }
  int default_input_device() const override { return inner_.default_input_device(); }
  std::unique_ptr<pa::InputStream> open_input_stream(const pa::InputStreamParameters& parameters,
                                                     pa::InputCallback callback) override {
    if (before_open) before_open(parameters);
    auto scripted = inner_.open_input_stream(parameters, {});
    auto record = std::make_shared<Stream>(Stream{parameters, std::move(callback)});
    streams_.push_back(record);
    if (on_open) on_open(*record);
    return std::make_unique<Handle>(*this, std::move(scripted), record);
  }

 private:
  class Handle final : public pa::InputStream {
   public:
    Handle(StreamingFakePortAudio& owner, std::unique_ptr<pa::InputStream> scripted, std::shared_ptr<Stream> record)
        : owner_(owner), scripted_(std::move(scripted)), record_(std::move(record)) {}
    ~Handle() override {
      record_->active = false;
      record_->closed = true;
      if (owner_.on_close) owner_.on_close(*record_);
    }
    void start() override {
      scripted_->start();
      record_->active = true;
      ++record_->starts;
      if (owner_.on_start) owner_.on_start(*record_);
    }
    void stop() override {
      ++record_->stops;
      record_->active = false;
      if (record_->fail_stop) throw pa::PortAudioError("Stream stop failed", pa::PA_UNANTICIPATED_HOST_ERROR);
    }
    void abort() override {
      ++record_->aborts;
      record_->active = false;
      if (record_->fail_stop) throw pa::PortAudioError("Stream abort failed", pa::PA_UNANTICIPATED_HOST_ERROR);
    }
    void close() override {
      ++record_->closes;
      record_->active = false;
      if (record_->fail_close) throw pa::PortAudioError("Stream close failed", pa::PA_UNANTICIPATED_HOST_ERROR);
    }
    bool is_active() const override { return record_->active; }

   private:
    StreamingFakePortAudio& owner_;
    std::unique_ptr<pa::InputStream> scripted_;
    std::shared_ptr<Stream> record_;
  };

  pa::FakePortAudio& inner_;
  std::vector<std::shared_ptr<Stream>> streams_;
};

// Monotonic time that advances only through waits and sleeps; scheduled
// actions run when the time passes theirs, in time order.
class ScriptedValidationClock final : public audio::ValidationClock {
 public:
  void at(double time_s, std::function<void()> action) { events_.emplace(time_s, std::move(action)); }
  void after(double delay_s, std::function<void()> action) { at(now_ + delay_s, std::move(action)); }

  double now_s() override { return now_; }
  void wait_for_block(audio::LiveValidationState& state, std::uint64_t seen, double timeout_s) override {
    ++waits;
    const double until = now_ + timeout_s;
    while (!events_.empty() && events_.begin()->first <= until) {
      run_first();
      std::lock_guard hold(state.lock);
      if (state.blocks_collected != seen) return;
    }
    now_ = until;
  }
  void sleep(double seconds) override {
    sleeps.push_back(seconds);
    const double until = now_ + seconds;
    while (!events_.empty() && events_.begin()->first <= until) run_first();
    now_ = until;
  }

  int waits = 0;
  std::vector<double> sleeps;

 private:
  void run_first() {
    auto node = events_.extract(events_.begin());
    now_ = std::max(now_, node.key());
    node.mapped()();
  }

  double now_ = 100.0;
  std::multimap<double, std::function<void()>> events_;
};

}  // namespace corvane::test
