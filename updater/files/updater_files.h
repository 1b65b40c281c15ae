#pragma once
// The updater's file helpers. Every file the updater creates or replaces
// goes through CreateFreshFile or WriteFileAtomically: links are never
// followed, files are created exclusively and replaced atomically
// (temporary file, fsync, rename, folder fsync). Small files are read with
// a size limit. Failures are values: a detail "call:errno" ("open:13").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovelin::updater {

// "step:code", the code in unsigned decimal.
std::string ErrorDetail(std::string_view step, std::uint32_t code);
std::string DecimalText(std::uint32_t number);

// The wall clock, whole seconds since 1970-01-01 UTC.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t Now() = 0;
};

}  // namespace ovelin::updater

namespace ovelin::updater::posix {

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// Removes whatever is at `path` (a link itself, never its target), then
// creates a new regular file there exclusively (O_EXCL, O_NOFOLLOW), mode
// 0600 unless told. None when anything still stands in the way or the new
// file is not a plain regular file with one link. `detail` names the
// failing call.
std::optional<UniqueFd> CreateFreshFile(const std::string& path, std::string* detail = nullptr,
                                        unsigned mode = 0600);

// Writes `bytes` to path + ".tmp" (fresh), fsyncs it, renames it over
// `path` and fsyncs the folder. The target is either the old file or the
// complete new one; a failed write or rename leaves no temporary file.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* detail = nullptr,
                         unsigned mode = 0600);

// Copies the rest of `source` (from its position) into a fresh `destination`
// in 1 MiB blocks, refusing more than `largest` bytes; a failed copy leaves
// no destination.
bool CopyToFreshFile(int source, const std::string& destination, std::uint64_t largest,
                     std::string* detail = nullptr);

// The whole of a regular file of at most `largest` bytes; none for a link,
// anything but a regular file, a larger file or a failed read.
std::optional<std::string> ReadSmallFile(const std::string& path, std::uint64_t largest);

// The path exists and is not a folder (links are followed).
bool IsRegularFile(const std::string& path);

// The running program's full path, or empty text.
std::string ModuleFilePath();

// fsync of the folder that holds `path`'s entry, so a rename or creation
// in it survives a crash.
bool SyncParentFolder(const std::string& path);

class SystemClock final : public Clock {
 public:
  std::int64_t Now() override;
};

}  // namespace ovelin::updater::posix
