#pragma once
// Packages made by the tests: a tar.gz whose first entry is package.json,
// signed with the tests' own key (or another one). A program that links
// this support trusts the tests' key whatever the build was configured
// with (test_package.cpp defines its signing key slot), and the programs
// the tests run are copies of the built ones that trust it too.
#include <string>
#include <vector>

namespace ovelin::updater::testing {

// The private halves (Ed25519 seeds, hex) of the tests' key and its public
// half, of the development key (packaging/keys/development.pem, trusted
// only by a build configured for it), and of a key nothing trusts.
inline constexpr const char* kTestSeed = "1416cabe62e8ce2c5999c426741f5bd2effab1e1b07984c28a8b9f53cb2e7ec4";
inline constexpr const char* kTestPublicKey = "4cad8e70f6ce008e883654039d4380de63db116398680d8d7c609e6cffc02156";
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

// The version library and the engine's version file of a program that
// reports `reported` and whose engine file names `engine` (folders first).
std::vector<TestEntry> ProgramVersionEntries(const std::string& reported, const std::string& engine);
std::vector<TestEntry> ProgramVersionEntries(const std::string& version);
// The entries in order, then those of a program of `version`.
std::string BuildProgramArchive(std::vector<TestEntry> entries, const std::string& version);

// package.json for `version`, then a program, a data file, a launcher, an
// icon and the program's version files.
std::string BuildPackage(const std::string& version, const std::string& payload = "program");

std::string Sign(const std::string& bytes, const char* seed_hex = kTestSeed);

// The public half of a seed, as 64 hexadecimal digits.
std::string PublicKeyOf(const char* seed_hex);

}  // namespace ovelin::updater::testing
