#pragma once
// Packages made by the tests: a tar.gz whose first entry is package.json,
// signed with the development key (or another one).
#include <string>
#include <vector>

namespace ovelin::updater::testing {

// The private half (Ed25519 seed, hex) of the development key the build
// trusts when UPDATE_SIGNING_PUBLIC_KEY is left unset, and a key it does
// not trust.
inline constexpr const char* kDevelopmentSeed = "e98c8687fd4498557e6ad9ea7a1351308913f89511eb6e65749239110c63552e";
inline constexpr const char* kOtherSeed = "758ea5c3c4be35cb0d5e65956ac7424c41d14dec8d6e93c0ace039123d78127c";

struct TestEntry {
  enum class Kind { file, folder, symlink, hardlink };
  std::string path;
  std::string content;  // a link's target for links
  Kind kind = Kind::file;
  unsigned mode = 0644;
};

std::string PackageJson(const std::string& version, const std::string& product = "ovelin-dareduziv",
                        const std::string& upgrade_code = "6F1D3A52-9C4E-4B7A-8E21-5D0C7B3F9A64");

// The entries in order, as given (package.json is not added).
std::string BuildArchive(const std::vector<TestEntry>& entries);

// package.json for `version`, then a program, a data file, a launcher and
// an icon.
std::string BuildPackage(const std::string& version, const std::string& payload = "program");

std::string Sign(const std::string& bytes, const char* seed_hex = kDevelopmentSeed);

}  // namespace ovelin::updater::testing
