#pragma once
// Folders and files that only their owner may read: what the module keeps
// per user (its database, journals) must not be open to the machine's other
// accounts whatever umask the program was started with. Folders are made
// 0700 and files 0600; ones that already exist lose group and other access.
#include <filesystem>

namespace platform::files {

// Makes `folder` and every missing folder above it with owner-only access
// (the umask plays no part), then takes group and other access away from
// `folder` itself when it already existed; the folders above that were
// there already are left as they are. Throws std::system_error, also when
// something other than a folder is in the way.
void make_private_folder(const std::filesystem::path& folder);

enum class IfMissing { create, skip };

// Takes group and other access away from `file`; a missing one is made
// empty with owner-only access (`create`) or left missing (`skip`).
// Throws std::system_error.
void make_private_file(const std::filesystem::path& file, IfMissing missing);

}  // namespace platform::files
