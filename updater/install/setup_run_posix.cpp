#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "updater/files/updater_files.h"
#include "updater/install/setup_run.h"
#include "updater/status/updater_log.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater {
namespace {

using posix::UniqueFd;

std::optional<std::string> SignatureFromHex(std::string_view hex) {
  if (hex.size() != 2 * kSignatureBytes) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = hex[j];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// The entry's path inside the version folder: relative, no "." or ".."
// component and no empty one (a leading "./" is the archiver's own and is
// dropped). Empty for the archive's own "." entry; none when refused.
std::optional<std::string> EntryPath(const char* raw) {
  if (raw == nullptr) return std::nullopt;
  std::string_view path(raw);
  if (path.starts_with("./")) path.remove_prefix(2);
  if (path == "." || path.empty()) return std::string();
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    start = end + 1;
  }
  return std::string(path);
}

struct ArchiveReader {
  explicit ArchiveReader(std::string_view package) : handle(archive_read_new()) {
    archive_read_support_filter_gzip(handle);
    archive_read_support_format_tar(handle);
    opened = archive_read_open_memory(handle, package.data(), package.size()) == ARCHIVE_OK;
  }
  ~ArchiveReader() { archive_read_free(handle); }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  archive* handle;
  bool opened = false;
};

bool SyncPath(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

bool MakeFolder(const std::string& path, std::string* detail) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat info {};
  if (errno == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  *detail = ErrorDetail("mkdir", static_cast<std::uint32_t>(errno));
  return false;
}

// Every folder above `relative` inside `base`, created in order.
bool MakeParents(const std::string& base, const std::string& relative, std::set<std::string>& folders,
                 std::string* detail) {
  std::size_t slash = relative.find('/');
  while (slash != std::string::npos) {
    const std::string folder = JoinPath(base, relative.substr(0, slash));
    if (folders.insert(folder).second && !MakeFolder(folder, detail)) return false;
    slash = relative.find('/', slash + 1);
  }
  return true;
}

bool UnpackInto(std::string_view package, const std::string& incoming, std::string* detail) {
  ArchiveReader reader(package);
  if (!reader.opened) {
    *detail = "archive_read_open";
    return false;
  }
  std::set<std::string> folders{incoming};
  std::vector<char> buffer(1 << 16);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.handle, &entry) == ARCHIVE_OK) {
    const std::string relative = *EntryPath(archive_entry_pathname(entry));
    if (relative.empty()) continue;
    if (!MakeParents(incoming, relative, folders, detail)) return false;
    const std::string target = JoinPath(incoming, relative);
    const mode_t mode = archive_entry_perm(entry) & 0777;
    if (archive_entry_filetype(entry) == AE_IFDIR) {
      if (folders.insert(target).second && !MakeFolder(target, detail)) return false;
      continue;
    }
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode | S_IRUSR | S_IWUSR));
    if (!fd.valid()) {
      *detail = ErrorDetail("open", static_cast<std::uint32_t>(errno));
      return false;
    }
    while (true) {
      const la_ssize_t got = archive_read_data(reader.handle, buffer.data(), buffer.size());
      if (got < 0) {
        *detail = "archive_read_data";
        return false;
      }
      if (got == 0) break;
      const char* data = buffer.data();
      std::size_t left = static_cast<std::size_t>(got);
      while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
          *detail = ErrorDetail("write", static_cast<std::uint32_t>(written < 0 ? errno : EIO));
          return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
      }
    }
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
      *detail = ErrorDetail("fsync", static_cast<std::uint32_t>(errno));
      return false;
    }
  }
  for (const auto& folder : folders) {
    if (!SyncPath(folder)) {
      *detail = ErrorDetail("fsync", static_cast<std::uint32_t>(errno));
      return false;
    }
  }
  return true;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsEmptyFolder(const std::string& path) {
  std::error_code error;
  return IsRealFolder(path) && std::filesystem::is_empty(path, error) && !error;
}

// Folders of versions not kept: not the new one, the one "current" named
// before, nor the running one.
void RemoveOldVersions(const std::string& root, const std::vector<AppVersion>& kept, UpdaterLog& log) {
  const std::string app = AppFolderPath(root);
  DIR* folder = ::opendir(app.c_str());
  if (folder == nullptr) return;
  std::vector<std::string> doomed;
  while (const dirent* item = ::readdir(folder)) {
    const auto version = ParseVersionName(item->d_name);
    if (!version) continue;
    bool keep = false;
    for (const auto& k : kept) keep = keep || k == *version;
    const std::string path = JoinPath(app, item->d_name);
    if (!keep && IsRealFolder(path)) doomed.push_back(path);
  }
  ::closedir(folder);
  for (const auto& path : doomed) {
    RemoveTree(path);
    log.Write("setup: removed " + path);
  }
}

}  // namespace

SetupArguments ParseSetupArguments(const std::vector<std::string>& arguments) {
  static const std::set<std::string> kNames = {"--root", "--version", "--signature", "--keep", "--log"};
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (kNames.count(arguments[i]) == 0) return {std::nullopt, "unknown argument"};
    if (i + 1 == arguments.size()) return {std::nullopt, "missing value"};
    if (!values.emplace(arguments[i], arguments[i + 1]).second) return {std::nullopt, "repeated option"};
    ++i;
  }
  for (const char* required : {"--root", "--version", "--signature", "--log"}) {
    if (values.count(required) == 0) return {std::nullopt, "unsupported argument combination"};
  }
  SetupOptions options;
  options.root = values["--root"];
  if (!options.root.starts_with('/') || HasControlCharacter(options.root)) return {std::nullopt, "invalid root"};
  const auto version = ParseVersionUtf8(values["--version"]);
  if (!version) return {std::nullopt, "invalid version"};
  options.version = *version;
  const auto signature = SignatureFromHex(values["--signature"]);
  if (!signature) return {std::nullopt, "invalid signature"};
  options.signature = *signature;
  if (values.count("--keep") != 0) {
    options.keep = ParseVersionUtf8(values["--keep"]);
    if (!options.keep) return {std::nullopt, "invalid version"};
  }
  options.log_path = values["--log"];
  return {std::move(options), {}};
}

int CheckPackageEntries(std::string_view package, std::string* why) {
  ArchiveReader reader(package);
  if (!reader.opened) {
    *why = "not a tar.gz archive";
    return kSetupBadArchive;
  }
  std::set<std::string> seen;
  std::size_t count = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.handle, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      *why = "unreadable archive";
      return kSetupBadArchive;
    }
    if (++count > kSetupMaxEntries) {
      *why = "more than 100000 entries";
      return kSetupBadArchive;
    }
    const char* raw = archive_entry_pathname(entry);
    const auto path = EntryPath(raw);
    if (!path) {
      *why = std::string("refused entry path ") + (raw == nullptr ? "" : raw);
      return kSetupBadArchive;
    }
    const auto type = archive_entry_filetype(entry);
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_symlink(entry) != nullptr) {
      *why = "entry " + *path + " is neither a regular file nor a folder";
      return kSetupBadArchive;
    }
    if ((archive_entry_mode(entry) & (S_ISUID | S_ISGID)) != 0) {
      *why = "entry " + *path + " has a set-id bit";
      return kSetupBadArchive;
    }
    if (!path->empty() && type == AE_IFREG && !seen.insert(*path).second) {
      *why = "entry " + *path + " given twice";
      return kSetupBadArchive;
    }
  }
  return kSetupInstalled;
}

int RunSetup(const SetupOptions& options, std::string_view package, const InstallationSettings& settings,
             UpdaterLog& log) {
  const std::string version = FormatVersion(options.version);
  const std::string app = AppFolderPath(options.root);
  std::string detail;
  std::error_code made;
  std::filesystem::create_directories(options.root, made);
  if (!MakeFolder(app, &detail)) {
    log.Write("setup: cannot make " + app + ": " + detail);
    return kSetupWriteFailed;
  }
  UniqueFd lock(::open(SetupLockPath(options.root).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!lock.valid()) {
    log.Write("setup: cannot open the setup lock: " + ErrorDetail("open", static_cast<std::uint32_t>(errno)));
    return kSetupWriteFailed;
  }
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    log.Write("setup: another setup holds " + SetupLockPath(options.root));
    return kSetupLockHeld;
  }

  const VerifyResult verified = VerifyPackageBytes(package, options.signature, {}, options.version, settings);
  if (!verified.verified) {
    log.Write("setup: package of " + version + " refused: " + verified.failure_code);
    return kSetupNotVerified;
  }

  const std::string folder = VersionFolderPath(options.root, options.version);
  const std::string marker = CompleteMarkerPath(options.root, options.version);
  const auto previous = [&]() -> std::optional<AppVersion> {
    const auto text = posix::ReadSmallFile(CurrentPointerPath(options.root), kCurrentPointerMaxBytes);
    return text ? ParseCurrentFileText(*text) : std::nullopt;
  }();

  if (IsRealFolder(folder) && posix::IsRegularFile(marker)) {
    log.Write("setup: " + version + " is complete already");
  } else {
    std::string why;
    if (CheckPackageEntries(package, &why) != kSetupInstalled) {
      log.Write("setup: package of " + version + " refused: " + why);
      return kSetupBadArchive;
    }
    // A folder left by a setup that did not finish is emptied first.
    if (IsRealFolder(folder)) {
      std::error_code ignored;
      for (const auto& item : std::filesystem::directory_iterator(folder, ignored)) {
        std::filesystem::remove_all(item.path(), ignored);
      }
    } else {
      ::unlink(folder.c_str());
    }
    const std::string incoming = JoinPath(app, ".incoming-" + version + "-" + std::to_string(::getpid()));
    RemoveTree(incoming);
    const auto fail = [&](const std::string& step) {
      log.Write("setup: writing " + version + " failed: " + step);
      RemoveTree(incoming);
      if (IsEmptyFolder(folder)) ::rmdir(folder.c_str());
      return kSetupWriteFailed;
    };
    if (!MakeFolder(incoming, &detail)) return fail(detail);
    if (!UnpackInto(package, incoming, &detail)) return fail(detail);
    if (::rename(incoming.c_str(), folder.c_str()) != 0) {
      return fail(ErrorDetail("rename", static_cast<std::uint32_t>(errno)));
    }
    if (!SyncPath(app)) return fail(ErrorDetail("fsync", static_cast<std::uint32_t>(errno)));
    auto complete = posix::CreateFreshFile(marker, &detail, 0644);
    if (!complete || ::fsync(complete->get()) != 0 || !posix::SyncParentFolder(marker)) {
      // The folder is whole but unmarked: the next setup empties and refills it.
      log.Write("setup: marking " + version + " complete failed: " + detail);
      return kSetupWriteFailed;
    }
  }

  if (!InstallProductFiles(options.root, options.version, options.product, &detail)) {
    log.Write("setup: installing the product files of " + version + " failed: " + detail);
    return kSetupWriteFailed;
  }
  if (!posix::WriteFileAtomically(CurrentPointerPath(options.root), version + "\n", &detail, 0644)) {
    log.Write("setup: pointing current at " + version + " failed: " + detail);
    return kSetupWriteFailed;
  }
  log.Write("setup: current is " + version);

  std::vector<AppVersion> kept{options.version};
  if (previous) kept.push_back(*previous);
  if (options.keep) kept.push_back(*options.keep);
  RemoveOldVersions(options.root, kept, log);
  return kSetupInstalled;
}

}  // namespace ovelin::updater
