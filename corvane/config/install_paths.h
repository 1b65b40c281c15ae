#pragma once
// Where the engine's installed files are.
#include <filesystem>

namespace corvane {

// The engine base folder: the folder that holds the running engine program,
// with its models/ and dictionaries/ beside it. Reads only process facts.
std::filesystem::path engine_base_dir();

}  // namespace corvane
