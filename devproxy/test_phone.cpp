/*
 * Opens a WebSocket to the relay, sends texts and binary frames with blocking writes, and makes
 * reads bounded by running one asynchronous read at a time on the socket's own io_context.
 * TestPhone builds its JSON messages on top of RelayTestSocket and paces its audio against a
 * steady clock. Nothing reads in the background: what the relay sends waits until read or
 * read_until is called. All work happens on the calling thread, so play_pcm holds its caller for
 * about as long as the audio lasts.
 */
#include "devproxy/test_phone.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "devproxy/remote_relay.h"

namespace corvane::tools {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

base::Json RelayFrame::json() const {
  base::JsonParseError error;
  return base::parse_outside_json(bytes, error);
}

// The order of the members matters: ws is built from io and must be destroyed before it.
struct RelayTestSocket::Impl {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
};

namespace {

// Percent-encodes each byte outside the unreserved URL characters, so "Test Phone" becomes
// "Test%20Phone". The loop takes unsigned char because a negative char would break both isalnum
// and the index c >> 4.
std::string encoded(const std::string& text) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

}  // namespace

RelayTestSocket::RelayTestSocket(const std::string& base_url, const std::string& role, const std::string& token,
                                 const std::string& device_name)
    : impl_(std::make_unique<Impl>()) {
  const std::string prefix = "ws://";
  if (!base_url.starts_with(prefix)) throw std::invalid_argument("not a ws:// address: " + base_url);
  const std::string host_port = base_url.substr(prefix.size());
  const std::size_t colon = host_port.rfind(':');
  const std::string host = host_port.substr(0, colon);
  const auto port = static_cast<unsigned short>(std::stoi(host_port.substr(colon + 1)));
  auto& lowest = beast::get_lowest_layer(impl_->ws);
  lowest.expires_after(std::chrono::seconds(10));
  lowest.connect(tcp::endpoint(asio::ip::make_address(host), port));
  // Has to be set before the handshake, which runs the decorator on the upgrade request it builds.
  impl_->ws.set_option(websocket::stream_base::decorator([token](websocket::request_type& request) {
    request.set(http::field::authorization, "Bearer " + token);
  }));
  impl_->ws.handshake(host_port, std::string(kRemoteRelayPath) + "?role=" + role + "&device_name=" + encoded(device_name));
  lowest.expires_never();
}

// Drops the TCP connection without a WebSocket close frame, so the relay sees a phone that
// vanished; call close() first for an orderly end.
RelayTestSocket::~RelayTestSocket() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

void RelayTestSocket::send_json(const base::Json& message) { send_text(message.dump()); }

void RelayTestSocket::send_text(const std::string& text) {
  // The stream remembers the message type between writes, so both senders set it every time.
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(text));
}

void RelayTestSocket::send_binary(std::span<const std::uint8_t> bytes) {
  impl_->ws.binary(true);
  impl_->ws.write(asio::buffer(bytes.data(), bytes.size()));
}

// Waits for one whole message. A time-out also closes the underlying connection, so after
// timed_out the socket cannot be read again.
RelayFrame RelayTestSocket::read(std::chrono::milliseconds bound) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  // Asynchronous, since only those keep the stream's time limit.
  beast::get_lowest_layer(impl_->ws).expires_after(bound);
  impl_->ws.async_read(buffer, [&ec](beast::error_code result, std::size_t) { ec = result; });
  // The previous run() left the context stopped when it ran out of work; without restart() the
  // next run() would return at once and the read would never complete.
  impl_->io.restart();
  impl_->io.run();
  RelayFrame frame;
  if (ec == beast::error::timeout) {
    frame.kind = RelayFrame::Kind::timed_out;
    return frame;
  }
  if (ec) {
    frame.kind = RelayFrame::Kind::closed;
    frame.close_code = impl_->ws.reason().code;
    frame.close_reason = std::string(impl_->ws.reason().reason.c_str());
    return frame;
  }
  frame.kind = impl_->ws.got_text() ? RelayFrame::Kind::text : RelayFrame::Kind::binary;
  frame.bytes = beast::buffers_to_string(buffer.data());
  return frame;
}

std::optional<base::Json> RelayTestSocket::read_until(const std::string& type, std::chrono::milliseconds bound) {
  // One deadline covers all the reads: with a bound of 10 s and an unrelated frame after 3 s, the
  // next read gets 7 s. Frames that do not match are consumed and cannot be read later.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    const RelayFrame frame = read(left);
    if (frame.kind == RelayFrame::Kind::binary) continue;
    if (frame.kind != RelayFrame::Kind::text) return std::nullopt;
    const base::Json json = frame.json();
    // is_object() goes first because value() throws on anything else, including the discarded
    // value of a text that is not JSON.
    if (json.is_object() && json.value("type", "") == type) return json;
  }
}

void RelayTestSocket::close() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).expires_after(std::chrono::seconds(5));
  impl_->ws.close(websocket::close_code::normal, ignored);
}

void TestPhone::button(const std::string& action, bool pressed) {
  socket_.send_json({{"type", "button"}, {"action", action}, {"pressed", pressed}});
}

void TestPhone::stream_pcm(std::span<const std::uint8_t> pcm, int sample_rate, int channels,
                           std::chrono::milliseconds chunk, bool stop) {
  // The binary frames carry samples alone, so this message is what tells the relay their rate and
  // channel count; play_pcm must be given the same values.
  start_audio(sample_rate, channels);
  play_pcm(pcm, sample_rate, channels, chunk);
  if (stop) stop_audio();
}

void TestPhone::start_audio(int sample_rate, int channels) {
  socket_.send_json({{"type", "audio_start"}, {"sampleRate", sample_rate}, {"channels", channels}});
}

void TestPhone::play_pcm(std::span<const std::uint8_t> pcm, int sample_rate, int channels,
                         std::chrono::milliseconds chunk) {
  // The 2 is the bytes per sample: 16000 Hz, 1 channel and 20 ms give 16000 * 1 * 2 * 20 / 1000 =
  // 640 bytes. The lower limit of 2 keeps the loop below advancing when the result would be 0.
  const std::size_t chunk_bytes =
      std::max<std::size_t>(2, static_cast<std::size_t>(sample_rate) * static_cast<std::size_t>(channels) * 2 *
                                   static_cast<std::size_t>(chunk.count()) / 1000);
  // Real time: each chunk leaves when the audio before it has been played.
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  for (std::size_t at = 0; at < pcm.size(); at += chunk_bytes) {
    const std::size_t size = std::min(chunk_bytes, pcm.size() - at);
    // Chunk n is due at start + n * chunk, so a late write does not shift the ones after it. The
    // first leaves at once, and the call returns right after the last is sent, not once it would
    // have played out.
    std::this_thread::sleep_until(start + chunk * static_cast<long>(sent));
    socket_.send_binary(pcm.subspan(at, size));
    ++sent;
  }
}

void TestPhone::stop_audio() { socket_.send_json({{"type", "audio_stop"}}); }

}  // namespace corvane::tools
