#include "app/macros/dictionary/vocabulary_file.h"

#include <fstream>
#include <random>

namespace app {

std::variant<VocabularyFile, std::string> readVocabularyFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("Couldn't read the file.");
  std::string bytes(kVocabularyFileMaxBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::string("Couldn't read the file.");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kVocabularyFileMaxBytes) return std::string(kVocabularyFileTooLarge);
  return VocabularyFile{.fileName = path.filename().string(), .bytes = std::move(bytes)};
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
  body += "\r\n--" + boundary + "--\r\n";
  return MultipartBody{.boundary = std::move(boundary), .bytes = std::move(body)};
}

}  // namespace app
