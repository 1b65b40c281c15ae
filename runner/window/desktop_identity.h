#pragma once
// The program's identity on the desktop: one id, built from the program id,
// by which the desktop groups its windows and pins it.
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

}  // namespace runner
