#include "app/scratchpad/transfer_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.h"
#include "base/unicode.h"

namespace app {

namespace {

std::string normalizedName(std::string_view name) {
  std::size_t start = 0;
  std::size_t end = name.size();
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (start < end && space(name[start])) ++start;
  while (end > start && space(name[end - 1])) --end;
  return base::ascii_lower(name.substr(start, end - start));
}

// The Windows clients and their Linux counterparts.
constexpr std::array<std::string_view, 5> kCitrixViewers = {"wfica32.exe", "wfica64.exe", "cdviewer.exe", "receiver.exe",
                                                            "wfica"};
constexpr std::array<std::string_view, 8> kOtherRemoteViewers = {"mstsc.exe",  "msrdc.exe", "msrdcw.exe", "vmware-view.exe",
                                                                 "vmware-remotemks.exe", "xfreerdp", "remmina",
                                                                 "vmware-view"};

bool listed(std::string_view name, const auto& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool isUsableAppExe(const std::optional<std::string>& name) {
  if (!name) return false;
  const std::string normalized = normalizedName(*name);
  return !normalized.empty() && normalized != "unknown" && !normalized.starts_with("ovelin_dareduziv");
}

bool isCitrixViewerExe(const std::optional<std::string>& name) {
  return name && listed(normalizedName(*name), kCitrixViewers);
}

bool isRemoteViewerExe(const std::optional<std::string>& name) {
  if (!name) return false;
  const std::string normalized = normalizedName(*name);
  return listed(normalized, kCitrixViewers) || listed(normalized, kOtherRemoteViewers);
}

bool carriesCopyMarker(TextView text) {
  constexpr TextView kMarkerStart = U"\u2063ovelin-scratchpad-copy:";
  return text.substr(0, kMarkerStart.size()) == kMarkerStart;
}

Text scratchpadCopyMarker(std::int64_t number) {
  Text marker = U"\u2063ovelin-scratchpad-copy:";
  marker += toText(std::to_string(number));
  marker += U'\u2063';
  return marker;
}

std::vector<ClipboardFormat> parseClipboardFormats(const uiruntime::ChannelValue& reply) {
  std::vector<ClipboardFormat> formats;
  const uiruntime::ChannelList* list = reply.list();
  if (list == nullptr) return formats;
  for (const uiruntime::ChannelValue& element : *list) {
    const uiruntime::ChannelMap* map = element.map();
    if (map == nullptr) continue;
    const uiruntime::ChannelValue* name = map->find("name");
    const uiruntime::ChannelValue* id = map->find("id");
    if (name == nullptr || name->string() == nullptr || id == nullptr) continue;
    std::optional<std::int64_t> number;
    if (const auto* small = id->get<std::int32_t>()) number = *small;
    if (const auto* large = id->get<std::int64_t>()) number = *large;
    if (const auto* real = id->get<double>(); real != nullptr && std::isfinite(*real) && std::abs(*real) < 9.0e18) {
      number = static_cast<std::int64_t>(std::trunc(*real));
    }
    if (!number) continue;
    formats.push_back({*number, *name->string()});
  }
  return formats;
}

std::string labelClipboardFormats(const std::vector<ClipboardFormat>& formats) {
  std::string out;
  for (const ClipboardFormat& format : formats) {
    if (!out.empty()) out += ", ";
    Text name = toText(format.name);
    std::replace_if(name.begin(), name.end(), [](char32_t c) { return c == U'\r' || c == U'\n'; }, U' ');
    const TextView trimmed = base::unicode::strip(name);
    if (trimmed.empty()) {
      out += "format ";
      out += std::to_string(format.id);
    } else {
      out += toUtf8(trimmed.substr(0, kFormatLabelLimit));
    }
  }
  return out;
}

std::int64_t caretDocumentOffset(const FocusedTextInfo& info) {
  const std::int64_t offset = info->selectionStart != info->selectionEnd ? info->selectionStart : info->caret;
  const std::int64_t base = info->sliceBase();
  return std::clamp<std::int64_t>(offset, base, base + static_cast<std::int64_t>(info->text.size()));
}

bool needsLeadingSpace(const std::optional<FocusedTextInfo>& info) {
  if (!info) return true;
  const FocusedTextInfoFields& read = info->fields();
  const Text before = read.textBeforeCaret();
  if (!before.empty()) return !base::unicode::is_whitespace(before.back());
  return read.windowed && !read.textWindowClippedStart && read.sliceBase() > 0;
}

}  // namespace app
