#pragma once
// Small pure functions that name the application and the window the user
// works in, choose which window gets the keyboard back, build keystroke
// records and bring a text's line breaks to another convention. None keeps
// state.
//
// The frame-host rules and the edit-control repair have no source on this
// desktop (no window hosts another program's content, and no focused field
// is a native edit control); they are kept as the tested rules the other
// platforms' hosts share.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runner::text_automation {

// "ApplicationFrameHost.exe" in any ASCII case, nothing else.
bool IsApplicationFrameHost(std::string_view exe);

// The executable that names the foreground application: "unknown" for an
// empty foreground name; the foreground name unless it is the frame host;
// else the first child name that is neither empty nor the frame host, else
// the foreground name.
std::string ResolveFrameHostExe(std::string_view foreground, const std::vector<std::string>& children);

using WindowHandle = std::uint32_t;

// The window that gets the keyboard back when the overlay lets go of it.
WindowHandle PickFocusReturnWindow(WindowHandle foreground, WindowHandle overlay, WindowHandle saved,
                                   bool prefer_saved);
// The window that gets the keyboard focus when the saved target is
// restored: none without a saved window; the focus child while its root is
// still the saved window; else the saved window.
WindowHandle PickSavedFocusWindow(WindowHandle saved, WindowHandle focus_child, WindowHandle focus_child_root);

// 64-bit FNV-1a of the title's bytes as 16 lower-case hex digits; empty for
// an empty title.
std::string TitleDocumentKey(std::string_view title);
// The title with letters and non-ASCII bytes as "w" and digits as "9", runs
// of either collapsed, everything else kept, at most 80 characters.
std::string TitleShape(std::string_view title);

// One keystroke record: a press or a release of a virtual key.
struct KeyInputRecord {
  static constexpr std::uint32_t kKeyboard = 1;
  static constexpr std::uint32_t kExtendedKey = 0x1;
  static constexpr std::uint32_t kKeyUp = 0x2;

  std::uint32_t type = kKeyboard;
  std::uint16_t virtual_key = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extra = 0;
  bool operator==(const KeyInputRecord&) const = default;
};

// Whether the virtual key is one of the keys sent with the extended flag
// (the navigation block, Cancel, Print Screen, Divide, Num Lock and the
// right Ctrl and Alt).
bool IsExtendedKey(std::uint16_t virtual_key);
// `scan` is the key's scan code on the sending side.
KeyInputRecord MakeKeyInput(std::uint16_t virtual_key, bool release, std::uintptr_t tag, std::uint16_t scan);

enum class NewlineStyle : int { none = 0, lf = 1, cr = 2, crlf = 3 };

// The log name of a style: "unknown(assumed crlf)", "lf", "cr", "crlf".
const char* NewlineStyleLogName(NewlineStyle style);
NewlineStyle DetectNewlineStyle(std::u32string_view text);
// Brings CR LF pairs to `style` (lf: the CR of each pair dropped; cr: its LF
// dropped); lone breaks stay and none is ever added.
std::u32string ConvertNewlines(std::u32string_view text, NewlineStyle style);
// True only for a read that was not a windowed slice, a positive control
// length and an observed length below it.
bool ShouldRepairTruncation(bool windowed, std::uint32_t observed_length, std::int32_t control_length);

}  // namespace runner::text_automation
