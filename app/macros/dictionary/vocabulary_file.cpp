/*
 * Reads a file into memory and wraps its bytes in a multipart/form-data body for an upload. The
 * body builder takes what the reader returns, cleans the name for the part's header and draws a
 * boundary until the bytes do not contain it. The boundary differs from call to call, so a body
 * must be sent with the content type of the same result.
 */
#include "app/macros/dictionary/vocabulary_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace app {

VocabularyFile readVocabularyFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto unreadable = [&name] {
    // Copied before any string is built, since building one may change errno.
    const int error = errno;
    return std::runtime_error("Couldn't read " + name + ": " +
                              (error != 0 ? std::string(std::strerror(error)) : std::string("read error")));
  };
  // Cleared so that an older error is not reported; a failure that leaves it at 0 reads "read
  // error".
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw unreadable();
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw unreadable();
  return VocabularyFile{.fileName = name, .bytes = std::move(bytes)};
}

namespace {

// The file name inside the quoted header value: quotes, backslashes and
// line breaks would end or split the header, so they become underscores.
std::string headerSafe(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '"' || c == '\\' || c == '\r' || c == '\n') c = '_';
  }
  return out;
}

}  // namespace

MultipartBody multipartFileBody(const VocabularyFile& file) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::string boundary;
  do {
    // 15 fixed and 24 random characters make 39, under the multipart limit of 70.
    boundary = "----dictionary-";
    for (int i = 0; i < 24; ++i) boundary += kDigits[random() % 36];
  } while (file.bytes.find(boundary) != std::string::npos);
  std::string body;
  body.reserve(file.bytes.size() + 256);
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + headerSafe(file.fileName) + "\"\r\n";
  body += "Content-Type: text/plain\r\n";
  body += "Content-Length: " + std::to_string(file.bytes.size()) + "\r\n\r\n";
  body += file.bytes;
  // The leading line break belongs to the closing delimiter, so the part's length does not count
  // it.
  body += "\r\n--" + boundary + "--\r\n";
  return MultipartBody{.boundary = std::move(boundary), .bytes = std::move(body)};
}

}  // namespace app
