#include "updater/tests/support/test_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "updater/layout/program_version.h"
#include "updater/policy/signing_key.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater {

// This program's slot: the tests' key (kTestPublicKey).
const volatile SigningKeySlot kSigningKeySlot = {"OVELIN-SIGNING-KEY-SLOT",
                                                 "4cad8e70f6ce008e883654039d4380de63db116398680d8d7c609e6cffc02156"};

}  // namespace ovelin::updater

namespace ovelin::updater::testing {
namespace {

la_ssize_t Append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

std::string PackageJson(const std::string& version, const std::string& product, const std::string& upgrade_code) {
  return "{\"product\":\"" + product + "\",\"upgrade_code\":\"" + upgrade_code + "\",\"version\":\"" + version +
         "\"}";
}

std::string BuildArchive(const std::vector<TestEntry>& entries) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open(writer, &out, nullptr, Append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error("archive_write_open");
  }
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case TestEntry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TestEntry::Kind::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TestEntry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case TestEntry::Kind::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
    }
    archive_write_header(writer, entry);
    if (e.kind == TestEntry::Kind::file && !e.content.empty()) {
      archive_write_data(writer, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

std::vector<TestEntry> ProgramVersionEntries(const std::string& reported, const std::string& engine) {
  std::string library = "\x7f" "ELF library data ";
  library += kProgramVersionTag;
  library += reported;
  library += '\0';
  library += " more data";
  return {{"lib", "", TestEntry::Kind::folder, 0755},
          {std::string(kProgramVersionLibrary), library},
          {"engine", "", TestEntry::Kind::folder, 0755},
          {std::string(kEngineVersionFile), engine + "\n"}};
}

std::vector<TestEntry> ProgramVersionEntries(const std::string& version) {
  return ProgramVersionEntries(version, version);
}

std::string BuildProgramArchive(std::vector<TestEntry> entries, const std::string& version) {
  for (TestEntry& entry : ProgramVersionEntries(version)) entries.push_back(std::move(entry));
  return BuildArchive(entries);
}

std::string BuildPackage(const std::string& version, const std::string& payload) {
  return BuildProgramArchive({
      {"package.json", PackageJson(version)},
      {"ovelin_dareduziv", payload + " " + version, TestEntry::Kind::file, 0755},
      {"data", "", TestEntry::Kind::folder, 0755},
      {"data/readme.txt", "version " + version},
      {"ovelin_dareduziv_launcher", "launcher " + version, TestEntry::Kind::file, 0755},
      {"share", "", TestEntry::Kind::folder, 0755},
      {"share/icon.svg", "<svg>" + version + "</svg>"},
  }, version);
}

std::string Sign(const std::string& bytes, const char* seed_hex) {
  const std::string seed = FromHex(seed_hex);
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char signature[64];
  std::size_t length = sizeof signature;
  if (key == nullptr || context == nullptr || EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return std::string(reinterpret_cast<const char*>(signature), length);
}

std::string PublicKeyOf(const char* seed_hex) {
  const std::string seed = FromHex(seed_hex);
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
  unsigned char public_key[32];
  std::size_t length = sizeof public_key;
  const bool ok = key != nullptr && EVP_PKEY_get_raw_public_key(key, public_key, &length) == 1;
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("no public key");
  return LowerHex(std::string_view(reinterpret_cast<const char*>(public_key), length));
}

}  // namespace ovelin::updater::testing
