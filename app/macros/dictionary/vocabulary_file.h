#pragma once
// A vocabulary file as an upload sends it: read whole from disk when the
// request is made, whatever its size, and sent unchanged.
#include <filesystem>
#include <string>

namespace app {

struct VocabularyFile {
  // The last path component, sent as the part's file name.
  std::string fileName;
  std::string bytes;
};

// Throws std::runtime_error naming the file and why it could not be read.
VocabularyFile readVocabularyFile(const std::filesystem::path& path);

// A multipart/form-data body with one part "file": the boundary (chosen so
// that it does not occur in the bytes) and the body's bytes.
struct MultipartBody {
  std::string boundary;
  std::string bytes;
  std::string contentType() const { return "multipart/form-data; boundary=" + boundary; }
};
MultipartBody multipartFileBody(const VocabularyFile& file);

}  // namespace app
