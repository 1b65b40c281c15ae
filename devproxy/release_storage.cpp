/*
 * Serves release packages, signatures and manifests from memory, and builds the JSON decisions
 * that offer them. register_release() or load_release_dir() fills the object map through put();
 * answer() then looks a path up, applies the fault scripted for it and returns a StorageReply,
 * which storage_reply_bytes() turns into wire bytes. Objects, faults and the request list share
 * one mutex, while the bucket names are set at construction and read without it. The decision
 * builders take the RegisteredRelease that register_release() returns, so a release is registered
 * before it is offered.
 */
#include "devproxy/release_storage.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/json.h"
#include "updater/layout/install_layout.h"
#include "updater/policy/installation_settings.h"
#include "updater/policy/package_policy.h"
#include "updater/verify/package_verification.h"

namespace corvane::tools {
namespace {

// The app's shortest wait between two checks: a run sees the next one, and
// with it the outcome of the attempt the first one started, within a
// minute.
constexpr int kReleaseRetryAfterSeconds = 60;

}  // namespace

std::string managed_update_decision(const RegisteredRelease& release) {
  return base::Json{{"action", "MANAGED_UPDATE_REQUIRED"},
                    {"reason_code", "MANAGED_BELOW_MINIMUM"},
                    {"target_version", release.version},
                    {"minimum_version", release.version},
                    {"retry_after_seconds", kReleaseRetryAfterSeconds}}
      .dump();
}

// Splits at the first colon, so later ones stay in the package path: "1.2.3:C:/out/p.tar.gz" gives
// "1.2.3" and "C:/out/p.tar.gz". An empty half on either side gives none.
std::optional<std::pair<std::string, std::string>> parse_release_argument(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  return std::pair<std::string, std::string>(text.substr(0, colon), text.substr(colon + 1));
}

std::optional<StorageFault> parse_release_fault(std::string_view text) {
  StorageFault fault;
  if (text == "flip-byte") {
    fault.flip_byte = true;
  } else if (text == "cut") {
    fault.cut_after = kReleaseCutBytes;
  } else {
    return std::nullopt;
  }
  return fault;
}

namespace {

// The decision's part that offers the release, whether required or not.
base::Json offered_update(const RegisteredRelease& release, std::string_view origin) {
  // installer_path starts with "/", so the origin must come without a trailing slash.
  return base::Json{{"target_version", release.version},
                    {"download_url", std::string(origin) + release.installer_path},
                    {"sha256", release.sha256},
                    {"retry_after_seconds", kReleaseRetryAfterSeconds}};
}

}  // namespace

std::string required_update_decision(const RegisteredRelease& release, std::string_view origin) {
  base::Json decision = offered_update(release, origin);
  decision["action"] = "REQUIRED_UPDATE";
  decision["reason_code"] = "BELOW_HARD_MINIMUM";
  // Minimum and target are the same version, so an install of any older version counts as below
  // the minimum.
  decision["minimum_version"] = release.version;
  return decision.dump();
}

std::string available_update_decision(const RegisteredRelease& release, std::string_view origin) {
  base::Json decision = offered_update(release, origin);
  decision["action"] = "OPTIONAL_UPDATE";
  decision["reason_code"] = "TARGET_AVAILABLE";
  return decision.dump();
}

std::optional<std::size_t> parse_range_start(std::string_view range) {
  constexpr std::string_view prefix = "bytes=";
  // The size test turns away "bytes=-", which passes both other tests but holds no digits.
  // "bytes=0-99" fails because it does not end with the dash; answer() then sends the whole object
  // with 200.
  if (!range.starts_with(prefix) || !range.ends_with('-') || range.size() == prefix.size() + 1) return std::nullopt;
  std::size_t value = 0;
  for (const char c : range.substr(prefix.size(), range.size() - prefix.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

std::string storage_reply_bytes(const StorageReply& reply) {
  std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " Storage\r\n";
  for (const auto& [name, value] : reply.headers) bytes += name + ": " + value + "\r\n";
  // The length is that of the whole body even when a cut or a stall shortens what follows, which
  // is how the client can tell that bytes are lacking.
  if (reply.send_length) bytes += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  bytes += "Connection: close\r\n\r\n";
  std::size_t body_bytes = reply.body.size();
  if (reply.cut_after) body_bytes = std::min(body_bytes, *reply.cut_after);
  // Halves what the cut left, so the two faults combine: 100 bytes cut after 10 and stalled send
  // 5.
  if (reply.stall) body_bytes /= 2;
  bytes.append(reply.body, 0, body_bytes);
  return bytes;
}

ReleaseStorage::ReleaseStorage(std::string installers_bucket, std::string enterprise_bucket)
    : installers_bucket_(std::move(installers_bucket)), enterprise_bucket_(std::move(enterprise_bucket)) {}

bool ReleaseStorage::serves(std::string_view path) const {
  for (const std::string* bucket : {&installers_bucket_, &enterprise_bucket_}) {
    // The size test comes first because the later ones index into the path. It also demands at
    // least one character after the second slash: for bucket "b", "/b/" is refused and "/b/x" is
    // served. Testing that slash keeps "/b2/x" from passing as bucket "b". An empty bucket name is
    // skipped, since it would otherwise match "//x".
    if (!bucket->empty() && path.size() > bucket->size() + 2 && path[0] == '/' &&
        path.substr(1, bucket->size()) == *bucket && path[bucket->size() + 1] == '/') {
      return true;
    }
  }
  return false;
}

// A second put to the same path replaces the object. This takes the mutex itself, so it must not
// be called with the lock held.
void ReleaseStorage::put(std::string path, std::string body) {
  const std::lock_guard lock(mutex_);
  objects_[std::move(path)] = std::move(body);
}

void ReleaseStorage::load_release_dir(const std::filesystem::path& folder) {
  std::error_code error;
  for (const std::string* bucket : {&installers_bucket_, &enterprise_bucket_}) {
    const auto root = folder / *bucket;
    // A bucket without a folder is skipped, so a release directory may hold only one of the two.
    if (!std::filesystem::is_directory(root, error)) continue;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root, error)) {
      if (!item.is_regular_file(error)) continue;
      std::ifstream in(item.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      // Tests the input stream, not the output one: copying an empty file sets the fail bit on
      // `bytes` alone, and the file still becomes an empty object.
      if (!in) throw std::runtime_error("cannot read " + item.path().string());
      put("/" + *bucket + "/" + std::filesystem::relative(item.path(), root).generic_string(), bytes.str());
    }
    if (error) throw std::runtime_error("cannot read " + root.string() + ": " + error.message());
  }
}

RegisteredRelease ReleaseStorage::register_release(std::string_view version, std::string package,
                                                   std::string signature, std::string_view origin,
                                                   const ovelin::updater::InstallationSettings& settings) {
  // Every check that throws on bad arguments comes before the first put(), which is what lets a
  // refused release leave the storage as it was.
  const auto wanted = ovelin::updater::ParseVersionUtf8(version);
  if (!wanted) throw std::runtime_error("release version \"" + std::string(version) + "\" is not a version");
  const auto identity = ovelin::updater::ReadPackageIdentity(package);
  if (!identity) throw std::runtime_error("the release package does not begin with its package.json");
  const auto named = ovelin::updater::ParseVersionUtf8(identity->version);
  // Versions are compared parsed rather than as text. The paths below use the formatted form of
  // the wanted version, not the caller's spelling.
  if (!named || ovelin::updater::CompareVersions(*named, *wanted) != 0 || identity->product != settings.product_id) {
    throw std::runtime_error("the release package is " + identity->product + " " + identity->version + ", not " +
                             settings.product_id + " " + std::string(version));
  }
  if (signature.size() != ovelin::updater::kSignatureBytes) {
    throw std::runtime_error("the release signature is " + std::to_string(signature.size()) + " bytes, not 64");
  }
  RegisteredRelease release;
  release.version = ovelin::updater::FormatVersion(*wanted);
  // Taken from the package as registered. The flip-byte fault changes only the reply's copy, so a
  // flipped download no longer matches this digest.
  release.sha256 = ovelin::updater::Sha256Hex(package);
  release.size_bytes = package.size();
  release.installer_path = "/" + installers_bucket_ + "/dareduziv/" + release.version + "/OvelinDareduziv-Setup-" +
                           release.version + ".tar.gz";
  // The folder's address with the proxy's origin, less the origin: the
  // updater's own rule names it.
  const std::string base = std::string(origin) + "/";
  release.enterprise_folder =
      ovelin::updater::EnterpriseReleaseFolderUrl(base, enterprise_bucket_, *wanted).substr(base.size() - 1);
  release.enterprise_package = release.enterprise_folder + "OvelinDareduziv-" + release.version + ".tar.gz";
  const std::string manifest =
      base::Json{{"schema_version", 1},
                 {"product", settings.product_id},
                 {"install_type", "enterprise"},
                 {"version", release.version},
                 {"msi", {{"upgrade_code", settings.upgrade_code}}},
                 {"artifacts",
                  {{"msi",
                    {{"url", std::string(origin) + release.enterprise_package},
                     {"sha256", release.sha256},
                     {"size_bytes", release.size_bytes}}}}}}
          .dump();
  put(release.enterprise_folder + "manifest.json", manifest);
  put(release.enterprise_package + ".sig", signature);
  // The enterprise copies are stored first because the installer copies take over the strings by
  // move; swapping the order would store moved-from strings.
  put(release.installer_path + ".sig", std::move(signature));
  put(release.enterprise_package, package);
  put(release.installer_path, std::move(package));
  return release;
}

void ReleaseStorage::set_fault(std::string path, StorageFault fault) {
  const std::lock_guard lock(mutex_);
  // Replaces the path's earlier fault as a whole, including what was left of its status count.
  faults_[std::move(path)] = std::move(fault);
}

void ReleaseStorage::set_release_fault(const RegisteredRelease& release, const StorageFault& fault) {
  // Each path gets its own copy, so a status_count of 2 means two failures for the installer and
  // two more for the enterprise package.
  set_fault(release.installer_path, fault);
  set_fault(release.enterprise_package, fault);
}

void ReleaseStorage::clear_fault(std::string_view path) {
  const std::lock_guard lock(mutex_);
  // Looked up first and erased by iterator, which lets the map's transparent comparison take the
  // string_view without building a string. A path without a fault is left alone.
  if (const auto found = faults_.find(path); found != faults_.end()) faults_.erase(found);
}

std::vector<std::string> ReleaseStorage::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

// Faults are tried in a fixed order: status, redirect, page, then the object itself with flip,
// range, cut and stall. The first three return before the lookup, so they also answer for paths
// that hold no object and for methods other than GET. The lock is held throughout, so a fault's
// count and the request list stay in step.
StorageReply ReleaseStorage::answer(std::string_view method, std::string_view path, std::string_view range) {
  const std::lock_guard lock(mutex_);
  std::string seen = std::string(method) + " " + std::string(path);
  if (!range.empty()) seen += " range=" + std::string(range);
  // Recorded before any fault applies, so refused requests are listed too.
  requests_.push_back(seen);
  StorageReply reply;
  StorageFault fault;
  if (auto found = faults_.find(path); found != faults_.end()) {
    // A used-up count removes only the status; the other faults of the path then take effect. With
    // status 503 and count 2, requests one and two get 503 and the third goes on to the rest.
    if (found->second.status && found->second.status_count == 0) {
      found->second.status.reset();
    }
    // Copied before the count drops, so the last counted request still carries its status. A
    // negative count is not decremented and lasts until the fault is replaced or cleared.
    fault = found->second;
    if (found->second.status && found->second.status_count > 0) --found->second.status_count;
  }
  if (fault.status) {
    reply.status = *fault.status;
    reply.log = "storage: scripted " + std::to_string(reply.status) + " for " + std::string(path);
    return reply;
  }
  if (!fault.redirect.empty()) {
    reply.status = 302;
    reply.headers.emplace_back("Location", fault.redirect);
    reply.log = "storage: 302 for " + std::string(path);
    return reply;
  }
  if (fault.html) {
    reply.headers.emplace_back("Content-Type", "text/html");
    reply.body = "<html><body>Sign in to continue</body></html>";
    reply.log = "storage: a page for " + std::string(path);
    return reply;
  }
  const auto object = objects_.find(path);
  if (object == objects_.end() || method != "GET") {
    // A missing object wins over a wrong method: HEAD gives 404 for an unknown path and 405 for a
    // known one.
    reply.status = object == objects_.end() ? 404 : 405;
    reply.log = "storage: " + std::to_string(reply.status) + " for " + std::string(method) + " " + std::string(path);
    return reply;
  }
  std::string body = object->second;
  // Flipped before the range is applied, so the changed byte sits at the same object offset in
  // every reply. A resume that starts past the middle does not contain it.
  if (fault.flip_byte && !body.empty()) body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x01);
  reply.headers.emplace_back("Content-Type", "application/octet-stream");
  if (const auto start = parse_range_start(range)) {
    // Also catches an empty object, for which even "bytes=0-" gets 416; the size() - 1 below
    // therefore cannot wrap around.
    if (*start >= body.size()) {
      reply.status = 416;
      reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(body.size()));
      reply.log = "storage: 416 for " + std::string(path);
      return reply;
    }
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(*start) + "-" +
                                                    std::to_string(body.size() - 1) + "/" +
                                                    std::to_string(body.size()));
    // For 10 bytes and a start of 4 the header reads "bytes 4-9/10" and 6 bytes remain.
    body.erase(0, *start);
  }
  reply.body = std::move(body);
  reply.send_length = !fault.no_length;
  // Counted from the start of this reply's body, after the range. Of a 200000-byte package cut
  // after 65536, a resume at 65536 has 134464 bytes to send and again stops after 65536.
  reply.cut_after = fault.cut_after;
  reply.stall = fault.stall;
  reply.log = "storage: " + std::to_string(reply.status) + " for " + std::string(path) + " (" +
              std::to_string(reply.body.size()) + " bytes)";
  return reply;
}

}  // namespace corvane::tools
