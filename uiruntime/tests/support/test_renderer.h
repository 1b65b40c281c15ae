#pragma once

// Whether the tests on a display draw with Qt Quick's default renderer (on
// Xvfb: OpenGL through Mesa's software rasteriser), as a user's program
// does. Not in a sanitizer build: Mesa's shader compiler registers its
// code's unwind tables under the unwinder's lock and allocates meanwhile, so
// the sanitizer's whole-stack unwind of that allocation waits for the same
// lock for ever (the render thread freezes), and the driver, unloaded at
// exit, leaves allocations the leak check reports without a name to
// suppress them by. There the software renderer draws.
namespace uiruntime::testing {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kDrawsWithTheDefaultRenderer = false;
#else
inline constexpr bool kDrawsWithTheDefaultRenderer = true;
#endif
}  // namespace uiruntime::testing
