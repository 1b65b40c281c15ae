/*
 * Turns one Windows capture endpoint into 16-bit mono blocks for a callback. Set-up activates a
 * client, negotiates a format and attaches an event, and hands the results to the members only
 * once every step has succeeded. A pump then waits briefly on that event, empties the packet
 * queue, converts each packet and passes it on. start pumps until a first packet arrives, and stop
 * pumps once more before halting, so the callback can run inside both. The atomic flags for
 * running, warm and failed decide whether a pump does anything. lock_ guards the client, service
 * and event, and is not held while packets are delivered.
 */
#include "corvane/audio/native_capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "base/failure.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"

namespace corvane::audio {

namespace ca = platform::core_audio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.wasapi_capture");
  return log;
}

// Core Audio counts durations in units of 100 nanoseconds, so 1000000 units make 100 ms.
constexpr ca::ReferenceTime kHnsBufferDuration = 1000000;  // 100 ms
// The event flag obliges set-up to attach an event before Start. The two conversion flags let the
// shared-mode engine resample and remix, which is what gives a 16 kHz mono request a chance on an
// endpoint mixing at another rate.
constexpr std::uint32_t kStreamFlags = ca::AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                                       ca::AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                       ca::AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
// Bounds how long one pump can block the audio thread when no packet comes.
constexpr std::uint32_t kPumpWaitMs = 20;
constexpr double kLowEndpointVolumeScalar = 0.75;

int bytes_of(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::int16:
      return 2;
    case SampleEncoding::int24:
      return 3;
    case SampleEncoding::int32:
    case SampleEncoding::float32:
      return 4;
  }
  return 4;
}

// A 24-bit container holds a signed little-endian value; shifting it into
// the top of 32 bits and back sign-extends it.
std::int32_t read_int24(const unsigned char* p) {
  // The bytes FF FF FF give raw 0x00FFFFFF; shifted up that is 0xFFFFFF00, or -256, and the
  // arithmetic shift back down gives -1.
  const std::uint32_t raw = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  return static_cast<std::int32_t>(raw << 8) >> 8;
}

// Samples are copied out with memcpy because a position inside a packet need not be aligned for
// its type. Floats take their own branch in frames_to_int16_mono, so the default case here serves
// int32.
std::int32_t read_int(const unsigned char* p, SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::int16: {
      std::int16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case SampleEncoding::int24:
      return read_int24(p);
    default: {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

// The extensible view is readable only when the block says it carries the
// extension bytes.
const ca::WaveFormatExtensible* extensible_view(const ca::WaveFormatEx& block) {
  if (block.format_tag != ca::WAVE_FORMAT_EXTENSIBLE || block.cb_size < ca::kExtensibleExtraBytes) return nullptr;
  return reinterpret_cast<const ca::WaveFormatExtensible*>(&block);
}

std::string sub_format_key(const ca::Guid& guid) { return ca::guid_text(guid); }

// Frees a mix-format block on every way out of the retry.
struct TaskBlock {
  ca::ComRuntime& com;
  ca::WaveFormatEx* block = nullptr;
  ~TaskBlock() { free(); }
  void free() {
    // The pointer is cleared as it is freed, so the explicit free in set-up and the destructor
    // that follows cannot free the block twice.
    if (block) com.co_task_mem_free(std::exchange(block, nullptr));
  }
};

}  // namespace

std::vector<std::int16_t> frames_to_int16_mono(const void* data, std::uint32_t num_frames, const PacketFormat& format) {
  const int sample_bytes = bytes_of(format.encoding);
  // Checked before any read: a frame must have room for all its channels, or the loops below would
  // run into the next frame and past the end of the packet. Padding after the last channel is
  // allowed.
  if (format.channels < 1 || format.block_align < format.channels * sample_bytes) {
    throw std::invalid_argument(fmt::format("packet format does not fit its frames: channels={} block_align={}",
                                            format.channels, format.block_align));
  }
  std::vector<std::int16_t> block(num_frames);
  // An empty packet returns before the buffer check, so a null pointer is accepted with zero
  // frames.
  if (num_frames == 0) return block;
  if (!data) throw std::invalid_argument("capture packet without a buffer");
  const auto* bytes = static_cast<const unsigned char*>(data);
  const int channels = format.channels;
  if (format.encoding == SampleEncoding::float32) {
    for (std::uint32_t f = 0; f < num_frames; ++f) {
      // Frames are found by block_align, which steps over padding. The offset is computed as
      // size_t so that it does not wrap at 32 bits.
      const unsigned char* frame = bytes + std::size_t{f} * format.block_align;
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c) {
        float v;
        std::memcpy(&v, frame + c * 4, sizeof v);
        sum += v;
      }
      float mean = channels == 1 ? sum : sum / static_cast<float>(channels);
      // This has to come before the clamp, which passes NaN through, and converting NaN to an
      // integer is undefined. Infinities need no such step, since the clamp brings them to the
      // limits.
      if (std::isnan(mean)) mean = 0.0f;
      // A mean of 0.5 becomes 16383.5 and is stored as 16383; a mean of 1.5 becomes 49150.5 and is
      // clipped to 32767.
      block[f] = static_cast<std::int16_t>(std::clamp(mean * 32767.0f, -32768.0f, 32767.0f));
    }
    return block;
  }
  // Wider integers keep their top 16 bits' worth of level.
  const double scale = static_cast<double>(1 << ((sample_bytes - 2) * 8));
  // The divisor is 1 for 16-bit samples, 256 for 24-bit and 65536 for 32-bit. Sums are kept as
  // doubles, so adding several full-scale 32-bit channels cannot overflow.
  for (std::uint32_t f = 0; f < num_frames; ++f) {
    const unsigned char* frame = bytes + std::size_t{f} * format.block_align;
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) sum += read_int(frame + c * sample_bytes, format.encoding);
    // Two 24-bit channels holding 1000 and 2000 average 1500; divided by 256 that is 5.86, stored
    // as 5. A result of -5.86 becomes -5.
    const double value = std::trunc(sum / channels / scale);
    block[f] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
  }
  return block;
}

bool wave_format_is_float(const ca::WaveFormatEx& block) {
  if (block.format_tag == ca::WAVE_FORMAT_IEEE_FLOAT) return true;
  if (block.format_tag != ca::WAVE_FORMAT_EXTENSIBLE) return false;
  const ca::WaveFormatExtensible* view = extensible_view(block);
  // An extensible block too short to carry its subformat is judged by width alone: 32 bits counts
  // as float, any other width does not.
  if (!view) return block.bits_per_sample == 32;
  const std::string wanted = sub_format_key(ca::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  return sub_format_key(view->sub_format).find(wanted) != std::string::npos;
}

// Combines the float test, the PCM test and the sample width into one encoding. A float of any
// width but 32 bits is refused, as is a subformat that is neither float nor PCM.
std::optional<SampleEncoding> wave_format_encoding(const ca::WaveFormatEx& block) {
  const int bits = block.bits_per_sample == 0 ? 16 : block.bits_per_sample;
  if (wave_format_is_float(block)) {
    if (bits == 32) return SampleEncoding::float32;
    return std::nullopt;
  }
  bool pcm = block.format_tag == ca::WAVE_FORMAT_PCM;
  if (const ca::WaveFormatExtensible* view = extensible_view(block)) {
    // For a readable extensible block the subformat decides, because the tag says only that the
    // format is described further on. A short extensible block keeps pcm false and is refused
    // unless it already passed as float.
    pcm = view->sub_format == ca::KSDATAFORMAT_SUBTYPE_PCM;
  }
  if (!pcm) return std::nullopt;
  switch (bits) {
    case 16:
      return SampleEncoding::int16;
    case 24:
      return SampleEncoding::int24;
    case 32:
      return SampleEncoding::int32;
    default:
      return std::nullopt;
  }
}

// mix_rate_ can read options_ here because the class declares options_ first, and members are
// initialised in declaration order. Until set-up succeeds, mix_rate therefore reports the
// preferred rate.
NativeWasapiCapture::NativeWasapiCapture(const std::string& endpoint_id, Options options)
    : endpoint_id_(strip_whitespace(endpoint_id)), options_(std::move(options)), mix_rate_(options_.preferred_rate_hz) {
  if (!options_.host.is_windows) throw std::runtime_error("NativeWasapiCapture is Windows-only");
  if (endpoint_id_.empty()) throw std::invalid_argument("endpoint_id is required");
  // The first-packet deadline is measured with this clock, so the default is one that does not
  // jump when the system time is changed.
  if (!options_.monotonic_s) {
    options_.monotonic_s = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  }
}

// Tears down without a drain, so destruction does not call on_frames.
NativeWasapiCapture::~NativeWasapiCapture() { release(); }

double NativeWasapiCapture::now() const { return options_.monotonic_s(); }

void NativeWasapiCapture::open() {
  std::lock_guard lock(lock_);
  if (audio_client_) return;
  activate_and_initialize();
}

// Works on locals and fills the members only at the end, so a throw on the way leaves the object
// as it was and a later open can try again.
void NativeWasapiCapture::activate_and_initialize() {
  if (!options_.host.com) throw std::runtime_error("no Core Audio runtime");
  ca::ComRuntime& com = *options_.host.com;
  ca::ComPtr<ca::IMMDeviceEnumerator> enumerator;
  ca::check(com.create_device_enumerator(enumerator.put()), "CoCreateInstance(MMDeviceEnumerator)");
  ca::ComPtr<ca::IMMDevice> device;
  const std::u16string wide_id = ca::to_wide(endpoint_id_);
  ca::check(enumerator->GetDevice(wide_id.c_str(), device.put()), "IMMDeviceEnumerator.GetDevice");
  const StreamCategory category = options_.stream_category;

  // Called once for each Initialize attempt, so the second attempt gets a fresh client that
  // carries the category tag again.
  auto activate_client = [&]() -> ca::ComPtr<ca::IAudioClient> {
    auto activate = [&](const ca::Guid& iid, std::string_view name) {
      void* raw = nullptr;
      ca::check(device->Activate(&iid, ca::CLSCTX_ALL, nullptr, &raw), name);
      // A success code with a null pointer is turned into an error, so the callers can use the
      // result without a check of their own.
      if (!raw) throw ca::ComError(name, ca::E_POINTER);
      return raw;
    };
    // This category needs no tag, so the plain interface is enough.
    if (category == StreamCategory::OTHER) {
      return ca::ComPtr<ca::IAudioClient>::attach(
          static_cast<ca::IAudioClient*>(activate(ca::IID_IAudioClient, "IMMDevice.Activate(IAudioClient)")));
    }
    ca::ComPtr<ca::IAudioClient> client;
    try {
      auto* client2 = static_cast<ca::IAudioClient2*>(activate(ca::IID_IAudioClient2, "IMMDevice.Activate(IAudioClient2)"));
      client = ca::ComPtr<ca::IAudioClient>::attach(client2);
      // Tag before Initialize; a refusal leaves the default chain.
      ca::AudioClientProperties properties;
      properties.e_category = static_cast<std::int32_t>(category);
      const ca::Hresult hr = client2->SetClientProperties(&properties);
      if (ca::is_success(hr)) {
        logger().info("WASAPI capture category={}", label(category));
      } else {
        logger().info("IAudioClient2.SetClientProperties {} failed hr=0x{} \u2014 capturing on the default chain",
                      label(category), ca::hresult_hex(hr));
      }
      return client;
    } catch (const ca::ComError&) {
      // The category is optional: without IAudioClient2 the capture goes on with the plain
      // interface and no tag.
      client.reset();
      logger().info("IAudioClient2 unavailable \u2014 activating IAudioClient (other)");
    }
    return ca::ComPtr<ca::IAudioClient>::attach(
        static_cast<ca::IAudioClient*>(activate(ca::IID_IAudioClient, "IMMDevice.Activate(IAudioClient)")));
  };

  ca::ComPtr<ca::IAudioClient> client = activate_client();
  // One 16-bit channel makes 2 bytes per frame, so 16000 Hz gives 32000 bytes per second. These
  // derived fields have to agree with the rate and width, or Initialize can refuse the format.
  ca::WaveFormatEx preferred;
  preferred.format_tag = ca::WAVE_FORMAT_PCM;
  preferred.num_channels = 1;
  preferred.samples_per_sec = static_cast<std::uint32_t>(options_.preferred_rate_hz);
  preferred.bits_per_sample = 16;
  preferred.block_align = 2;
  preferred.avg_bytes_per_sec = preferred.samples_per_sec * 2;
  preferred.cb_size = 0;

  int rate = options_.preferred_rate_hz;
  // The defaults of PacketFormat describe the preferred format (one channel, 16 bits, 2 bytes per
  // frame, int16), so it is changed only on the mix-format path. A change to either has to be made
  // to both.
  PacketFormat format;
  bool is_float = false;
  bool used_mix_format = false;
  ca::Hresult hr =
      client->Initialize(ca::AUDCLNT_SHAREMODE_SHARED, kStreamFlags, kHnsBufferDuration, 0, &preferred, nullptr);
  if (!ca::is_success(hr)) {
    logger().info("NativeWasapiCapture preferred-format Initialize failed hr=0x{} \u2014 retrying with GetMixFormat",
                  ca::hresult_hex(hr));
    // The refused client is let go before another is activated on the same device.
    client.reset();
    client = activate_client();
    TaskBlock mix{com};
    ca::check(client->GetMixFormat(&mix.block), "IAudioClient.GetMixFormat");
    if (!mix.block) throw ca::ComError("IAudioClient.GetMixFormat", ca::E_POINTER);
    // This refers into memory owned by mix, so nothing may read it after mix.free() below; the
    // values needed later are copied out first.
    const ca::WaveFormatEx& block = *mix.block;
    rate = static_cast<int>(block.samples_per_sec);
    // Zero fields get workable values: one channel, 16 bits, and a frame size worked out from
    // both. Two channels of 32 bits give 2 * 32 / 8 = 8 bytes.
    format.channels = block.num_channels == 0 ? 1 : block.num_channels;
    format.bits_per_sample = block.bits_per_sample == 0 ? 16 : block.bits_per_sample;
    format.block_align = block.block_align != 0 ? block.block_align : format.channels * format.bits_per_sample / 8;
    is_float = wave_format_is_float(block);
    const auto encoding = wave_format_encoding(block);
    // The frame size is tested here too, so that a layout frames_to_int16_mono would refuse fails
    // the open and not the first packet.
    if (!encoding || format.block_align < format.channels * bytes_of(*encoding)) {
      // Packets we cannot decode would be noise or silence: let PortAudio open it.
      throw std::runtime_error(fmt::format("Unsupported WASAPI sample format bits={} channels={} float={}",
                                           format.bits_per_sample, format.channels, base::bool_text(is_float)));
    }
    format.encoding = *encoding;
    // Initialises with the very block that was just decoded, so the packets arrive in the layout
    // recorded in format.
    hr = client->Initialize(ca::AUDCLNT_SHAREMODE_SHARED, kStreamFlags, kHnsBufferDuration, 0, mix.block, nullptr);
    used_mix_format = true;
    mix.free();
    if (!ca::is_success(hr)) throw std::runtime_error("IAudioClient.Initialize failed hr=0x" + ca::hresult_hex(hr));
  }

  ca::EventHandle event = com.create_event();
  if (!event) throw std::runtime_error("CreateEventW failed for WASAPI capture");
  // Every failure below closes the event before the client goes.
  auto close_event = [&] {
    if (event) com.close_handle(std::exchange(event, nullptr));
  };
  // A client initialised for event callbacks needs its event before Start, which would otherwise
  // fail.
  hr = client->SetEventHandle(event);
  if (!ca::is_success(hr)) {
    close_event();
    throw std::runtime_error("IAudioClient.SetEventHandle failed hr=0x" + ca::hresult_hex(hr));
  }
  // The capture service can be had only from an initialised client, so this step cannot move above
  // Initialize.
  void* service = nullptr;
  hr = client->GetService(&ca::IID_IAudioCaptureClient, &service);
  if (!ca::is_success(hr) || !service) {
    close_event();
    throw ca::ComError("IAudioClient.GetService", ca::is_success(hr) ? ca::E_POINTER : hr);
  }

  // From here the members own the client, the service and the event, and release_unlocked is what
  // gives them back.
  audio_client_ = std::move(client);
  capture_client_ = ca::ComPtr<ca::IAudioCaptureClient>::attach(static_cast<ca::IAudioCaptureClient*>(service));
  event_handle_ = event;
  opened_ = true;
  mix_rate_ = rate;
  channels_ = format.channels;
  format_ = format;
  is_float_ = is_float;
  logger().info(
      "NativeWasapiCapture initialized endpoint={} rate={} channels={} float={} used_mix_format={} category={} {}",
      endpoint_log_id(endpoint_id_), rate, format.channels, base::bool_text(is_float),
      base::bool_text(used_mix_format), label(category), describe(options_.capabilities));
  // This only writes to the log; a muted or quiet endpoint still opens.
  warn_on_low_endpoint_volume();
}

void NativeWasapiCapture::warn_on_low_endpoint_volume() const {
  const auto& capabilities = options_.capabilities;
  if (!capabilities) return;
  if (capabilities->is_muted.value_or(false)) {
    logger().warning("Capture endpoint {} is muted in Windows \u2014 no signal will arrive",
                     endpoint_log_id(endpoint_id_));
    // Muted is reported alone, since the level says nothing useful while no signal arrives.
    return;
  }
  // A level of 0.5 is logged as 50%; exactly 0.75 gives no warning, nor does an unknown level.
  if (capabilities->volume_scalar && *capabilities->volume_scalar < kLowEndpointVolumeScalar) {
    logger().warning(
        "Capture endpoint {} level is {:.0f}% in Windows \u2014 raise the microphone slider; digital gain cannot "
        "recover the lost SNR",
        endpoint_log_id(endpoint_id_), *capabilities->volume_scalar * 100.0);
  }
}

void NativeWasapiCapture::start() {
  {
    std::lock_guard lock(lock_);
    // After a warm stop the client is still here, so a resume skips activation and format
    // negotiation.
    if (!audio_client_) activate_and_initialize();
    warm_held_ = false;
    // A capture that is already running returns here, without a second Start or a first-packet
    // check.
    if (running_) return;
    // Cleared before Start, because pump_once refuses to work while an earlier hard error stands.
    pump_hard_error_ = false;
    const ca::Hresult hr = audio_client_->Start();
    if (!ca::is_success(hr)) throw std::runtime_error("IAudioClient.Start failed hr=0x" + ca::hresult_hex(hr));
    running_ = true;
    logger().info("NativeWasapiCapture started endpoint={} rate={} channels={} float={}",
                  endpoint_log_id(endpoint_id_), mix_rate_.load(), channels_.load(), base::bool_text(is_float_));
  }
  const double timeout_s = options_.first_frame_timeout_s;
  // A time-out of zero or less skips the check. The wait below runs outside the locked block
  // because pump_once takes lock_ itself, and a std::mutex cannot be locked twice by one thread.
  if (!(timeout_s > 0.0)) return;
  const double deadline = now() + timeout_s;
  // Set before the first pump, so that fail_pump keeps a device error for start to throw. Packets
  // found during the check go to on_frames as usual, so the first audio is not lost; a packet
  // flagged silent counts as an arrival too.
  first_packet_check_ = true;
  first_packet_error_ = nullptr;
  bool delivered = false;
  while (!delivered && !first_packet_error_ && now() < deadline) delivered = pump_once();
  // Cleared before stop, so an error met by the drain inside stop goes to on_pump_error.
  first_packet_check_ = false;
  if (delivered) return;
  stop(false);
  // A device that failed is reported as that failure, not as a quiet device.
  if (first_packet_error_) std::rethrow_exception(std::exchange(first_packet_error_, nullptr));
  throw std::runtime_error(fmt::format("native_wasapi_zero_frames after {:.3f}s", timeout_s));
}

// Ends delivery but keeps the client: the flags make later pumps return at once, and stop or
// release still does the teardown.
void NativeWasapiCapture::fail_pump(std::exception_ptr failure) {
  pump_hard_error_ = true;
  running_ = false;
  logger().warning("NativeWasapiCapture pump error\n{}", base::describe_failure(failure));
  if (first_packet_check_) {
    first_packet_error_ = failure;
    return;
  }
  if (!options_.on_pump_error) return;
  // An exception from the callback ends here, because pump_once must not throw into the audio
  // thread's idle work.
  try {
    options_.on_pump_error(failure);
  } catch (...) {
    logger().debug("NativeWasapiCapture on_pump_error raised\n{}", base::describe_failure(std::current_exception()));
  }
}

bool NativeWasapiCapture::pump_once() {
  // A cheap test without the lock for idle calls; the same state is tested again under lock_
  // before the handles are used.
  if (pump_hard_error_ || !running_ || warm_held_) return false;
  ca::ComPtr<ca::IAudioCaptureClient> capture;
  ca::EventHandle event = nullptr;
  PacketFormat format;
  int rate = 0;
  {
    std::lock_guard lock(lock_);
    if (!running_ || warm_held_ || !capture_client_ || !event_handle_) return false;
    // Copies are taken so that the wait, the device calls and on_frames all run without lock_. The
    // copied pointer holds its own reference to the capture service.
    capture = capture_client_;
    event = event_handle_;
    format = format_;
    rate = mix_rate_;
  }
  const std::uint32_t wait = options_.host.com->wait_for_single_object(event, kPumpWaitMs);
  // A time-out goes on to the queue as well, since packets may be waiting without a fresh signal.
  // Any other result counts as nothing delivered.
  if (wait != ca::WAIT_OBJECT_0 && wait != ca::WAIT_TIMEOUT) return false;
  bool delivered = false;
  try {
    for (;;) {
      std::uint32_t next = 0;
      ca::check(capture->GetNextPacketSize(&next), "IAudioCaptureClient.GetNextPacketSize");
      // The queue is empty, which is the normal way out. One signal can stand for several packets,
      // so the loop takes them all.
      if (next == 0) return delivered;
      void* data = nullptr;
      std::uint32_t frames = 0;
      std::uint32_t flags = 0;
      ca::check(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), "IAudioCaptureClient.GetBuffer");
      if (frames == 0) {
        // Each successful GetBuffer is paired with a ReleaseBuffer, even for an empty packet,
        // before the next one is asked for.
        ca::check(capture->ReleaseBuffer(0), "IAudioCaptureClient.ReleaseBuffer");
        continue;
      }
      std::exception_ptr conversion_failure;
      std::vector<std::int16_t> block;
      try {
        // The contents of a packet flagged silent are to be ignored, so zeros take their place.
        // The length is kept: 160 silent frames become 160 zero samples, and the timing of the
        // stream holds.
        block = (flags & ca::AUDCLNT_BUFFERFLAGS_SILENT) ? std::vector<std::int16_t>(frames, 0)
                                                          : frames_to_int16_mono(data, frames, format);
      } catch (...) {
        conversion_failure = std::current_exception();
      }
      if (!conversion_failure) {
        try {
          // A failing receiver is logged and does not count as a device failure; the packet is
          // still treated as delivered and the loop goes on.
          options_.on_frames(std::move(block), rate);
        } catch (...) {
          logger().error("NativeWasapiCapture on_frames callback failed\n{}",
                         base::describe_failure(std::current_exception()));
        }
        delivered = true;
      }
      // The packet goes back to Windows whatever became of it.
      ca::check(capture->ReleaseBuffer(frames), "IAudioCaptureClient.ReleaseBuffer");
      // Thrown only after the packet was returned; the outer handler then treats it as a hard
      // error.
      if (conversion_failure) std::rethrow_exception(conversion_failure);
    }
  } catch (...) {
    fail_pump(std::current_exception());
  }
  // Reached only after a failure. The answer is false even when earlier packets of this call got
  // through, so start sees the error and not a delivery.
  return false;
}

// Counts pumps that delivered, not packets, since one pump may hand over several. The limit makes
// it end although a running device keeps producing, and the last pump may wait its full 20 ms for
// nothing.
int NativeWasapiCapture::drain_remaining(int max_pumps) {
  int delivered = 0;
  for (int i = 0; i < max_pumps; ++i) {
    if (!pump_once()) break;
    ++delivered;
  }
  return delivered;
}

void NativeWasapiCapture::stop(bool hold_warm) {
  // The terminal drain keeps up to a buffer of speech already spoken.
  if (running_ && opened_) {
    // The drain has to come before running_ is cleared and before lock_ is taken: pump_once does
    // nothing when not running, and it takes the same lock.
    try {
      drain_remaining();
    } catch (...) {
      logger().debug("NativeWasapiCapture drain_remaining raised\n{}", base::describe_failure(std::current_exception()));
    }
  }
  std::lock_guard lock(lock_);
  running_ = false;
  if (!audio_client_) {
    // With no client there is nothing to keep, so a request for a warm hold leaves the object
    // simply stopped.
    warm_held_ = false;
    return;
  }
  // A refused Stop is only logged, so the hold or the release below happens in either case.
  if (const ca::Hresult hr = audio_client_->Stop(); !ca::is_success(hr)) {
    logger().debug("NativeWasapiCapture Stop raised\nIAudioClient.Stop failed hr=0x{}", ca::hresult_hex(hr));
  }
  if (hold_warm) {
    // The client, its service and the event all stay, and is_running turns false.
    warm_held_ = true;
    logger().info("NativeWasapiCapture paused (warm hold) endpoint={}", endpoint_log_id(endpoint_id_));
    return;
  }
  release_unlocked();
}

void NativeWasapiCapture::release() {
  std::lock_guard lock(lock_);
  running_ = false;
  if (audio_client_) {
    if (const ca::Hresult hr = audio_client_->Stop(); !ca::is_success(hr)) {
      logger().debug("NativeWasapiCapture Stop raised during release\nIAudioClient.Stop failed hr=0x{}",
                     ca::hresult_hex(hr));
    }
  }
  release_unlocked();
}

// Lets go of the service before the client that supplied it, and closes the event last, once these
// references are gone. Emptied members make a second call harmless.
void NativeWasapiCapture::release_unlocked() {
  warm_held_ = false;
  running_ = false;
  opened_ = false;
  capture_client_.reset();
  audio_client_.reset();
  if (event_handle_) {
    options_.host.com->close_handle(std::exchange(event_handle_, nullptr));
  }
}

}  // namespace corvane::audio
