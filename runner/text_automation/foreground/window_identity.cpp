#include "runner/text_automation/foreground/window_identity.h"

#include <cstdio>

#include "base/ascii.h"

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

WindowHandle PickSavedFocusWindow(WindowHandle saved, WindowHandle focus_child, WindowHandle focus_child_root) {
  if (saved == 0) return 0;
  if (focus_child != 0 && focus_child_root == saved) return focus_child;
  return saved;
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

bool IsExtendedKey(std::uint16_t virtual_key) {
  switch (virtual_key) {
    case 0x03:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x6F:
    case 0x90:
    case 0xA3:
    case 0xA5:
      return true;
    default:
      return false;
  }
}

KeyInputRecord MakeKeyInput(std::uint16_t virtual_key, bool release, std::uintptr_t tag, std::uint16_t scan) {
  KeyInputRecord record;
  record.virtual_key = virtual_key;
  record.scan = scan;
  record.flags = (release ? KeyInputRecord::kKeyUp : 0u) | (IsExtendedKey(virtual_key) ? KeyInputRecord::kExtendedKey : 0u);
  record.extra = tag;
  return record;
}

const char* NewlineStyleLogName(NewlineStyle style) {
  switch (style) {
    case NewlineStyle::lf:
      return "lf";
    case NewlineStyle::cr:
      return "cr";
    case NewlineStyle::crlf:
      return "crlf";
    case NewlineStyle::none:
      break;
  }
  return "unknown(assumed crlf)";
}

NewlineStyle DetectNewlineStyle(std::u32string_view text) {
  const std::size_t lf = text.find(U'\n');
  const std::size_t cr = text.find(U'\r');
  if (lf == std::u32string_view::npos) return cr != std::u32string_view::npos ? NewlineStyle::cr : NewlineStyle::none;
  if (lf > 0 && text[lf - 1] == U'\r') return NewlineStyle::crlf;
  return cr == std::u32string_view::npos || lf < cr ? NewlineStyle::lf : NewlineStyle::cr;
}

std::u32string ConvertNewlines(std::u32string_view text, NewlineStyle style) {
  if (style == NewlineStyle::none || style == NewlineStyle::crlf) return std::u32string(text);
  std::u32string converted;
  converted.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool pair = text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n';
    if (pair) {
      converted.push_back(style == NewlineStyle::lf ? U'\n' : U'\r');
      ++i;
      continue;
    }
    converted.push_back(text[i]);
  }
  return converted;
}

bool ShouldRepairTruncation(bool windowed, std::uint32_t observed_length, std::int32_t control_length) {
  return !windowed && control_length > 0 && observed_length < static_cast<std::uint32_t>(control_length);
}

}  // namespace runner::text_automation
