#pragma once
// The encoded form of a packaged post-edit prompt: the prompt's UTF-8 bytes
// as one zlib stream (header and checksum included), written as Base85 in
// the RFC 1924 alphabet. Four bytes make five digits, big-endian; a last
// group of k digits (2 to 4) stands for k - 1 bytes, read as if padded
// with "~".
//
// Only the standard library and zlib: the build's table generator compiles
// this file on its own.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// The inflated size past which a packaged prompt is refused.
inline constexpr std::size_t kPackagedPromptLimit = 1024 * 1024;

// A packaged entry that is not valid Base85, not one whole zlib stream,
// inflates past the limit, or (at the loader) is not UTF-8.
class PromptDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string base85_encode(std::string_view bytes);
// Throws PromptDecodeError for a digit outside the alphabet, a group over
// 2^32 - 1 or a last group of one digit.
std::string base85_decode(std::string_view text);

// One zlib stream at the best compression.
std::string zlib_compress(std::string_view bytes);
// The bytes of one whole zlib stream and nothing after it; throws
// PromptDecodeError for a broken or cut stream or one over `limit` bytes.
std::string zlib_inflate(std::string_view stream, std::size_t limit = kPackagedPromptLimit);

// base85_encode(zlib_compress(text)).
std::string encode_packaged_prompt(std::string_view text);
// The inflated bytes of an entry (UTF-8 is the loader's check).
std::string decode_packaged_prompt_bytes(std::string_view encoded);

}  // namespace corvane
