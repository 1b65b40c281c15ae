#pragma once
// A vocabulary file as the user picked it: read once at the pick, so that
// the preview and the import send the same bytes, and refused when larger
// than 1 MiB without reading past that.
#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

#include "app/store/records/text.h"

namespace app {

struct VocabularyFile {
  // The last path component, sent as the part's file name.
  std::string fileName;
  std::string bytes;
};

inline constexpr std::size_t kVocabularyFileMaxBytes = 1024 * 1024;
inline constexpr std::string_view kVocabularyFileTooLarge = "This file is too large to import (1 MB at most).";

// The file, or the user-facing text of why it could not be taken.
std::variant<VocabularyFile, std::string> readVocabularyFile(const std::filesystem::path& path);

// A multipart/form-data body with one part "file": the boundary (chosen so
// that it does not occur in the bytes) and the body's bytes.
struct MultipartBody {
  std::string boundary;
  std::string bytes;
  std::string contentType() const { return "multipart/form-data; boundary=" + boundary; }
};
MultipartBody multipartFileBody(const VocabularyFile& file);

}  // namespace app
