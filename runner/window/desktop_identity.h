#pragma once
// The program's identity on the desktop: one id, built from the program id,
// by which the desktop groups its windows and pins it.
#include <filesystem>
#include <string>
#include <string_view>

namespace runner {

// "Ovelin." followed by the program id's ASCII letters, digits, "." and "_"
// (others dropped), cut to 128 characters.
std::string BuildAppUserModelId(std::string_view program_id);

// Gives the process that id (as its desktop file name); before any window.
void ApplyProcessAppUserModelId(std::string_view program_id);

// The installation's stable entry for a program that lies in a version
// folder: R/app/<version>/<name> (any letter case of "app", either
// separator) becomes R/<name>, the launcher that outlives every update, so
// that what points at it survives the next one. Any other path is returned
// unchanged. "/" is written.
std::string StableLauncherPath(std::string_view program_path);

enum class DesktopEntryUpdate { notInstalled, alreadyCurrent, written, failed };

// The desktop already groups the windows by the process's desktop file
// name; what is left is the entry of that name in `applications_folder`:
// for a program started from an installed version it must start the stable
// launcher, so that an entry the user pinned keeps starting whatever version
// is current after the next update. Rewritten (atomically) only when it is
// missing or its Exec names anything else; a failure is told in `error` and
// changes nothing else (the program starts all the same). A program not
// started from an installed version writes nothing: the entry is shared by
// every copy and outlives the window, so a build tree's start would leave
// the user's pinned entry starting that copy, or nothing once it is gone.
DesktopEntryUpdate ApplyWindowAppUserModelProperties(std::string_view program_path,
                                                     const std::filesystem::path& applications_folder,
                                                     std::string* error);

// $XDG_DATA_HOME/applications (its default under the home when unset).
std::filesystem::path UserApplicationsFolder();

}  // namespace runner
