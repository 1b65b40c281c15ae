#pragma once
// The maker's release storage for the updater's runs: objects kept in memory
// under the update installers' and the enterprise releases' buckets
// ("/<bucket>/<object>"), put by a test or loaded from a folder laid out the
// same way (--release-dir). A "Range: bytes=N-" gets 206 with its
// Content-Range, or 416 past the end. Faults are scripted per path: a status
// for the next k requests, a cut after N bytes of body, no Content-Length, a
// 302, a stall after half the body, a flipped byte, an HTML page. Every
// request is kept. Thread-safe; no socket here (the proxy writes the reply).
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovelin::updater {
struct InstallationSettings;
}

namespace corvane::tools {

// A release put where both of the updater's paths look for it.
struct RegisteredRelease {
  std::string version;
  // "/<installers>/dareduziv/V/OvelinDareduziv-Setup-V.tar.gz" (and ".sig").
  std::string installer_path;
  // "/<enterprise>/dareduziv/enterprise/V/": manifest.json,
  // OvelinDareduziv-V.tar.gz and its ".sig".
  std::string enterprise_folder;
  // The package in that folder.
  std::string enterprise_package;
  std::string sha256;
  std::size_t size_bytes = 0;
};

struct StorageFault {
  // This status with an empty body for the next `status_count` requests
  // (every request when negative).
  std::optional<int> status;
  int status_count = -1;
  // The body ends (the connection closes) after this many bytes.
  std::optional<std::size_t> cut_after;
  bool no_length = false;
  // A 302 to this address.
  std::string redirect;
  // The head and half the body, then nothing until the client gives up.
  bool stall = false;
  // One byte in the middle of the body changed.
  bool flip_byte = false;
  // A sign-in page in place of the object, 200.
  bool html = false;
};

struct StorageReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Content-Length is sent (the body's size) unless a fault leaves it out.
  bool send_length = true;
  std::optional<std::size_t> cut_after;
  bool stall = false;
  std::string log;
};

class ReleaseStorage {
 public:
  ReleaseStorage(std::string installers_bucket, std::string enterprise_bucket);

  // True for a path under one of the two buckets.
  bool serves(std::string_view path) const;
  // `path` is "/<bucket>/<object>".
  void put(std::string path, std::string body);
  // Every file below `folder`/<bucket>/ becomes the object of that path.
  // Throws std::runtime_error when the folder cannot be read.
  void load_release_dir(const std::filesystem::path& folder);
  // The release `version`: the package and its signature in the installers
  // bucket and in the enterprise folder of that version with its manifest
  // (whose package address starts with `origin`, the storage's
  // "http://host:port"). Throws std::runtime_error, putting nothing, when the
  // package's first entry is not a package.json naming this product and
  // exactly that version, or the signature is not 64 bytes.
  RegisteredRelease register_release(std::string_view version, std::string package, std::string signature,
                                     std::string_view origin, const ovelin::updater::InstallationSettings& settings);
  void set_fault(std::string path, StorageFault fault);
  // Both copies of the release's package answer with `fault`; their
  // signatures and the manifest do not.
  void set_release_fault(const RegisteredRelease& release, const StorageFault& fault);
  void clear_fault(std::string_view path);

  StorageReply answer(std::string_view method, std::string_view path, std::string_view range);

  // "METHOD path" (with " range=..." when the request had one), in order.
  std::vector<std::string> requests() const;

  const std::string& installers_bucket() const { return installers_bucket_; }
  const std::string& enterprise_bucket() const { return enterprise_bucket_; }

 private:
  std::string installers_bucket_;
  std::string enterprise_bucket_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> objects_;
  std::map<std::string, StorageFault, std::less<>> faults_;
  std::vector<std::string> requests_;
};

// The update decision offering `release` as required (the resolve route's
// reply), its download address under `origin`. Both decisions have the app
// check again a minute later.
std::string required_update_decision(const RegisteredRelease& release, std::string_view origin);
// The same release offered as an update the user may take when they choose.
std::string available_update_decision(const RegisteredRelease& release, std::string_view origin);
// The decision an enterprise install gets for it: managed, below the
// minimum, so the update service stages it from the enterprise folder.
std::string managed_update_decision(const RegisteredRelease& release);

// "VERSION:PACKAGE" of --release: the version and the package's path (its
// signature beside it, PACKAGE + ".sig"); none without both.
std::optional<std::pair<std::string, std::string>> parse_release_argument(std::string_view text);

// Where the "cut" release fault ends every reply of the package.
inline constexpr std::size_t kReleaseCutBytes = 64 * 1024;

// The fault of --release-fault: "flip-byte" (one byte of the package
// changed, so it no longer has the digest the resolve answer and the
// manifest name) or "cut" (every reply of it, a resumed one too, ends after
// kReleaseCutBytes of its body); none for any other text.
std::optional<StorageFault> parse_release_fault(std::string_view text);

// What goes on the wire for a reply: the status line, the headers (the
// length unless left out, "Connection: close"), and the body as far as a cut
// or a stall lets it go. The connection closes after it (a stall first
// waits for the client to give up).
std::string storage_reply_bytes(const StorageReply& reply);

// "bytes=N-" as N; none for any other form.
std::optional<std::size_t> parse_range_start(std::string_view range);

}  // namespace corvane::tools
