/*
 * Decides whether a field read stands or gives way to a second read through the MEDITECH reader.
 * The cheap checks come first and each hands back the first read. A failed or empty second read
 * also falls back to it, so the caller never loses what it already had.
 */
#include "app/targets/meditech/observed_meditech_field.h"

#include "app/store/records/in_app_surface_key.h"
#include "app/targets/meditech/meditech_bridge_base.h"

namespace app::meditech {

namespace {

// Compares one prefix byte with one character of the text, which is right only for an ASCII
// prefix.
bool startsWith(TextView text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (text[i] != static_cast<char32_t>(static_cast<unsigned char>(prefix[i]))) return false;
  }
  return true;
}

}  // namespace

QCoro::Task<std::optional<FocusedTextInfo>> readObservedMeditechField(std::optional<FocusedTextInfo> read,
                                                                      bool keyTracked,
                                                                      std::vector<Text> trackedKeys,
                                                                      ObservedMeditechReader reader) {
  if (!read) co_return read;
  const Text& key = read->fields().focusKey;
  // An empty key or one of the app's own surfaces is not foreign, and its read is returned
  // unchanged below.
  const bool foreignField = !key.empty() && !isInAppSurfaceKey(key);
  if (foreignField && (keyTracked || startsWith(key, kMeditechFocusKeyPrefix))) co_return read;
  if (!foreignField || !read->fields().browserTextPattern) co_return read;
  // The set drops duplicates and orders the ids, so the reader does not see the order of
  // `trackedKeys`.
  std::set<std::string> controls;
  for (const Text& tracked : trackedKeys) {
    // A key that is just the prefix names no control and is skipped.
    if (!startsWith(tracked, kMeditechFocusKeyPrefix) || tracked.size() == kMeditechFocusKeyPrefix.size()) continue;
    controls.insert(toUtf8(TextView(tracked).substr(kMeditechFocusKeyPrefix.size())));
  }
  if (controls.empty() || !reader.readMeditech) co_return read;
  std::exception_ptr failure;
  std::optional<FocusedTextInfo> again;
  try {
    // The try covers both starting the read and waiting for it.
    again = co_await reader.readMeditech(std::move(controls));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (reader.onError) reader.onError(failure);
    co_return read;
  }
  if (again) co_return again;
  co_return read;
}

}  // namespace app::meditech
