#pragma once
// The relay's test ends, blocking and bounded: a socket of either role on
// the proxy's relay, and the test phone over it, which presses and
// releases buttons and plays 16-bit PCM in real time (audio_start, one
// binary frame per chunk at the chunk's time, audio_stop).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/json.h"

namespace corvane::tools {

// What a read gave: a text, a binary frame, or the close (its code and
// reason; code 0 when the connection ended without a close frame or the
// bound passed).
struct RelayFrame {
  enum class Kind { text, binary, closed, timed_out } kind = Kind::closed;
  std::string bytes;
  int close_code = 0;
  std::string close_reason;
  // The text as JSON; a discarded value when it is not JSON.
  base::Json json() const;
};

class RelayTestSocket {
 public:
  // Connects to `base_url` ("ws://127.0.0.1:<port>") + the relay's path as
  // `role`; throws what the handshake threw (a refused upgrade too).
  RelayTestSocket(const std::string& base_url, const std::string& role, const std::string& token,
                  const std::string& device_name);
  ~RelayTestSocket();
  RelayTestSocket(const RelayTestSocket&) = delete;
  RelayTestSocket& operator=(const RelayTestSocket&) = delete;

  void send_json(const base::Json& message);
  void send_text(const std::string& text);
  void send_binary(std::span<const std::uint8_t> bytes);
  RelayFrame read(std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Reads until a text frame of `type` (none when the socket ends first).
  std::optional<base::Json> read_until(const std::string& type,
                                       std::chrono::milliseconds bound = std::chrono::seconds(10));
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class TestPhone {
 public:
  TestPhone(const std::string& base_url, const std::string& token, const std::string& device_name = "Test Phone")
      : socket_(base_url, "phone", token, device_name) {}

  void press(const std::string& action) { button(action, true); }
  void release(const std::string& action) { button(action, false); }
  void button(const std::string& action, bool pressed);
  // Plays `pcm` (16-bit little-endian samples) in real time, `chunk`
  // long per frame; with `stop` false the stream is left open (a phone
  // that goes away mid-stream).
  void stream_pcm(std::span<const std::uint8_t> pcm, int sample_rate = 16000, int channels = 1,
                  std::chrono::milliseconds chunk = std::chrono::milliseconds(20), bool stop = true);
  // The stream's parts, for a phone whose buttons go between them: the
  // announcement, the audio in real time, the end.
  void start_audio(int sample_rate = 16000, int channels = 1);
  void play_pcm(std::span<const std::uint8_t> pcm, int sample_rate = 16000, int channels = 1,
                std::chrono::milliseconds chunk = std::chrono::milliseconds(20));
  void stop_audio();
  RelayTestSocket& socket() { return socket_; }

 private:
  RelayTestSocket socket_;
};

}  // namespace corvane::tools
