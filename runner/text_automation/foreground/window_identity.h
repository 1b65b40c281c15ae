#pragma once
// Small pure functions that name the application and the window the user
// works in and choose which window gets the keyboard back. None keeps
// state.
//
// The frame-host rule has no source on this desktop (no window hosts
// another program's content): the foreground name is taken as it is.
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

// The window that should be in front once the overlay lets go of the
// keyboard: the saved target when `prefer_saved` is set, the overlay is in
// front and a saved target other than the overlay exists; else the window
// in front.
WindowHandle PickFocusReturnWindow(WindowHandle foreground, WindowHandle overlay, WindowHandle saved,
                                   bool prefer_saved);

// A window's title as the identity reads it: its first 511 UTF-16 units (a
// character whose second unit would be the 512th is cut as the system's
// 512-unit title buffer cuts it, to U+FFFD).
std::string IdentityTitle(std::string_view utf8);

// 64-bit FNV-1a of the title's bytes as 16 lower-case hex digits; empty for
// an empty title.
std::string TitleDocumentKey(std::string_view title);
// The title with letters and non-ASCII bytes as "w" and digits as "9", runs
// of either collapsed, everything else kept, at most 80 characters.
std::string TitleShape(std::string_view title);

}  // namespace runner::text_automation
