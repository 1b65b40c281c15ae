#include "runner/text_automation/foreground/window_identity.h"

#include <cstdio>

#include "base/ascii.h"
#include "base/utf.h"

namespace runner::text_automation {

bool IsApplicationFrameHost(std::string_view exe) {
  return base::equals_ascii_ignoring_case(exe, "ApplicationFrameHost.exe");
}

std::string ResolveFrameHostExe(std::string_view foreground, const std::vector<std::string>& children) {
  if (foreground.empty()) return "unknown";
  if (!IsApplicationFrameHost(foreground)) return std::string(foreground);
  for (const std::string& child : children) {
    if (!child.empty() && !IsApplicationFrameHost(child)) return child;
  }
  return std::string(foreground);
}

WindowHandle PickFocusReturnWindow(WindowHandle foreground, WindowHandle overlay, WindowHandle saved,
                                   bool prefer_saved) {
  if (prefer_saved && overlay != 0 && foreground == overlay) return saved != 0 && saved != overlay ? saved : foreground;
  return foreground;
}

std::string IdentityTitle(std::string_view utf8) {
  constexpr std::size_t kTitleUnits = 511;
  std::u32string kept;
  std::size_t units = 0;
  for (const char32_t c : base::utf8_to_u32(utf8)) {
    const std::size_t width = c >= 0x10000 ? 2 : 1;
    if (units + width > kTitleUnits) {
      if (units < kTitleUnits) kept.push_back(U'\uFFFD');
      break;
    }
    kept.push_back(c);
    units += width;
  }
  return base::u32_to_utf8(kept);
}

std::string TitleDocumentKey(std::string_view title) {
  if (title.empty()) return {};
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : title) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string TitleShape(std::string_view title) {
  constexpr std::size_t kMaxShape = 80;
  std::string shape;
  for (char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    char mapped = c;
    if (byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
      mapped = 'w';
    } else if (byte >= '0' && byte <= '9') {
      mapped = '9';
    }
    if (!shape.empty() && mapped == shape.back() && (mapped == 'w' || mapped == '9')) continue;
    if (shape.size() >= kMaxShape) break;
    shape.push_back(mapped);
  }
  return shape;
}

}  // namespace runner::text_automation
