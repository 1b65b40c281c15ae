#pragma once
// The version a build of the desktop program reports, as its version
// library (lib/libapp_version.so of a version folder) carries it: the tag
// below, the version text and a NUL, in one piece of the library's data.
// Packaging and setup read it there, so that a package is only ever made
// and installed as the version its program says it is.
#include <optional>
#include <string_view>

#include "updater/layout/install_layout.h"

// The tag as a literal, for the library's own data.
#define OVELIN_PROGRAM_VERSION_TAG "OVELIN-PROGRAM-VERSION="

namespace ovelin::updater {

inline constexpr std::string_view kProgramVersionTag = OVELIN_PROGRAM_VERSION_TAG;
// Inside a version folder.
inline constexpr std::string_view kProgramVersionLibrary = "lib/libapp_version.so";
inline constexpr std::string_view kEngineVersionFile = "engine/version.txt";

// The version that follows the tag in `bytes` (a version library's); none
// when the tag is missing or given twice, or not followed by a version text
// and a NUL.
std::optional<AppVersion> ProgramVersionIn(std::string_view bytes);

}  // namespace ovelin::updater
