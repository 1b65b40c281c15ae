/*
 * Turns prompt text into a packaged entry and back. Encoding compresses with zlib and then writes
 * Base85; decoding runs the same two steps in reverse, so each pair of functions must stay exact
 * inverses. Both Base85 directions work from the one alphabet below, the decoder through a table
 * built from it at compile time. Bad input to the decoding side ends in PromptDecodeError, while a
 * zlib failure to start or to compress is a plain runtime_error.
 */
#include "corvane/postedit/packaged_prompt_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <zlib.h>

namespace corvane {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";
static_assert(kAlphabet.size() == 85);

// Inverts the alphabet into a table indexed by byte value. Bytes outside the alphabet keep -1,
// which base85_decode relies on to refuse them; "A" gives 10.
constexpr std::array<int, 256> digit_values() {
  std::array<int, 256> values{};
  for (int& v : values) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return values;
}
constexpr std::array<int, 256> kDigitValues = digit_values();

}  // namespace

std::string base85_encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups, so a short last group is covered too: 5 bytes reserve 10 digits and
  // use 7.
  out.reserve((bytes.size() + 3) / 4 * 5);
  for (std::size_t at = 0; at < bytes.size(); at += 4) {
    const std::size_t take = std::min<std::size_t>(4, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // A short last group is filled with zero bytes on the right, so its real bytes keep the high
      // positions.
      const std::uint32_t byte = i < take ? static_cast<unsigned char>(bytes[at + i]) : 0;
      group = group << 8 | byte;
    }
    char digits[5];
    // Division yields the lowest digit first, so the buffer is filled from its end to come out
    // big-endian.
    for (int i = 4; i >= 0; --i) {
      digits[i] = kAlphabet[group % 85];
      group /= 85;
    }
    // A group of n bytes needs only its first n + 1 digits. The single byte "a" makes the group
    // 0x61000000 and is written as "VE".
    out.append(digits, take + 1);
  }
  return out;
}

std::string base85_decode(std::string_view text) {
  // One digit cannot carry a whole byte, and the encoder writes at least two digits per group.
  if (text.size() % 5 == 1) throw PromptDecodeError("Base85 text ends in a group of one digit");
  std::string out;
  out.reserve(text.size() / 5 * 4 + 4);
  for (std::size_t at = 0; at < text.size(); at += 5) {
    const std::size_t take = std::min<std::size_t>(5, text.size() - at);
    // Five digits reach 85^5 - 1 = 4437053124, which is more than 32 bits hold, so the sum needs
    // 64 bits for the range check below to see the excess.
    std::uint64_t group = 0;
    for (std::size_t i = 0; i < 5; ++i) {
      // Padding with the highest digit makes up for the digits the encoder dropped: "VE" becomes
      // 1627431249, whose top byte is again 0x61. Padding with zeros would fall below the original
      // group and could give a smaller byte.
      int value = 84;  // the padding digit "~"
      if (i < take) {
        value = kDigitValues[static_cast<unsigned char>(text[at + i])];
        if (value < 0) throw PromptDecodeError("Base85 text holds a character outside its alphabet at " +
                                               std::to_string(at + i));
      }
      group = group * 85 + static_cast<std::uint64_t>(value);
    }
    if (group > 0xFFFFFFFFu) throw PromptDecodeError("Base85 group at " + std::to_string(at) + " is over 32 bits");
    for (std::size_t i = 0; i + 1 < take; ++i) out.push_back(static_cast<char>(group >> (24 - 8 * i) & 0xFF));
  }
  return out;
}

std::string zlib_compress(std::string_view bytes) {
  // compressBound gives the worst-case size, so compress2 has room for any input; the call then
  // overwrites size with the length really used, and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                               reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                               Z_BEST_COMPRESSION);
  if (status != Z_OK) throw std::runtime_error("zlib could not compress the prompt");
  out.resize(size);
  return out;
}

std::string zlib_inflate(std::string_view stream, std::size_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib could not start inflating");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  std::array<char, 16384> chunk{};
  int status = Z_OK;
  // Inflates chunk by chunk until the stream ends or zlib reports an error. Input that stops early
  // also leaves the loop, because inflate returns Z_BUF_ERROR once it can make no progress.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk.data(), chunk.size() - z.avail_out);
    // Checked after every chunk, so a small entry that expands hugely is stopped at most one
    // 16384-byte chunk past the limit.
    if (out.size() > limit) {
      inflateEnd(&z);
      throw PromptDecodeError("packaged prompt inflates past " + std::to_string(limit) + " bytes");
    }
  }
  // Reaching the end marker is not enough: bytes left over after the stream also make the entry
  // invalid. This is read before inflateEnd, which must run on both outcomes.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) throw PromptDecodeError("packaged prompt is not one whole zlib stream");
  return out;
}

std::string encode_packaged_prompt(std::string_view text) { return base85_encode(zlib_compress(text)); }

std::string decode_packaged_prompt_bytes(std::string_view encoded) { return zlib_inflate(base85_decode(encoded)); }

}  // namespace corvane
