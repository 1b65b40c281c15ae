/*
 * Turns setup's command line into options and installs a package held in memory. RunSetup readies
 * the root, takes the lock, checks the package, unpacks it into a hidden folder, renames that to
 * the version's name, marks it complete, places the product files, writes the current pointer and
 * then removes old versions. Each pass over the archive opens its own ArchiveReader, and the
 * passes share EntryPath and InstalledMode, so they agree on names and modes. UnpackInto relies on
 * CheckPackageEntries having accepted the same bytes. What one run tells the next lies on disk:
 * marker, digest list and pointer.
 */
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "updater/files/updater_files.h"
#include "updater/install/setup_run.h"
#include "updater/layout/program_version.h"
#include "updater/policy/installation_settings.h"
#include "updater/service/service_control.h"
#include "updater/status/updater_log.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater {
namespace {

using posix::UniqueFd;

// Both prefixes start with a dot and are followed by version and pid. SweepLeftovers finds
// abandoned folders by them, so a folder made under any other prefix would stay behind after a
// killed setup.
constexpr std::string_view kIncomingPrefix = ".incoming-";
constexpr std::string_view kOutgoingPrefix = ".outgoing-";

// Two digits make one byte, the high half first: "4f" gives 4, then 4 * 16 + 15 = 79. Either
// letter case is taken; a wrong length or any other character gives none.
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
  // One leading "./" goes, so "./bin/x" and "bin/x" become the same key in the maps and sets built
  // from these paths. ".//x" leaves "/x", which is refused below as absolute.
  if (path.starts_with("./")) path.remove_prefix(2);
  if (path == "." || path.empty()) return std::string();
  // Folder entries usually end in a slash. Just one is dropped: "a/" becomes "a", while "a//"
  // keeps an empty last component and is refused.
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::size_t start = 0;
  // The bound is <=, not <, so that an empty component after a last slash is still looked at. For
  // "a/" left over from "a//", the second turn starts at 2, the path's size, and finds the empty
  // part.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    start = end + 1;
  }
  return std::string(path);
}

// An installed file's mode: the package's, but never writable by the
// group or by others.
mode_t InstalledMode(archive_entry* entry) { return archive_entry_perm(entry) & 0755; }

// Owns one libarchive handle reading a gzipped tar from memory. The bytes are not copied, so
// `package` must outlive the reader. It reads forward once, which is why each pass makes a new
// one, and `opened` must be checked before reading headers. Copying is deleted because two owners
// would free the same handle twice.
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

// A regular file of the package: its digest and its installed mode.
struct PackageFile {
  // Lower layers compare this as text: it is the same hexadecimal form that goes into the digest
  // list.
  std::string sha256;
  mode_t mode = 0;
};
using PackageFiles = std::map<std::string, PackageFile>;

// The map is sorted by path, so the same files give the same text whatever their order in the
// archive. FolderMismatch relies on this when it compares the stored list as a whole string.
std::string DigestListText(const PackageFiles& files) {
  std::string text;
  for (const auto& [path, file] : files) text += file.sha256 + "  " + path + "\n";
  return text;
}

// Every data block of the current entry, in order; false on a read error.
template <typename Take>
bool ReadEntryData(archive* reader, std::vector<char>& buffer, Take take) {
  // `take` gets each block as a view into `buffer`, valid only until the next read. It can stop
  // the reading by returning false, and the caller then sees the same false as for a damaged
  // archive; callers who need to tell them apart keep their own note, as UnpackInto does with
  // `detail`.
  while (true) {
    const la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
  }
}

// Works on folders alone because of O_DIRECTORY. Syncing a folder makes the names in it durable; a
// file's own fsync does not promise that its name survives a power loss.
bool SyncPath(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

bool MakeFolder(const std::string& path, std::string* detail) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat info {};
  // A folder that is there already is fine. lstat does not follow links, so a symlink to a folder
  // is an error here and nothing is written through it.
  if (errno == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  *detail = ErrorDetail("mkdir", static_cast<std::uint32_t>(errno));
  return false;
}

// Every folder above `relative` inside `base`, created in order.
bool MakeParents(const std::string& base, const std::string& relative, std::set<std::string>& folders,
                 std::string* detail) {
  // For "engine/lib/x" this makes "engine" and then "engine/lib"; the last component is left to
  // the caller. A path without a slash needs nothing.
  std::size_t slash = relative.find('/');
  while (slash != std::string::npos) {
    const std::string folder = JoinPath(base, relative.substr(0, slash));
    // The set holds the folders dealt with so far, which spares a mkdir for every further file in
    // them. UnpackInto later syncs exactly the folders in this set.
    if (folders.insert(folder).second && !MakeFolder(folder, detail)) return false;
    slash = relative.find('/', slash + 1);
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes, std::string* detail) {
  // write may take fewer bytes than offered, so the rest is offered again. An interrupted call is
  // repeated, and a write of 0 bytes is reported as EIO, since repeating it might never end.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *detail = ErrorDetail("write", static_cast<std::uint32_t>(written < 0 ? errno : EIO));
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The package's files written under `incoming`, their digests in `files`.
bool UnpackInto(std::string_view package, const std::string& incoming, PackageFiles& files, std::string* detail) {
  // Must start empty: further down an empty `detail` is what tells an archive error from a write
  // error, which WriteAll describes itself.
  detail->clear();
  ArchiveReader reader(package);
  if (!reader.opened) {
    *detail = "archive_read_open";
    return false;
  }
  // Starts with the unpack folder itself, so that it is synced at the end with the others.
  std::set<std::string> folders{incoming};
  std::vector<char> buffer(1 << 16);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.handle, &entry) == ARCHIVE_OK) {
    // Dereferenced without a check: CheckPackageEntries has to have passed for these bytes, since
    // it turns away every path for which EntryPath gives none.
    const std::string relative = *EntryPath(archive_entry_pathname(entry));
    if (relative.empty()) continue;
    if (!MakeParents(incoming, relative, folders, detail)) return false;
    const std::string target = JoinPath(incoming, relative);
    if (archive_entry_filetype(entry) == AE_IFDIR) {
      // The folder may exist already because a file below it came first in the archive; the insert
      // then fails and mkdir is skipped.
      if (folders.insert(target).second && !MakeFolder(target, detail)) return false;
      continue;
    }
    const mode_t mode = InstalledMode(entry);
    // O_EXCL lets no entry write over an earlier one, and O_NOFOLLOW refuses a link at the name.
    // Read and write for the owner are added while the file is filled; fchmod sets the real mode
    // afterwards.
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode | S_IRUSR | S_IWUSR));
    if (!fd.valid()) {
      *detail = ErrorDetail("open", static_cast<std::uint32_t>(errno));
      return false;
    }
    Sha256Stream digest;
    // The digest is taken from the same blocks that are written, so one pass yields both the file
    // and its line in the digest list.
    const bool written = ReadEntryData(reader.handle, buffer, [&](std::string_view data) {
      digest.Add(data);
      return WriteAll(fd.get(), data, detail);
    });
    if (!written) {
      if (detail->empty()) *detail = "archive_read_data";
      return false;
    }
    // open's mode is cut by the umask, fchmod's is not. Without it a umask of 077 would turn 0755
    // into 0700, and FolderMismatch would later report the file as differing.
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
      *detail = ErrorDetail("fsync", static_cast<std::uint32_t>(errno));
      return false;
    }
    files[relative] = {digest.FinishHex(), mode};
  }
  // Done after the last entry, when no more names will be added to these folders. Together with
  // the fsync of each file this puts the whole tree on disk before RunSetup renames it.
  for (const auto& folder : folders) {
    if (!SyncPath(folder)) {
      *detail = ErrorDetail("fsync", static_cast<std::uint32_t>(errno));
      return false;
    }
  }
  return true;
}

// The package's regular files with their digests and modes, and its
// folders (those named and those above a file).
struct PackageContents {
  PackageFiles files;
  std::set<std::string> folders;
};

// What an installed folder should look like, worked out without writing anything. None when a path
// is refused, a file cannot be read or the archive does not end properly.
std::optional<PackageContents> ReadPackageContents(std::string_view package) {
  ArchiveReader reader(package);
  if (!reader.opened) return std::nullopt;
  PackageContents contents;
  std::vector<char> buffer(1 << 16);
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  while ((status = archive_read_next_header(reader.handle, &entry)) == ARCHIVE_OK) {
    const auto relative = EntryPath(archive_entry_pathname(entry));
    if (!relative) return std::nullopt;
    if (relative->empty()) continue;
    // Folders above a file count even if the archive has no entry for them, because MakeParents
    // creates them too. Without this FolderMismatch would call them foreign.
    for (std::size_t slash = relative->find('/'); slash != std::string::npos; slash = relative->find('/', slash + 1)) {
      contents.folders.insert(relative->substr(0, slash));
    }
    if (archive_entry_filetype(entry) == AE_IFDIR) {
      contents.folders.insert(*relative);
      continue;
    }
    Sha256Stream digest;
    if (!ReadEntryData(reader.handle, buffer, [&](std::string_view data) {
          digest.Add(data);
          return true;
        })) {
      return std::nullopt;
    }
    contents.files[*relative] = {digest.FinishHex(), InstalledMode(entry)};
  }
  // The loop ends on any status but ARCHIVE_OK. Only ARCHIVE_EOF means every entry was seen; after
  // anything else the lists may be short.
  if (status != ARCHIVE_EOF) return std::nullopt;
  return contents;
}

// Why the package's program does not report `target` (its version library
// and its engine's version file); empty when it does.
std::string ProgramVersionMismatch(std::string_view package, const AppVersion& target) {
  constexpr std::size_t kLargestVersionLibrary = 64u << 20;
  constexpr std::size_t kLargestVersionFile = 256;
  ArchiveReader reader(package);
  if (!reader.opened) return "the package cannot be read";
  std::optional<std::string> library;
  std::optional<std::string> engine_file;
  std::vector<char> buffer(1 << 16);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.handle, &entry) == ARCHIVE_OK) {
    const auto relative = EntryPath(archive_entry_pathname(entry));
    // Points at whichever of the two results this entry fills; other entries are skipped without
    // reading their data. A refused path gives no value, which equals neither name.
    std::optional<std::string>* kept = nullptr;
    std::size_t largest = 0;
    if (relative == kProgramVersionLibrary) {
      kept = &library;
      largest = kLargestVersionLibrary;
    } else if (relative == kEngineVersionFile) {
      kept = &engine_file;
      largest = kLargestVersionFile;
    } else {
      continue;
    }
    std::string bytes;
    const bool read = ReadEntryData(reader.handle, buffer, [&](std::string_view data) {
      bytes.append(data);
      // Stops the reading once the entry passes its limit, so memory use stays near the limit
      // whatever size the entry unpacks to. Too large is then reported as "cannot be read".
      return bytes.size() <= largest;
    });
    if (!read) return std::string(*relative) + " cannot be read";
    *kept = std::move(bytes);
  }
  const std::string wanted = FormatVersion(target);
  if (!library) return "it holds no " + std::string(kProgramVersionLibrary);
  // The library is checked before the engine's file, and the first disagreement is returned, so
  // the log names one reason even if both are wrong.
  const auto reported = ProgramVersionIn(*library);
  if (!reported) return "its " + std::string(kProgramVersionLibrary) + " names no version";
  if (*reported != target) return "its program reports version " + FormatVersion(*reported) + ", not " + wanted;
  if (!engine_file) return "it holds no " + std::string(kEngineVersionFile);
  const auto engine = ParseCurrentFileText(*engine_file);
  if (!engine || *engine != target) return "its " + std::string(kEngineVersionFile) + " does not name " + wanted;
  return {};
}

std::optional<std::string> FileDigest(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting if the path is a FIFO, and O_NOFOLLOW refuses a link.
  // None means the file could not be opened or mapped.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  const auto mapped = posix::MappedFile::Map(fd.get(), nullptr);
  if (!mapped) return std::nullopt;
  return Sha256Hex(mapped->bytes());
}

// Errors are dropped: a tree that is already gone or cannot be removed does not stop the caller.
void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// lstat looks at the name itself, so a symlink to a folder is not a real folder here.
bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The install root exists, is a folder of this user, and no one else may
// write into it (the setup lock and every version lie in it).
bool PrepareRoot(const std::string& root, UpdaterLog& log, std::string* detail) {
  std::error_code made;
  // An error here is not looked at, because the mkdir below fails in turn when the parent is
  // missing, and that failure is reported.
  std::filesystem::create_directories(ParentPath(root), made);
  if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    *detail = ErrorDetail("mkdir", static_cast<std::uint32_t>(errno));
    return false;
  }
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) {
    *detail = ErrorDetail("lstat", static_cast<std::uint32_t>(errno));
    return false;
  }
  // A symlink fails this test too, as lstat did not follow it. The tests go on in a fixed order:
  // type, then owner, then mode, so chmod is reached just for a folder of this user.
  if (!S_ISDIR(info.st_mode)) {
    *detail = "it is not a folder";
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    *detail = "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    return false;
  }
  if ((info.st_mode & 022) != 0) {
    // 07755 clears the write bits of group and others and keeps the rest: 0775 becomes 0755, and
    // 02775 becomes 02755.
    if (::chmod(root.c_str(), info.st_mode & 07755) != 0) {
      *detail = ErrorDetail("chmod", static_cast<std::uint32_t>(errno));
      return false;
    }
    log.Write("setup: " + root + " was writable by others: no longer");
  }
  return true;
}

// Names in R/app that only a setup which did not finish leaves.
bool IsLeftoverName(std::string_view name) {
  return name.starts_with(kIncomingPrefix) || name.starts_with(kOutgoingPrefix);
}

// Call this with the setup lock held. Without it, a folder with one of these prefixes could belong
// to a setup that is still unpacking.
void SweepLeftovers(const std::string& app, UpdaterLog& log) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(app, error)) {
    const std::string name = item.path().filename().string();
    if (!IsLeftoverName(name)) continue;
    RemoveTree(item.path().string());
    log.Write("setup: removed " + item.path().string() + ", left by a setup that did not finish");
  }
}

// Folders of versions not kept.
void RemoveOldVersions(const std::string& root, const std::vector<AppVersion>& kept, UpdaterLog& log) {
  const std::string app = AppFolderPath(root);
  DIR* folder = ::opendir(app.c_str());
  if (folder == nullptr) return;
  // The paths are gathered first and removed after closedir, so the folder does not change while
  // readdir walks it.
  std::vector<std::string> doomed;
  while (const dirent* item = ::readdir(folder)) {
    const auto version = ParseVersionName(item->d_name);
    // Names that are not versions are left alone, and so is a symlink or plain file with a
    // version's name, through IsRealFolder.
    if (!version) continue;
    const bool keep = std::find(kept.begin(), kept.end(), *version) != kept.end();
    const std::string path = JoinPath(app, item->d_name);
    if (!keep && IsRealFolder(path)) doomed.push_back(path);
  }
  ::closedir(folder);
  for (const auto& path : doomed) {
    RemoveVersionFolder(path);
    log.Write("setup: removed " + path);
  }
}

// None when the pointer is missing, unreadable or malformed. RunSetup then has no previous
// version: nothing to compare for a downgrade, and nothing extra to keep.
std::optional<AppVersion> ReadCurrent(const std::string& root) {
  const auto text = posix::ReadSmallFile(CurrentPointerPath(root), kCurrentPointerMaxBytes);
  return text ? ParseCurrentFileText(*text) : std::nullopt;
}

}  // namespace

void RemoveVersionFolder(const std::string& path) {
  // The removal of the marker is synced before the files go. Otherwise a power loss could bring
  // the marker back in a folder that has already lost files.
  if (::unlink(JoinPath(path, ".complete").c_str()) == 0) SyncPath(path);
  RemoveTree(path);
}

std::optional<UniqueFd> LockInstallRoot(const std::string& root, bool* held, std::string* detail) {
  *held = false;
  const std::string path = SetupLockPath(root);
  // O_NONBLOCK keeps a FIFO at this name from blocking setup, and a link is not followed; the
  // checks below then ask for a regular file. The lock file is left in place after use, since the
  // lock is on the open file and not on its existence.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat info {};
  if (fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid != ::geteuid()) {
    // Planted in the root before it was ours alone: whoever holds it must
    // not keep every setup out. The root is this user's, so the new file
    // stays this user's.
    fd.reset();
    ::unlink(path.c_str());
    // O_EXCL makes sure this is a new file: if something else took the name after the unlink, the
    // open fails instead of using it.
    fd = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  }
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *detail = fd.valid() ? "it is not a regular file" : ErrorDetail("open", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  // Made 0644 by an earlier setup: anyone could take the lock.
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) {
    *detail = ErrorDetail("fchmod", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  // LOCK_NB returns at once instead of waiting. EWOULDBLOCK means another open of the file has the
  // lock, which RunSetup turns into exit 5; other errors become exit 4.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    *held = errno == EWOULDBLOCK;
    *detail = ErrorDetail("flock", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  // The lock lasts as long as this descriptor is open, so the caller has to keep it until its last
  // change to the root.
  return fd;
}

// A snapshot: programs may start or end while /proc is read and afterwards. Processes that cannot
// be looked at are left out, so an empty result can also mean that /proc could not be opened.
std::vector<std::pair<pid_t, std::string>> ProgramsRunningFrom(const std::string& root) {
  std::vector<std::pair<pid_t, std::string>> found;
  // The kernel names a program by its real path.
  std::error_code error;
  const std::string real = std::filesystem::weakly_canonical(root, error).string();
  // The slash at the end keeps a neighbour out: with the root /home/u/app, a program in
  // /home/u/app2 does not match.
  const std::string prefix = (error ? root : real) + "/";
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* item = ::readdir(proc)) {
    const std::string name = item->d_name;
    // Only the all-digit names in /proc are processes. This also makes sure std::stol gets a
    // number.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    struct stat info {};
    if (pid == ::getpid() || ::stat(("/proc/" + name).c_str(), &info) != 0 || info.st_uid != ::geteuid()) continue;
    char target[4096];
    const ssize_t length = ::readlink(("/proc/" + name + "/exe").c_str(), target, sizeof target - 1);
    // Kernel threads have no program to read, and a process may have ended since readdir returned
    // its name; both are passed over.
    if (length <= 0) continue;
    std::string program(target, static_cast<std::size_t>(length));
    // The kernel adds this ending, 10 characters with its space, once the program's file is
    // unlinked or replaced. Cutting it off lets a program still running from a removed file be
    // matched to its folder.
    if (program.ends_with(" (deleted)")) program.resize(program.size() - 10);
    if (program.starts_with(prefix)) found.emplace_back(pid, program);
  }
  ::closedir(proc);
  return found;
}

// Names and values are sorted out first, then the combination is checked, then the values are
// parsed. On success exactly one of `options` and `uninstall` is set; on failure neither, and
// `error` says why. `product` is not filled here: the caller has to do so before RunSetup, since
// InstallProductFiles refuses empty folders.
SetupArguments ParseSetupArguments(const std::vector<std::string>& arguments) {
  static const std::set<std::string> kValued = {"--root", "--version", "--signature", "--keep", "--log"};
  static const std::set<std::string> kFlags = {"--allow-downgrade", "--uninstall", "--keep-user-data",
                                               "--remove-user-data"};
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::vector<std::string> keep;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (kFlags.count(name) != 0) {
      if (!flags.insert(name).second) return {std::nullopt, std::nullopt, "repeated option"};
      continue;
    }
    if (kValued.count(name) == 0) return {std::nullopt, std::nullopt, "unknown argument"};
    if (i + 1 == arguments.size()) return {std::nullopt, std::nullopt, "missing value"};
    // The next argument is the value whatever it looks like. "--root --log" makes "--log" the
    // root, which is then refused because it does not start with a slash.
    const std::string& value = arguments[++i];
    if (name == "--keep") {
      keep.push_back(value);
    } else if (!values.emplace(name, value).second) {
      return {std::nullopt, std::nullopt, "repeated option"};
    }
  }
  const auto valid_root = [](const std::string& root) { return root.starts_with('/') && !HasControlCharacter(root); };
  if (flags.count("--uninstall") != 0) {
    const bool keep_data = flags.count("--keep-user-data") != 0;
    const bool remove_data = flags.count("--remove-user-data") != 0;
    // The last test (on the next line) allows no valued option but --root: with --root alone both
    // sides are 1, with --root and --log it is 2 against 1, with --log alone 1 against 0. --keep
    // is tested separately because its values are not in the map.
    if (flags.count("--allow-downgrade") != 0 || !keep.empty() || (keep_data && remove_data) ||
        values.size() != values.count("--root")) {
      return {std::nullopt, std::nullopt, "unsupported argument combination"};
    }
    UninstallOptions uninstall;
    // Without --root the field stays empty, which UninstallOptions defines as the root setup runs
    // from.
    if (values.count("--root") != 0) {
      uninstall.root = values["--root"];
      if (!valid_root(uninstall.root)) return {std::nullopt, std::nullopt, "invalid root"};
    }
    uninstall.user_data = keep_data ? UserData::keep : remove_data ? UserData::remove : UserData::ask;
    return {std::nullopt, std::move(uninstall), {}};
  }
  if (flags.count("--keep-user-data") != 0 || flags.count("--remove-user-data") != 0) {
    return {std::nullopt, std::nullopt, "unsupported argument combination"};
  }
  // Past this loop the four keys are present, so the lookups with [] below cannot add an empty
  // value.
  for (const char* required : {"--root", "--version", "--signature", "--log"}) {
    if (values.count(required) == 0) return {std::nullopt, std::nullopt, "unsupported argument combination"};
  }
  SetupOptions options;
  options.root = values["--root"];
  if (!valid_root(options.root)) return {std::nullopt, std::nullopt, "invalid root"};
  const auto version = ParseVersionUtf8(values["--version"]);
  if (!version) return {std::nullopt, std::nullopt, "invalid version"};
  options.version = *version;
  const auto signature = SignatureFromHex(values["--signature"]);
  if (!signature) return {std::nullopt, std::nullopt, "invalid signature"};
  options.signature = *signature;
  for (const auto& text : keep) {
    const auto kept = ParseVersionUtf8(text);
    if (!kept) return {std::nullopt, std::nullopt, "invalid version"};
    options.keep.push_back(*kept);
  }
  options.allow_downgrade = flags.count("--allow-downgrade") != 0;
  options.log_path = values["--log"];
  return {std::move(options), std::nullopt, {}};
}

// Reads the headers and none of the files' contents. It runs before the archive is unpacked, and
// its verdict covers the whole archive: one bad entry refuses the package before anything of it is
// written.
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
    // Counts every entry, the archive's own "." and folders included. The 100,000th passes, the
    // next one is refused.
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
    // A hard link in a tar can carry the type of a regular file, so the type alone is not enough
    // and the link fields are asked as well.
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_symlink(entry) != nullptr) {
      *why = "entry " + *path + " is neither a regular file nor a folder";
      return kSetupBadArchive;
    }
    if ((archive_entry_mode(entry) & (S_ISUID | S_ISGID)) != 0) {
      *why = "entry " + *path + " has a set-id bit";
      return kSetupBadArchive;
    }
    // The digest list, beside the files, is setup's own.
    if (*path == kDigestListName || *path == ".complete") {
      *why = "entry " + *path + " is setup's own";
      return kSetupBadArchive;
    }
    // Paths are compared after EntryPath, so "./a" and "a" are the same file given twice. A folder
    // may be repeated, since making it again changes nothing.
    if (!path->empty() && type == AE_IFREG && !seen.insert(*path).second) {
      *why = "entry " + *path + " given twice";
      return kSetupBadArchive;
    }
  }
  return kSetupInstalled;
}

// The cheap comparisons come first: the identity, then the digest list, and only then the hashing
// of every installed file. The walk does not trust the stored list for the files' contents; it
// compares them with digests computed anew from the package.
std::string FolderMismatch(const std::string& folder, std::string_view package) {
  const auto identity = ReadPackageIdentity(package);
  const auto text = posix::ReadSmallFile(JoinPath(folder, "package.json"), kPackageIdentityMaxBytes);
  const auto installed = text ? ParsePackageIdentity(*text) : std::nullopt;
  if (!identity || !installed || installed->product != identity->product ||
      installed->upgrade_code != identity->upgrade_code || installed->version != identity->version) {
    return "its package.json names another package";
  }
  const auto contents = ReadPackageContents(package);
  if (!contents) return "the package cannot be read";
  const auto list = posix::ReadSmallFile(JoinPath(folder, kDigestListName), std::uint64_t{64} << 20);
  if (!list) return "it has no digest list";
  // The list is compared as one string, so a changed byte, a missing line or another order is a
  // mismatch.
  if (*list != DigestListText(contents->files)) return "its digest list is another package's";
  // Every file as the list has it, and nothing else.
  std::size_t files = 0;
  std::error_code error;
  auto item = std::filesystem::recursive_directory_iterator(folder, error);
  for (; !error && item != std::filesystem::recursive_directory_iterator(); item.increment(error)) {
    const std::string relative = item->path().lexically_relative(folder).string();
    if (relative == ".complete" || relative == kDigestListName) continue;
    // symlink_status does not follow links, so a link counts as neither folder nor regular file
    // and is reported as foreign, even if it points at the right content.
    const auto status = item->symlink_status(error);
    if (error) break;
    if (std::filesystem::is_directory(status)) {
      if (contents->folders.count(relative) == 0) return relative + " is not the package's";
      continue;
    }
    const auto expected = contents->files.find(relative);
    if (!std::filesystem::is_regular_file(status) || expected == contents->files.end()) {
      return relative + " is not the package's";
    }
    const auto mode = static_cast<mode_t>(status.permissions() & std::filesystem::perms::mask);
    // The mode is compared with all twelve permission bits, so a set-id bit added on disk shows as
    // a difference. A file that cannot be read has no digest, which is unequal to any expected
    // one.
    if (mode != expected->second.mode || FileDigest(item->path().string()) != expected->second.sha256) {
      return relative + " differs from the package's";
    }
    ++files;
  }
  if (error) return "it cannot be read: " + error.message();
  // Each counted file matched its own entry in the map, so equal counts mean none is missing. If
  // the package has 3 files and one was deleted, the walk ends with 2 and reports it here.
  if (files != contents->files.size()) return "files of the package are missing";
  return {};
}

// The order of the steps is what keeps a failed setup harmless: checks come before the first
// change to a version folder, the marker follows the files, and the pointer follows the marker.
// Returns a SetupExit value, with the reason in the log.
int RunSetup(const SetupOptions& options, std::string_view package, const InstallationSettings& settings,
             UpdaterLog& log, ServiceControlManager& control) {
  const std::string version = FormatVersion(options.version);
  const std::string app = AppFolderPath(options.root);
  const std::string key_warning = SigningKeyWarning(settings);
  if (!key_warning.empty()) log.Write("setup: " + key_warning);
  std::string detail;
  if (!PrepareRoot(options.root, log, &detail)) {
    log.Write("setup: the install root " + options.root + " cannot be used: " + detail);
    return kSetupWriteFailed;
  }
  if (!MakeFolder(app, &detail)) {
    log.Write("setup: cannot make " + app + ": " + detail);
    return kSetupWriteFailed;
  }
  bool held = false;
  // Held until RunSetup returns, so the sweep, the renames, the pointer and the removal of old
  // versions belong to one setup at a time. The root and R/app are made before it, because the
  // lock file lies in the root.
  const auto lock = LockInstallRoot(options.root, &held, &detail);
  if (!lock) {
    log.Write(held ? "setup: another setup holds " + SetupLockPath(options.root)
                   : "setup: cannot open the setup lock: " + detail);
    return held ? kSetupLockHeld : kSetupWriteFailed;
  }
  SweepLeftovers(app, log);

  // Comes before the archive is parsed here: bytes that do not pass with this signature and
  // version never reach the entry checks or the unpacking.
  const VerifyResult verified = VerifyPackageBytes(package, options.signature, {}, options.version, settings);
  if (!verified.verified) {
    log.Write("setup: package of " + version + " refused: " + verified.failure_code +
              (verified.failure_code == "signer_pin_not_configured" ? " (" + key_warning + ")" : ""));
    return kSetupNotVerified;
  }

  const std::string folder = VersionFolderPath(options.root, options.version);
  const std::string marker = CompleteMarkerPath(options.root, options.version);
  // Read under the lock and before the pointer is rewritten. It is used twice: for the downgrade
  // check here and to keep the previous version at the end.
  const auto previous = ReadCurrent(options.root);
  // Only a strictly older version is refused. The same version compares as 0 and goes on, so setup
  // can repair an install by running again.
  if (previous && CompareVersions(options.version, *previous) < 0 && !options.allow_downgrade) {
    log.Write("setup: " + version + " is older than the current version " + FormatVersion(*previous) +
              ": not installed (--allow-downgrade installs it)");
    return kSetupDowngradeRefused;
  }
  std::string why;
  if (CheckPackageEntries(package, &why) != kSetupInstalled) {
    log.Write("setup: package of " + version + " refused: " + why);
    return kSetupBadArchive;
  }
  // A program that reports another version would be offered this very
  // update again after every relaunch.
  if (const std::string mismatch = ProgramVersionMismatch(package, options.version); !mismatch.empty()) {
    log.Write("setup: package of " + version + " refused: " + mismatch);
    return kSetupBadArchive;
  }

  bool fill = true;
  // Without the marker the folder is an unfinished one and is filled again without comparing its
  // contents.
  if (IsRealFolder(folder) && posix::IsRegularFile(marker)) {
    const std::string mismatch = FolderMismatch(folder, package);
    if (mismatch.empty()) {
      log.Write("setup: " + version + " is complete already and holds this package");
      fill = false;
    } else {
      log.Write("setup: " + folder + " does not hold this package (" + mismatch + "): installing it again");
    }
  }
  if (fill) {
    const std::string suffix = version + "-" + std::to_string(::getpid());
    // Unpacking inside R/app keeps the final rename within one file system, where it is a single
    // step, and lets the next setup's sweep find the folder if this one is killed.
    const std::string incoming = JoinPath(app, std::string(kIncomingPrefix) + suffix);
    const std::string outgoing = JoinPath(app, std::string(kOutgoingPrefix) + suffix);
    // Removes the unpacked copy and nothing else. A folder moved to `outgoing` is either moved
    // back by the caller or left for the next sweep.
    const auto fail = [&](const std::string& step) {
      log.Write("setup: writing " + version + " failed: " + step);
      RemoveTree(incoming);
      return kSetupWriteFailed;
    };
    PackageFiles files;
    if (!MakeFolder(incoming, &detail)) return fail(detail);
    if (!UnpackInto(package, incoming, files, &detail)) return fail(detail);
    if (!posix::WriteFileAtomically(JoinPath(incoming, kDigestListName), DigestListText(files), &detail, 0644)) {
      return fail(detail);
    }
    // What stands at V (a folder a setup did not finish, or one that holds
    // another package) makes way; it is never complete meanwhile.
    const bool replacing = IsRealFolder(folder);
    // rename cannot replace a folder that has files in it, so the old one is moved aside first.
    // Anything at the name that is not a real folder, such as a link, is unlinked instead; if
    // nothing is there, the unlink fails and that is ignored.
    if (replacing) {
      // The marker goes first and its removal is synced. If setup then stops at any point, the old
      // folder is at most an unmarked one, and the next setup fills it again.
      if (::unlink(marker.c_str()) == 0) SyncPath(folder);
      if (::rename(folder.c_str(), outgoing.c_str()) != 0) {
        return fail(ErrorDetail("rename", static_cast<std::uint32_t>(errno)));
      }
    } else {
      ::unlink(folder.c_str());
    }
    if (::rename(incoming.c_str(), folder.c_str()) != 0) {
      // Saved before the old folder is moved back, since that rename may overwrite errno.
      const int error = errno;
      if (replacing) ::rename(outgoing.c_str(), folder.c_str());
      return fail(ErrorDetail("rename", static_cast<std::uint32_t>(error)));
    }
    // Makes both renames durable before the marker is written and before the old folder is
    // deleted, so a power loss cannot leave the marker's folder without its new name.
    if (!SyncPath(app)) return fail(ErrorDetail("fsync", static_cast<std::uint32_t>(errno)));
    RemoveTree(outgoing);
    // The last step of filling. The file, then its folder, are synced, so a marker found later
    // stands for files that reached the disk earlier.
    auto complete = posix::CreateFreshFile(marker, &detail, 0644);
    if (!complete || ::fsync(complete->get()) != 0 || !posix::SyncParentFolder(marker)) {
      // The folder is whole but unmarked: the next setup fills it again.
      log.Write("setup: marking " + version + " complete failed: " + detail);
      return kSetupWriteFailed;
    }
  }

  bool unit_replaced = false;
  // Runs even when the folder was complete already, so another setup of the same version puts back
  // a launcher, icon or menu entry that was lost.
  if (!InstallProductFiles(options.root, options.version, options.product, &detail, &unit_replaced)) {
    log.Write("setup: installing the product files of " + version + " failed: " + detail);
    return kSetupWriteFailed;
  }
  if (unit_replaced) {
    // A registered service is started from the new unit only once the
    // user's service manager has read it again.
    const int reloaded = control.Systemctl({"daemon-reload"});
    log.Write(reloaded == 0 ? "setup: the service's unit changed: the user's service manager reloaded it"
                            : "setup: the service's unit changed, but systemctl --user daemon-reload exited " +
                                  std::to_string(reloaded) + ": the manager reads it when it next starts");
  }
  // From here on the new version is the current one. The pointer is replaced in one step, so a
  // reader finds the old version or the new one, not a half-written name.
  if (!posix::WriteFileAtomically(CurrentPointerPath(options.root), version + "\n", &detail, 0644)) {
    log.Write("setup: pointing current at " + version + " failed: " + detail);
    return kSetupWriteFailed;
  }
  log.Write("setup: current is " + version);

  // Versions that survive the clean-up. Duplicates do no harm, because the list is only searched.
  std::vector<AppVersion> kept{options.version};
  if (previous) kept.push_back(*previous);
  kept.insert(kept.end(), options.keep.begin(), options.keep.end());
  // A version a program runs from stays: its engine and its libraries are
  // loaded from that folder again while it runs.
  std::error_code error;
  // ProgramsRunningFrom reports real paths, so R/app has to be resolved too before its length is
  // cut off them.
  const std::string real_app = std::filesystem::weakly_canonical(app, error).string() + "/";
  for (const auto& [pid, program] : ProgramsRunningFrom(options.root)) {
    // The launcher copied to the root itself runs from outside R/app and names no version.
    if (!program.starts_with(real_app)) continue;
    const std::string relative = program.substr(real_app.size());
    // The first component is the version: for R/app/V/engine/x, `relative` is "V/engine/x" and "V"
    // is parsed. A hidden folder's name gives no version and keeps nothing.
    const auto running = ParseVersionName(relative.substr(0, relative.find('/')));
    if (running && std::find(kept.begin(), kept.end(), *running) == kept.end()) {
      kept.push_back(*running);
      log.Write("setup: keeping " + FormatVersion(*running) + ": " + program + " runs (pid " + std::to_string(pid) +
                ")");
    }
  }
  // Left to the end, when the pointer names the new version. A folder that cannot be removed does
  // not change the result: the install still counts as done.
  RemoveOldVersions(options.root, kept, log);
  return kSetupInstalled;
}

}  // namespace ovelin::updater
